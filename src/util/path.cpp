/*
 * Cuts and joins path text, mostly around the last separator that LastSeparator finds. The cutting
 * functions return views into the caller's text, valid only as long as that text is; the joining
 * ones build new strings.
 */
#include "util/path.h"

namespace tvx::util {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// One pass from the end; a search for either of two characters would look each one up in the
// set of two, at every position.
std::size_t LastSeparator(std::string_view path) {
  // `i` stands one past the character tested, so the unsigned counter ends at 0 without wrapping.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

std::string_view DirectoryOf(std::string_view path) {
  const std::size_t split = LastSeparator(path);
  return split == std::string_view::npos ? std::string_view{} : path.substr(0, split);
}

std::string_view DirectoryPart(std::string_view path) {
  std::size_t split = LastSeparator(path);
  // The colon counts only without a separator: "C:DIR\X" still splits behind the "\".
  if (split == std::string_view::npos && path.size() >= 2 && path[1] == ':') split = 1;
  return split == std::string_view::npos ? std::string_view{} : path.substr(0, split + 1);
}

std::string_view LastComponent(std::string_view path) {
  const std::size_t split = LastSeparator(path);
  return split == std::string_view::npos ? path : path.substr(split + 1);
}

std::string JoinPath(std::string_view base, std::string_view name) {
  if (base.empty()) return std::string(name);
  const bool separator = !IsSeparator(base.back());
  std::string joined;
  joined.reserve(base.size() + (separator ? 1 : 0) + name.size());
  joined.append(base);
  // Only the first character decides, so "C:/FIDO" and "X" give "C:/FIDO\X".
  if (separator) joined += base.front() == '/' ? '/' : '\\';
  joined += name;
  return joined;
}

std::string WithTrailingSeparator(std::string_view directory) {
  std::string result(directory);
  if (!result.empty() && !IsSeparator(result.back())) result.push_back('\\');
  return result;
}

std::string_view DrivePart(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    return path.substr(0, path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2);
  }
  // Takes the whole run of leading separators: "\\HOST\X" gives "\\".
  std::size_t rooted = 0;
  while (rooted < path.size() && IsSeparator(path[rooted])) ++rooted;
  return path.substr(0, rooted);
}

}  // namespace tvx::util
