// The POSIX host behind `Platform` (MakeHostPlatform of host_platform.h makes it): DOS-form
// paths mapped through the drive map (drive_map.h), every component found without regard to
// letter case (name_resolver.h), DOS status codes.
// The operations that open and make files, with the rules for folders that other users share
// (no write through another user's link, exclusive creation, owner, group and mode set on the
// descriptor), are in posix_writing.cpp, the temporary files and the run lock in
// posix_run.cpp, the directory search in posix_search.cpp; the rest in posix_platform.cpp.
// The system calls themselves, and every POSIX header, type and constant, are confined to
// posix_calls.cpp, posix_descriptors.cpp and posix_system.cpp; this front and the resolver
// work in the neutral types of posix_calls.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host_platform.h"
#include "platform/platform.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/name_resolver.h"

namespace tvx::platform {

class WorkerPool;

class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(const HostOptions& options);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  /// What this platform has cost so far (for tests of the cost of lookups).
  const HostCounters& Counters() const { return m_resolver.Counters(); }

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
  /// Reads ahead on a few threads the names that a cached listing gives as regular files, by
  /// the one open that OpenFile makes of such a name; the others are left untried.
  [[nodiscard]] bool ReadFileStarts(std::span<const std::string> paths, Access access,
                                    std::size_t bytes_each, std::span<char> buffer,
                                    std::span<FileStart> results) override;

