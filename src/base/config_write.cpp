// Rewriting the configuration file in place: only the lines whose values changed in memory are
// made anew; comments, unknown lines and other days' NODE lines stay as they stood.
//
// Sections: the text of the rewrite; putting the new file in place.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <tuple>

#include "base/config.h"
#include "base/config_syntax.h"
#include "base/context.h"
#include "base/report.h"
#include "platform/files.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::base {

using config_syntax::Key;
using config_syntax::KeywordFor;
using config_syntax::kNoRank;
using config_syntax::kSettingKeys;
using config_syntax::RankOf;
using config_syntax::RankOfLine;

namespace {

constexpr std::string_view kRule =
    ";---------------------------------------------------------------------------";
constexpr std::string_view kHeaderPrefix = "; Tolvanix configuration file - last changes on ";

/// A limit as three digits ("030"); a negative one as it is, so that it reads back.
std::string LimitText(int value) {
  return value < 0 ? std::to_string(value) : ZeroPad(value, 3);
}

bool SameNodeValues(const NodeEntry& a, const NodeEntry& b) {
  return a.address == b.address && a.from_hour == b.from_hour && a.from_minute == b.from_minute &&
         a.until_hour == b.until_hour && a.until_minute == b.until_minute &&
         a.max_save == b.max_save && a.max_restore == b.max_restore && a.flow_type == b.flow_type &&
         a.password == b.password && a.day_list == b.day_list;
}

}  // namespace

// ---- The text of the rewrite ---------------------------------------------------------------

namespace {

/// The value of a setting as its line writes it; two settings are the same when these are.
std::string SettingValue(Key key, const Settings& s) {
  switch (key) {
    case Key::kSysop:
      return s.sysop_name;
    case Key::kOutbound:
      return s.outbound_path;
    case Key::kNetmail:
      return s.netmail_path;
    case Key::kBackup:
      return s.backup_path;
    case Key::kLogFile:
      return s.log_file_name;
    case Key::kLogLevel:
      return std::to_string(s.log_level);
    case Key::kStatist:
      return s.statistics_file;
    case Key::kStatMail:
      return s.stat_mail ? "TRUE" : "FALSE";
    case Key::kMaxSave:
      return LimitText(s.global_max_save);
    case Key::kMaxRest:
      return LimitText(s.global_max_restore);
    default:
      return {};
  }
}

std::string SettingText(Key key, const Settings& s) {
  return std::string(KeywordFor(key).name) + " " + SettingValue(key, s);
}

std::string AddressLineText(const NetAddress& address) {
  return "ADDRESS " + AddressText(address);
}
std::string FlagLineText(const std::string& name) {
  return "FLAGS " + name;
}

/// The days of a day list as the reader sees them: only the digits 0 to 6 in it count, so the
/// rewrite writes those, in their order, and nothing else the list held.
std::string DayDigits(std::string_view day_list) {
  std::string digits;
  for (const char c : day_list) {
    if (c >= '0' && c <= '6') digits += c;
  }
  return digits.empty() ? std::string("0123456") : digits;
}

std::string NodeLineText(const NodeEntry& node) {
  // The day list is always written, so that no later text on the line can stand in for it; a
  // line that had none was loaded every day.
  std::string text = "NODE " + AddressText(node.address);
  text += " D=" + DayDigits(node.day_list);
  text += " T=" + ZeroPad(node.from_hour, 2) + ZeroPad(node.from_minute, 2) + "-" +
          ZeroPad(node.until_hour, 2) + ZeroPad(node.until_minute, 2);
  text += " MS=" + ZeroPad(node.max_save, 3) + " MR=" + ZeroPad(node.max_restore, 3);
  text += " A=" + node.flow_type;
  if (!node.password.empty()) text += " PWD=" + node.password;
  return text;
}

/// What becomes of the old lines, and the lines that are new.
struct Plan {
  explicit Plan(std::size_t line_count) : replacement(line_count), dropped(line_count, false) {}
  std::vector<std::optional<std::string>> replacement;
  std::vector<bool> dropped;
  struct Insert {
    std::string text;
    int rank;
  };
  std::vector<Insert> inserts;
};

/// A table of one line per entry (addresses, flag files): a changed entry regenerates its
/// line, an entry gone from memory drops it, a new entry is inserted.
template <typename T, typename TextOf>
void PlanTable(const std::vector<T>& now, const std::vector<T>& read,
               const std::vector<std::size_t>& lines, TextOf text_of, Key key, Plan& plan) {
  const std::size_t count = std::max(now.size(), lines.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i < now.size() && i < lines.size()) {
      if (i >= read.size() || !(now[i] == read[i])) plan.replacement[lines[i]] = text_of(now[i]);
    } else if (i < lines.size()) {
      plan.dropped[lines[i]] = true;
    } else {
      plan.inserts.push_back({text_of(now[i]), RankOf(key)});
    }
  }
}

