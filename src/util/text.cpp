/*
 * Works on text byte by byte: changes of case, comparisons that ignore case, cutting and trimming,
 * and escaping for output. Two case rules exist side by side. The comparisons and the Ascii
 * functions fold ASCII letters only, while UpperCase and UpperCaseOf go through a table that also
 * knows three umlauts of code page 437. The functions that return a view point into the caller's
 * text, which must outlive the result.
 */
#include "util/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tvx::util {

namespace {

// The three umlauts of code page 437 that have upper-case forms in the same code page.
constexpr unsigned char kSmallUe = 0x81;
constexpr unsigned char kSmallAe = 0x84;
constexpr unsigned char kSmallOe = 0x94;
constexpr unsigned char kCapitalUe = 0x9A;
constexpr unsigned char kCapitalAe = 0x8E;
constexpr unsigned char kCapitalOe = 0x99;

/// Every byte's upper-case form for UpperCase: ASCII letters and the three umlauts.
constexpr std::array<char, 256> kUpperCaseOf = [] {
  // The table is filled at compile time. The ASCII rule comes first for each byte, and the umlauts
  // then replace its result.
  std::array<char, 256> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    const auto c = static_cast<unsigned char>(i);
    auto upper = static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
    if (c == kSmallUe) upper = kCapitalUe;
    if (c == kSmallAe) upper = kCapitalAe;
    if (c == kSmallOe) upper = kCapitalOe;
    table[i] = static_cast<char>(upper);
  }
  return table;
}();

}  // namespace

std::string AsciiUpperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
  return result;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperCaseOf(c);
  return result;
}

char UpperCaseOf(char c) {
  // The cast is needed where char is signed: 0x81 would otherwise be a negative index.
  return kUpperCaseOf[static_cast<unsigned char>(c)];
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for `b` and would read past a
  // shorter one. The umlauts are not folded: 0x84 and 0x8E differ here, though UpperCase makes
  // them the same.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // The size test keeps the subtraction below from wrapping. An empty suffix matches any text.
  return text.size() >= suffix.size() &&
         EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  // An empty text contains nothing, not even an empty part.
  if (part.size() > text.size() || text.empty()) return false;
  // From here on `part` has a first character, which front() and substr(1) rely on.
  if (part.empty()) return true;
  // The places where the first character stands (in either case) are found by a fast search
  // each; only there is the rest compared.
  const char lower = AsciiLower(part.front());
  const char upper = AsciiUpper(part.front());
  const std::string_view rest = part.substr(1);
  // Cannot wrap, as a longer part was turned away above. A part of 3 in a text of 10 can start at
  // 0 to 7, so the first search spans 8 bytes.
  const std::size_t last = text.size() - part.size();  // the last place the part can start at
  for (std::size_t from = 0; from <= last;) {
    const char* start = text.data() + from;
    const std::size_t span = last - from + 1;
    const auto* hit = static_cast<const char*>(std::memchr(start, lower, span));
    if (upper != lower) {
      // The other case is searched for only in front of the first hit, so whatever it finds stands
      // earlier and takes its place. No possible start is skipped.
      const std::size_t before = hit == nullptr ? span : static_cast<std::size_t>(hit - start);
      if (const void* other = std::memchr(start, upper, before)) {
        hit = static_cast<const char*>(other);
      }
    }
    if (hit == nullptr) return false;
    const auto at = static_cast<std::size_t>(hit - text.data());
    if (EqualsIgnoringCase(text.substr(at + 1, rest.size()), rest)) return true;
    // Goes on one byte after the hit, not after the part, so overlapping places are tried: "aab"
    // in "aaab" fails at 0 and is found at 1.
    from = at + 1;
  }
  return false;
}

std::string_view Substring(std::string_view text, std::size_t position, std::size_t count) {
  // substr throws for a position past the end; here that gives an empty view. A `count` that
  // reaches too far is cut by substr.
  return position >= text.size() ? std::string_view() : text.substr(position, count);
}

std::string_view Trim(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return TrimEnd(text, c);
}

std::string_view TrimEnd(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string_view TrimWhitespace(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

bool IsControlByte(char c) {
  // As a signed char, a byte from 0x80 up would be negative and pass for a control byte.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

/// Appends `prefix` and the byte `c` as two hexadecimal digits.
void AppendHex(std::string& out, std::string_view prefix, char c) {
  const auto byte = static_cast<unsigned char>(c);
  out += prefix;
  // High digit first: 0x1B gives "1b".
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

}  // namespace

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The backslash is escaped too, as "\x5c", so that a backslash in the result is always the
    // start of an escape.
    if (IsControlByte(c) || c == '\\') {
      AppendHex(out, "\\x", c);
    } else {
      out += c;
    }
  }
  return out;
}

// The text must already be UTF-8, as bytes from 0x80 up are copied unchanged. The result includes
// the quotes around it.
std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (IsControlByte(c)) {
      AppendHex(out, "\\u00", c);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace tvx::util
