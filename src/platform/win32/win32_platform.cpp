// The Win32 host (win32_platform.h): wide-character calls throughout, files shared for
// reading, writing and deleting (so that a mailer can rename or delete a file the program
// holds open), 64-bit sizes, binary mode, Win32 errors mapped by one table
// (win32_names.cpp, `StatusFromWin32Error`).
//
// Sections: construction, files by handle, names, opening, the factories. The directory
// search, the directories, the clock and the system are in win32_directories.cpp; deletes,
// renames, replacements and the folder flush in win32_moves.cpp.
#include "platform/win32/win32_calls.h"  // first: it brings <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <tuple>

#include "platform/name_match.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_process.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

using namespace win32;  // the helpers of win32_calls.h

// ---- Construction --------------------------------------------------------------------------

Win32Platform::Win32Platform(const HostOptions& options) {
  for (const DriveMapping& drive : options.drives) {
    m_drives.push_back(
        {util::AsciiUpper(drive.letter), win32::NormalWindowsFolder(drive.host_directory)});
  }
  OSVERSIONINFOW version{};
  if (RunningVersion(version)) m_device_names = win32::DeviceNamesOfBuild(version.dwBuildNumber);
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
  // Eight hexadecimal digits, lower case as everything the program creates.
  return CreateFirstFree([&] { return prefix + NextUniqueName(); }, name, handle);
}

Status Win32Platform::CreateFirstFree(const std::function<std::string()>& candidate,
                                      std::string& name, FileHandle& handle) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string next = candidate();
    const Status status = Open(next, Disposition::kNew, true, false, handle);
    if (status == kFileExists) continue;
    if (status != kOk) return status;
    name = next;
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
  info.modified = attributes.modified;
  return kOk;
}

Status Win32Platform::StatUnlinked(std::string_view path, EntryInfo& info) {
  info = {};
  // The simplest form of the rule: no reparse point (a link, a junction) on the way at all.
  const std::wstring wide = Wide(path);
  for (std::size_t end = 0; end <= wide.size(); ++end) {
    if (end < wide.size() && wide[end] != L'\\' && wide[end] != L'/') continue;
    const std::wstring prefix = wide.substr(0, end);
    if (prefix.empty() || prefix.back() == L':') continue;  // the root or a drive
    Attributes attributes;
    if (ReadAttributes(prefix, attributes) != kOk) break;  // Stat below tells why
    if ((attributes.bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kUnsafeLink;
  }
  return Stat(path, info);
}

Status Win32Platform::FileIdentity(std::string_view path, std::uint64_t& device,
                                   std::uint64_t& file_number) {
  device = file_number = 0;
  if (const Status status = NotADevice(path); status != kOk) return status;
  // Two spellings of one name, which compare unequal as paths, are one file. Asked of an open
  // handle, so only where a caller needs it.
  const HANDLE system =
      ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (system == INVALID_HANDLE_VALUE) return LastStatus();
  FileId identity;
  if (IdentityOfHandle(system, identity)) {
    device = identity.device;
    file_number = identity.file_number;
  }
  ::CloseHandle(system);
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

// ---- Opening -------------------------------------------------------------------------------

namespace {

// A reparse point that is no link (a cloud placeholder, a deduplicated file) holds its data
// behind its file system filter, which the handle opened on the reparse point itself passes
// by: it is opened again the ordinary way, and kept only when that is the same file (no link
// was put in its place meanwhile).
Status ThroughItsFilter(const std::wstring& wide, DWORD access, DWORD tag, HANDLE& system) {
  if (IsLinkTag(tag)) {
    ::CloseHandle(system);
    return kUnsafeLink;
  }
  const HANDLE through = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (through == INVALID_HANDLE_VALUE) {
    const Status status = LastStatus();
    ::CloseHandle(system);
    return status;
  }
  FileId first;
  FileId second;
  const bool same = IdentityOfHandle(system, first) && IdentityOfHandle(through, second) &&
                    first.device == second.device && first.file_number == second.file_number;
  ::CloseHandle(system);
  if (!same) {
    ::CloseHandle(through);
    return kUnsafeLink;
  }
  system = through;
  return kOk;
}

}  // namespace

std::wstring Win32Platform::Wide(std::string_view path) const {
  const std::string host = win32::ApplyRemap(m_drives, path);
  std::wstring wide = win32::WidenCp437(host);
  if (wide.starts_with(L"\\\\?\\")) return wide;
  if (wide.size() < kClassicLimit && win32::IsAbsoluteWindowsPath(host)) return wide;
  // The limit holds for the full path: a short relative path below a deep current folder is
  // long too. Beyond it the extended-length form reaches up to 32,767 characters; it takes a
  // full path, which GetFullPathNameW gives without the limit.
  const std::wstring full = FullPath(wide);
  if (full.size() < kClassicLimit) return wide;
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
  HANDLE system = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, create,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A directory opened as a file is access denied, as on DOS; so is a read-only file opened
  // for writing.
  if (system == INVALID_HANDLE_VALUE) return LastStatus();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(system, FileAttributeTagInfo, &tag, sizeof(tag)) != 0) {
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const Status status = ThroughItsFilter(wide, access, tag.ReparseTag, system);
      if (status != kOk) return status;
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
  if (parts.name.empty() || !win32::IsReservedDeviceName(parts.name, m_device_names)) return kOk;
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

std::unique_ptr<Platform> MakeHostPlatform() {
  HostOptions options;
  if (const std::optional<std::wstring> remap = ReadEnvironment(L"TOLVANIX_DRIVES")) {
    options.drives = win32::ParseRemap(win32::NarrowCp437Lossy(*remap));
  }
  return MakeHostPlatform(options);
}

std::unique_ptr<Platform> MakeHostPlatform(const HostOptions& options) {
  return std::make_unique<Win32Platform>(options);
}

std::vector<std::string> CommandWords(int /*argc*/, char** /*argv*/) {
  return win32::WordsOfCommandLine(::GetCommandLineW());
}

// Windows has no root to give up: the program runs as the user who started it.
std::uint32_t Win32Platform::RunUser() {
  return kNoOwner;
}

std::string Win32Platform::UserName(std::uint32_t /*user*/) {
  return {};
}

Status Win32Platform::TakeOnUser(std::uint32_t /*user*/, std::uint32_t /*group*/) {
  return kOk;
}

}  // namespace tvx::platform
