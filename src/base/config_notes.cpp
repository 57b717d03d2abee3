// The notes of the configuration check: every line that the reader ignores, clamps or reads
// otherwise than it looks gets a note that tells what it was read as.
// Each keyword's value has its note rule in the table kKeywordNotes, each field of a NODE line
// in kNodeFields; the notes that any setting line may get (letters after the keyword, the
// setting given again, two blanks) come first.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/config.h"
#include "base/config_reading.h"
#include "base/config_syntax.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::base::reading {

using config_syntax::Key;
using config_syntax::Keyword;
using config_syntax::KeywordOf;

namespace {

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

using Notes = std::vector<std::string>;

// ---- The fields of a NODE line ---------------------------------------------------------------

/// What the notes of a NODE line's fields look at.
struct NodeView {
  std::string_view line;   // as written
  std::string_view upper;  // upper-cased
  const NodeEntry& node;   // as the reader reads the line
  const Settings& settings;
};

void NoteDays(const NodeView& /*view*/, std::optional<std::string_view> days, Notes& out) {
  if (!days) return;
  const std::string_view list = util::Substring(*days, 0, 7);
  if (days->size() <= 7 && list.find_first_not_of("0123456") == std::string_view::npos) return;
  std::string counted;
  for (const char c : list) {
    if (c >= '0' && c <= '6')
      counted += counted.empty() ? std::string(1, c) : std::string(", ") + c;
  }
  out.push_back("D=" + std::string(*days) + " is read as the days " +
                (counted.empty() ? std::string("(none)") : counted) +
                " (only the digits 0 to 6 of its first 7 characters count)");
}

void NoteWindow(const NodeView& v, std::optional<std::string_view> window, Notes& out) {
  if (!window) {
    out.push_back("no T=: the window is 0000-0000 and never opens");
    return;
  }
  const std::string_view text = *window;
  const bool digits = text.size() == 9 && text[4] == '-' &&
                      (std::string(text.substr(0, 4)) + std::string(text.substr(5)))
                              .find_first_not_of("0123456789") == std::string::npos;
  const bool plain = digits && WindowField(v.node) == text;
  if (!plain) out.push_back("T=" + std::string(text) + " is read as " + WindowField(v.node));
}

/// A limit field `key` that the reader read as `value`, with the global limit `global`.
void NoteLimit(std::string_view key, std::optional<std::string_view> field, std::uint16_t value,
               std::int16_t global, Notes& out) {
  if (!field) return;
  const std::int32_t number = util::ConfigNumber(*field);
  if (!IsNumber(*field)) {
    out.push_back(std::string(key) + std::string(*field) + " is read as " + std::to_string(value));
  } else if (number < 0 || number > 999) {
    out.push_back(std::string(key) + std::string(*field) + " is outside 0 to 999: the global " +
                  "limit " + std::to_string(std::max<std::int16_t>(global, 0)) + " is used");
  }
}

void NoteMaxSave(const NodeView& v, std::optional<std::string_view> field, Notes& out) {
  NoteLimit("MS=", field, v.node.max_save, v.settings.global_max_save, out);
}

void NoteMaxRestore(const NodeView& v, std::optional<std::string_view> field, Notes& out) {
  NoteLimit("MR=", field, v.node.max_restore, v.settings.global_max_restore, out);
}

void NoteFlowType(const NodeView& v, std::optional<std::string_view> flow, Notes& out) {
  if (flow && *flow != v.node.flow_type) {
    out.push_back("A=" + std::string(*flow) + " is read as " + v.node.flow_type);
  }
}

void NotePassword(const NodeView& v, std::optional<std::string_view> pwd, Notes& out);

/// The fields of a NODE line, in the order their notes are given.
struct NodeField {
  std::string_view key;
  void (*note)(const NodeView&, std::optional<std::string_view>, Notes&);
};
constexpr std::array<NodeField, 6> kNodeFields = {{
    {"D=", &NoteDays},
    {"T=", &NoteWindow},
    {"MS=", &NoteMaxSave},
    {"MR=", &NoteMaxRestore},
    {"A=", &NoteFlowType},
    {"PWD=", &NotePassword},
}};

/// The NODE field that `word` begins with, if any.
const NodeField* NodeFieldOf(std::string_view word) {
  const auto field = std::find_if(kNodeFields.begin(), kNodeFields.end(),
                                  [&](const NodeField& f) { return word.starts_with(f.key); });
  return field == kNodeFields.end() ? nullptr : &*field;
}

// The password is the 8 characters after "PWD=", blanks included: anything after it on the
// line is either taken into the password or left over.
void NotePassword(const NodeView& v, std::optional<std::string_view> pwd, Notes& out) {
  if (!pwd) return;
  const std::string_view upper = v.upper;
  const std::size_t at = upper.find("PWD=" + std::string(*pwd));
  const std::string_view after = util::TrimEnd(util::Substring(upper, at + 4 + pwd->size()));
  if (after.empty()) return;
  // A field whose word starts inside the password's 8 characters: the password swallows its
  // start. Only that field's word is shown, never the password.
  const std::size_t from = at + 4 + pwd->size();
  const std::size_t to = at + 4 + v.node.password.size();
  std::string_view swallowed;
  for (std::size_t p = from + 1; p < to && swallowed.empty(); ++p) {
    if (upper[p - 1] != ' ' || upper[p] == ' ') continue;
    if (NodeFieldOf(upper.substr(p)) != nullptr) {
      swallowed = v.line.substr(p, std::min(v.line.find(' ', p), v.line.size()) - p);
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

/// The words after the address: each is one of the fields, the first of each counts, and the
/// words inside the password's 8 characters are the password's.
void NoteFieldWords(const NodeView& v, Notes& out) {
  const std::string_view upper = v.upper;
  std::vector<std::string_view> seen;
  std::size_t password_end = 0;
  std::size_t pos = upper.find(' ', 5);
  while (pos != std::string_view::npos && pos < upper.size()) {
    while (pos < upper.size() && upper[pos] == ' ') ++pos;
    if (pos >= upper.size()) break;
    const std::size_t end = std::min(upper.find(' ', pos), upper.size());
    const std::size_t start = pos;
    pos = end;
    if (start < password_end) continue;  // a word of the password
    const NodeField* field = NodeFieldOf(upper.substr(start, end - start));
    const std::string written = Quoted(v.line.substr(start, end - start));
    if (field == nullptr) {
      out.push_back(written + " is no NODE field (D=, T=, MS=, MR=, A=, PWD=): ignored");
    } else if (std::find(seen.begin(), seen.end(), field->key) != seen.end()) {
      if (field->key != "PWD=") {
        out.push_back(std::string(field->key) + " stands twice: the first counts, " + written +
                      " is ignored");
      }
    } else {
      seen.push_back(field->key);
      if (field->key == "PWD=") password_end = start + 4 + 8;
    }
  }
}

/// The notes of the fields of a NODE line (`line` as written, `upper` upper-cased).
void NoteNodeFields(Notes& out, std::string_view line, std::string_view upper,
                    const NodeEntry& node, const Settings& settings) {
  const std::string_view written = FirstWord(util::Substring(line, 5));
  if (!IsAddressText(FirstWord(util::Substring(upper, 5)))) {
    out.push_back("node address " + std::string(written) + " is read as " +
                  AddressText(node.address));
  }
  const NodeView view{line, upper, node, settings};
  NoteFieldWords(view, out);
  for (const NodeField& field : kNodeFields) field.note(view, Field(upper, field.key), out);
}

// ---- The value of a setting line -------------------------------------------------------------

/// What the note of a setting line's value looks at.
struct SettingView {
  const Keyword& keyword;
  std::string_view value;        // from the keyword's column, as written
  std::string_view upper_value;  // the same, upper-cased
  const Configuration& config;   // as read with the line
  const Counts& before;          // as read before it
};

void NoteAddress(const SettingView& v, Notes& out) {
  if (v.before.addresses >= kMaxOwnAddresses) {
    out.push_back("an ADDRESS line beyond the " + std::to_string(kMaxOwnAddresses) +
                  " own addresses: ignored");
  } else if (!IsAddressText(FirstWord(v.upper_value))) {
    out.push_back("ADDRESS " + std::string(FirstWord(v.value)) + " is read as " +
                  AddressText(v.config.own_addresses.back()));
  }
}

void NoteFlags(const SettingView& v, Notes& out) {
  if (v.before.flags >= kMaxFlagFiles) {
    out.push_back("a FLAGS line beyond the " + std::to_string(kMaxFlagFiles) +
                  " flag files: ignored");
  }
}

/// A folder of 3 characters or fewer (not counting a last separator unless `with_separator`)
/// is replaced by the reader.
void NoteShortFolder(const SettingView& v, bool with_separator, Notes& out) {
  std::string_view path = util::TrimEnd(v.upper_value);
  if (!with_separator && !path.empty() && util::IsSeparator(path.back())) path.remove_suffix(1);
  if (path.size() <= 3) {
    out.push_back(std::string(v.keyword.name) + " " + Quoted(util::TrimEnd(v.value)) +
                  " has 3 characters or fewer: " + ReadAsText(v.config, v.keyword.key) +
                  " is used instead");
  }
}

void NoteFolder(const SettingView& v, Notes& out) {
  NoteShortFolder(v, false, out);
}

void NoteNetmailFolder(const SettingView& v, Notes& out) {
  NoteShortFolder(v, true, out);
}

void NoteLogLevel(const SettingView& v, Notes& out) {
  const std::int32_t level = util::ConfigNumber(v.upper_value);
  if (!IsNumber(v.upper_value)) {
    out.push_back("LOGLEVEL " + Quoted(v.value) + " is read as " +
                  std::to_string(v.config.settings.log_level));
  } else if (level < 0 || level > 3) {
    out.push_back("LOGLEVEL " + std::string(util::Trim(v.value)) + " is outside 0 to 3: read as 3");
  }
}

void NoteStatMail(const SettingView& v, Notes& out) {
  if (v.upper_value != "TRUE" && v.upper_value != "FALSE") {
    out.push_back("STATMAIL " + Quoted(v.value) + " is read as " +
                  ReadAsText(v.config, v.keyword.key) + " (only TRUE, exactly, is true)");
  }
}

void NoteLimitSetting(const SettingView& v, Notes& out) {
  const std::string_view three = util::Substring(v.upper_value, 0, 3);
  if (util::TrimEnd(v.upper_value).size() > 3 || !IsNumber(three)) {
    out.push_back(std::string(v.keyword.name) + " " + Quoted(v.value) + " is read as " +
                  ReadAsText(v.config, v.keyword.key) + " (from its first 3 characters)");
  }
}

/// The note rule of each keyword's value, in the order of config_syntax::Key (none: every value
/// reads as it looks). NODE lines have the notes of their fields instead.
struct KeywordNotes {
  Key key;
  void (*value_note)(const SettingView&, Notes&);
};
constexpr std::array<KeywordNotes, 13> kKeywordNotes = {{
    {Key::kAddress, &NoteAddress},
    {Key::kSysop, nullptr},
    {Key::kOutbound, &NoteFolder},
    {Key::kNetmail, &NoteNetmailFolder},
    {Key::kBackup, &NoteFolder},
    {Key::kLogFile, nullptr},
    {Key::kLogLevel, &NoteLogLevel},
    {Key::kStatist, nullptr},
    {Key::kStatMail, &NoteStatMail},
    {Key::kMaxSave, &NoteLimitSetting},
    {Key::kMaxRest, &NoteLimitSetting},
    {Key::kFlags, &NoteFlags},
    {Key::kNode, nullptr},
}};
static_assert(kKeywordNotes.size() == config_syntax::kKeywords.size());

const KeywordNotes& NotesFor(Key key) {
  return kKeywordNotes[static_cast<std::size_t>(key)];
}

// ---- One line ---------------------------------------------------------------------------------

/// A line that begins with no keyword: ignored, unless empty or a comment.
void NoteNoKeyword(std::string_view line, Notes& out) {
  const std::string_view trimmed = util::TrimWhitespace(line);
  if (trimmed.empty() || trimmed.front() == ';') return;
  if (line.front() == ' ' || line.front() == '\t') {
    out.push_back(KeywordOf(util::UpperCase(trimmed)) != nullptr
                      ? "starts with a blank: the line is ignored (a keyword counts only at the "
                        "start of a line)"
                      : "starts with a blank: the line is ignored");
    return;
  }
  const std::string_view word = trimmed.substr(0, trimmed.find_first_of(" \t"));
  std::string text = Quoted(word) + " is not a keyword: the line is ignored";
  if (const auto near = NearKeyword(util::UpperCase(word)))
    text += " (" + std::string(*near) + "?)";
  out.push_back(std::move(text));
}

/// A NODE line: listed with what it loads, and the notes of its fields.
void NoteNodeLine(Configuration& config, std::size_t index, std::string_view line,
                  std::string_view upper, const Counts& before, Notes& out) {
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
}

/// A line of one setting (or an ADDRESS or FLAGS line): given again, two blanks, its value.
void NoteSettingLine(Configuration& config, std::size_t index, std::string_view line,
                     std::string_view current_directory, const Counts& before,
                     const SettingView& view, Notes& out) {
  const std::string_view name = view.keyword.name;
  // An earlier line of the same setting: the last one counts (the notes are sorted by line).
  if (before.previous_setting_line) {
    config.diagnostics.notes.push_back(
        {*before.previous_setting_line + 1, std::string(name) + " is given again on line " +
                                                std::to_string(index + 1) +
                                                ": this line does nothing"});
  }
  // Two blanks (or more) after the keyword: the value is read with the blank in front.
  if (!view.value.empty() && view.value.front() == ' ' && !util::TrimEnd(view.value).empty()) {
    const Key key = view.keyword.key;
    const std::string tidy = std::string(name) + " " + std::string(util::Trim(view.value));
    const std::string read = SettingReadAs(before.settings, key, line, current_directory);
    const std::string meant = SettingReadAs(before.settings, key, tidy, current_directory);
    if (read != meant) {
      out.push_back("two blanks after " + std::string(name) + ": read as " + read + ", not " +
                    meant);
    }
  }
  if (!out.empty()) return;  // what the keyword's value reads as is told already
  if (const auto note = NotesFor(view.keyword.key).value_note) note(view, out);
}

}  // namespace

/// The notes of one line, given what the reader held before it (`before`) and after it.
void NoteLine(Configuration& config, std::size_t index, std::string_view line,
              std::string_view current_directory, const Counts& before) {
  Notes out;
  const std::string upper = util::UpperCase(line);
  const Keyword* keyword = KeywordOf(upper);
  if (keyword == nullptr) {
    NoteNoKeyword(line, out);
  } else {
    const std::string_view name = keyword->name;
    const std::string_view value = util::Substring(line, keyword->column - 1);
    if (upper.size() > name.size() && upper[name.size()] != ' ') {
      out.push_back("read as " + std::string(name) + " with the value " + Quoted(value) +
                    ": a keyword counts on its first " + std::to_string(name.size()) +
                    " letters whatever follows them");
    }
    if (keyword->key == Key::kNode) {
      NoteNodeLine(config, index, line, upper, before, out);
    } else {
      const SettingView view{*keyword, value, util::Substring(upper, keyword->column - 1), config,
                             before};
      NoteSettingLine(config, index, line, current_directory, before, view, out);
    }
  }
  for (std::string& text : out) config.diagnostics.notes.push_back({index + 1, std::move(text)});
}

}  // namespace tvx::base::reading