/// Today's nodes: each entry finds its line through `source_line`; a changed entry
/// regenerates it (keeping the day list), an entry without a line is inserted, a line whose
/// entry has gone from memory is dropped.
void PlanNodes(const Configuration& config, Plan& plan) {
  const ConfigSource& source = config.source;
  std::vector<bool> claimed(source.read_nodes.size(), false);
  for (const NodeEntry& node : config.nodes) {
    std::size_t match = source.read_nodes.size();
    for (std::size_t r = 0; r < source.read_nodes.size(); ++r) {
      if (!claimed[r] && source.read_nodes[r].source_line == node.source_line) {
        match = r;
        break;
      }
    }
    if (match == source.read_nodes.size() || node.source_line >= source.lines.size()) {
      plan.inserts.push_back({NodeLineText(node), RankOf(Key::kNode)});
      continue;
    }
    claimed[match] = true;
    if (!SameNodeValues(node, source.read_nodes[match])) {
      plan.replacement[node.source_line] = NodeLineText(node);
    }
  }
  for (std::size_t r = 0; r < claimed.size(); ++r) {
    if (!claimed[r] && source.read_nodes[r].source_line < source.lines.size()) {
      plan.dropped[source.read_nodes[r].source_line] = true;
    }
  }
}

bool StartsWithHeader(const std::vector<std::string>& lines) {
  return lines.size() >= 3 && lines[0] == kRule && lines[1].starts_with(kHeaderPrefix) &&
         lines[2] == kRule;
}

struct OutLine {
  std::string text;
  int rank;
  std::size_t source;  // the line of the file it stands for, or kNewLine
};

/// Puts a new line after the last line of its own or an earlier keyword, else before the
/// first line of a later keyword, else at the end (before a closing rule).
void InsertInPlace(std::vector<OutLine>& out, OutLine line) {
  for (std::size_t j = out.size(); j-- > 0;) {
    if (out[j].rank != kNoRank && out[j].rank <= line.rank) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(j + 1), std::move(line));
      return;
    }
  }
  for (std::size_t j = 0; j < out.size(); ++j) {
    if (out[j].rank > line.rank) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(j), std::move(line));
      return;
    }
  }
  std::size_t end = out.size();
  if (end > 3 && out.back().text == kRule) --end;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(end), std::move(line));
}

}  // namespace

