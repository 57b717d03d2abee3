// Reading the configuration file into the records of the run.
//
// Sections: values, numbers and addresses; the NODE line; the reader.
#include "base/config.h"

#include <algorithm>
#include <array>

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

namespace {

// ---- Values, numbers and addresses -------------------------------------------------------------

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

// ---- Notes for the configuration check ------------------------------------------------------
// Beside the reading, every line that the rules above ignore, clamp or read otherwise than it
// looks gets a note that tells what it was read as. The notes only explain the rules: they
// re-run the reader's own functions on the line and never change what the reader stored.

/// Whether `text` is a number in the configuration's sense rather than something read as 0.
bool IsNumber(std::string_view text) {
  if (util::ConfigNumber(text) != 0) return true;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

/// zone:net/node with an optional .point, each part a number.
bool IsAddressText(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  const std::size_t dot = text.find('.', slash);
  const auto part = [&](std::size_t from, std::size_t to) {
    return IsNumber(text.substr(from, to - from));
  };
  return part(0, colon) && part(colon + 1, slash) &&
         part(slash + 1, dot == std::string_view::npos ? text.size() : dot) &&
         (dot == std::string_view::npos || part(dot + 1, text.size()));
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

/// What a line of `key` left in `config`, as the check shows it.
std::string ReadAsText(const Configuration& config, Key key) {
  const Settings& settings = config.settings;
  switch (key) {
    case Key::kAddress:
      return config.own_addresses.empty() ? "" : AddressText(config.own_addresses.back());
    case Key::kSysop:
      return Quoted(settings.sysop_name);
    case Key::kOutbound:
      return Quoted(settings.outbound_path);
    case Key::kNetmail:
      return Quoted(settings.netmail_path);
    case Key::kBackup:
      return Quoted(settings.backup_path);
    case Key::kLogFile:
      return Quoted(settings.log_file_name);
    case Key::kLogLevel:
      return std::to_string(settings.log_level);
    case Key::kStatist:
      return Quoted(settings.statistics_file);
    case Key::kStatMail:
      return settings.stat_mail ? "TRUE" : "FALSE";
    case Key::kMaxSave:
      return std::to_string(settings.global_max_save);
    case Key::kMaxRest:
      return std::to_string(settings.global_max_restore);
    case Key::kFlags:
      return config.flag_files.empty() ? "" : Quoted(config.flag_files.back());
    case Key::kNode:
      return "";
  }
  return "";
}

/// What a setting line of `key` is read as on its own, on top of `settings`.
std::string SettingReadAs(const Settings& settings, Key key, std::string_view line,
                          std::string_view current_directory) {
  Configuration scratch;
  scratch.settings = settings;
  ApplyLine(scratch, 0, line, current_directory);
  return ReadAsText(scratch, key);
}

/// The nearest keyword to a word that is none, when it is a likely typing slip.
std::optional<std::string_view> NearKeyword(std::string_view word) {
  const auto distance = [](std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  for (const Keyword& keyword : config_syntax::kKeywords) {
    if (distance(word, keyword.name) <= 2) return keyword.name;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 6> kFieldKeys = {"D=", "T=", "MS=", "MR=", "A=", "PWD="};

/// The notes of the fields of a NODE line (`line` as written, `upper` upper-cased).
void NoteNodeFields(std::vector<std::string>& out, std::string_view line, std::string_view upper,
                    const NodeEntry& node, const Settings& settings) {
  const std::string_view written = FirstWord(util::Substring(line, 5));
  if (!IsAddressText(FirstWord(util::Substring(upper, 5)))) {
    out.push_back("node address " + std::string(written) + " is read as " +
                  AddressText(node.address));
  }
  // Every word after the address is one of the fields; the first of each counts. The words
  // inside the password's 8 characters are the password's.
  std::vector<std::string_view> seen;
  std::size_t password_end = 0;
  std::size_t pos = upper.find(' ', 5);
  while (pos != std::string_view::npos && pos < upper.size()) {
    while (pos < upper.size() && upper[pos] == ' ') ++pos;
    if (pos >= upper.size()) break;
    const std::size_t end = std::min(upper.find(' ', pos), upper.size());
    const std::string_view word = upper.substr(pos, end - pos);
    if (pos >= password_end) {
      const auto key = std::find_if(kFieldKeys.begin(), kFieldKeys.end(),
                                    [&](std::string_view k) { return word.starts_with(k); });
      if (key == kFieldKeys.end()) {
        out.push_back(Quoted(line.substr(pos, end - pos)) +
                      " is no NODE field (D=, T=, MS=, MR=, A=, PWD=): ignored");
      } else if (std::find(seen.begin(), seen.end(), *key) != seen.end()) {
        if (*key != "PWD=") {
          out.push_back(std::string(*key) + " stands twice: the first counts, " +
                        Quoted(line.substr(pos, end - pos)) + " is ignored");
        }
      } else {
        seen.push_back(*key);
        if (*key == "PWD=") password_end = pos + 4 + 8;
      }
    }
    pos = end;
  }
  if (const auto days = Field(upper, "D=")) {
    const std::string_view list = util::Substring(*days, 0, 7);
    if (days->size() > 7 || list.find_first_not_of("0123456") != std::string_view::npos) {
      std::string counted;
      for (const char c : list) {
        if (c >= '0' && c <= '6')
          counted += counted.empty() ? std::string(1, c) : std::string(", ") + c;
      }
      out.push_back("D=" + std::string(*days) + " is read as the days " +
                    (counted.empty() ? std::string("(none)") : counted) +
                    " (only the digits 0 to 6 of its first 7 characters count)");
    }
  }
  if (const auto window = Field(upper, "T=")) {
    const std::string_view text = *window;
    const bool digits = text.size() == 9 && text[4] == '-' &&
                        (std::string(text.substr(0, 4)) + std::string(text.substr(5)))
                                .find_first_not_of("0123456789") == std::string::npos;
    const bool plain = digits && WindowField(node) == text;
    if (!plain) out.push_back("T=" + std::string(*window) + " is read as " + WindowField(node));
  } else {
    out.push_back("no T=: the window is 0000-0000 and never opens");
  }
  const auto limit = [&](std::string_view key, std::uint16_t value, std::int16_t global) {
    const auto field = Field(upper, key);
    if (!field) return;
    const std::int32_t number = util::ConfigNumber(*field);
    if (!IsNumber(*field)) {
      out.push_back(std::string(key) + std::string(*field) + " is read as " +
                    std::to_string(value));
    } else if (number < 0 || number > 999) {
      out.push_back(std::string(key) + std::string(*field) + " is outside 0 to 999: the global " +
                    "limit " + std::to_string(std::max<std::int16_t>(global, 0)) + " is used");
    }
  };
  limit("MS=", node.max_save, settings.global_max_save);
  limit("MR=", node.max_restore, settings.global_max_restore);
  if (const auto flow = Field(upper, "A=")) {
    if (*flow != node.flow_type) {
      out.push_back("A=" + std::string(*flow) + " is read as " + node.flow_type);
    }
  }
  // The password is the 8 characters after "PWD=", blanks included: anything after it on the
  // line is either taken into the password or left over.
  if (const auto pwd = Field(upper, "PWD=")) {
    const std::size_t at = upper.find("PWD=" + std::string(*pwd));
    const std::string_view after = util::TrimEnd(util::Substring(upper, at + 4 + pwd->size()));
    if (!after.empty()) {
      // A field whose word starts inside the password's 8 characters: the password swallows
      // its start. Only that field's word is shown, never the password.
      const std::size_t from = at + 4 + pwd->size();
      const std::size_t to = at + 4 + node.password.size();
      std::string_view swallowed;
      for (std::size_t p = from + 1; p < to && swallowed.empty(); ++p) {
        if (upper[p - 1] != ' ' || upper[p] == ' ') continue;
        const std::string_view rest = upper.substr(p);
        if (std::any_of(kFieldKeys.begin(), kFieldKeys.end(),
                        [&](std::string_view k) { return rest.starts_with(k); })) {
          swallowed = line.substr(p, std::min(line.find(' ', p), line.size()) - p);
        }
      }
      const bool beyond = !util::TrimWhitespace(util::Substring(upper, to)).empty();
      if (!swallowed.empty()) {
        out.push_back("PWD= is not last on the line: the password swallows the start of " +
                      Quoted(swallowed));
      } else if (beyond || pwd->size() >= 8) {
        out.push_back(
            "PWD= is not last on the line: the password is the 8 characters after PWD=, "
            "blanks included, whatever follows");
      } else {
        // Blanks inside the password, and nothing after it: the words are the password's.
        out.push_back("the password holds a blank: its 8 characters are read blanks included");
      }
    }
  }
}

struct Counts {
  std::size_t addresses = 0;
  std::size_t flags = 0;
  std::size_t nodes = 0;
  std::optional<std::size_t> previous_setting_line;
  Settings settings;  // before the line
};

/// The notes of one line, given what the reader held before it (`before`) and after it.
void NoteLine(Configuration& config, std::size_t index, std::string_view line,
              std::string_view current_directory, const Counts& before) {
  std::vector<std::string> out;
  const std::string upper = util::UpperCase(line);
  const Keyword* keyword = KeywordOf(upper);
  const std::string_view trimmed = util::TrimWhitespace(line);
  const auto keep = [&] {
    for (std::string& text : out) config.diagnostics.notes.push_back({index + 1, std::move(text)});
  };

  if (keyword == nullptr) {
    if (trimmed.empty() || trimmed.front() == ';') return;
    if (line.front() == ' ' || line.front() == '\t') {
      if (KeywordOf(util::UpperCase(trimmed)) != nullptr) {
        out.push_back(
            "starts with a blank: the line is ignored (a keyword counts only at the "
            "start of a line)");
      } else {
        out.push_back("starts with a blank: the line is ignored");
      }
    } else {
      const std::string_view word = trimmed.substr(0, trimmed.find_first_of(" \t"));
      std::string text = Quoted(word) + " is not a keyword: the line is ignored";
      if (const auto near = NearKeyword(util::UpperCase(word))) {
        text += " (" + std::string(*near) + "?)";
      }
      out.push_back(std::move(text));
    }
    keep();
    return;
  }

  const std::string_view name = keyword->name;
  const std::string_view value = util::Substring(line, keyword->column - 1);
  const std::string_view upper_value = util::Substring(upper, keyword->column - 1);
  if (upper.size() > name.size() && upper[name.size()] != ' ') {
    out.push_back("read as " + std::string(name) + " with the value " + Quoted(value) +
                  ": a keyword counts on its first " + std::to_string(name.size()) +
                  " letters whatever follows them");
  }

  if (keyword->key == Key::kNode) {
    NodeLine node_line;
    node_line.entry = NodeFields(upper, before.settings);
    node_line.entry.source_line = index;
    node_line.loaded_today = LoadedOn(node_line.entry, config.source.weekday);
    node_line.beyond_table = node_line.loaded_today && before.nodes >= kMaxNodes;
    if (node_line.beyond_table) {
      out.push_back("a NODE line for today beyond the " + std::to_string(kMaxNodes) +
                    " nodes of today: ignored");
    }
    NoteNodeFields(out, line, upper, node_line.entry, before.settings);
    config.diagnostics.nodes.push_back(std::move(node_line));
    keep();
    return;
  }

  // An earlier line of the same setting: the last one counts (the notes are sorted by line).
  if (before.previous_setting_line) {
    config.diagnostics.notes.push_back(
        {*before.previous_setting_line + 1, std::string(name) + " is given again on line " +
                                                std::to_string(index + 1) +
                                                ": this line does nothing"});
  }

  // Two blanks (or more) after the keyword: the value is read with the blank in front.
  if (!value.empty() && value.front() == ' ' && !util::TrimEnd(value).empty()) {
    const std::string tidy = std::string(name) + " " + std::string(util::Trim(value));
    const std::string read = SettingReadAs(before.settings, keyword->key, line, current_directory);
    const std::string meant = SettingReadAs(before.settings, keyword->key, tidy, current_directory);
    if (read != meant) {
      out.push_back("two blanks after " + std::string(name) + ": read as " + read + ", not " +
                    meant);
    }
  }
  if (!out.empty()) {  // what the keyword's value reads as is told already
    keep();
    return;
  }

  const Settings& settings = config.settings;
  switch (keyword->key) {
    case Key::kAddress:
      if (before.addresses >= kMaxOwnAddresses) {
        out.push_back("an ADDRESS line beyond the " + std::to_string(kMaxOwnAddresses) +
                      " own addresses: ignored");
      } else if (!IsAddressText(FirstWord(upper_value))) {
        out.push_back("ADDRESS " + std::string(FirstWord(value)) + " is read as " +
                      AddressText(config.own_addresses.back()));
      }
      break;
    case Key::kFlags:
      if (before.flags >= kMaxFlagFiles) {
        out.push_back("a FLAGS line beyond the " + std::to_string(kMaxFlagFiles) +
                      " flag files: ignored");
      }
      break;
    case Key::kNetmail:
    case Key::kOutbound:
    case Key::kBackup: {
      std::string_view path = util::TrimEnd(upper_value);
      if (keyword->key != Key::kNetmail && !path.empty() && util::IsSeparator(path.back())) {
        path.remove_suffix(1);
      }
      if (path.size() <= 3) {
        out.push_back(std::string(name) + " " + Quoted(util::TrimEnd(value)) +
                      " has 3 characters or fewer: " + ReadAsText(config, keyword->key) +
                      " is used instead");
      }
      break;
    }
    case Key::kLogLevel: {
      const std::int32_t level = util::ConfigNumber(upper_value);
      if (!IsNumber(upper_value)) {
        out.push_back("LOGLEVEL " + Quoted(value) + " is read as " +
                      std::to_string(settings.log_level));
      } else if (level < 0 || level > 3) {
        out.push_back("LOGLEVEL " + std::string(util::Trim(value)) +
                      " is outside 0 to 3: read as 3");
      }
      break;
    }
    case Key::kStatMail:
      if (upper_value != "TRUE" && upper_value != "FALSE") {
        out.push_back("STATMAIL " + Quoted(value) + " is read as " +
                      ReadAsText(config, keyword->key) + " (only TRUE, exactly, is true)");
      }
      break;
    case Key::kMaxSave:
    case Key::kMaxRest: {
      const std::string_view three = util::Substring(upper_value, 0, 3);
      if (util::TrimEnd(upper_value).size() > 3 || !IsNumber(three)) {
        out.push_back(std::string(name) + " " + Quoted(value) + " is read as " +
                      ReadAsText(config, keyword->key) + " (from its first 3 characters)");
      }
      break;
    }
    default:
      break;
  }
  keep();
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
  ctx.config = ParseConfiguration(platform::SplitTextLines(content), weekday,
                                  CurrentDirectory(ctx.platform), directory);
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
