// The host behind one interface. Everything above src/platform/ reaches files, directories,
// the clock, the environment and standard output only through `Platform`, so that tests can
// fake the clock and fail any file operation (see tests/support/platform/fault_platform.h).
//
// Paths are the program's paths: DOS form ("C:\FIDO\OUTBOUND\03E71234.HLO", either
// separator) through the drive map, absolute host paths ("/srv/fido/outbound"), or paths
// relative to the current directory. Every component is resolved without regard to letter
// case; what the program creates gets a lower-case name. Texts are code page 437 bytes.
//
// Other users share the program's folders. A file that an operation writes (opened read/write,
// created, emptied, appended to) is never reached through a symbolic link that someone other
// than the program's own user or root owns: such a link answers kUnsafeLink. A file that an
// operation makes is made exclusively, gets its folder's owner (when the program runs as root)
// and group, and permission bits 0660 whatever the umask.
//
// Sections: status codes, value types, the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::platform {

// ---- Status codes --------------------------------------------------------------------------
// DOS-style answers of every operation. One table maps the host's errno values onto them
// (posix_calls.cpp, `StatusFromErrno`), one the Win32 errors (win32_names.cpp). A file that
// another program holds is kInUse where the host tells it apart from a refusal (the Win32
// host); callers that retry while access is denied retry it as well.
using Status = std::uint16_t;
inline constexpr Status kOk = 0;
inline constexpr Status kFileNotFound = 2;      // ENOENT on the last component
inline constexpr Status kPathNotFound = 3;      // ENOENT/ENOTDIR on a directory, unmapped drive
inline constexpr Status kTooManyOpenFiles = 4;  // EMFILE, ENFILE
inline constexpr Status kAccessDenied = 5;    // EACCES, EPERM, EROFS, EISDIR, rename target exists
inline constexpr Status kInvalidHandle = 6;   // EBADF, a handle the layer does not know
inline constexpr Status kNotSameDevice = 17;  // EXDEV
inline constexpr Status kInUse = 32;          // held by another program (Win32 sharing violation)
inline constexpr Status kReadFault = 30;      // EIO on read
inline constexpr Status kFileExists = 80;     // EEXIST on create-new or make-directory
inline constexpr Status kDiskWriteError = 101;  // ENOSPC, EDQUOT, EIO on write, short write
inline constexpr Status kNameTooLong = 206;     // ENAMETOOLONG
inline constexpr Status kUnsafeLink = 207;      // a symbolic link another user owns (refused)
inline constexpr Status kLocked = 208;          // a lock another holder kept (the wait ran out)
inline constexpr Status kHostError = 254;       // any other errno
inline constexpr Status kPowerCut = 255;        // fault double only: the simulated power is off

/// Short English text of a status, for diagnostics and tests.
std::string_view StatusText(Status status);

// ---- Value types ---------------------------------------------------------------------------

/// Local date and time as the clock gives it; weekday 0 = Sunday.
struct LocalTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 2;     // 1 January 1980 was a Tuesday
  int utc_offset = 0;  // seconds east of UTC that the local time stands at (0 when not told)
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

/// Days since 1 January 1970 of a civil date (proleptic Gregorian calendar).
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

/// Seconds since 1970-01-01 00:00 UTC of `time`, its offset taken off.
constexpr std::int64_t EpochSecondsOf(const LocalTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
         time.minute * 60 + time.second - time.utc_offset;
}

/// The local time, at offset `utc_offset`, of `epoch_seconds` since 1970-01-01 00:00 UTC,
/// with its weekday.
constexpr LocalTime LocalTimeOf(std::int64_t epoch_seconds, int utc_offset) {
  const std::int64_t total = epoch_seconds + utc_offset;
  std::int64_t days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
  const std::int64_t second_of_day = total - days * 86400;
  LocalTime time;
  time.utc_offset = utc_offset;
  time.hour = static_cast<int>(second_of_day / 3600);
  time.minute = static_cast<int>(second_of_day / 60 % 60);
  time.second = static_cast<int>(second_of_day % 60);
  // 1 January 1970 was a Thursday (weekday 4).
  time.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  time.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  time.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  time.year = static_cast<int>(year_of_era + era * 400 + (time.month <= 2 ? 1 : 0));
  return time;
}