std::vector<std::string> RewrittenLines(const Configuration& config, const platform::LocalTime& now,
                                        std::vector<std::size_t>* sources) {
  const ConfigSource& source = config.source;
  Plan plan(source.lines.size());
  PlanTable(config.own_addresses, source.read_addresses, source.address_lines, AddressLineText,
            Key::kAddress, plan);
  for (const Key key : kSettingKeys) {
    if (SettingValue(key, config.settings) == SettingValue(key, source.read_settings)) continue;
    const auto line = source.setting_lines.find(KeywordFor(key).name);
    if (line != source.setting_lines.end() && line->second < source.lines.size()) {
      plan.replacement[line->second] = SettingText(key, config.settings);
    } else {
      plan.inserts.push_back({SettingText(key, config.settings), RankOf(key)});
    }
  }
  PlanTable(config.flag_files, source.read_flag_files, source.flag_lines, FlagLineText, Key::kFlags,
            plan);
  PlanNodes(config, plan);

  // The new header takes the place of the old one; the seconds are even, as the file
  // system's time stamps have always shown them.
  std::vector<OutLine> out;
  out.push_back({std::string(kRule), kNoRank, kNewLine});
  out.push_back({std::string(kHeaderPrefix) + ZeroPad(now.month, 2) + "-" + ZeroPad(now.day, 2) +
                     "-" + ZeroPad(now.year % 100, 2) + " " + ZeroPad(now.hour, 2) + ":" +
                     ZeroPad(now.minute, 2) + ":" + ZeroPad(now.second - now.second % 2, 2),
                 kNoRank, kNewLine});
  out.push_back({std::string(kRule), kNoRank, kNewLine});

  for (std::size_t i = StartsWithHeader(source.lines) ? 3 : 0; i < source.lines.size(); ++i) {
    if (plan.dropped[i]) continue;
    const std::string& text = plan.replacement[i] ? *plan.replacement[i] : source.lines[i];
    out.push_back({text, RankOfLine(text), i});
  }
  for (Plan::Insert& insert : plan.inserts) {
    InsertInPlace(out, {std::move(insert.text), insert.rank, kNewLine});
  }
  if (out.back().text != kRule || out.size() == 3)
    out.push_back({std::string(kRule), kNoRank, kNewLine});

  std::vector<std::string> lines;
  lines.reserve(out.size());
  if (sources != nullptr) sources->clear();
  for (OutLine& line : out) {
    lines.push_back(std::move(line.text));
    if (sources != nullptr) sources->push_back(line.source);
  }
  return lines;
}
// ---- Putting the new file in place ---------------------------------------------------------

namespace {

// The configuration holds node passwords: a file made without an old one to copy from is
// for its owner only.
constexpr std::uint32_t kPrivateMode = 0600;

/// Writes `content` completely to a new temporary file beside the configuration `config`
/// (a unique name, made exclusively, with the configuration's owner, group and permission
/// bits, or `new_mode` when there is none yet, set before any byte is written), flushes it,
/// and renames it over `target`. Answers kOk when `target` now holds `content`, else the
/// failing step's status; on failure the temporary file is removed and `target` is as it was.
platform::Status PutInPlace(platform::Platform& platform, const std::string& config,
                            const std::string& target, std::string_view content,
                            std::uint32_t new_mode) {
  std::string temporary;
  platform::FileHandle handle = platform::kNoHandle;
  if (const platform::Status created =
          platform.CreateTemporaryFile(config, new_mode, temporary, handle);
      created != platform::kOk) {
    return created;
  }
  platform::File file(platform, handle);
  platform::Status status = platform.Write(file.Handle(), content);
  if (status == platform::kOk) status = platform.Sync(file.Handle());
  const platform::Status closed = file.Close();
  if (status == platform::kOk) status = closed;
  if (status == platform::kOk) {
    status = platform.ReplaceFile(temporary, target, platform::NewName::kLowerCase);
  }
  if (status != platform::kOk) {
    std::ignore = platform.DeleteFile(temporary);  // nothing more to do if this fails
  }
  return status;
}

/// The line end of each line of `text` as the reader splits it (up to a Ctrl-Z): "\r\n",
/// "\n" or "\r"; empty for a last line without one.
std::vector<std::string_view> LineEndsOf(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> ends;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ends.emplace_back();
      break;
    }
    const std::size_t length = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    ends.push_back(text.substr(end, length));
    start = end + length;
  }
  return ends;
}

