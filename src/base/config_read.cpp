// Reading the configuration file into the records of the run.
//
// Sections: values, numbers and addresses; the NODE line; the reader. The notes that the
// configuration check tells beside the reading are in config_notes.cpp.
#include "base/config.h"

#include <algorithm>
#include <array>

#include "base/config_reading.h"
#include "base/config_syntax.h"
#include "base/context.h"
#include "base/report.h"
#include "platform/files.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::base {

using config_syntax::Key;
using config_syntax::Keyword;
using config_syntax::KeywordOf;

namespace reading {

// ---- Values, numbers and addresses -------------------------------------------------------------

/// The text up to its first blank, after skipping blanks in front.
std::string_view FirstWord(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text.substr(0, text.find(' '));
}

/// A number that must fit an unsigned 16-bit field; outside 0 to 65535 it gives `outside`.
std::uint16_t Unsigned16(std::int32_t value, std::uint16_t outside) {
  return value < 0 || value > 65535 ? outside : static_cast<std::uint16_t>(value);
}

/// zone:net/node.point. A missing part reads as 0; so does a part outside 0 to 65535.
NetAddress ParseAddress(std::string_view value) {
  const std::string_view text = FirstWord(value);
  const std::size_t colon = text.find(':');
  const std::size_t net_start = colon == std::string_view::npos ? 0 : colon + 1;
  const std::size_t slash = text.find('/', net_start);
  const std::size_t dot = slash == std::string_view::npos ? slash : text.find('.', slash);
  const auto number = [](std::string_view part) { return Unsigned16(util::ConfigNumber(part), 0); };
  NetAddress address;
  if (colon != std::string_view::npos) address.zone = number(text.substr(0, colon));
  if (slash != std::string_view::npos) {
    address.net = number(text.substr(net_start, slash - net_start));
    address.node = number(
        util::Substring(text, slash + 1, dot == std::string_view::npos ? dot : dot - slash - 1));
  }
  if (dot != std::string_view::npos) address.point = number(util::Substring(text, dot + 1));
  return address;
}

/// A directory value: trailing blanks dropped (as DOS drops them from names), then one
/// trailing separator when asked, then a value of 3 characters or fewer falls back to the
/// default; upper case.
std::string DirectoryValue(std::string_view value, std::string_view fallback, bool drop_separator) {
  std::string_view path = util::TrimEnd(value);
  if (drop_separator && !path.empty() && (path.back() == '\\' || path.back() == '/')) {
    path.remove_suffix(1);
  }
  return util::UpperCase(path.size() <= 3 ? fallback : path);
}

// ---- The NODE line ---------------------------------------------------------------------------

/// The value of a NODE field: the characters after `key` up to the next blank, when a word
/// of the line starts with `key`. The first such word counts.
std::optional<std::string_view> Field(std::string_view upper, std::string_view key) {
  for (std::size_t pos = upper.find(key, 4); pos != std::string_view::npos;
       pos = upper.find(key, pos + 1)) {
    if (upper[pos - 1] != ' ') continue;
    const std::string_view rest = upper.substr(pos + key.size());
    return rest.substr(0, rest.find(' '));
  }
  return std::nullopt;
}

/// A node's limit: the number after MS=/MR=; a missing field, or a value outside 0 to 999,
/// gives the global limit (never below 0).
std::uint16_t NodeLimit(std::optional<std::string_view> field, std::int16_t global) {
  const std::uint16_t fallback = static_cast<std::uint16_t>(std::max<std::int16_t>(global, 0));
  if (!field) return fallback;
  const std::int32_t value = util::ConfigNumber(*field);
  return value < 0 || value > 999 ? fallback : static_cast<std::uint16_t>(value);
}

/// Whether a node with this day list is loaded on `weekday`.
bool LoadedOn(const NodeEntry& node, int weekday) {
  return node.day_list.find(static_cast<char>('0' + weekday)) != std::string::npos;
}

/// The entry of a NODE line, whatever its days.
NodeEntry NodeFields(std::string_view upper, const Settings& settings) {
  NodeEntry node;
  // The day list ends at its first blank and holds at most seven characters; a line
  // without one is loaded every day.
  // (Kept as "0123456" then, which is what the rewrite writes for it.)
  node.day_list = "0123456";
  if (const auto days = Field(upper, "D=")) {
    node.day_list = std::string(util::Substring(*days, 0, 7));
  }
  node.address = ParseAddress(util::Substring(upper, 5));
  node.zone_hex = ZoneExtension(node.address.zone);
  node.base_name = OutboundBaseName(node.address.net, node.address.node, node.address.point);

  // T=HHMM-HHMM by character positions; no T= gives 00:00-00:00, a window never open.
  if (const auto window = Field(upper, "T=")) {
    const auto field = [&](std::size_t pos, int highest, std::uint16_t otherwise) {
      const std::int32_t value = util::ConfigNumber(util::Substring(*window, pos, 2));
      return value < 0 || value > highest ? otherwise : static_cast<std::uint16_t>(value);
    };
    node.from_hour = field(0, 24, 5);
    node.from_minute = field(2, 59, 0);
    node.until_hour = field(5, 24, 2);
    node.until_minute = field(7, 59, 0);
  }
  node.max_save = NodeLimit(Field(upper, "MS="), settings.global_max_save);
  node.max_restore = NodeLimit(Field(upper, "MR="), settings.global_max_restore);

  node.flow_type = "FLO";
  if (const auto flow = Field(upper, "A=")) {
    const std::string_view type = util::Substring(*flow, 0, 3);
    if (std::find(kFlowTypes.begin(), kFlowTypes.end(), type) != kFlowTypes.end()) {
      node.flow_type = std::string(type);
    }
  }
  // The password is the eight characters after "PWD=", blanks included, as the robot may
  // have stored it; it therefore stands last on the line.
  for (std::size_t pos = upper.find("PWD=", 4); pos != std::string_view::npos;
       pos = upper.find("PWD=", pos + 1)) {
    if (upper[pos - 1] != ' ') continue;
    node.password = std::string(util::Substring(upper, pos + 4, 8));
    break;
  }
  return node;
}

/// The entry of a NODE line when the line is loaded on `weekday`.
std::optional<NodeEntry> ParseNodeLine(std::string_view upper, int weekday,
                                       const Settings& settings) {
  NodeEntry node = NodeFields(upper, settings);
  if (!LoadedOn(node, weekday)) return std::nullopt;
  return node;
}
// ---- The reader ----------------------------------------------------------------------------

namespace {

/// A path value of a line: a relative one taken from the source's base when it has one.
std::string FromBase(const ConfigSource& source, std::string path) {
  if (source.relative_base.empty() || path.empty() || !util::DrivePart(path).empty()) return path;
  return util::JoinPath(source.relative_base, path);
}

}  // namespace

void ApplyLine(Configuration& config, std::size_t index, std::string_view line,
               std::string_view current_directory) {
  const std::string upper = util::UpperCase(line);
  const Keyword* keyword = KeywordOf(upper);
  if (keyword == nullptr) return;
  const std::string_view value = util::Substring(upper, keyword->column - 1);
  ConfigSource& source = config.source;
  Settings& settings = config.settings;

  switch (keyword->key) {
    case Key::kAddress:
      if (config.own_addresses.size() < kMaxOwnAddresses) {
        config.own_addresses.push_back(ParseAddress(value));
        source.address_lines.push_back(index);
        if (config.own_addresses.size() == 1) {
          settings.main_zone_hex = ZoneExtension(config.own_addresses.front().zone);
        }
      }
      return;
    case Key::kFlags:
      if (config.flag_files.size() < kMaxFlagFiles) {
        config.flag_files.push_back(FromBase(source, std::string(util::TrimEnd(value))));
        source.flag_lines.push_back(index);
      }
      return;
    case Key::kNode:
      if (config.nodes.size() < kMaxNodes) {
        if (auto node = ParseNodeLine(upper, source.weekday, settings)) {
          node->source_line = index;
          config.nodes.push_back(std::move(*node));
        }
      }
      return;
    case Key::kSysop:
      settings.sysop_name = std::string(util::Substring(line, keyword->column - 1));
      break;
    case Key::kNetmail:
      settings.netmail_path =
          FromBase(source, DirectoryValue(value, util::JoinPath(current_directory, "net"), false));
      break;
    case Key::kOutbound:
      settings.outbound_path = FromBase(
          source, DirectoryValue(value, util::JoinPath(current_directory, "outbound"), true));
      break;
    case Key::kBackup:
      settings.backup_path = FromBase(source, DirectoryValue(value, current_directory, true));
      break;
    case Key::kLogFile:
      settings.log_file_name = FromBase(source, std::string(util::TrimEnd(value)));
      break;
    case Key::kLogLevel: {
      const std::int32_t level = util::ConfigNumber(value);
      settings.log_level = static_cast<std::int16_t>(level < 0 || level > 3 ? 3 : level);
      break;
    }
    case Key::kStatist:
      settings.statistics_file = FromBase(source, std::string(util::TrimEnd(value)));
      break;
    case Key::kStatMail:
      settings.stat_mail = value == "TRUE";
      break;
    case Key::kMaxSave:
      // Three characters give -99 to 999, always within a signed 16-bit value.
      settings.global_max_save =
          static_cast<std::int16_t>(util::ConfigNumber(util::Substring(value, 0, 3)));
      break;
    case Key::kMaxRest:
      settings.global_max_restore =
          static_cast<std::int16_t>(util::ConfigNumber(util::Substring(value, 0, 3)));
      break;
  }
  source.setting_lines[std::string(keyword->name)] = index;  // the last occurrence counts
}

}  // namespace reading

