// The Win32 host (win32_platform.h): wide-character calls throughout, files shared for
// reading, writing and deleting (so that a mailer can rename or delete a file the program
// holds open), 64-bit sizes, binary mode, Win32 errors mapped by one table
// (win32_names.cpp, `StatusFromWin32Error`).
//
// Sections: helpers, construction, files by handle, names, directory search, directories,
// clock and system, opening, the factories.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <aclapi.h>  // after <windows.h>, whose types these use
#include <bcrypt.h>
// <windows.h> names its ANSI/wide pairs by macros; the interface has methods of these names.
#undef CreateFile
#undef DeleteFile
#undef GetCurrentDirectory

#include <algorithm>
#include <tuple>

#include "platform/name_match.h"
#include "platform/win32_names.h"
#include "platform/win32_platform.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

using win32::Side;
using win32::SplitLast;
using win32::StatusFromWin32Error;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kClassicLimit = 248;  // CreateDirectoryW's limit, below MAX_PATH (260)

Status LastStatus(Side side = Side::kOther) {
  return StatusFromWin32Error(::GetLastError(), side);
}

HANDLE AsHandle(void* system) {
  return static_cast<HANDLE>(system);
}

/// A symbolic link or a junction (a directory link any user may make): what the program
/// never follows as a last name.
bool IsLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

/// The directory part of a wide path with a "*" (or `name`) after it.
std::wstring InDirectory(std::wstring directory, std::wstring_view name) {
  if (!directory.empty() && directory.back() != L'\\' && directory.back() != L':') {
    directory.push_back(L'\\');
  }
  directory.append(name);
  return directory;
}

/// What the status of a name tells, from its attributes.
struct Attributes {
  DWORD bits = 0;
  std::uint64_t size = 0;
  bool IsDirectory() const { return (bits & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

Status ReadAttributes(const std::wstring& path, Attributes& attributes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(path.empty() ? L"." : path.c_str(), GetFileExInfoStandard, &data) ==
      0) {
    return LastStatus();
  }
  attributes.bits = data.dwFileAttributes;
  attributes.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32U) | data.nFileSizeLow;
  return kOk;
}

/// Whether the name's own entry is a link (its reparse tag tells).
bool IsLink(const std::wstring& path, const Attributes& attributes) {
  if ((attributes.bits & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  WIN32_FIND_DATAW data{};
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return true;  // cannot tell: treat it as a link
  ::FindClose(search);
  return IsLinkTag(data.dwReserved0);
}

/// The spelling on the disk of an existing name's last component ("" when it cannot be had).
std::wstring SpellingOnDisk(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  ::FindClose(search);
  return data.cFileName;
}

/// Gives `to` the access list of `from` when that one is private (it inherits nothing from
/// its folder: the sysop closed it, as a configuration that holds passwords may be); a file
/// that inherits gets the same from the same folder anyway. A private list that cannot be
/// copied is access denied, so that a replacement never opens what was closed.
Status KeepPrivateAccessList(const std::wstring& from, const std::wstring& to) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return kOk;  // no list to keep (a file system without access lists)
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  Status status = kOk;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision) != 0 &&
      (control & SE_DACL_PROTECTED) != 0) {
    std::wstring target = to;  // the call takes a writable text
    if (::SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, list, nullptr) != ERROR_SUCCESS) {
      status = kAccessDenied;
    }
  }
  ::LocalFree(descriptor);
  return status;
}

std::wstring WithoutExtendedPrefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.empty() ? L"." : path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD used =
      ::GetFullPathNameW(path.empty() ? L"." : path.c_str(), length, full.data(), nullptr);
  full.resize(used < length ? used : 0);
  return full.empty() ? path : full;
}

std::wstring LongPath(const std::wstring& path) {
  const DWORD length = ::GetLongPathNameW(path.c_str(), nullptr, 0);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD used = ::GetLongPathNameW(path.c_str(), full.data(), length);
  if (used == 0 || used >= length) return {};
  full.resize(used);
  return full;
}