/// The new text: each line that stands for a line of the old file keeps that line's own end;
/// a new line, and an old one that had none, takes the end most of the old file's lines have
/// (CR LF for a file without lines or without an old file).
std::string TextWithLineEnds(const std::vector<std::string>& lines,
                             const std::vector<std::size_t>& sources, std::string_view old_text) {
  const std::vector<std::string_view> ends = LineEndsOf(old_text);
  std::string_view usual = "\r\n";
  std::size_t most = 0;
  for (const std::string_view end : {"\r\n", "\n", "\r"}) {
    const auto count = static_cast<std::size_t>(std::count(ends.begin(), ends.end(), end));
    if (count > most) {
      most = count;
      usual = end;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t source = sources[i];
    const bool own = source < ends.size() && !ends[source].empty();
    text.append(lines[i]).append(own ? ends[source] : usual);
  }
  return text;
}

/// Matches the reread entries to the ones in memory, so that a later rewrite of this run
/// finds each node's new line.
void RelinkNodes(std::vector<NodeEntry>& nodes, const std::vector<NodeEntry>& reread) {
  std::vector<bool> taken(reread.size(), false);
  for (NodeEntry& node : nodes) {
    node.source_line = std::numeric_limits<std::size_t>::max();
    for (std::size_t r = 0; r < reread.size(); ++r) {
      if (!taken[r] && SameNodeValues(node, reread[r])) {
        taken[r] = true;
        node.source_line = reread[r].source_line;
        break;
      }
    }
  }
}

}  // namespace

bool WriteConfiguration(RunContext& ctx) {
  platform::Platform& platform = ctx.platform;
  Configuration& config = ctx.config;
  const std::string& directory = config.source.directory;
  const std::string cfg_name = config.source.file_path.empty()
                                   ? util::JoinPath(directory, kConfigFileName)
                                   : config.source.file_path;
  config.source.file_path = cfg_name;
  const std::string bak_name = BackupConfigPath(config.source);
  const auto failed = [&](std::string_view action, std::string_view path, platform::Status status) {
    ReportFailure(ctx, action, path, status);
    return false;
  };

  // The old file: its bytes become the ".bak"; its owner, group and permission bits go to
  // both files (the temporary files are made from it).
  std::string old_content;
  platform::EntryInfo info;
  const platform::Status old_status = platform.Stat(cfg_name, info);
  const bool have_old = old_status == platform::kOk && info.kind == platform::EntryKind::kFile;
  if (have_old) {
    if (const platform::Status read = platform::ReadWholeFile(platform, cfg_name, old_content);
        read != platform::kOk) {
      return failed("cannot read configuration", cfg_name, read);
    }
  } else if (old_status != platform::kFileNotFound) {
    return failed("cannot read configuration", cfg_name, old_status);
  }

  std::vector<std::size_t> sources;
  const std::vector<std::string> lines = RewrittenLines(config, platform.Now(), &sources);
  // Values from memory never bring a control byte into the file: one would change what the
  // lines after it mean (a Ctrl-Z ends the text for every later reader).
  for (const std::string& line : lines) {
    if (std::any_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 32; }) &&
        std::find(config.source.lines.begin(), config.source.lines.end(), line) ==
            config.source.lines.end()) {
      ReportProblem(ctx, "configuration " + PathForMessage(ctx, cfg_name) +
                             " not rewritten: a new line would hold a control character");
      return false;
    }
  }
  // Each file is put in place by a rename over it, so the configuration is always there, old
  // or new, and the ".bak" holds the previous file before the new one stands. What stood from
  // a Ctrl-Z on is carried over unchanged.
  if (have_old) {
    if (const platform::Status put =
            PutInPlace(platform, cfg_name, bak_name, old_content, kPrivateMode);
        put != platform::kOk) {
      return failed("cannot write", bak_name, put);
    }
  }
  if (const platform::Status put = PutInPlace(
          platform, cfg_name, cfg_name,
          TextWithLineEnds(lines, sources, old_content) + config.source.tail, kPrivateMode);
      put != platform::kOk) {
    return failed("cannot write configuration", cfg_name, put);
  }
  std::string sync_directory = directory.empty() ? "." : directory;
  if (sync_directory.back() == ':') sync_directory += '\\';
  std::ignore = platform.SyncDirectory(sync_directory);  // the renames are done either way

  Configuration reread =
      ParseConfiguration(lines, config.source.weekday, config.source.default_directory, directory,
                         config.source.relative_base);
  RelinkNodes(config.nodes, reread.nodes);
  reread.source.file_path = std::move(config.source.file_path);
  reread.source.tail = std::move(config.source.tail);
  config.source = std::move(reread.source);
  return true;
}

}  // namespace tvx::base
