// The host's system calls, each made in one place (names in posix_calls.cpp, descriptors in
// posix_descriptors.cpp, process, clock and system in posix_system.cpp): every call is
// retried while it is interrupted (EINTR) and answers a DOS-style status through the one
// errno table, `StatusFromErrno`. This header is the boundary of the POSIX host: it speaks in
// neutral types (`FileStatus`, `FileKind`, the `kOpen...` flags), and only those three files
// include the system headers (<sys/stat.h>, <fcntl.h>, <dirent.h>, <cerrno>, ...). Only the host
// platform's own files include this header.
//
// Diagnostics: when the environment variable TOLVANIX_TRACE is set (not empty and not "0"),
// every system call here that fails writes one line to standard error naming the call, the
// path and the host's text of the error, e.g.
//   tolvanix: open /srv/fido/outbound/03e71234.flo: Permission denied
// A status call that finds a name missing is an answer, not a failure, and is not traced:
// the lookup that ignores letter case asks for several spellings of each name.
//
// Sections: the errno table, value types, names, files by descriptor, process, clock and system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform::posix {

// ---- The errno table -----------------------------------------------------------------------

/// What a failed call was doing, where one errno value means different things: EIO reads as
/// a read fault or a write error; ELOOP from an open that refuses a symbolic link as its last
/// component means it met one.
enum class Side { kRead, kWrite, kNoFollow, kOther };

/// The one mapping of errno values onto the DOS status codes of platform.h.
[[nodiscard]] Status StatusFromErrno(int error, Side side = Side::kOther);

// ---- Value types ---------------------------------------------------------------------------

/// The kind of a name on the host. kUnknown: a listing whose file system does not tell.
enum class FileKind { kUnknown, kRegular, kDirectory, kSymlink, kOther };

/// A modification time to the nanosecond, where the file system keeps one.
struct TimeStamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};

/// What the status of a name or descriptor tells.
struct FileStatus {
  FileKind kind = FileKind::kUnknown;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // permission bits, 07777
  TimeStamp modified;
  std::uint32_t owner = 0;  // uid
  std::uint32_t group = 0;  // gid
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // hard links

  bool IsRegular() const { return kind == FileKind::kRegular; }
  bool IsDirectory() const { return kind == FileKind::kDirectory; }
  bool IsSymlink() const { return kind == FileKind::kSymlink; }
};

/// One directory entry as the listing gives it.
struct ListedEntry {
  std::string name;
  FileKind kind = FileKind::kUnknown;
};

/// How `Open` opens: one access value, plus any of the flags after it.
using OpenFlags = std::uint32_t;
inline constexpr OpenFlags kOpenReadOnly = 0;
inline constexpr OpenFlags kOpenWriteOnly = 1;
inline constexpr OpenFlags kOpenReadWrite = 2;
inline constexpr OpenFlags kOpenAccessMask = 3;
inline constexpr OpenFlags kOpenCreate = 1U << 2;     // make the file when missing
inline constexpr OpenFlags kOpenExclusive = 1U << 3;  // with kOpenCreate: only a new file
inline constexpr OpenFlags kOpenTruncate = 1U << 4;
inline constexpr OpenFlags kOpenAppend = 1U << 5;
inline constexpr OpenFlags kOpenNoFollow = 1U << 6;   // a symbolic link as last name: kUnsafeLink
inline constexpr OpenFlags kOpenDirectory = 1U << 7;  // only a directory
// Never waits in the open (a pipe without a writer, a device); reads and writes of a regular
// file are not changed by it.
inline constexpr OpenFlags kOpenNoWait = 1U << 8;

/// An owner or group that `ChangeOwner` leaves as it is.
inline constexpr std::uint32_t kUnchangedId = 0xFFFFFFFFU;

// ---- Names ---------------------------------------------------------------------------------

/// stat(2) of `path` (symbolic links followed).
[[nodiscard]] Status StatPath(const std::string& path, FileStatus& info);
/// lstat(2) of `path`: a symbolic link as the last component is described itself.
[[nodiscard]] Status LinkStatus(const std::string& path, FileStatus& info);
/// The status of `path` (made absolute or relative to the current directory) as a walk of its
/// components finds it: each folder opened in turn without following a symbolic link, and a
/// link on the way (the last component too) followed only when root or `trusted_user` owns it,
/// its target walked by the same rule; any other link answers kUnsafeLink.
[[nodiscard]] Status WalkStatus(const std::string& path, std::uint32_t trusted_user,
                                FileStatus& info);
/// Every entry of the directory `path`, "." and ".." left out, handed to `visit` with its kind
/// as the listing tells it.
[[nodiscard]] Status ListDirectory(const std::string& path,
                                   const std::function<void(std::string_view, FileKind)>& visit);
