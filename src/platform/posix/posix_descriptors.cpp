// The host's calls on files by descriptor (open, read, write, seek, status, flush, rights,
// lock), once each; the other calls are in posix_calls.cpp (names) and posix_system.cpp
// (process, clock and system).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/posix/posix_call_support.h"
#include "platform/posix/posix_calls.h"

namespace tvx::platform::posix {

namespace {

int HostOpenFlags(OpenFlags flags) {
  // The access mode, then each of our flags that is set as its host flags. (Written as a
  // table so that the compiler does not spread the tests over a path for every combination
  // of flags, which cost hundreds of instructions for every open.)
  static constexpr std::array<int, 4> kAccess = {O_RDONLY, O_WRONLY, O_RDWR, O_RDONLY};
  struct HostFlag {
    OpenFlags ours;
    int host;
  };
  static constexpr std::array<HostFlag, 7> kFlags = {{{kOpenCreate, O_CREAT},
                                                      {kOpenExclusive, O_EXCL},
                                                      {kOpenTruncate, O_TRUNC},
                                                      {kOpenAppend, O_APPEND},
                                                      {kOpenNoFollow, O_NOFOLLOW},
                                                      {kOpenDirectory, O_DIRECTORY},
                                                      {kOpenNoWait, O_NONBLOCK | O_NOCTTY}}};
  int host = O_CLOEXEC | kAccess[flags & kOpenAccessMask];
  for (const HostFlag& flag : kFlags) {
    if ((flags & flag.ours) != 0) host |= flag.host;
  }
  return host;
}

}  // namespace

Status Open(const std::string& path, OpenFlags flags, std::uint32_t mode, int& fd) {
  const int host_flags = HostOpenFlags(flags);
  fd = Retried([&] { return ::open(path.c_str(), host_flags, static_cast<mode_t>(mode)); });
  if (fd < 0) {
    fd = -1;
    return Failed("open", path, (flags & kOpenNoFollow) != 0 ? Side::kNoFollow : Side::kOther);
  }
  return kOk;
}

Status Close(int fd, std::string_view path) {
  if (::close(fd) != 0 && errno != EINTR) return Failed("close", path, Side::kWrite);
  return kOk;
}

Status Read(int fd, std::span<char> buffer, std::size_t& count, std::string_view path) {
  // One read: a regular file gives fewer bytes than asked only at its end, so looping here
  // would cost a second call at the end of every file for nothing.
  count = 0;
  const ssize_t got = Retried([&] { return ::read(fd, buffer.data(), buffer.size()); });
  if (got < 0) return Failed("read", path, Side::kRead);
  count = static_cast<std::size_t>(got);
  return kOk;
}

Status ReadAt(int fd, std::span<char> buffer, std::uint64_t offset, std::size_t& count,
              std::string_view path) {
  count = 0;
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return kHostError;
  const ssize_t got = Retried(
      [&] { return ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)); });
  if (got < 0) {
    if (errno == ESPIPE) return kAccessDenied;  // not a file: no trace, an answer
    return Failed("read", path, Side::kRead);
  }
  count = static_cast<std::size_t>(got);
  return kOk;
}

Status WriteAt(int fd, std::span<const char> data, std::uint64_t offset, std::string_view path) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (offset + done > static_cast<std::uint64_t>(LLONG_MAX)) return kDiskWriteError;
    const ssize_t put = Retried([&] {
      return ::pwrite(fd, data.data() + done, data.size() - done,
                      static_cast<off_t>(offset + done));
    });
    if (put < 0) {
      if (errno == ESPIPE) return kAccessDenied;
      return Failed("write", path, Side::kWrite);
    }
    if (put == 0) return kDiskWriteError;
    done += static_cast<std::size_t>(put);
  }
  return kOk;
}

Status Write(int fd, std::span<const char> data, std::string_view path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put =
        Retried([&] { return ::write(fd, data.data() + done, data.size() - done); });
    if (put < 0) return Failed("write", path, Side::kWrite);
    if (put == 0) return kDiskWriteError;
    done += static_cast<std::size_t>(put);
  }
  return kOk;
}

Status Seek(int fd, std::uint64_t offset, std::string_view path) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return kHostError;
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return Failed("lseek", path);
  return kOk;
}

Status FileStat(int fd, FileStatus& info, std::string_view path) {
  struct stat host {};
  if (Retried([&] { return ::fstat(fd, &host); }) != 0) return Failed("fstat", path);
  info = FromStat(host);
  return kOk;
}

Status Sync(int fd, std::string_view path) {
#if defined(F_FULLFSYNC)
  // macOS: fsync leaves the data in the drive's cache; F_FULLFSYNC asks the drive to write
  // it. Where the file system cannot (a network share), fsync is the best there is.
  if (Retried([&] { return ::fcntl(fd, F_FULLFSYNC); }) == 0) return kOk;
#endif
  if (Retried([&] { return ::fsync(fd); }) != 0) {
    // EINVAL: nothing to flush (a device such as NUL, a file system that cannot flush a
    // directory); the data is as safe as it gets there.
    if (errno == EINVAL) return kOk;
    return Failed("fsync", path, Side::kWrite);
  }
  return kOk;
}

Status ChangeMode(int fd, std::uint32_t mode, std::string_view path) {
  if (Retried([&] { return ::fchmod(fd, static_cast<mode_t>(mode & 07777U)); }) != 0) {
    return Failed("fchmod", path);
  }
  return kOk;
}

Status ChangeOwner(int fd, std::uint32_t owner, std::uint32_t group, std::string_view path) {
  const uid_t host_owner = owner == kUnchangedId ? static_cast<uid_t>(-1) : owner;
  const gid_t host_group = group == kUnchangedId ? static_cast<gid_t>(-1) : group;
  if (Retried([&] { return ::fchown(fd, host_owner, host_group); }) != 0) {
    return Failed("fchown", path);
  }
  return kOk;
}

Status Truncate(int fd, std::string_view path) {
  if (Retried([&] { return ::ftruncate(fd, 0); }) != 0)
    return Failed("ftruncate", path, Side::kWrite);
  return kOk;
}

Status LockExclusive(int fd, std::string_view path) {
  if (Retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return kOk;
  // A lock that another holds is an answer (a waiting caller asks again), not a failure.
  if (errno == EWOULDBLOCK || errno == EAGAIN) return kLocked;
  return Failed("flock", path);
}

}  // namespace tvx::platform::posix