struct OsVersion {
  int major = 0;
  int minor = 0;
};

enum class EntryKind { kNone, kFile, kDirectory, kDevice, kOther };

/// What the status of a name tells.
struct EntryInfo {
  EntryKind kind = EntryKind::kNone;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;     // host permission bits (0 for devices)
  std::int64_t modified = 0;  // last change, seconds since 1970-01-01 UTC (0: not told)
  // The file's identity where the host's status call tells it at no cost (both 0 when it does
  // not; FileIdentity asks for it): two names with the same device and file number are one
  // file, whatever their spelling.
  std::uint64_t device = 0;
  std::uint64_t file_number = 0;
  // The owner and group where the host tells them (`kNoOwner` where it does not).
  std::uint32_t owner = 0xFFFFFFFFU;
  std::uint32_t group = 0xFFFFFFFFU;
};

/// The owner or group of an `EntryInfo` that the host does not tell.
inline constexpr std::uint32_t kNoOwner = 0xFFFFFFFFU;

// DOS attribute bits, as a directory search reports and selects them.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAll = 0x3F;

/// One entry found by a directory search: its name as it stands on the host.
struct DirEntry {
  std::string name;
  std::uint64_t size = 0;
  std::uint8_t attributes = 0;
};

enum class Access { kReadOnly, kReadWrite };

/// How an operation spells a name that it creates: lower case (what Unix mail software looks
/// for), or exactly as the caller gives it (a file put back under the name it had).
enum class NewName { kLowerCase, kAsGiven };

using FileHandle = std::int32_t;
inline constexpr FileHandle kNoHandle = -1;

/// What a read ahead of a file's first bytes found (see `Platform::ReadFileStarts`).
struct FileStart {
  bool read = false;      // opened and read here; else left to the caller, untried
  Status status = kOk;    // the first that failed of the open, the read and the close
  std::size_t count = 0;  // bytes read
};

// ---- The interface ------------------------------------------------------------------------

class Platform {
 public:
  virtual ~Platform() = default;

  // Files by handle. Every "open" answers a handle that must be given to `Close`.

