// --check: what the configuration says and what the folders hold, without changing anything.
// It reads the configuration with the reader of every run and looks at the folders through
// the platform's status calls only: no log line, no directory made, no file written.
//
// Sections: the drive map, output helpers, the report.
#include <string>
#include <vector>

#include "base/dirs.h"
#include "base/msgid.h"
#include "base/report.h"
#include "base/text.h"
#include "console/console.h"
#include "driver/run.h"
#include "platform/drive_entries.h"
#include "robot/commands.h"
#include "save/attaches.h"
#include "save/busy_flags.h"
#include "save/orphans.h"
#include "stat/stat_table.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::driver {

namespace {

// ---- The drive map -------------------------------------------------------------------------

/// The configured paths with their keyword, for the drive test and the report.
struct NamedPath {
  std::string what;
  std::string path;
};

/// "D:" of "D:\SAVE".
std::string DriveOf(std::string_view path) {
  return std::string(path.substr(0, 2));
}

std::vector<NamedPath> ConfiguredPaths(const base::Configuration& config) {
  const base::Settings& s = config.settings;
  std::vector<NamedPath> paths = {{"NETMAIL", s.netmail_path},
                                  {"OUTBOUND", s.outbound_path},
                                  {"BACKUP", s.backup_path},
                                  {"LOGFILE", s.log_file_name},
                                  {"STATIST", s.statistics_file}};
  for (const std::string& flag : config.flag_files) paths.push_back({"FLAGS", flag});
  return paths;
}

// ---- Output helpers ------------------------------------------------------------------------

class Report {
 public:
  explicit Report(RunContext& ctx) : m_ctx(ctx) {}
  void Line(std::string_view text) {
    if (m_ctx.quiet) return;
    // Configuration texts are code page 437; the terminal and the pipe take UTF-8.
    std::string line = console::ToUtf8(text);
    line += '\n';
    m_ctx.platform.WriteStdout(line);
  }
  /// A line that needs attention; counted for the exit code.
  void Attention(std::string_view text) {
    ++m_attention;
    Line(std::string("  ! ") + std::string(text));
  }
  int attention() const { return m_attention; }

