// The Win32 host's directory search, directories, clock and system calls (the front of the
// host is win32_platform.cpp).
#include "platform/win32/win32_calls.h"  // first: it brings <windows.h>

#include <algorithm>
#include <string>

#include "platform/name_match.h"
#include "platform/win32/win32_platform.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

using namespace win32;  // the helpers of win32_calls.h

// ---- Directory search ----------------------------------------------------------------------

// One pass over the directory (FindFirstFileExW on "*") gives each entry's real DOS attributes
// and size; the names are matched by the program's own rule (name_match.h), since the
// system's matching also looks at the 8.3 short names ("*.MSG" would find "LONGNA~1.MSG").
// Results come sorted by name, "." and ".." first.
Status Win32Platform::FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                std::vector<DirEntry>& found) {
  found.clear();
  const win32::SplitName parts = SplitLast(pattern);
  if (const Status status = DirectoryExists(parts.directory); status != kOk) return status;
  if (parts.name.empty()) return kOk;
  if (IsNulDevice(parts.name)) {
    found.push_back({"NUL", 0, 0});
    return kOk;
  }
  constexpr std::uint8_t kSelective = kAttrHidden | kAttrSystem | kAttrDirectory;
  const auto add = [&](std::string name, DWORD bits, std::uint64_t size) {
    const auto attributes = static_cast<std::uint8_t>(bits & 0x37U);  // R H S - D A
    if ((attributes & kSelective & ~attribute_mask) != 0) return;
    found.push_back(
        {std::move(name), (bits & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : size, attributes});
  };
  const std::wstring directory = Wide(parts.directory);
  // "." and ".." as DOS reports them in a folder, the root of a drive included.
  if ((attribute_mask & kAttrDirectory) != 0) {
    for (const char* dots : {".", ".."}) {
      if (!MatchesPattern(parts.name, dots)) continue;
      Attributes attributes;
      std::wstring wide_dots(dots, dots + std::char_traits<char>::length(dots));
      if (ReadAttributes(InDirectory(directory, wide_dots), attributes) == kOk) {
        add(dots, attributes.bits, 0);
      }
    }
  }
  if (parts.name == "." || parts.name == "..") return kOk;
  const bool wildcards = HasWildcards(parts.name);
  const std::wstring query =
      InDirectory(directory, wildcards ? std::wstring(L"*") : win32::WidenCp437(parts.name));
  WIN32_FIND_DATAW data{};
  const HANDLE search =
      ::FindFirstFileExW(query.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                         wildcards ? FIND_FIRST_EX_LARGE_FETCH : 0);
  if (search == INVALID_HANDLE_VALUE) {
    const Status status = LastStatus();
    return status == kFileNotFound ? kOk : status;
  }
  const std::size_t dots_found = found.size();
  do {
    std::string name;
    if (!win32::NarrowCp437(data.cFileName, name)) continue;  // no name the program could use
    if (name == "." || name == "..") continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsLinkTag(data.dwReserved0)) {
      continue;  // links are never followed
    }
    // A name without wildcards may have met a short name: only the long name counts.
    if (wildcards ? !MatchesPattern(parts.name, name)
                  : !util::EqualsIgnoringCase(name, parts.name)) {
      continue;
    }
    add(std::move(name), data.dwFileAttributes,
        (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32U) | data.nFileSizeLow);
  } while (::FindNextFileW(search, &data) != 0);
  ::FindClose(search);
  std::sort(found.begin() + static_cast<std::ptrdiff_t>(dots_found), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return kOk;
}

// ---- Directories ---------------------------------------------------------------------------

Status Win32Platform::MakeDirectory(std::string_view path) {
  if (const Status status = NotADevice(path); status != kOk) return status;
  Attributes present;
  if (ReadAttributes(Wide(path), present) == kOk) return kFileExists;
  const std::wstring wide = Wide(win32::WithLowerLastComponent(path));
  if (::CreateDirectoryW(wide.c_str(), nullptr) == 0) return LastStatus();
  return kOk;
}

Status Win32Platform::ChangeDirectory(std::string_view path) {
  const std::wstring wide = Wide(path);
  Attributes attributes;
  if (ReadAttributes(wide, attributes) != kOk || !attributes.IsDirectory()) return kPathNotFound;
  if (::SetCurrentDirectoryW(wide.c_str()) == 0) return LastStatus();
  return kOk;
}

Status Win32Platform::GetCurrentDirectory(std::string& directory) {
  directory.clear();
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return LastStatus();
  std::wstring wide(length, L'\0');
  const DWORD used = ::GetCurrentDirectoryW(length, wide.data());
  if (used == 0 || used >= length) return LastStatus();
  wide.resize(used);
  directory = win32::ProgramFormOf(m_drives, win32::NarrowCp437Lossy(WithoutExtendedPrefix(wide)));
  return kOk;
}

Status Win32Platform::FreeSpace(std::string_view path, std::uint64_t& bytes) {
  bytes = 0;
  std::wstring wide = Wide(path);
  Attributes attributes;
  if (ReadAttributes(wide, attributes) != kOk) return kPathNotFound;
  if (!attributes.IsDirectory()) wide = Wide(SplitLast(path).directory);
  wide = FullPath(wide);
  if (!wide.empty() && wide.back() != L'\\') wide.push_back(L'\\');
  ULARGE_INTEGER available{};
  if (::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr) == 0) return LastStatus();
  bytes = available.QuadPart;
  return kOk;
}

