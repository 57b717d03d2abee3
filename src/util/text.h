// Letter case, substrings and trimming: the small text rules every layer shares. Texts are
// bytes (code page 437 inside the program); only the letters named below change case.
#pragma once

#include <string>
#include <string_view>

namespace tvx::util {

/// "a" to "z" to "A" to "Z"; every other byte unchanged. (Inline: lookups and matches of names
/// call it for every byte.)
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
/// "A" to "Z" to "a" to "z"; every other byte unchanged.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// The text with "a" to "z" upper-cased.
std::string AsciiUpperCase(std::string_view text);
/// The text with "A" to "Z" lower-cased.
std::string AsciiLowerCase(std::string_view text);
/// "a" to "z" upper-cased, and the three code-page-437 umlauts that have capitals in that code
/// page: 0x81 (u) to 0x9A, 0x84 (a) to 0x8E, 0x94 (o) to 0x99. Every other byte unchanged.
std::string UpperCase(std::string_view text);
/// One byte as UpperCase has it.
char UpperCaseOf(char c);

/// Whether two texts are equal without regard to ASCII letter case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
/// Whether `text` begins with `prefix`, without regard to ASCII letter case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
/// Whether `text` ends with `suffix`, without regard to ASCII letter case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);
/// Whether `part` stands anywhere in `text`, without regard to ASCII letter case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

/// Up to `count` characters of `text` from the 0-based `position`; empty when the text is
/// shorter than `position`. The one way the program cuts a piece out of a text.
std::string_view Substring(std::string_view text, std::size_t position,
                           std::size_t count = std::string_view::npos);

/// `text` without `c` at either end.
std::string_view Trim(std::string_view text, char c = ' ');
/// `text` without `c` at its end.
std::string_view TrimEnd(std::string_view text, char c = ' ');
/// `text` without blanks, tabs, carriage returns and line feeds at either end.
std::string_view TrimWhitespace(std::string_view text);

/// `text` fit to show on a line of its own: each control byte (below 32, and 127) and each
/// backslash as "\xNN" with two hexadecimal digits; every other byte as it stands.
std::string EscapedText(std::string_view text);

/// `utf8` as a JSON string with its quotes: the quote, the backslash and every control byte
/// (below 32, and 127) escaped; other bytes as they stand.
std::string JsonString(std::string_view utf8);

}  // namespace tvx::util