 private:
  RunContext& m_ctx;
  int m_attention = 0;
};

std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string ThreeDigits(std::uint16_t value) {
  return base::ZeroPad(value, 3);
}

struct PathState {
  bool mapped = false;
  bool exists = false;
  bool directory = false;
  bool writable = false;
  bool missing = false;  // not found (rather than not looked at)
  std::string text;      // "C:\FIDO -> /srv/fido: folder, writable"
};

/// Where a program path leads on the host and what stands there. Writable is told from the
/// permission bits (someone may write it), as the platform offers no access test.
PathState Look(RunContext& ctx, std::string_view path) {
  PathState state;
  const std::string host = ctx.platform.HostPath(path);
  state.mapped = !host.empty();
  if (!state.mapped) {
    state.text = std::string(path) + ": drive " + DriveOf(path) + " is not mapped";
    return state;
  }
  platform::EntryInfo info;
  const platform::Status status = ctx.platform.Stat(path, info);
  state.exists = status == platform::kOk;
  state.directory = info.kind == platform::EntryKind::kDirectory;
  state.writable = (info.mode & 0222u) != 0;
  state.text = std::string(path) + " -> " + host + ": ";
  state.missing = status == platform::kFileNotFound || status == platform::kPathNotFound;
  if (state.missing) {
    state.text += "missing";
  } else if (!state.exists) {
    state.text += "cannot be looked at (" + std::string(platform::StatusText(status)) + ")";
  } else {
    state.text += state.directory ? "folder" : "file";
    state.text += state.writable ? ", writable" : ", read-only";
  }
  return state;
}

std::string Source(const base::ConfigSource& source, std::string_view keyword) {
  const auto found = source.setting_lines.find(keyword);
  return found == source.setting_lines.end() ? "default"
                                             : "line " + std::to_string(found->second + 1);
}

constexpr std::string_view kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// ---- The report ----------------------------------------------------------------------------

void ReportSettings(RunContext& ctx, Report& out) {
  const base::Configuration& config = ctx.config;
  const base::Settings& s = config.settings;
  const auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  const std::pair<std::string_view, std::string> values[] = {
      {"SYSOP", quoted(s.sysop_name)},
      {"OUTBOUND", s.outbound_path},
      {"NETMAIL", s.netmail_path},
      {"BACKUP", s.backup_path},
      {"LOGFILE", quoted(s.log_file_name)},
      {"LOGLEVEL", std::to_string(s.log_level)},
      {"STATIST", quoted(s.statistics_file)},
      {"STATMAIL", s.stat_mail ? "TRUE" : "FALSE"},
      {"MAXSAVE", std::to_string(s.global_max_save)},
      {"MAXREST", std::to_string(s.global_max_restore)},
  };
  out.Line("Settings:");
  for (const auto& [keyword, value] : values) {
    out.Line("  " + Padded(keyword, 9) + Padded(value, 40) + " " + Source(config.source, keyword));
  }
  out.Line("Addresses:");
  if (config.own_addresses.empty()) out.Attention("no ADDRESS line: a run ends with exit code 5");
  for (std::size_t i = 0; i < config.own_addresses.size(); ++i) {
    out.Line("  ADDRESS  " + Padded(base::AddressText(config.own_addresses[i]), 40) + " line " +
             std::to_string(config.source.address_lines[i] + 1) + (i == 0 ? " (main)" : ""));
  }
  out.Line("Flag files:");
  for (std::size_t i = 0; i < config.flag_files.size(); ++i) {
    out.Line("  FLAGS    " + Look(ctx, config.flag_files[i]).text + "  line " +
             std::to_string(config.source.flag_lines[i] + 1));
  }
}

/// A folder the program reads and writes: missing or read-only needs attention when `needed`.
void ReportFolder(RunContext& ctx, Report& out, std::string_view what, std::string_view path,
                  bool needed) {
  const PathState state = Look(ctx, path);
  out.Line("  " + Padded(what, 9) + state.text);
  if (!state.mapped) return;  // told with the drive map
  if (state.exists && !state.directory) {
    out.Attention(std::string(what) + " " + std::string(path) + " is a file, not a folder");
  } else if (state.exists && !state.writable) {
    out.Attention(std::string(what) + " " + std::string(path) + " is read-only");
  } else if (!state.exists && !state.missing) {
    out.Attention(std::string(what) + " " + std::string(path) + " cannot be looked at");
  } else if (!state.exists && needed) {
    out.Attention(std::string(what) + " " + std::string(path) + " does not exist");
  }
}

/// A file the program writes (log, statistics): its folder must exist.
void ReportFile(RunContext& ctx, Report& out, std::string_view what, std::string_view path) {
  if (path.empty()) {
    out.Line("  " + Padded(what, 9) + "(none)");
    return;
  }
  const PathState state = Look(ctx, path);
  out.Line("  " + Padded(what, 9) + state.text);
  if (!state.mapped || state.exists) return;
  const std::string_view folder = util::DirectoryOf(path);
  if (folder.empty()) return;
  const PathState parent = Look(ctx, folder);
  if (!parent.exists) {
    out.Attention(std::string(what) + " " + std::string(path) + ": its folder " +
                  std::string(folder) + " does not exist");
  }
}

/// The user the run works as; a root run (a configuration of root's own) is told of each
/// folder it acts on that another user can write.
void ReportRunUser(RunContext& ctx, Report& out) {
  platform::Platform& platform = ctx.platform;
  const std::uint32_t user = platform.RunUser();
  if (user == platform::kNoOwner) return;
  if (user != 0) {
    out.Line("Runs as " + platform.UserName(user));
    return;
  }
  out.Line("Runs as root (the configuration is root's own)");
  const base::Settings& s = ctx.config.settings;
  const std::pair<const char*, std::string> folders[] = {{"OUTBOUND", s.outbound_path},
                                                         {"NETMAIL", s.netmail_path},
                                                         {"BACKUP", s.backup_path},
                                                         {"TIC", base::TicDirectory(s)}};
  for (const auto& [keyword, folder] : folders) {
    platform::EntryInfo info;
    if (folder.empty() || platform.Stat(folder, info) != platform::kOk) continue;
    if ((info.owner != 0 && info.owner != platform::kNoOwner) || (info.mode & 022U) != 0) {
      out.Attention(std::string(keyword) + " " + folder +
                    " can be written by another user, and a root run acts on it: give the " +
                    "configuration file to the mailer's user, and the run works as that user");
    }
  }
}

void ReportPaths(RunContext& ctx, Report& out) {
  const base::Configuration& config = ctx.config;
  const base::Settings& s = config.settings;
  out.Line("Paths:");
  ReportFolder(ctx, out, "OUTBOUND", s.outbound_path, true);
  ReportFolder(ctx, out, "NETMAIL", s.netmail_path, false);
  ReportFolder(ctx, out, "BACKUP", s.backup_path, false);
  ReportFolder(ctx, out, "TIC", base::TicDirectory(s), false);
  ReportFile(ctx, out, "LOGFILE", s.log_file_name);
  ReportFile(
      ctx, out, "STATIST",
      s.statistics_file.empty()
          ? s.statistics_file
          : stat::StatisticsFileName(s.statistics_file, stat::DayOfYearText(ctx.platform.Now())));
  out.Line("  " + Padded("help", 9) +
           Look(ctx, base::BesideConfiguration(config.source, robot::kHelpFileName)).text);
  out.Line("  " + Padded("serials", 9) +
           Look(ctx, base::BesideConfiguration(config.source, base::kSerialFileName)).text);
  out.Line("  " + Padded("rewrite", 9) + "previous kept as " +
           Look(ctx, base::BackupConfigPath(config.source)).text);

  // The backup tree mirrors the outbound below BACKUP; when the two meet, the backup lists
  // would lie among the mailer's flow files.
  base::NodeEntry main_zone_node;
  main_zone_node.zone_hex = s.main_zone_hex;
  const std::string mirror = base::NodeBackupDir(s, main_zone_node);
  const std::string mirror_host = ctx.platform.HostPath(mirror);
  if (!mirror_host.empty() && mirror_host == ctx.platform.HostPath(s.outbound_path)) {
    out.Attention("the backup copy of the outbound, " + mirror + ", is the outbound itself: set " +
                  "BACKUP to a folder of its own");
  }

  // The outbound belongs to the mailer's main zone: a zone extension on the outbound itself,
  // or a zone outbound of the first address's zone beside it, tells of another main zone.
  if (config.own_addresses.empty() || s.main_zone_hex.size() != 3) return;
  const std::string main = base::AddressText(config.own_addresses.front());
  const std::string_view last = util::LastComponent(s.outbound_path);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos && last.size() - dot == 4) {
    const std::string_view extension = last.substr(dot + 1);
    if (extension.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos &&
        util::AsciiUpperCase(extension) != util::AsciiUpperCase(s.main_zone_hex)) {
      out.Attention("the first ADDRESS " + main + " is in zone " + s.main_zone_hex +
                    " (hex), but the outbound " + s.outbound_path + " is the zone outbound ." +
                    std::string(extension));
    }
  }
  const std::string beside = s.outbound_path + "." + s.main_zone_hex;
  if (ctx.platform.HostPath(beside).empty()) return;
  platform::EntryInfo info;
  if (ctx.platform.Stat(beside, info) == platform::kOk &&
      info.kind == platform::EntryKind::kDirectory) {
    out.Attention("the first ADDRESS " + main + " is in zone " + s.main_zone_hex + " (hex), but " +
                  beside + " exists: the mailer keeps that zone apart from its own outbound");
  }
}