using namespace reading;

Configuration ParseConfiguration(std::vector<std::string> lines, int weekday,
                                 std::string_view current_directory, std::string_view directory,
                                 std::string_view relative_base) {
  Configuration config;
  Settings& settings = config.settings;
  settings.netmail_path = util::JoinPath(current_directory, "net");
  settings.outbound_path = util::JoinPath(current_directory, "outbound");
  settings.backup_path = std::string(current_directory);
  config.source.weekday = weekday;
  config.source.directory = std::string(directory);
  config.source.default_directory = std::string(current_directory);
  config.source.relative_base = std::string(relative_base);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Counts before{config.own_addresses.size(),
                  config.flag_files.size(),
                  config.nodes.size(),
                  {},
                  config.settings};
    if (const Keyword* keyword = KeywordOf(util::UpperCase(lines[i]))) {
      const auto found = config.source.setting_lines.find(keyword->name);
      if (found != config.source.setting_lines.end()) before.previous_setting_line = found->second;
    }
    ApplyLine(config, i, lines[i], current_directory);
    NoteLine(config, i, lines[i], current_directory, before);
  }
  std::stable_sort(config.diagnostics.notes.begin(), config.diagnostics.notes.end(),
                   [](const ConfigNote& a, const ConfigNote& b) { return a.line < b.line; });
  config.source.lines = std::move(lines);
  config.source.read_settings = config.settings;
  config.source.read_addresses = config.own_addresses;
  config.source.read_flag_files = config.flag_files;
  config.source.read_nodes = config.nodes;
  return config;
}

