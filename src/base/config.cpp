// The configuration file: reading it into the records of the run, and rewriting it in place.
//
// Sections: the keywords; values, numbers and addresses; the NODE line; the reader; the text
// of the rewrite; putting the new file in place.
#include "base/config.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "base/context.h"
#include "base/dirs.h"
#include "platform/files.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::base {

namespace {

// ---- The keywords ----------------------------------------------------------------------------

// In the order the rewrite places them; a keyword's rank is its place in this order.
enum class Key {
  kAddress,
  kSysop,
  kOutbound,
  kNetmail,
  kBackup,
  kLogFile,
  kLogLevel,
  kStatist,
  kStatMail,
  kMaxSave,
  kMaxRest,
  kFlags,
  kNode,
};

struct Keyword {
  Key key;
  std::string_view name;
  std::size_t column;  // the value starts here, counted from 1
};

constexpr std::array<Keyword, 13> kKeywords = {{
    {Key::kAddress, "ADDRESS", 9},
    {Key::kSysop, "SYSOP", 7},
    {Key::kOutbound, "OUTBOUND", 10},
    {Key::kNetmail, "NETMAIL", 9},
    {Key::kBackup, "BACKUP", 8},
    {Key::kLogFile, "LOGFILE", 9},
    {Key::kLogLevel, "LOGLEVEL", 10},
    {Key::kStatist, "STATIST", 9},
    {Key::kStatMail, "STATMAIL", 10},
    {Key::kMaxSave, "MAXSAVE", 9},
    {Key::kMaxRest, "MAXREST", 9},
    {Key::kFlags, "FLAGS", 7},
    {Key::kNode, "NODE", 6},
}};

// The settings that one line each holds, in the rewrite's order.
constexpr std::array<Key, 10> kSettingKeys = {
    Key::kSysop,    Key::kOutbound, Key::kNetmail,  Key::kBackup,  Key::kLogFile,
    Key::kLogLevel, Key::kStatist,  Key::kStatMail, Key::kMaxSave, Key::kMaxRest};

constexpr int kNoRank = -1;
int RankOf(Key key) {
  return static_cast<int>(key);
}

const Keyword& KeywordFor(Key key) {
  return kKeywords[static_cast<std::size_t>(key)];
}

/// The keyword that an upper-cased line starts with (no keyword is the start of another).
const Keyword* KeywordOf(std::string_view upper_line) {
  for (const Keyword& keyword : kKeywords) {
    if (upper_line.starts_with(keyword.name)) return &keyword;
  }
  return nullptr;
}

int RankOfLine(std::string_view line) {
  const Keyword* keyword = KeywordOf(util::UpperCase(line));
  return keyword != nullptr ? RankOf(keyword->key) : kNoRank;
}

// ---- Values, numbers and addresses -------------------------------------------------------------

constexpr std::string_view kRule =
    ";---------------------------------------------------------------------------";
constexpr std::string_view kHeaderPrefix = "; Tolvanix configuration file - last changes on ";
constexpr std::array<std::string_view, 4> kFlowTypes = {"FLO", "HLO", "DLO", "CLO"};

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

/// A limit as three digits ("030"); a negative one as it is, so that it reads back.
std::string LimitText(int value) {
  return value < 0 ? std::to_string(value) : ZeroPad(value, 3);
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

/// The entry of a NODE line when the line is loaded on `weekday`.
std::optional<NodeEntry> ParseNodeLine(std::string_view upper, int weekday,
                                       const Settings& settings) {
  NodeEntry node;
  // The day list ends at its first blank and holds at most seven characters; a line
  // without one is loaded every day.
  if (const auto days = Field(upper, "D=")) {
    node.day_list = std::string(util::Substring(*days, 0, 7));
    if (node.day_list.find(static_cast<char>('0' + weekday)) == std::string::npos) {
      return std::nullopt;
    }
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

bool SameNodeValues(const NodeEntry& a, const NodeEntry& b) {
  return a.address == b.address && a.from_hour == b.from_hour && a.from_minute == b.from_minute &&
         a.until_hour == b.until_hour && a.until_minute == b.until_minute &&
         a.max_save == b.max_save && a.max_restore == b.max_restore && a.flow_type == b.flow_type &&
         a.password == b.password && a.day_list == b.day_list;
}

// ---- The reader ----------------------------------------------------------------------------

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
        config.flag_files.emplace_back(util::TrimEnd(value));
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
          DirectoryValue(value, util::JoinPath(current_directory, "net"), false);
      break;
    case Key::kOutbound:
      settings.outbound_path =
          DirectoryValue(value, util::JoinPath(current_directory, "outbound"), true);
      break;
    case Key::kBackup:
      settings.backup_path = DirectoryValue(value, current_directory, true);
      break;
    case Key::kLogFile:
      settings.log_file_name = std::string(util::TrimEnd(value));
      break;
    case Key::kLogLevel: {
      const std::int32_t level = util::ConfigNumber(value);
      settings.log_level = static_cast<std::int16_t>(level < 0 || level > 3 ? 3 : level);
      break;
    }
    case Key::kStatist:
      settings.statistics_file = std::string(util::TrimEnd(value));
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

}  // namespace

Configuration ParseConfiguration(std::vector<std::string> lines, int weekday,
                                 std::string_view current_directory, std::string_view directory) {
  Configuration config;
  Settings& settings = config.settings;
  settings.netmail_path = util::JoinPath(current_directory, "net");
  settings.outbound_path = util::JoinPath(current_directory, "outbound");
  settings.backup_path = std::string(current_directory);
  config.source.weekday = weekday;
  config.source.directory = std::string(directory);
  config.source.default_directory = std::string(current_directory);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ApplyLine(config, i, lines[i], current_directory);
  }
  config.source.lines = std::move(lines);
  config.source.read_settings = config.settings;
  config.source.read_addresses = config.own_addresses;
  config.source.read_flag_files = config.flag_files;
  config.source.read_nodes = config.nodes;
  return config;
}

ConfigResult ReadConfiguration(RunContext& ctx) {
  const int weekday = ctx.platform.Now().weekday;
  // The file is named with the directory it was read from, so that the rewrite finds it
  // again whatever the passes have made current meanwhile.
  std::string directory;
  if (ctx.platform.GetCurrentDirectory(directory) != platform::kOk) directory.clear();

  std::vector<std::string> lines;
  if (platform::ReadTextLines(ctx.platform, util::JoinPath(directory, kConfigFileName), lines) !=
      platform::kOk) {
    // A file that cannot be read whole counts as missing: half a configuration would lose
    // the rest at the next rewrite.
    ctx.console.WriteLine("Error : TOLVANIX.CFG not found !");
    return ConfigResult::kNotFound;
  }
  ctx.config =
      ParseConfiguration(std::move(lines), weekday, CurrentDirectory(ctx.platform), directory);
  if (ctx.config.settings.main_zone_hex.size() != 3) {
    ctx.console.WriteLine("Error : no ADDRESS found !");
    ctx.console.WriteLine("");
    ctx.console.WriteLine("Please define your Address in TOLVANIX.CFG");
    return ConfigResult::kNoAddress;
  }
  return ConfigResult::kLoaded;
}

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

std::string NodeLineText(const NodeEntry& node) {
  std::string text = "NODE " + AddressText(node.address);
  if (!node.day_list.empty()) text += " D=" + node.day_list;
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

std::vector<std::string> RewrittenLines(const Configuration& config,
                                        const platform::LocalTime& now) {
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
  out.push_back({std::string(kRule), kNoRank});
  out.push_back({std::string(kHeaderPrefix) + ZeroPad(now.month, 2) + "-" + ZeroPad(now.day, 2) +
                     "-" + ZeroPad(now.year % 100, 2) + " " + ZeroPad(now.hour, 2) + ":" +
                     ZeroPad(now.minute, 2) + ":" + ZeroPad(now.second - now.second % 2, 2),
                 kNoRank});
  out.push_back({std::string(kRule), kNoRank});

  for (std::size_t i = StartsWithHeader(source.lines) ? 3 : 0; i < source.lines.size(); ++i) {
    if (plan.dropped[i]) continue;
    const std::string& text = plan.replacement[i] ? *plan.replacement[i] : source.lines[i];
    out.push_back({text, RankOfLine(text)});
  }
  for (Plan::Insert& insert : plan.inserts) {
    InsertInPlace(out, {std::move(insert.text), insert.rank});
  }
  if (out.back().text != kRule || out.size() == 3) out.push_back({std::string(kRule), kNoRank});

  std::vector<std::string> lines;
  lines.reserve(out.size());
  for (OutLine& line : out) lines.push_back(std::move(line.text));
  return lines;
}

// ---- Putting the new file in place ---------------------------------------------------------

namespace {

// The configuration holds node passwords: a file made without an old one to copy from is
// for its owner only.
constexpr std::uint32_t kPrivateMode = 0600;

/// Writes `content` completely to `temporary` with `mode` set before any byte is written,
/// flushes it, and renames it over `target`. Answers whether `target` now holds `content`;
/// on failure the temporary file is removed and `target` is as it was.
bool PutInPlace(platform::Platform& platform, const std::string& temporary,
                const std::string& target, std::string_view content, std::uint32_t mode) {
  platform::FileHandle handle = platform::kNoHandle;
  if (platform.CreateFile(temporary, handle) != platform::kOk) return false;
  platform::File file(platform, handle);
  bool written = platform.SetPermissions(temporary, mode) == platform::kOk &&
                 platform.Write(file.Handle(), content) == platform::kOk &&
                 platform.Sync(file.Handle()) == platform::kOk;
  written = file.Close() == platform::kOk && written;
  if (!written ||
      platform.ReplaceFile(temporary, target, platform::NewName::kLowerCase) != platform::kOk) {
    std::ignore = platform.DeleteFile(temporary);  // nothing more to do if this fails
    return false;
  }
  return true;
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
  const std::string cfg_name = util::JoinPath(directory, kConfigFileName);
  const std::string bak_name = util::JoinPath(directory, "tolvanix.bak");
  const std::string tmp_name = util::JoinPath(directory, "tolvanix.$$$");

  // The old file: its bytes become "tolvanix.bak", its permission bits go to both files.
  std::uint32_t mode = kPrivateMode;
  std::string old_content;
  platform::EntryInfo info;
  const platform::Status old_status = platform.Stat(cfg_name, info);
  const bool have_old = old_status == platform::kOk && info.kind == platform::EntryKind::kFile;
  if (have_old) {
    mode = info.mode & 0777u;
    if (platform::ReadWholeFile(platform, cfg_name, old_content) != platform::kOk) return false;
  } else if (old_status != platform::kFileNotFound) {
    return false;
  }

  // Each file is put in place by a rename over it, so "tolvanix.cfg" is always there, old or
  // new, and "tolvanix.bak" holds the previous file before the new one stands.
  const std::vector<std::string> lines = RewrittenLines(config, platform.Now());
  if (have_old && !PutInPlace(platform, tmp_name, bak_name, old_content, mode)) return false;
  if (!PutInPlace(platform, tmp_name, cfg_name, platform::JoinTextLines(lines), mode)) {
    return false;
  }
  std::string sync_directory = directory.empty() ? "." : directory;
  if (sync_directory.back() == ':') sync_directory += '\\';
  std::ignore = platform.SyncDirectory(sync_directory);  // the renames are done either way

  Configuration reread =
      ParseConfiguration(lines, config.source.weekday, config.source.default_directory, directory);
  RelinkNodes(config.nodes, reread.nodes);
  config.source = std::move(reread.source);
  return true;
}

}  // namespace tvx::base