void ReportNodes(RunContext& ctx, Report& out) {
  const base::Configuration& config = ctx.config;
  out.Line("Nodes (today is " + std::string(kDayNames[config.source.weekday % 7]) + ", day " +
           std::to_string(config.source.weekday) + "):");
  for (const base::NodeLine& line : config.diagnostics.nodes) {
    const base::NodeEntry& node = line.entry;
    std::string text = "  " + Padded(base::AddressText(node.address), 18) + " line " +
                       std::to_string(node.source_line + 1) + "  D=" + node.day_list +
                       (line.beyond_table   ? " (today, beyond the table: ignored)"
                        : line.loaded_today ? " (loaded today)"
                                            : " (not today)");
    text += "  T=" + base::WindowField(node);
    text += "  MS=" + ThreeDigits(node.max_save) + " MR=" + ThreeDigits(node.max_restore) +
            "  A=" + node.flow_type + (node.password.empty() ? "  no password" : "  password set");
    out.Line(text);
    // The folders that hold the node's flow files and backup lists (a point's own folder).
    const std::string_view point_folder = util::DirectoryOf(node.base_name);
    const auto holding = [&](const std::string& folder) {
      return point_folder.empty() ? folder : util::JoinPath(folder, point_folder);
    };
    out.Line("      outbound " +
             Look(ctx, holding(base::NodeOutboundDir(config.settings, node))).text);
    out.Line("      backup   " +
             Look(ctx, holding(base::NodeBackupDir(config.settings, node))).text);
    // Another program's busy or call flag that has stood for more than a day was left by a
    // mailer that died: SAVE leaves the node alone while it stands, and never removes it.
    const std::string busy =
        save::NodeFilePath(base::NodeOutboundDir(config.settings, node), node, "bsy");
    for (const std::string& flag : {busy, save::CallFlagPath(busy)}) {
      if (!line.loaded_today || !save::ForeignFlagOlderThanADay(ctx.platform, flag)) continue;
      out.Attention("flag " + ctx.platform.HostPath(flag) + " of another program has stood for " +
                    "more than a day: SAVE skips node " + base::AddressText(node.address) +
                    " while it stands");
    }
  }
}

}  // namespace