std::string WindowField(const NodeEntry& node) {
  return ZeroPad(node.from_hour, 2) + ZeroPad(node.from_minute, 2) + "-" +
         ZeroPad(node.until_hour, 2) + ZeroPad(node.until_minute, 2);
}

std::string ConfigFilePath(const RunContext& ctx, std::string_view current_directory) {
  if (ctx.config_path.empty()) return util::JoinPath(current_directory, kConfigFileName);
  // A relative name ("my.cfg", "etc/my.cfg") is taken in the current directory, so that the
  // rewrite, the ".bak" and the help file find it again whatever the passes make current.
  if (util::DrivePart(ctx.config_path).empty()) {
    return util::JoinPath(current_directory, ctx.config_path);
  }
  return ctx.config_path;
}

std::string BesideConfiguration(const ConfigSource& source, std::string_view name) {
  return util::JoinPath(source.directory, name);
}

std::string BackupConfigPath(const ConfigSource& source) {
  const std::string_view name = util::LastComponent(source.file_path);
  const std::size_t dot = name.rfind('.');
  return BesideConfiguration(source, std::string(name.substr(0, dot)) + ".bak");
}

ConfigResult ReadConfiguration(RunContext& ctx) {
  const int weekday = ctx.platform.Now().weekday;
  std::string current;
  if (ctx.platform.GetCurrentDirectory(current) != platform::kOk) current.clear();
  const std::string path = ConfigFilePath(ctx, current);

  std::string content;
  const platform::Status status = platform::ReadWholeFile(ctx.platform, path, content);
  if (status == platform::kFileNotFound || status == platform::kPathNotFound) {
    ctx.console.WriteLine("Error : TOLVANIX.CFG not found !");
    TellStderr(ctx, "configuration " + PathForMessage(ctx, path) + " not found");
    return ConfigResult::kNotFound;
  }
  if (status != platform::kOk) {
    // A file that cannot be read whole is not read at all: half a configuration would lose
    // the rest at the next rewrite.
    ctx.console.WriteLine("Error : TOLVANIX.CFG cannot be read !");
    TellStderr(ctx, "cannot read configuration " + PathForMessage(ctx, path) + ": " +
                        std::string(platform::StatusText(status)));
    return ConfigResult::kUnreadable;
  }
  // The text ends at a Ctrl-Z, as DOS text files do; what follows it is kept for the rewrite.
  const std::size_t ctrl_z = content.find('\x1a');
  std::string directory(util::DirectoryOf(path));
  if (directory.empty() && !path.empty() && util::IsSeparator(path.front())) directory = "/";
  // A configuration named on the command line or in TOLVANIX_CONFIG is read as from its own
  // folder: the defaults and relative paths are taken from there, not from wherever the run
  // was started (a scheduler's "/").
  const bool named = !ctx.config_path.empty();
  ctx.config = ParseConfiguration(platform::SplitTextLines(content), weekday,
                                  named ? directory : CurrentDirectory(ctx.platform), directory,
                                  named ? std::string_view(directory) : std::string_view());
  ctx.config.source.file_path = path;
  if (ctrl_z != std::string::npos) ctx.config.source.tail = content.substr(ctrl_z);
  if (ctx.config.settings.main_zone_hex.size() != 3) {
    ctx.console.WriteLine("Error : no ADDRESS found !");
    ctx.console.WriteLine("");
    ctx.console.WriteLine("Please define your Address in TOLVANIX.CFG");
    TellStderr(ctx, "configuration " + PathForMessage(ctx, path) + " has no ADDRESS line");
    return ConfigResult::kNoAddress;
  }
  return ConfigResult::kLoaded;
}

}  // namespace tvx::base
