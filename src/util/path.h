// Path text: the program's paths use "\" or "/" as separators (DOS accepts both), may start
// with a drive ("C:\FIDO") or be host paths ("/srv/fido"). Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>

namespace tvx::util {

/// Whether `c` separates path components ("\" or "/").
bool IsSeparator(char c);
/// The position of the last separator of `path`, or npos when it has none.
std::size_t LastSeparator(std::string_view path);
/// Everything before the last separator of `path` ("" when it has none).
std::string_view DirectoryOf(std::string_view path);
/// Everything up to and with the last separator of `path`, or up to a drive's colon when it
/// has no separator ("C:X" gives "C:"); "" when it has neither. The rest is the last name.
std::string_view DirectoryPart(std::string_view path);
/// The last component of `path` (all of it when it has no separator).
std::string_view LastComponent(std::string_view path);
/// `base` + separator + `name`: "/" for a host path ("/srv/fido"), "\" otherwise; no second
/// separator when `base` already ends in one, and `name` alone when `base` is empty.
std::string JoinPath(std::string_view base, std::string_view name);
/// `directory` with a "\" appended when it is not empty and ends with no separator.
std::string WithTrailingSeparator(std::string_view directory);
/// The drive part of a path: "C:\" (or "C:" without a separator) for a DOS path, the leading
/// separators for a rooted path ("/srv/ftn" gives "/"), empty for a relative path.
std::string_view DrivePart(std::string_view path);

}  // namespace tvx::util