std::vector<std::string> DriveProblems(RunContext& ctx) {
  std::vector<std::string> problems;
  if (const auto map = ctx.platform.Environment("TOLVANIX_DRIVES")) {
    for (const std::string& entry : platform::RejectedDriveEntries(*map)) {
      problems.push_back("TOLVANIX_DRIVES entry \"" + entry +
                         "\" is not LETTER=/DIRECTORY: ignored");
    }
  }
  for (const NamedPath& named : ConfiguredPaths(ctx.config)) {
    if (named.path.empty() || !ctx.platform.HostPath(named.path).empty()) continue;
    problems.push_back("drive " + DriveOf(named.path) + " of " + named.what + " " + named.path +
                       " is not mapped (TOLVANIX_DRIVES)");
  }
  return problems;
}

std::vector<std::string> ConfigurationNotes(const RunContext& ctx) {
  std::vector<std::string> notes;
  for (const base::ConfigNote& note : ctx.config.diagnostics.notes) {
    notes.push_back("line " + std::to_string(note.line) + ": " + note.text);
  }
  // A Ctrl-Z ends the text: lines after it look like settings but are not read.
  const base::ConfigSource& source = ctx.config.source;
  const std::string_view tail = source.tail;
  if (tail.find_first_not_of("\x1a\r\n\t ") != std::string_view::npos) {
    notes.push_back("the text ends at a Ctrl-Z after line " + std::to_string(source.lines.size()) +
                    ": what follows it is not read");
  }
  return notes;
}

int RunCheck(RunContext& ctx) {
  ctx.console.Start();
  const base::ConfigResult result = base::ReadConfiguration(ctx);
  ctx.console.Finish();
  Report out(ctx);
  if (result == base::ConfigResult::kNotFound || result == base::ConfigResult::kUnreadable) {
    return base::kExitConfigUnreadable;
  }
  const base::ConfigSource& source = ctx.config.source;
  out.Line("Configuration " + Look(ctx, source.file_path).text);
  ReportRunUser(ctx, out);
  ReportSettings(ctx, out);
  ReportPaths(ctx, out);
  ReportNodes(ctx, out);

  out.Line("Notes:");
  for (const std::string& note : ConfigurationNotes(ctx)) out.Attention(note);
  for (const std::string& problem : DriveProblems(ctx)) out.Attention(problem);
  for (const std::string& problem : FlowFormProblems(ctx)) out.Attention(problem);
  for (const save::Orphan& orphan : save::FindOrphans(ctx)) {
    out.Attention(save::OrphanText(ctx, orphan));
  }

  if (out.attention() == 0) {
    out.Line("Nothing needs attention.");
    return base::kExitOk;
  }
  out.Line(std::to_string(out.attention()) +
           (out.attention() == 1 ? " thing needs" : " things need") + " attention.");
  return base::kExitPartFailed;
}

}  // namespace tvx::driver
