// Every system call of the host platform, once each.
//
// Sections: the errno table, names, files by descriptor, clock and system.
#include "platform/posix_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <tuple>

namespace tvx::platform::posix {

namespace {

/// Calls `call` again while it fails with EINTR; answers its last result.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

Status LastError(Side side = Side::kOther) {
  return StatusFromErrno(errno, side);
}

}  // namespace

// ---- The errno table -----------------------------------------------------------------------
//
//   errno                                      status
//   ENOENT                                     2  file not found (the layer answers 3 itself
//                                                 when it knows a directory is missing)
//   ENOTDIR, ELOOP                             3  path not found
//   EMFILE, ENFILE                             4  too many open files
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY,     5  access denied
//   EBUSY, ENOTEMPTY
//   EBADF                                      6  invalid handle
//   EXDEV                                      17 not the same device
//   EIO while reading                          30 read fault
//   EEXIST                                     80 file exists
//   ENOSPC, EDQUOT, EFBIG, EIO otherwise       101 disk write error
//   ENAMETOOLONG                               206 name too long
//   anything else                              254 host error
Status StatusFromErrno(int error, Side side) {
  switch (error) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case EEXIST:
      return kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EIO:
      return side == Side::kRead ? kReadFault : kDiskWriteError;
    case ENAMETOOLONG:
      return kNameTooLong;
    default:
      return kHostError;
  }
}

// ---- Names ---------------------------------------------------------------------------------

Status StatPath(const std::string& path, struct stat& info) {
  if (Retried([&] { return ::stat(path.c_str(), &info); }) != 0) return LastError();
  return kOk;
}

Status ListDirectory(const std::string& path, std::vector<ListedEntry>& entries) {
  entries.clear();
  DIR* raw = nullptr;
  do {
    raw = ::opendir(path.c_str());
  } while (raw == nullptr && errno == EINTR);
  if (raw == nullptr) return LastError();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(raw, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
  if (errno != 0) return LastError(Side::kRead);
  return kOk;
}

Status Unlink(const std::string& path) {
  if (Retried([&] { return ::unlink(path.c_str()); }) != 0) return LastError();
  return kOk;
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
  if (Retried([&] {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
      }) == 0) {
    return kOk;
  }
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // The file system has no no-replace rename: a hard link cannot replace either.
  if (Retried([&] { return ::link(from.c_str(), to.c_str()); }) != 0) return LastError();
  return Unlink(from);
}

Status RenameReplace(const std::string& from, const std::string& to) {
  if (Retried([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return LastError();
  return kOk;
}

Status Chmod(const std::string& path, std::uint32_t mode) {
  if (Retried([&] { return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777U)); }) != 0) {
    return LastError();
  }
  return kOk;
}

Status MakeDirectory(const std::string& path) {
  if (Retried([&] { return ::mkdir(path.c_str(), 0777); }) != 0) return LastError();
  return kOk;
}

Status ChangeDirectory(const std::string& path) {
  if (Retried([&] { return ::chdir(path.c_str()); }) != 0) return LastError();
  return kOk;
}

Status GetCurrentDirectory(std::string& path) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE) return LastError();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  path = std::move(buffer);
  return kOk;
}

std::optional<std::string> RealPath(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr),
                                                        std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

Status FreeSpace(const std::string& path, std::uint64_t& bytes) {
  struct statvfs info {};
  if (Retried([&] { return ::statvfs(path.c_str(), &info); }) != 0) return LastError();
  bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  return kOk;
}

Status SyncDirectory(const std::string& path) {
  int fd = -1;
  if (const Status status = Open(path, O_RDONLY | O_DIRECTORY, fd); status != kOk) return status;
  const Status status = Sync(fd);
  const Status closed = Close(fd);
  return status != kOk ? status : closed;
}

// ---- Files by descriptor -------------------------------------------------------------------

Status Open(const std::string& path, int flags, int& fd) {
  fd = Retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); });
  if (fd < 0) {
    fd = -1;
    return LastError();
  }
  return kOk;
}

Status Close(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return LastError(Side::kWrite);
  return kOk;
}

Status Read(int fd, std::span<char> buffer, std::size_t& count) {
  // One read: a regular file gives fewer bytes than asked only at its end, so looping here
  // would cost a second call at the end of every file for nothing.
  count = 0;
  const ssize_t got = Retried([&] { return ::read(fd, buffer.data(), buffer.size()); });
  if (got < 0) return LastError(Side::kRead);
  count = static_cast<std::size_t>(got);
  return kOk;
}

Status Write(int fd, std::span<const char> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put =
        Retried([&] { return ::write(fd, data.data() + done, data.size() - done); });
    if (put < 0) return LastError(Side::kWrite);
    if (put == 0) return kDiskWriteError;
    done += static_cast<std::size_t>(put);
  }
  return kOk;
}

Status Seek(int fd, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return kHostError;
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return kOk;
}

Status FileStat(int fd, struct stat& info) {
  if (Retried([&] { return ::fstat(fd, &info); }) != 0) return LastError();
  return kOk;
}

Status Sync(int fd) {
  if (Retried([&] { return ::fsync(fd); }) != 0) {
    // EINVAL: nothing to flush (a device such as NUL, a file system that cannot flush a
    // directory); the data is as safe as it gets there.
    if (errno == EINVAL) return kOk;
    return LastError(Side::kWrite);
  }
  return kOk;
}

// ---- Clock and system ----------------------------------------------------------------------

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

void SleepOneSecond() {
  timespec wanted{1, 0};
  timespec left{};
  while (::nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

OsVersion KernelVersion() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  OsVersion version;
  const char* text = names.release;
  char* end = nullptr;
  version.major = static_cast<int>(std::strtol(text, &end, 10));
  if (end != nullptr && *end == '.')
    version.minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  return version;
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

void WriteStandardOutput(std::span<const char> bytes) {
  std::ignore = Write(STDOUT_FILENO, bytes);  // nothing to do when standard output is gone
}

void WriteStandardError(std::span<const char> bytes) {
  std::ignore = Write(STDERR_FILENO, bytes);  // nothing to do when standard error is gone
}

std::uint64_t Entropy() {
  std::uint64_t bits = static_cast<std::uint64_t>(std::time(nullptr));
  bits ^= static_cast<std::uint64_t>(::getpid()) << 32U;
  std::random_device device;
  bits ^= (static_cast<std::uint64_t>(device()) << 16U) ^ device();
  return bits;
}

}  // namespace tvx::platform::posix