std::optional<std::wstring> ReadEnvironment(const std::wstring& name) {
  const DWORD length = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;  // not set (a set, empty value needs 1 for its end)
  std::wstring value(length, L'\0');
  const DWORD used = ::GetEnvironmentVariableW(name.c_str(), value.data(), length);
  if (used >= length) return std::nullopt;
  value.resize(used);
  return value;
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

Win32Platform::Win32Platform(const HostOptions& options) {
  for (const DriveMapping& drive : options.drives) {
    m_drives.push_back(
        {util::AsciiUpper(drive.letter), win32::NormalWindowsFolder(drive.host_directory)});
  }
}

Win32Platform::~Win32Platform() {
  for (const auto& [handle, open] : m_handles) ::CloseHandle(AsHandle(open.system));
}

// ---- Files by handle -----------------------------------------------------------------------

Status Win32Platform::OpenFile(std::string_view path, Access access, FileHandle& handle) {
  handle = kNoHandle;
  const bool writable = access == Access::kReadWrite;
  bool device = false;
  if (const Status status = DeviceCheck(path, device); status != kOk || device) {
    return status != kOk ? status : OpenNul(path, writable, handle);
  }
  return Open(path, Disposition::kExisting, writable, false, handle);
}

Status Win32Platform::CreateFile(std::string_view path, FileHandle& handle) {
  handle = kNoHandle;
  return OpenOrCreate(path, true, false, handle);
}

Status Win32Platform::CreateNewFile(std::string_view path, FileHandle& handle) {
  handle = kNoHandle;
  bool device = false;
  if (const Status status = DeviceCheck(path, device); status != kOk || device) {
    // NUL stands in every folder; the other devices are never opened.
    return status != kOk ? status : IsNulDevice(SplitLast(path).name) ? kFileExists : kAccessDenied;
  }
  return Open(win32::WithLowerLastComponent(path), Disposition::kNew, true, false, handle);
}

Status Win32Platform::OpenAppend(std::string_view path, FileHandle& handle) {
  handle = kNoHandle;
  return OpenOrCreate(path, false, true, handle);
}

Status Win32Platform::CreateUniqueFile(std::string_view directory, std::string& name,
                                       FileHandle& handle) {
  handle = kNoHandle;
  name.clear();
  if (const Status status = DirectoryExists(directory); status != kOk) return status;
  std::string prefix(directory);
  if (!prefix.empty() && !util::IsSeparator(prefix.back()) && prefix.back() != ':') {
    const bool host_form = prefix.find('/') != prefix.npos && prefix.find('\\') == prefix.npos;
    prefix.push_back(host_form ? '/' : '\\');
  }
  // Eight hexadecimal digits, lower case as everything the program creates; CREATE_NEW makes
  // the file only when the name is free.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = prefix + NextUniqueName();
    const Status status = Open(candidate, Disposition::kNew, true, false, handle);
    if (status == kFileExists) continue;
    if (status != kOk) return status;
    name = candidate;
    return kOk;
  }
  return kFileExists;
}

Status Win32Platform::Read(FileHandle handle, std::span<char> buffer, std::size_t& count) {
  count = 0;
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 30U));
  DWORD got = 0;
  if (::ReadFile(AsHandle(open->system), buffer.data(), wanted, &got, nullptr) == 0) {
    if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) return kOk;
    return LastStatus(Side::kRead);
  }
  count = got;
  return kOk;
}

Status Win32Platform::Write(FileHandle handle, std::span<const char> data) {
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  if (!open->writable) return kAccessDenied;
  const HANDLE system = AsHandle(open->system);
  while (!data.empty()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30U));
    DWORD put = 0;
    if (::WriteFile(system, data.data(), wanted, &put, nullptr) == 0) {
      return LastStatus(Side::kWrite);
    }
    if (put == 0) return kDiskWriteError;
    data = data.subspan(put);
  }
  return kOk;
}

Status Win32Platform::Seek(FileHandle handle, std::uint64_t offset) {
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->device) return kOk;
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (::SetFilePointerEx(AsHandle(open->system), position, nullptr, FILE_BEGIN) == 0) {
    return LastStatus();
  }
  return kOk;
}