  /// Opens an existing regular file; kFileNotFound/kPathNotFound when missing, kAccessDenied
  /// for a directory or anything else that is no regular file. (A host may open a name that
  /// its own listing gave as a file without asking for its status first: should something
  /// else have been put in its place since, the handle's first read or its size answers
  /// kAccessDenied instead, and the open never waits for it.)
  [[nodiscard]] virtual Status OpenFile(std::string_view path, Access access,
                                        FileHandle& handle) = 0;
  /// Creates the file read/write, emptying an existing one (its name kept as it stands).
  [[nodiscard]] virtual Status CreateFile(std::string_view path, FileHandle& handle) = 0;
  /// Creates a new file read/write; kFileExists when the name is taken (create-exclusive).
  [[nodiscard]] virtual Status CreateNewFile(std::string_view path, FileHandle& handle) = 0;
  /// Opens the file for appending, creating it empty when missing.
  [[nodiscard]] virtual Status OpenAppend(std::string_view path, FileHandle& handle) = 0;
  /// Creates a new, uniquely named, empty file in `directory` (the DOS service that makes a
  /// unique file); `name` receives its full path in the program's form: `directory`, a
  /// separator when it has none at its end, and the new name (no extension).
  [[nodiscard]] virtual Status CreateUniqueFile(std::string_view directory, std::string& name,
                                                FileHandle& handle) = 0;
  /// Creates the temporary file that will replace `target` (see `ReplaceFile`): a new file
  /// with a unique name in `target`'s folder, made exclusively and never through a symbolic
  /// link, opened read/write; `name` receives its path in the program's form. Its owner (when
  /// the program runs as root), group and permission bits are set on the open file: those of
  /// `target` when it is a regular file, else its folder's owner and group and
  /// `new_file_mode`. Temporary files that dead runs left beside `target` are removed first
  /// (regular files only, never through a link). A `target` that is a symbolic link of
  /// another user (see the head of this file) answers kUnsafeLink.
  [[nodiscard]] virtual Status CreateTemporaryFile(std::string_view target,
                                                   std::uint32_t new_file_mode, std::string& name,
                                                   FileHandle& handle) = 0;
  /// Opens (creating it when missing) the lock file `path` and takes an exclusive advisory
  /// lock on it, waiting up to `wait_seconds` for another holder to let go; kLocked when the
  /// wait ran out. The lock lasts until `Close(handle)` or the end of the process.
  [[nodiscard]] virtual Status LockFile(std::string_view path, int wait_seconds,
                                        FileHandle& handle) = 0;
  /// Reads up to `buffer.size()` bytes at the file position; `count` is what was read
  /// (0 at the end of the file).
  [[nodiscard]] virtual Status Read(FileHandle handle, std::span<char> buffer,
                                    std::size_t& count) = 0;
  /// Writes all of `data` at the file position (at the end for an append handle).
  [[nodiscard]] virtual Status Write(FileHandle handle, std::span<const char> data) = 0;
  /// Moves the file position to `offset` from the start.
  [[nodiscard]] virtual Status Seek(FileHandle handle, std::uint64_t offset) = 0;
  /// The file's current size.
  [[nodiscard]] virtual Status Size(FileHandle handle, std::uint64_t& size) = 0;
  /// Flushes the file's data to the disk (fsync).
  [[nodiscard]] virtual Status Sync(FileHandle handle) = 0;
  /// Closes the handle; the handle is gone even when an error is answered.
  [[nodiscard]] virtual Status Close(FileHandle handle) = 0;
  /// Reads ahead the first bytes of many files at once: each of `paths` is opened as `OpenFile`
  /// opens it with `access`, read from its start into its part of `buffer` (file i into the
  /// `bytes_each` bytes at i * bytes_each) and closed, in any order and on several threads.
  /// Nothing is kept: no handle, no knowledge of the names. It is a guess made early, which
  /// the caller may take only where it is a success; a failed or untried file is opened again
  /// by the caller, whose own open then answers for it. False (every file untried) on a host
  /// that does not read ahead, and when the caller's parts do not fit `buffer`.
  [[nodiscard]] virtual bool ReadFileStarts(std::span<const std::string> /*paths*/,
                                            Access /*access*/, std::size_t /*bytes_each*/,
                                            std::span<char> /*buffer*/,
                                            std::span<FileStart> /*results*/) {
    return false;
  }
  /// Whether the parts of `files` files of `bytes_each` bytes fit `buffer` and `results`.
  static bool FileStartsFit(std::size_t files, std::size_t bytes_each, std::span<char> buffer,
                            std::span<FileStart> results) {
    return results.size() >= files && bytes_each != 0 && buffer.size() / bytes_each >= files;
  }

  // Names.

