// The Win32 host behind `Platform`. On Windows a DOS path is the host path: drive letters,
// "\" and "/" as separators, the file system's own rule of letter case; an optional remap
// (TOLVANIX_DRIVES, see win32_names.h) may put a drive letter onto another folder.
//
// Names are code page 437 bytes inside the program, as on DOS; every name goes to the system
// as UTF-16 through code page 437 and comes back the same way, so each byte of a name is the
// character DOS showed for it. A name found on the disk that code page 437 cannot spell is
// left out of searches (the program could not name it again).
//
// Only win32_platform.cpp and win32_console.cpp include <windows.h>; this header keeps the
// system's types out (a handle is a `void*`), since <windows.h> would rename the interface's
// CreateFile, DeleteFile and GetCurrentDirectory by its macros.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host_platform.h"
#include "platform/platform.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_names.h"

namespace tvx::platform {

class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(const HostOptions& options);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Files by handle.
  [[nodiscard]] Status OpenFile(std::string_view path, Access access, FileHandle& handle) override;
  [[nodiscard]] Status CreateFile(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status CreateNewFile(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status OpenAppend(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status CreateUniqueFile(std::string_view directory, std::string& name,
                                        FileHandle& handle) override;
  [[nodiscard]] Status CreateTemporaryFile(std::string_view target, std::uint32_t new_file_mode,
                                           std::string& name, FileHandle& handle) override;
  [[nodiscard]] Status LockFile(std::string_view path, int wait_seconds,
                                FileHandle& handle) override;
  [[nodiscard]] Status Read(FileHandle handle, std::span<char> buffer, std::size_t& count) override;
  [[nodiscard]] Status Write(FileHandle handle, std::span<const char> data) override;
  [[nodiscard]] Status Seek(FileHandle handle, std::uint64_t offset) override;
  [[nodiscard]] Status Size(FileHandle handle, std::uint64_t& size) override;
  [[nodiscard]] Status Sync(FileHandle handle) override;
  [[nodiscard]] Status Close(FileHandle handle) override;

  // Names.
  [[nodiscard]] Status Stat(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status StatUnlinked(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status FileIdentity(std::string_view path, std::uint64_t& device,
                                    std::uint64_t& file_number) override;
  [[nodiscard]] Status DeleteFile(std::string_view path) override;
  using Platform::RenameFile;
  [[nodiscard]] Status RenameFile(std::string_view from, std::string_view to,
                                  NewName new_name) override;
  [[nodiscard]] Status ReplaceFile(std::string_view from, std::string_view to,
                                   NewName new_name) override;
  [[nodiscard]] Status SetPermissions(std::string_view path, std::uint32_t mode) override;
  [[nodiscard]] Status SyncDirectory(std::string_view directory) override;
  [[nodiscard]] Status SyncPaths(std::span<const std::string> paths) override;
  [[nodiscard]] Status FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<DirEntry>& found) override;

  // Directories.
  [[nodiscard]] Status MakeDirectory(std::string_view path) override;
  [[nodiscard]] Status ChangeDirectory(std::string_view path) override;
  [[nodiscard]] Status GetCurrentDirectory(std::string& directory) override;
  [[nodiscard]] Status FreeSpace(std::string_view path, std::uint64_t& bytes) override;
  std::string HostPath(std::string_view path) override;

  // Clock, system and process.
  LocalTime Now() override;
  void WaitOneSecond() override;
  OsVersion HostOsVersion() override;
  std::optional<std::string> Environment(std::string_view name) override;
  bool StdoutIsTerminal() override;
  void WriteStdout(std::string_view bytes) override;
  void WriteStderr(std::string_view bytes) override;
  std::uint32_t ProcessId() override;
  bool ProcessAlive(std::uint32_t pid) override;
  std::uint64_t ProcessStartStamp(std::uint32_t pid) override;
  std::string HostName() override;
  std::uint32_t RunUser() override;
  std::string UserName(std::uint32_t user) override;
  [[nodiscard]] Status TakeOnUser(std::uint32_t user, std::uint32_t group) override;

 private:
  /// One open file: the system's handle and what the platform must know of it.
  struct OpenHandle {
    void* system = nullptr;  // HANDLE
    bool append = false;     // every write goes to the end
    bool writable = false;
    bool device = false;  // the NUL device: no size, nothing to flush
  };
  /// How `Open` opens a name.
  enum class Disposition { kExisting, kNew };

  /// The UTF-16 host path of a program path (remapped, code page 437, extended-length form
  /// beyond the classic limit of 260 characters).
  std::wstring Wide(std::string_view path) const;
  /// Opens `path` and registers its handle. A symbolic link or junction as the last name is
  /// refused (kUnsafeLink), a directory is kAccessDenied.
  [[nodiscard]] Status Open(std::string_view path, Disposition disposition, bool writable,
                            bool append, FileHandle& handle);
  /// Opens the NUL device in place of a name in an existing directory.
  [[nodiscard]] Status OpenNul(std::string_view path, bool writable, FileHandle& handle);
  /// Opens for writing, creating a missing file with a lower-case name; `truncate` empties
  /// an existing one.
  [[nodiscard]] Status OpenOrCreate(std::string_view path, bool truncate, bool append,
                                    FileHandle& handle);
  FileHandle Register(void* system, bool writable, bool append, bool device);
  const OpenHandle* Find(FileHandle handle) const;
  /// kOk when `directory` (empty: the current one) is an existing directory, else
  /// kPathNotFound.
  [[nodiscard]] Status DirectoryExists(std::string_view directory) const;
  /// The name as a device: kOk and `is_device` for a reserved name in an existing directory.
  [[nodiscard]] Status DeviceCheck(std::string_view path, bool& is_device) const;
  /// kAccessDenied for a device name, which no change of names may touch.
  [[nodiscard]] Status NotADevice(std::string_view path) const;
  /// The checks of a rename: neither name a device, the source present; `source` is its
  /// host path.
  [[nodiscard]] Status MoveSource(std::string_view from, std::string_view to,
                                  std::wstring& source) const;
  /// Removes the temporary files beside `target` whose runs have ended (see
  /// `CreateTemporaryFile`): regular files only, never a link.
  void RemoveDeadTemporaries(std::string_view target);
  std::string NextUniqueName();
  /// Creates the first free name that `candidate` gives (CREATE_NEW, up to 1000 tries);
  /// `name` receives it.
  Status CreateFirstFree(const std::function<std::string()>& candidate, std::string& name,
                         FileHandle& handle);

  std::vector<DriveMapping> m_drives;
  win32::DeviceNames m_device_names = win32::DeviceNames::kWithExtension;  // the running system's
  std::unordered_map<FileHandle, OpenHandle> m_handles;
  FileHandle m_next_handle = 3;
  std::uint32_t m_fallback_counter = 0;
  win32::ConsoleOutput m_console;
};

}  // namespace tvx::platform