[[nodiscard]] Status Unlink(const std::string& path);
/// Renames without replacing: renameat2(RENAME_NOREPLACE) on Linux, renamex_np(RENAME_EXCL)
/// on macOS, else (or where the file system knows no such flag) link + unlink. An existing
/// target answers EEXIST (kFileExists).
[[nodiscard]] Status RenameNoReplace(const std::string& from, const std::string& to);
/// rename(2): replaces an existing target atomically.
[[nodiscard]] Status RenameReplace(const std::string& from, const std::string& to);
[[nodiscard]] Status Chmod(const std::string& path, std::uint32_t mode);
/// mkdir(2) with `mode` (less the umask).
[[nodiscard]] Status MakeDirectory(const std::string& path, std::uint32_t mode);
[[nodiscard]] Status ChangeDirectory(const std::string& path);
[[nodiscard]] Status GetCurrentDirectory(std::string& path);
/// realpath(3); nullopt when the path cannot be resolved.
std::optional<std::string> RealPath(const std::string& path);
[[nodiscard]] Status FreeSpace(const std::string& path, std::uint64_t& bytes);
/// Opens the directory and flushes its entries to the disk (fsync of the directory).
[[nodiscard]] Status SyncDirectory(const std::string& path);
/// The same; `opened` tells whether the directory's open succeeded, so that a failure after
/// it is known to be the flush's own.
[[nodiscard]] Status SyncDirectory(const std::string& path, bool& opened);
/// Makes the changes of `files` and `folders` durable: where the system has syncfs(2), one
/// flush of each file system that the directories `folders` lie on (each file's folder among
/// them); elsewhere an fsync of each file and each directory. What is gone is passed over.
[[nodiscard]] Status SyncFileSystems(const std::vector<std::string>& files,
                                     const std::vector<std::string>& folders);

// ---- Files by descriptor -------------------------------------------------------------------
// Calls on a descriptor take the path it was opened by, for the trace only.

/// open(2) with close-on-exec; a new file gets `mode` less the umask.
[[nodiscard]] Status Open(const std::string& path, OpenFlags flags, std::uint32_t mode, int& fd);
/// close(2); not retried on EINTR, since Linux has released the descriptor then.
[[nodiscard]] Status Close(int fd, std::string_view path);
/// One read of up to `buffer.size()` bytes; `count` is what was read (0 at the end).
[[nodiscard]] Status Read(int fd, std::span<char> buffer, std::size_t& count,
                          std::string_view path);
/// One read of up to `buffer.size()` bytes at `offset` (pread(2)); the file position stays. A
/// pipe, socket or terminal answers kAccessDenied (ESPIPE), as a directory does (EISDIR).
[[nodiscard]] Status ReadAt(int fd, std::span<char> buffer, std::uint64_t offset,
                            std::size_t& count, std::string_view path);
/// Writes all of `data` at `offset` (pwrite(2)); the file position stays. A pipe answers
/// kAccessDenied (ESPIPE).
[[nodiscard]] Status WriteAt(int fd, std::span<const char> data, std::uint64_t offset,
                             std::string_view path);
/// Writes all of `data`; a write that makes no progress answers kDiskWriteError.
[[nodiscard]] Status Write(int fd, std::span<const char> data, std::string_view path);
[[nodiscard]] Status Seek(int fd, std::uint64_t offset, std::string_view path);
[[nodiscard]] Status FileStat(int fd, FileStatus& info, std::string_view path);
/// Flushes the data to the disk: fsync, or fcntl(F_FULLFSYNC) where the host has it (macOS,
/// whose fsync leaves the data in the drive's cache).
[[nodiscard]] Status Sync(int fd, std::string_view path);
/// fchmod(2).
[[nodiscard]] Status ChangeMode(int fd, std::uint32_t mode, std::string_view path);
/// fchown(2); kUnchangedId leaves the owner or the group as it is.
[[nodiscard]] Status ChangeOwner(int fd, std::uint32_t owner, std::uint32_t group,
                                 std::string_view path);
/// ftruncate(2) to length 0.
[[nodiscard]] Status Truncate(int fd, std::string_view path);
/// flock(LOCK_EX | LOCK_NB): kOk when the lock is had, kLocked when another open file holds
/// it. The lock lasts until the descriptor is closed.
[[nodiscard]] Status LockExclusive(int fd, std::string_view path);

// ---- Process -------------------------------------------------------------------------------

std::uint32_t ProcessId();
std::uint32_t EffectiveUserId();
/// kill(pid, 0): alive unless the host says there is no such process (no permission to
/// signal it means it is there). Process id 0 and ids beyond the host's range are not alive.
bool ProcessAlive(std::uint32_t pid);
/// The start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat):
/// the same for the whole life of the process. 0 where the host has no /proc, or the process
/// is gone or hidden.
std::uint64_t ProcessStartStamp(std::uint32_t pid);
/// The name of `user` in the user database (getpwuid_r); empty when it has none.
std::string UserName(std::uint32_t user);
/// Takes on `user` and `group` for good: the user's supplementary groups (initgroups, when the
/// user database knows the user, else `group` alone), setgid, setuid. kAccessDenied when any
/// step is refused, and then the process is left as it was as far as it can be.
[[nodiscard]] Status TakeOnUser(std::uint32_t user, std::uint32_t group);
/// gethostname(2); "localhost" when it fails or is empty.
std::string HostName();
/// The file mode creation mask, read by setting it and putting it back.
std::uint32_t ReadUmask();

// ---- Clock and system ----------------------------------------------------------------------

/// localtime_r(time()): ordinary C library calls, so that libfaketime can set the clock.
LocalTime LocalNow();
/// Sleeps one second, going on after an interruption with the time that was left.
void SleepOneSecond();
/// Sleeps `milliseconds`, going on after an interruption with the time that was left.
void SleepMilliseconds(int milliseconds);
/// Major and minor number of the kernel release (uname).
OsVersion KernelVersion();
std::optional<std::string> GetEnvironment(const std::string& name);
/// Whether standard output is a terminal.
bool StdoutIsTerminal();
/// Writes all bytes to standard output; errors are dropped (there is no one to tell).
void WriteStandardOutput(std::span<const char> bytes);
/// Writes all bytes to standard error; errors are dropped.
void WriteStandardError(std::span<const char> bytes);
/// Some bits from the host (time, process id, random device) to seed generated names.
std::uint64_t Entropy();

}  // namespace tvx::platform::posix