Status Win32Platform::Size(FileHandle handle, std::uint64_t& size) {
  size = 0;
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->device) return kOk;
  LARGE_INTEGER length{};
  if (::GetFileSizeEx(AsHandle(open->system), &length) == 0) return LastStatus();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return kOk;
}

Status Win32Platform::Sync(FileHandle handle) {
  const OpenHandle* open = Find(handle);
  if (open == nullptr) return kInvalidHandle;
  // FlushFileBuffers needs write access; a file open for reading has nothing of ours to flush.
  if (open->device || !open->writable) return kOk;
  if (::FlushFileBuffers(AsHandle(open->system)) == 0) return LastStatus(Side::kWrite);
  return kOk;
}

Status Win32Platform::Close(FileHandle handle) {
  const auto open = m_handles.find(handle);
  if (open == m_handles.end()) return kInvalidHandle;
  const HANDLE system = AsHandle(open->second.system);
  m_handles.erase(open);
  if (::CloseHandle(system) == 0) return LastStatus(Side::kWrite);
  return kOk;
}

// ---- Names ---------------------------------------------------------------------------------

Status Win32Platform::Stat(std::string_view path, EntryInfo& info) {
  info = {};
  bool device = false;
  if (const Status status = DeviceCheck(path, device); status != kOk || device) {
    if (device) info.kind = EntryKind::kDevice;
    return status;
  }
  const std::wstring wide = Wide(path);
  Attributes attributes;
  if (const Status status = ReadAttributes(wide, attributes); status != kOk) return status;
  if (IsLink(wide, attributes)) {
    info.kind = EntryKind::kOther;
    return kOk;
  }
  // The read-only attribute stands for the write bits; everyone may read.
  const bool read_only = (attributes.bits & FILE_ATTRIBUTE_READONLY) != 0;
  if (attributes.IsDirectory()) {
    info.kind = EntryKind::kDirectory;
    info.mode = 0777;
  } else {
    info.kind = EntryKind::kFile;
    info.size = attributes.size;
    info.mode = read_only ? 0444 : 0666;
  }
  return kOk;
}

Status Win32Platform::DeleteFile(std::string_view path) {
  if (const Status status = NotADevice(path); status != kOk) return status;
  const std::wstring wide = Wide(path);
  Attributes attributes;
  if (const Status status = ReadAttributes(wide, attributes); status != kOk) return status;
  if (attributes.IsDirectory()) return kAccessDenied;
  if (::DeleteFileW(wide.c_str()) == 0) return LastStatus();
  return kOk;
}

Status Win32Platform::RenameFile(std::string_view from, std::string_view to) {
  std::wstring source;
  if (const Status status = MoveSource(from, to, source); status != kOk) return status;
  // DOS never replaces: a target in any spelling (the source itself too) is access denied.
  Attributes present;
  const Status target = ReadAttributes(Wide(to), present);
  if (target == kOk) return kAccessDenied;
  if (target != kFileNotFound) return target;
  const std::wstring wide_to = Wide(win32::WithLowerLastComponent(to));
  if (::MoveFileExW(source.c_str(), wide_to.c_str(), 0) == 0) {
    const Status status = LastStatus();
    return status == kFileExists ? kAccessDenied : status;
  }
  return kOk;
}

Status Win32Platform::ReplaceFile(std::string_view from, std::string_view to, NewName new_name) {
  std::wstring source;
  if (const Status status = MoveSource(from, to, source); status != kOk) return status;
  std::wstring target = Wide(to);
  Attributes present;
  const Status target_status = ReadAttributes(target, present);
  if (target_status == kOk) {
    if (present.IsDirectory()) return kAccessDenied;
    if (const Status status = KeepPrivateAccessList(target, source); status != kOk) return status;
    // The replaced file's name stays as it stands on the disk.
    const std::wstring spelling = SpellingOnDisk(target);
    const std::size_t split = target.find_last_of(L"\\:");
    if (!spelling.empty()) {
      target =
          (split == std::wstring::npos ? std::wstring() : target.substr(0, split + 1)) + spelling;
    }
  } else if (target_status != kFileNotFound) {
    return target_status;
  } else if (new_name == NewName::kLowerCase) {
    target = Wide(win32::WithLowerLastComponent(to));
  }
  if (::MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    return LastStatus();
  }
  return kOk;
}

