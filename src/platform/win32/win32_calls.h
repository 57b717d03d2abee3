// The Win32 host's small helpers shared by its files (win32_platform.cpp, win32_directories.cpp,
// win32_run.cpp): the sharing of every open, errors as statuses, attributes, links, the
// spellings and full forms of paths, the environment. Only the Win32 host's own files include
// this header (it brings <windows.h>).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>  // after <windows.h>, whose types these use
// <windows.h> names its ANSI/wide pairs by macros; the interface has methods of these names.
#undef CreateFile
#undef DeleteFile
#undef GetCurrentDirectory
#undef MoveFile

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/win32_names.h"

namespace tvx::platform::win32 {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr std::size_t kClassicLimit = 248;  // CreateDirectoryW's limit, below MAX_PATH (260)

inline Status LastStatus(Side side = Side::kOther) {
  return StatusFromWin32Error(::GetLastError(), side);
}

inline HANDLE AsHandle(void* system) {
  return static_cast<HANDLE>(system);
}

/// A symbolic link, a junction (a directory link any user may make) or another name
/// surrogate: what the program never follows as a last name (see `IsNameSurrogateTag`).
inline bool IsLinkTag(DWORD tag) {
  return IsNameSurrogateTag(tag);
}

/// The identity of an open file: the 128-bit file id where the volume gives it (FileIdInfo,
/// ReFS ids need all of it), else the volume serial and the 64-bit file index. False when
/// neither can be had.
inline bool IdentityOfHandle(HANDLE system, FileId& identity) {
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(system, FileIdInfo, &id, sizeof(id)) != 0) {
    std::uint64_t half[2] = {0, 0};
    static_assert(sizeof(half) == sizeof(id.FileId.Identifier));
    std::memcpy(half, id.FileId.Identifier, sizeof(half));  // little-endian: low half first
    identity = IdentityOf(id.VolumeSerialNumber, half[0], half[1]);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION classic{};
  if (::GetFileInformationByHandle(system, &classic) == 0) return false;
  identity = IdentityOf(
      classic.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(classic.nFileIndexHigh) << 32U) | classic.nFileIndexLow, 0);
  return true;
}

/// The running system's version as RtlGetVersion tells it (GetVersionEx answers what the
/// program's manifest declares it knows); false when it cannot be had.
inline bool RunningVersion(OSVERSIONINFOW& info) {
  using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  const FARPROC address = ::GetProcAddress(ntdll, "RtlGetVersion");
  if (address == nullptr) return false;
  // Through the generic function type, which converts to any other without a warning.
  const auto call = reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void (*)()>(address));
  info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return call(&info) == 0;
}

/// The directory part of a wide path with a "*" (or `name`) after it.
inline std::wstring InDirectory(std::wstring directory, std::wstring_view name) {
  if (!directory.empty() && directory.back() != L'\\' && directory.back() != L':') {
    directory.push_back(L'\\');
  }
  directory.append(name);
  return directory;
}

/// What the status of a name tells, from its attributes.
/// A FILETIME (100-nanosecond steps since 1601-01-01 UTC) as seconds since 1970-01-01 UTC.
inline std::int64_t EpochSecondsOfFileTime(const FILETIME& time) {
  constexpr std::int64_t kSteps1601To1970 = 116'444'736'000'000'000;
  const auto steps = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime);
  return (steps - kSteps1601To1970) / 10'000'000;
}

struct Attributes {
  DWORD bits = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // last write, seconds since 1970-01-01 UTC
  bool IsDirectory() const { return (bits & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

inline Status ReadAttributes(const std::wstring& path, Attributes& attributes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(path.empty() ? L"." : path.c_str(), GetFileExInfoStandard, &data) ==
      0) {
    return LastStatus();
  }
  attributes.bits = data.dwFileAttributes;
  attributes.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32U) | data.nFileSizeLow;
  attributes.modified = EpochSecondsOfFileTime(data.ftLastWriteTime);
  return kOk;
}

/// Whether the name's own entry is a link (its reparse tag tells).
inline bool IsLink(const std::wstring& path, const Attributes& attributes) {
  if ((attributes.bits & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  WIN32_FIND_DATAW data{};
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return true;  // cannot tell: treat it as a link
  ::FindClose(search);
  return IsLinkTag(data.dwReserved0);
}

/// The spelling on the disk of an existing name's last component ("" when it cannot be had).
inline std::wstring SpellingOnDisk(const std::wstring& path) {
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
inline Status KeepPrivateAccessList(const std::wstring& from, const std::wstring& to) {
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

inline std::wstring WithoutExtendedPrefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

inline std::wstring FullPath(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.empty() ? L"." : path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD used =
      ::GetFullPathNameW(path.empty() ? L"." : path.c_str(), length, full.data(), nullptr);
  full.resize(used < length ? used : 0);
  return full.empty() ? path : full;
}

inline std::wstring LongPath(const std::wstring& path) {
  const DWORD length = ::GetLongPathNameW(path.c_str(), nullptr, 0);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD used = ::GetLongPathNameW(path.c_str(), full.data(), length);
  if (used == 0 || used >= length) return {};
  full.resize(used);
  return full;
}

inline std::optional<std::wstring> ReadEnvironment(const std::wstring& name) {
  const DWORD length = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;  // not set (a set, empty value needs 1 for its end)
  std::wstring value(length, L'\0');
  const DWORD used = ::GetEnvironmentVariableW(name.c_str(), value.data(), length);
  if (used >= length) return std::nullopt;
  value.resize(used);
  return value;
}

}  // namespace tvx::platform::win32
