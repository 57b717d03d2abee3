/*
 * Matches names against DOS patterns in one scan with backtracking, then retries a dotless name
 * with the pattern's closing ".*" or "." cut off.
 */
#include "platform/name_match.h"

#include "util/text.h"

namespace tvx::platform {

bool Glob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || util::AsciiUpper(pattern[p]) == util::AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      // The latest `*` takes one more character and the rest is tried again: "*ab" on "aab" fails
      // at the second "a", then matches from there.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means no match; an empty pattern matches only an empty name.
  return p == pattern.size();
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (Glob(pattern, name)) return true;
  // Without this, "*." would be cut to "*" and accept "a.b".
  if (name.find('.') != std::string_view::npos) return false;
  if (pattern.ends_with(".*")) return Glob(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.ends_with(".")) return Glob(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool IsNulDevice(std::string_view name) {
  return util::EqualsIgnoringCase(name, "NUL");
}

}  // namespace tvx::platform