// Windows has no permission bits: the owner's write bit stands for the read-only attribute.
// Access control lists stay as the folder gives them (a new file inherits its folder's).
Status Win32Platform::SetPermissions(std::string_view path, std::uint32_t mode) {
  if (const Status status = NotADevice(path); status != kOk) return status;
  const std::wstring wide = Wide(path);
  Attributes attributes;
  if (const Status status = ReadAttributes(wide, attributes); status != kOk) return status;
  if (attributes.IsDirectory()) return kOk;  // read-only means something else on a folder
  constexpr std::uint32_t kOwnerWrite = 0200;
  DWORD bits = attributes.bits & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if ((mode & kOwnerWrite) == 0) bits |= FILE_ATTRIBUTE_READONLY;
  if (bits == 0) bits = FILE_ATTRIBUTE_NORMAL;
  if (bits == attributes.bits) return kOk;
  if (::SetFileAttributesW(wide.c_str(), bits) == 0) return LastStatus();
  return kOk;
}

// The renames that this flush follows are written through (MOVEFILE_WRITE_THROUGH) and the
// file system journals its directories: the folder only has to be there.
Status Win32Platform::SyncDirectory(std::string_view directory) {
  return DirectoryExists(directory);
}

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
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear,   now.wMonth,  now.wDay,      now.wHour,
                   now.wMinute, now.wSecond, now.wDayOfWeek};
}

void Win32Platform::WaitOneSecond() {
  ::Sleep(1000);
}

// RtlGetVersion tells the true version; GetVersionEx answers what the program's manifest
// declares it knows.
OsVersion Win32Platform::HostOsVersion() {
  using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  const FARPROC address = ::GetProcAddress(ntdll, "RtlGetVersion");
  if (address == nullptr) return {};
  // Through the generic function type, which converts to any other without a warning.
  const auto call = reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void (*)()>(address));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (call(&info) != 0) return {};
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

// ---- Opening -------------------------------------------------------------------------------

std::wstring Win32Platform::Wide(std::string_view path) const {
  std::wstring wide = win32::WidenCp437(win32::ApplyRemap(m_drives, path));
  if (wide.size() < kClassicLimit || wide.starts_with(L"\\\\?\\")) return wide;
  // Beyond the classic limit the extended-length form reaches up to 32,767 characters; it
  // takes a full path, which GetFullPathNameW gives without the limit.
  const std::wstring full = FullPath(wide);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

Status Win32Platform::Open(std::string_view path, Disposition disposition, bool writable,
                           bool append, FileHandle& handle) {
  handle = kNoHandle;
  const std::wstring wide = Wide(path);
  // An append handle may only add at the end: the system then puts every write there in one
  // step, also when another program appends to the same log at the same time.
  constexpr DWORD kAppendAccess =
      FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
  const DWORD access = append     ? kAppendAccess
                       : writable ? GENERIC_READ | GENERIC_WRITE
                                  : GENERIC_READ;
  const DWORD create = disposition == Disposition::kNew ? CREATE_NEW : OPEN_EXISTING;
  const HANDLE system =
      ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, create,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A directory opened as a file is access denied, as on DOS; so is a read-only file opened
  // for writing.
  if (system == INVALID_HANDLE_VALUE) return LastStatus();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(system, FileAttributeTagInfo, &tag, sizeof(tag)) != 0) {
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkTag(tag.ReparseTag)) {
      ::CloseHandle(system);
      return kUnsafeLink;
    }
    // A read-only file is never written, even where the system would let an administrator
    // (or wine's root) open it for writing.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (writable && (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
      ::CloseHandle(system);
      return kAccessDenied;
    }
  }
  handle = Register(system, writable, append, false);
  return kOk;
}

