// The host's system calls, each made in one place (posix_calls.cpp): every call is retried
// while it is interrupted (EINTR) and answers a DOS-style status through the one errno table,
// `StatusFromErrno`. Only the host platform includes this header.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform::posix {

/// Which side of the data an I/O error came from: EIO reads as a read fault or a write error.
enum class Side { kRead, kWrite, kOther };

/// The one mapping of errno values onto the DOS status codes of platform.h.
Status StatusFromErrno(int error, Side side = Side::kOther);

/// One directory entry as the listing gives it.
struct ListedEntry {
  std::string name;
  unsigned char type = 0;  // DT_* value, DT_UNKNOWN when the file system does not tell
};

// Names.
/// stat(2) of `path` (symbolic links followed).
Status StatPath(const std::string& path, struct stat& info);
/// Every entry of the directory `path`, "." and ".." left out.
Status ListDirectory(const std::string& path, std::vector<ListedEntry>& entries);
Status Unlink(const std::string& path);
/// Renames without replacing: renameat2(RENAME_NOREPLACE), or link + unlink where the file
/// system does not know that flag. An existing target answers EEXIST (kFileExists).
Status RenameNoReplace(const std::string& from, const std::string& to);
/// rename(2): replaces an existing target atomically.
Status RenameReplace(const std::string& from, const std::string& to);
Status Chmod(const std::string& path, std::uint32_t mode);
Status MakeDirectory(const std::string& path);
Status ChangeDirectory(const std::string& path);
Status GetCurrentDirectory(std::string& path);
/// realpath(3); nullopt when the path cannot be resolved.
std::optional<std::string> RealPath(const std::string& path);
Status FreeSpace(const std::string& path, std::uint64_t& bytes);
/// Opens the directory and flushes its entries to the disk (fsync of the directory).
Status SyncDirectory(const std::string& path);

// Files by descriptor.
/// open(2) with O_CLOEXEC added; new files get mode 0666 less the umask.
Status Open(const std::string& path, int flags, int& fd);
/// close(2); not retried on EINTR, since Linux has released the descriptor then.
Status Close(int fd);
/// Reads until `buffer` is full or the end of the file; `count` is what was read.
Status Read(int fd, std::span<char> buffer, std::size_t& count);
/// Writes all of `data`; a write that makes no progress answers kDiskWriteError.
Status Write(int fd, std::span<const char> data);
Status Seek(int fd, std::uint64_t offset);
Status FileStat(int fd, struct stat& info);
Status Sync(int fd);

// Clock, system and process.
/// localtime_r(time()): ordinary C library calls, so that libfaketime can set the clock.
LocalTime LocalNow();
/// Sleeps one second, going on after an interruption with the time that was left.
void SleepOneSecond();
/// Major and minor number of the kernel release (uname).
OsVersion KernelVersion();
std::optional<std::string> GetEnvironment(const std::string& name);
bool IsTerminal(int fd);
/// Writes all bytes to standard output; errors are dropped (there is no one to tell).
void WriteStandardOutput(std::span<const char> bytes);
/// Writes all bytes to standard error; errors are dropped.
void WriteStandardError(std::span<const char> bytes);
/// Some bits from the host (time, process id, random device) to seed generated names.
std::uint64_t Entropy();

}  // namespace tvx::platform::posix