// The full path, existing components in their own spelling, missing ones in lower case.
std::string Win32Platform::HostPath(std::string_view path) {
  std::wstring full = FullPath(Wide(path));
  std::wstring missing;
  while (!full.empty()) {
    const std::wstring spelled = LongPath(full);
    if (!spelled.empty()) {
      full = spelled;
      break;
    }
    const std::size_t split = full.find_last_of(L'\\');
    if (split == std::wstring::npos || split + 1 == full.size()) break;
    std::wstring last = full.substr(split + 1);
    for (wchar_t& c : last) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    missing = L"\\" + last + missing;
    full.resize(split);
    if (!full.empty() && full.back() == L':') full.push_back(L'\\');
  }
  if (!missing.empty() && !full.empty() && full.back() == L'\\') missing.erase(0, 1);
  return win32::NarrowCp437Lossy(WithoutExtendedPrefix(full + missing));
}

// ---- Clock and system ----------------------------------------------------------------------

LocalTime Win32Platform::Now() {
  // One instant in UTC and in the time zone's local time, so that their difference is the
  // offset the local time stands at now (daylight saving included).
  SYSTEMTIME utc{};
  ::GetSystemTime(&utc);
  SYSTEMTIME now{};
  if (::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &now) == 0) ::GetLocalTime(&now);
  LocalTime time{now.wYear,   now.wMonth,  now.wDay,      now.wHour,
                 now.wMinute, now.wSecond, now.wDayOfWeek};
  FILETIME utc_file{};
  FILETIME local_file{};
  if (::SystemTimeToFileTime(&utc, &utc_file) != 0 &&
      ::SystemTimeToFileTime(&now, &local_file) != 0) {
    const std::int64_t offset =
        win32::EpochSecondsOfFileTime(local_file) - win32::EpochSecondsOfFileTime(utc_file);
    // Time zones are whole minutes from UTC; the two readings may straddle a second.
    time.utc_offset = static_cast<int>((offset + (offset >= 0 ? 30 : -30)) / 60 * 60);
  }
  return time;
}

void Win32Platform::WaitOneSecond() {
  ::Sleep(1000);
}

OsVersion Win32Platform::HostOsVersion() {
  OSVERSIONINFOW info{};
  if (!RunningVersion(info)) return {};
  return OsVersion{static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion)};
}

std::optional<std::string> Win32Platform::Environment(std::string_view name) {
  const std::optional<std::wstring> value = ReadEnvironment(win32::WidenCp437(name));
  if (!value) return std::nullopt;
  return win32::NarrowCp437Lossy(*value);
}

bool Win32Platform::StdoutIsTerminal() {
  if (!m_console.StdoutIsConsole()) return false;
  const std::optional<std::string> term = Environment("TERM");
  return !term.has_value() || *term != "dumb";
}

void Win32Platform::WriteStdout(std::string_view bytes) {
  m_console.WriteStdout(bytes);
}

void Win32Platform::WriteStderr(std::string_view bytes) {
  m_console.WriteStderr(bytes);
}

}  // namespace tvx::platform