  // Names.
  [[nodiscard]] Status Stat(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status StatUnlinked(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status DeleteFile(std::string_view path) override;
  using Platform::RenameFile;
  [[nodiscard]] Status RenameFile(std::string_view from, std::string_view to,
                                  NewName new_name) override;
  [[nodiscard]] Status MoveFile(std::string_view from, std::string_view to,
                                NewName new_name) override;
  [[nodiscard]] Status ReplaceFile(std::string_view from, std::string_view to,
                                   NewName new_name) override;
  [[nodiscard]] Status SetPermissions(std::string_view path, std::uint32_t mode) override;
  [[nodiscard]] Status SyncDirectory(std::string_view directory) override;
  [[nodiscard]] Status SyncPaths(std::span<const std::string> paths) override;
  void BeginChanges() override;
  void EndChanges() override;
  [[nodiscard]] Status FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<DirEntry>& found) override;
  [[nodiscard]] Status FindNames(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<std::string>& names) override;
  void PrepareLookups(std::string_view directory) override;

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
  /// FindFiles; without `details` the entries that the listing shows as ordinary files or
  /// directories get no status call, and so no size and no read-only bit.
  [[nodiscard]] Status Find(std::string_view pattern, std::uint8_t attribute_mask, bool details,
                            std::vector<DirEntry>& found);
  /// Adds one entry of a search when the mask selects it.
  static void AddFound(std::string name, const posix::FileStatus& info, std::uint8_t attribute_mask,
                       std::vector<DirEntry>& found);
  /// The matching entries of a listing of the host directory `directory`: sorted by name with
  /// `details`, else in the listing's order.
  [[nodiscard]] Status FindInListing(const std::string& directory, std::string_view name,
                                     std::uint8_t attribute_mask, bool details,
                                     std::vector<DirEntry>& found);

  /// Resolves a name that must exist (and not be the NUL device) for a change of its entry;
  /// `listing_enough` as for NameResolver::Resolve.
  [[nodiscard]] Status ResolveExisting(std::string_view path, Resolved& r,
                                       bool listing_enough = false);
  /// RenameFile; with `files_only` a source that is no regular file is refused (kAccessDenied).
  [[nodiscard]] Status Rename(std::string_view from, std::string_view to, NewName new_name,
                              bool files_only);
  /// Resolves the two names of a rename: the source must exist, neither may be the device.
  [[nodiscard]] Status ResolveMove(std::string_view from, std::string_view to, Resolved& source,
                                   Resolved& target, bool listing_enough = false);

  // Opening and making files (posix_writing.cpp, posix_run.cpp).

  /// Owner, group and permission bits that a new file is given on its descriptor.
  struct NewFileRights {
    std::uint32_t owner;  // posix::kUnchangedId: the program's own user
    std::uint32_t group;  // posix::kUnchangedId: the user's group
    std::uint32_t mode;
  };
  /// Opens a host path and keeps the handle's path.
  [[nodiscard]] Status OpenHost(const std::string& host, posix::OpenFlags flags, FileHandle& handle,
                                std::uint32_t new_file_mode = 0660);
  /// Whether a symbolic link that `owner` owns may be written through: the program's own
  /// user's or root's.
  bool TrustedLinkOwner(std::uint32_t owner) const;
  /// Opens the existing regular file `r` for writing, never through a link of another user
  /// and never onto another file than the one resolved; kOpenTruncate empties it only then.
  [[nodiscard]] Status OpenExistingForWriting(const Resolved& r, posix::OpenFlags flags,
                                              FileHandle& handle);
  /// Opens the program's own lock file `r` (a regular file of its user, mode 0600), making it
  /// when missing; one that is not its own is removed and kFileExists answered (try again).
  [[nodiscard]] Status OpenOwnLock(const Resolved& r, FileHandle& handle);
  /// Takes the lock of `opened`, waiting up to `wait_seconds` for another holder; kLocked then.
  [[nodiscard]] Status WaitForLock(FileHandle opened, int wait_seconds);
  /// Whether the open `handle` is the regular file that `r` resolved: kOk, else `swapped` (the
  /// caller closes it).
  [[nodiscard]] Status CheckOpened(FileHandle handle, const Resolved& r, Status swapped);
  /// Resolves `path` and opens it for writing (`OpenOrCreateForWriting`; NUL: the null device).
  [[nodiscard]] Status OpenPathForWriting(std::string_view path, posix::OpenFlags flags,
                                          FileHandle& handle);
  /// Opens `r` for writing; a missing file is made exclusively with its folder's rights.
  [[nodiscard]] Status OpenOrCreateForWriting(const Resolved& r, posix::OpenFlags flags,
                                              FileHandle& handle);
  /// Makes the new file `host` in the host directory `parent`: exclusively, never through a
  /// link, `rights` set on the descriptor (the file is removed again when they cannot be).
  [[nodiscard]] Status CreateExclusive(const std::string& parent, const std::string& host,
                                       posix::OpenFlags flags, const NewFileRights& rights,
                                       FileHandle& handle);
  /// The rights of a new file in `parent`: its owner (when running as root), its group, `mode`.
  NewFileRights FolderRights(const std::string& parent, std::uint32_t mode);
  /// Gives the new folder `host` in `parent` its parent's group, setgid bit and group write
  /// (and its owner, when running as root).
  void GiveParentsRights(const std::string& parent, const std::string& host);
  /// Removes the temporary files beside `base` in `parent` whose run has ended (regular files
  /// only; a link or anything else of that name stays).
  void RemoveDeadTemporaries(const std::string& parent, const std::string& base);
  /// What the platform keeps of an open descriptor.
  struct OpenDescriptor {
    bool open = false;
    std::string path;
    // Read and written at `offset` (pread, pwrite), which Seek moves without a call: the
    // handles of OpenFile's open by a listing's word, whose first read is also the test that
    // a regular file stands there (a pipe answers ESPIPE, a directory EISDIR).
    bool positional = false;
    std::uint64_t offset = 0;
    bool kind_unconfirmed = false;  // not yet asked for its status: Size checks the kind
    // Where a read came up short (the end of a regular file), and the platform's count of
    // writes then: a read there answers 0 without a call while nothing was written since.
    bool end_seen = false;
    std::uint64_t end_at = 0;
    std::uint64_t writes_then = 0;
  };
  /// An open handle of this platform, or nullptr.
  OpenDescriptor* DescriptorOf(FileHandle handle);
  /// The path of an open handle, or nullptr when the handle is not this platform's.
  const std::string* PathOf(FileHandle handle);
  /// OpenFile of a name that a cached listing gave as a regular file: one open, which refuses
  /// a link (kUnsafeLink is then the slow way's to tell) and never waits. False when the open
  /// failed; the caller then resolves the name again by status calls.
  bool OpenListed(const Resolved& r, Access access, FileHandle& handle);
  std::string NextUniqueName();

  DriveMap m_drives;
  NameResolver m_resolver{m_drives};
  std::vector<OpenDescriptor> m_handles;  // by descriptor number
  std::uint64_t m_writes = 0;             // writes and opens for writing so far
  std::uint64_t m_name_state;
  // The read-ahead's threads, made at its first use, and the host paths it reads.
  std::unique_ptr<WorkerPool> m_read_pool;
  std::vector<std::string> m_read_hosts;
  // Asked of the system once: neither changes while the program runs, and the temporary
  // files' names and rights ask for them at every new file.
  std::uint32_t m_process_id;
  std::uint32_t m_effective_user;
  // Standard output that is no terminal (a file, a pipe, a scheduler's capture) is written in
  // blocks, as the C library would, not a system call for every line of the screen: what is
  // pending goes out when a block fills, before anything goes to standard error (so that the
  // two keep their order where they meet), before a wait, and when the platform ends.
  bool m_stdout_in_blocks;
  std::string m_stdout_pending;
  void FlushStdout();

  // The last open that the system refused ("access denied"), with what its answer depends on:
  // a caller that retries it (the message library does, for DOS's short sharing conflicts)
  // gets the same answer without the system call, so that it is traced once, not once a try,
  // for as long as the file's owner, group and mode stay as they were.
  struct RefusedOpen {
    std::string host;
    Access access = Access::kReadOnly;
    posix::FileStatus info;
    bool info_known = false;  // false: refused from a listing, before any status call
  };
  std::optional<RefusedOpen> m_refused_open;
  /// Whether `r` opened with `access` is the refused open again, with nothing changed.
  bool RefusedAgain(const Resolved& r, Access access) const;
};

}  // namespace tvx::platform