  /// Status of a name: kind, size and permission bits. A regular file is a file whatever its
  /// permission bits; "NUL" (any case) as the last component is a device exactly when its
  /// directory exists. Missing: kFileNotFound or kPathNotFound, kind kNone.
  [[nodiscard]] virtual Status Stat(std::string_view path, EntryInfo& info) = 0;
  /// Status of a name as `Stat` tells it, for a path read from a file that others can write:
  /// the name is reached without following a symbolic link (in any of its components) that a
  /// user other than the program's own or root owns, else kUnsafeLink (the rule of the
  /// kernel's protected_symlinks, for every folder); a host without such owners refuses every
  /// link and reparse point on the way.
  [[nodiscard]] virtual Status StatUnlinked(std::string_view path, EntryInfo& info) = 0;
  /// Deletes a file (never a directory).
  [[nodiscard]] virtual Status DeleteFile(std::string_view path) = 0;
  /// Renames a file; never replaces an existing target (kAccessDenied then), as on DOS. The
  /// new name is spelled as `new_name` says. kNotSameDevice when the two places are on
  /// different file systems (nothing is moved then).
  [[nodiscard]] virtual Status RenameFile(std::string_view from, std::string_view to,
                                          NewName new_name) = 0;
  /// Renames a file as above, the new name in lower case.
  [[nodiscard]] Status RenameFile(std::string_view from, std::string_view to) {
    return RenameFile(from, to, NewName::kLowerCase);
  }
  /// Renames a regular file as `RenameFile` does, and nothing else: kFileNotFound (or
  /// kPathNotFound) when nothing stands at `from`, kAccessDenied for a folder or any other
  /// entry. (A host may tell the kind by the look-up that the rename makes anyway.)
  [[nodiscard]] virtual Status MoveFile(std::string_view from, std::string_view to,
                                        NewName new_name) {
    EntryInfo info;
    if (const Status status = Stat(from, info); status != kOk) return status;
    if (info.kind == EntryKind::kNone) return kFileNotFound;
    if (info.kind != EntryKind::kFile) return kAccessDenied;
    return RenameFile(from, to, new_name);
  }
  /// Atomically puts `from` in the place of `to` (rename over it, replacing it), for the one
  /// purpose of replacing a file by a completed temporary file beside it. `to` may be missing; a
  /// new name is spelled as `new_name` says.
  [[nodiscard]] virtual Status ReplaceFile(std::string_view from, std::string_view to,
                                           NewName new_name) = 0;
  /// Sets the host permission bits of a file (never through another user's link).
  [[nodiscard]] virtual Status SetPermissions(std::string_view path, std::uint32_t mode) = 0;
  /// Flushes the directory entry changes of `directory` to the disk.
  [[nodiscard]] virtual Status SyncDirectory(std::string_view directory) = 0;
  /// Makes durable, together, what has been written so far to each of `paths`: a file's bytes,
  /// a folder's entries (the names made, deleted and renamed in it). A host that can flushes
  /// each file system they lie on once, whatever their number, so that a caller that changes
  /// many files pays one flush for a whole step of its work; a path that is gone is passed
  /// over. A caller names every file and folder whose changes it relies on.
  [[nodiscard]] virtual Status SyncPaths(std::span<const std::string> paths) = 0;
  /// Begin and end of a batch of changes that follow each other at once (a node's TIC files
  /// moved one after another; see `ChangeBatch` in files.h). They change nothing of what the
  /// operations do: a host that keeps listings of folders may take one, found current at the
  /// batch's first change, as current until its end, and take the folders' time stamps once.
  virtual void BeginChanges() {}
  virtual void EndChanges() {}
  /// Lists the entries of the directory named by `pattern` without its last component whose
  /// names match that component (`*` and `?`, without regard to case; "*.*" matches every
  /// name) and that a DOS search with `attribute_mask` finds: ordinary files always, hidden,
  /// system and directory entries only when the mask holds their bit. Directories report "."
  /// and ".." as DOS does. kPathNotFound when the directory does not exist; an empty list
  /// (kOk) when nothing matches.
  [[nodiscard]] virtual Status FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                         std::vector<DirEntry>& found) = 0;
  /// The identity of an existing name (device and file number; both 0 when the host cannot
  /// tell), for the few callers that must know whether two names are one file. A host whose
  /// status call does not give it cheaply answers it here instead.
  [[nodiscard]] virtual Status FileIdentity(std::string_view path, std::uint64_t& device,
                                            std::uint64_t& file_number) {
    EntryInfo info;
    const Status status = Stat(path, info);
    device = info.device;
    file_number = info.file_number;
    return status;
  }
  /// The names that FindFiles finds, in no particular order, for a caller that needs no
  /// sizes, attributes or order; a platform may then spare the status call of each entry
  /// whose kind the listing already tells, and the sort.
  [[nodiscard]] virtual Status FindNames(std::string_view pattern, std::uint8_t attribute_mask,
                                         std::vector<std::string>& names) {
    names.clear();
    std::vector<DirEntry> found;
    const Status status = FindFiles(pattern, attribute_mask, found);
    for (DirEntry& entry : found) names.push_back(std::move(entry.name));
    return status;
  }
  /// A hint that many names of `directory` are about to be looked up: a host that keeps the
  /// listings of folders lists it now (unless its listing is current), so that each look-up
  /// is answered from it. Changes nothing and answers nothing; a folder that cannot be listed
  /// goes without, and a host that keeps no listings does nothing.
  virtual void PrepareLookups(std::string_view /*directory*/) {}

  // Directories.

  /// Makes one directory (its parent must exist), with a lower-case name.
  [[nodiscard]] virtual Status MakeDirectory(std::string_view path) = 0;
  /// Makes `path` the current directory.
  [[nodiscard]] virtual Status ChangeDirectory(std::string_view path) = 0;
  /// The current directory in DOS form through the drive map ("C:\FIDO"; a drive's own
  /// directory gives "C:"), or the host path when no mapped drive holds it.
  [[nodiscard]] virtual Status GetCurrentDirectory(std::string& directory) = 0;
  /// Free bytes of the file system that holds `path` (a drive letter, a directory).
  [[nodiscard]] virtual Status FreeSpace(std::string_view path, std::uint64_t& bytes) = 0;
  /// The host path that `path` resolves to now (existing components in their own spelling,
  /// missing ones in lower case). Empty when the drive is not mapped.
  virtual std::string HostPath(std::string_view path) = 0;

  // Clock, system and process.

  /// The local date and time now.
  virtual LocalTime Now() = 0;
  /// Waits one second.
  virtual void WaitOneSecond() = 0;
  /// Major and minor version of the host's kernel.
  virtual OsVersion HostOsVersion() = 0;
  /// The value of an environment variable, when set.
  virtual std::optional<std::string> Environment(std::string_view name) = 0;
  /// Whether standard output is a terminal (and TERM is not "dumb").
  virtual bool StdoutIsTerminal() = 0;
  /// Writes bytes to standard output.
  virtual void WriteStdout(std::string_view bytes) = 0;
  /// Writes bytes to standard error.
  virtual void WriteStderr(std::string_view bytes) = 0;
  /// The id of this process.
  virtual std::uint32_t ProcessId() = 0;
  /// Whether a process with id `pid` exists (one that the program may not signal counts as
  /// existing); never for id 0.
  virtual bool ProcessAlive(std::uint32_t pid) = 0;
  /// A stamp of the start of process `pid`: the same for the whole life of the process, and
  /// another for a process that gets the same id later. 0 when it cannot be had (no such
  /// process, one the system does not show this user, a host that does not tell).
  virtual std::uint64_t ProcessStartStamp(std::uint32_t pid) = 0;
  /// The name of this host ("localhost" when it has none).
  virtual std::string HostName() = 0;
  /// The user the program runs as (its effective user; `kNoOwner` on a host without owners).
  virtual std::uint32_t RunUser() = 0;
  /// The name of `user` in the host's user database ("uid <n>" when it has none there).
  virtual std::string UserName(std::uint32_t user) = 0;
  /// Gives up root for good: the process takes on `group` (the user's own supplementary groups
  /// from the user database, else `group` alone), then `user`. kAccessDenied when the host
  /// refuses any step; a host without owners answers kOk.
  [[nodiscard]] virtual Status TakeOnUser(std::uint32_t user, std::uint32_t group) = 0;
};

}  // namespace tvx::platform