Status Win32Platform::OpenNul(std::string_view path, bool writable, FileHandle& handle) {
  if (!IsNulDevice(SplitLast(path).name)) return kAccessDenied;  // CON, AUX, COM1, ...
  const HANDLE system =
      ::CreateFileW(L"NUL", writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, kShareAll,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (system == INVALID_HANDLE_VALUE) return LastStatus();
  handle = Register(system, writable, false, true);
  return kOk;
}

Status Win32Platform::OpenOrCreate(std::string_view path, bool truncate, bool append,
                                   FileHandle& handle) {
  bool device = false;
  if (const Status status = DeviceCheck(path, device); status != kOk || device) {
    return status != kOk ? status : OpenNul(path, true, handle);
  }
  // An existing file keeps its spelling; a new one gets a lower-case name. Another program
  // may make or remove the name in between: try again once each way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Status status = Open(path, Disposition::kExisting, true, append, handle);
    if (status == kOk) {
      if (!truncate) return kOk;
      const HANDLE system = AsHandle(Find(handle)->system);
      if (::SetEndOfFile(system) != 0) return kOk;
      status = LastStatus(Side::kWrite);
      std::ignore = Close(handle);
      handle = kNoHandle;
      return status;
    }
    if (status != kFileNotFound) return status;
    status = Open(win32::WithLowerLastComponent(path), Disposition::kNew, true, append, handle);
    if (status != kFileExists) return status;
  }
  return kAccessDenied;
}

FileHandle Win32Platform::Register(void* system, bool writable, bool append, bool device) {
  while (m_handles.contains(m_next_handle) || m_next_handle < 3) {
    m_next_handle = m_next_handle == INT32_MAX ? 3 : m_next_handle + 1;
  }
  const FileHandle handle = m_next_handle++;
  m_handles.emplace(handle, OpenHandle{system, append, writable, device});
  return handle;
}

const Win32Platform::OpenHandle* Win32Platform::Find(FileHandle handle) const {
  const auto open = m_handles.find(handle);
  return open == m_handles.end() ? nullptr : &open->second;
}

Status Win32Platform::DirectoryExists(std::string_view directory) const {
  Attributes attributes;
  if (ReadAttributes(Wide(directory), attributes) != kOk || !attributes.IsDirectory()) {
    return kPathNotFound;
  }
  return kOk;
}

Status Win32Platform::DeviceCheck(std::string_view path, bool& is_device) const {
  is_device = false;
  const win32::SplitName parts = SplitLast(path);
  if (parts.name.empty() || !win32::IsReservedDeviceName(parts.name)) return kOk;
  if (const Status status = DirectoryExists(parts.directory); status != kOk) return status;
  is_device = true;
  return kOk;
}

// Eight hexadecimal digits from the system's random number generator.
Status Win32Platform::NotADevice(std::string_view path) const {
  bool device = false;
  const Status status = DeviceCheck(path, device);
  return status != kOk ? status : device ? kAccessDenied : kOk;
}

Status Win32Platform::MoveSource(std::string_view from, std::string_view to,
                                 std::wstring& source) const {
  if (const Status status = NotADevice(from); status != kOk) return status;
  if (const Status status = NotADevice(to); status != kOk) return status;
  source = Wide(from);
  Attributes attributes;
  return ReadAttributes(source, attributes);
}

std::string Win32Platform::NextUniqueName() {
  std::uint32_t bits = 0;
  if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof(bits),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    bits = static_cast<std::uint32_t>(++m_fallback_counter * 2654435761U) ^ ::GetTickCount();
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(8, '0');
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = kDigits[(bits >> (4U * i)) & 0xFU];
  return name;
}

// ---- The factories -------------------------------------------------------------------------

std::unique_ptr<HostPlatform> MakeHostPlatform() {
  HostOptions options;
  if (const std::optional<std::wstring> remap = ReadEnvironment(L"TOLVANIX_DRIVES")) {
    options.drives = win32::ParseRemap(win32::NarrowCp437Lossy(*remap));
  }
  return MakeHostPlatform(options);
}

std::unique_ptr<HostPlatform> MakeHostPlatform(const HostOptions& options) {
  return std::make_unique<HostPlatform>(options);
}

}  // namespace tvx::platform
