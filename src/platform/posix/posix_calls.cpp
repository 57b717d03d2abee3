// The host's calls on names, once each, the trace of failed calls and the one errno table. With
// posix_descriptors.cpp (files by descriptor) and posix_system.cpp (process, clock and system)
// the only files of the program that include the system's headers or use its types and
// constants.
//
// Sections: the trace, the errno table, status values, names.
#include "platform/posix/posix_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2, renamex_np
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/posix/posix_call_support.h"

namespace tvx::platform::posix {

// ---- The trace ----------------------------------------------------------------------------

namespace {

/// Whether TOLVANIX_TRACE asks for a line per failed call. Read at each failure: failures are
/// few, and the program keeps no global state for it.
bool TraceWanted() {
  const char* value = std::getenv("TOLVANIX_TRACE");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace

Status Failed(std::string_view call, std::string_view path, Side side) {
  const int error = errno;
  if (TraceWanted()) {
    std::string line = "tolvanix: ";
    line.append(call);
    if (!path.empty()) line.append(" ").append(path);
    line.append(": ").append(std::error_code(error, std::generic_category()).message());
    line.push_back('\n');
    WriteStandardError(line);
  }
  return StatusFromErrno(error, side);
}

Status StatFailed(std::string_view call, std::string_view path) {
  if (errno == ENOENT || errno == ENOTDIR) return StatusFromErrno(errno);
  return Failed(call, path);
}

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
//   ELOOP of an open that refuses a link       207 unsafe link
//   EWOULDBLOCK (EAGAIN): a lock is held       208 locked
//   anything else                              254 host error
Status StatusFromErrno(int error, Side side) {
  switch (error) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ELOOP:
      return side == Side::kNoFollow ? kUnsafeLink : kPathNotFound;
    case ENOTDIR:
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
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK:
      return kLocked;
    default:
      return kHostError;
  }
}

// ---- Status values -------------------------------------------------------------------------

namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

/// The modification time: `st_mtim` (POSIX 2008, Linux, the BSDs) or `st_mtimespec` (macOS).
TimeStamp ModifiedOf(const struct stat& info) {
#if defined(__APPLE__)
  const timespec& time = info.st_mtimespec;
#else
  const timespec& time = info.st_mtim;
#endif
  return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

FileKind KindOfListed(unsigned char type) {
  switch (type) {
    case DT_REG:
      return FileKind::kRegular;
    case DT_DIR:
      return FileKind::kDirectory;
    case DT_LNK:
      return FileKind::kSymlink;
    case DT_UNKNOWN:
      return FileKind::kUnknown;
    default:
      return FileKind::kOther;
  }
}

}  // namespace

FileStatus FromStat(const struct stat& info) {
  FileStatus status;
  status.kind = KindOf(info.st_mode);
  status.size = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
  status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  status.modified = ModifiedOf(info);
  status.owner = static_cast<std::uint32_t>(info.st_uid);
  status.group = static_cast<std::uint32_t>(info.st_gid);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  return status;
}

// ---- Names ---------------------------------------------------------------------------------

Status StatPath(const std::string& path, FileStatus& info) {
  struct stat host {};
  if (Retried([&] { return ::stat(path.c_str(), &host); }) != 0) return StatFailed("stat", path);
  info = FromStat(host);
  return kOk;
}

namespace {

/// A folder descriptor opened for the walk, closed when it goes.
class WalkFolder {
 public:
  explicit WalkFolder(int fd = -1) : m_fd(fd) {}
  WalkFolder(const WalkFolder&) = delete;
  WalkFolder& operator=(const WalkFolder&) = delete;
  ~WalkFolder() { Reset(-1); }
  int Get() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

#if defined(O_PATH)
constexpr int kWalkOpen = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kWalkOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

/// The components of `path` in front of `rest` (empty ones and "." left out).
void PushComponents(std::string_view path, std::vector<std::string>& rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  rest.insert(rest.end(), parts.rbegin(), parts.rend());  // `rest` is taken from its back
}

}  // namespace

Status WalkStatus(const std::string& path, std::uint32_t trusted_user, FileStatus& info) {
  info = {};
  constexpr int kMostLinks = 40;  // as the kernel's own limit
  WalkFolder folder(Retried([&] { return ::open(path.starts_with('/') ? "/" : ".", kWalkOpen); }));
  if (folder.Get() < 0) return Failed("open", path);
  std::vector<std::string> rest;  // the components still to walk, the next one last
  PushComponents(path, rest);
  int links = 0;
  struct stat host {};
  if (rest.empty()) {
    if (Retried([&] { return ::fstat(folder.Get(), &host); }) != 0) return Failed("fstat", path);
    info = FromStat(host);
    return kOk;
  }
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (Retried([&] {
          return ::fstatat(folder.Get(), name.c_str(), &host, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      return StatFailed("fstatat", path);
    }
    if (S_ISLNK(host.st_mode)) {
      if (host.st_uid != 0 && host.st_uid != trusted_user) return kUnsafeLink;
      if (++links > kMostLinks) return StatusFromErrno(ELOOP);
      std::array<char, PATH_MAX> target{};
      const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), target.data(), target.size());
      if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
        return Failed("readlink", path);
      }
      const std::string_view text(target.data(), static_cast<std::size_t>(length));
      if (text.starts_with('/')) {
        folder.Reset(Retried([&] { return ::open("/", kWalkOpen); }));
        if (folder.Get() < 0) return Failed("open", path);
      }
      PushComponents(text, rest);
      if (rest.empty()) {  // a link to "/" or "."
        if (Retried([&] { return ::fstat(folder.Get(), &host); }) != 0) {
          return Failed("fstat", path);
        }
        info = FromStat(host);
        return kOk;
      }
      continue;
    }
    if (rest.empty()) {
      info = FromStat(host);
      return kOk;
    }
    if (!S_ISDIR(host.st_mode)) return kPathNotFound;
    const int next = Retried([&] { return ::openat(folder.Get(), name.c_str(), kWalkOpen); });
    if (next < 0) return Failed("openat", path);
    folder.Reset(next);
  }
  return kOk;
}

Status LinkStatus(const std::string& path, FileStatus& info) {
  struct stat host {};
  if (Retried([&] { return ::lstat(path.c_str(), &host); }) != 0) {
    return StatFailed("lstat", path);
  }
  info = FromStat(host);
  return kOk;
}

Status ListDirectory(const std::string& path,
                     const std::function<void(std::string_view, FileKind)>& visit) {
  DIR* raw = nullptr;
  do {
    raw = ::opendir(path.c_str());
  } while (raw == nullptr && errno == EINTR);
  if (raw == nullptr) return Failed("opendir", path);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(raw, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    visit(name, KindOfListed(entry->d_type));
  }
  if (errno != 0) return Failed("readdir", path, Side::kRead);
  return kOk;
}

Status Unlink(const std::string& path) {
  if (Retried([&] { return ::unlink(path.c_str()); }) != 0) return Failed("unlink", path);
  return kOk;
}

namespace {

/// The host's own no-replace rename; -1 with EINVAL or ENOSYS where there is none.
int RenameExclusive(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(__APPLE__) && defined(RENAME_EXCL)
  return ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
#else
  std::ignore = from;
  std::ignore = to;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

Status RenameNoReplace(const std::string& from, const std::string& to) {
  if (Retried([&] { return RenameExclusive(from, to); }) == 0) return kOk;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Failed("rename", from);
  // No no-replace rename here: a hard link cannot replace either.
  if (Retried([&] { return ::link(from.c_str(), to.c_str()); }) != 0) return Failed("link", to);
  return Unlink(from);
}

Status RenameReplace(const std::string& from, const std::string& to) {
  if (Retried([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) {
    return Failed("rename", to);
  }
  return kOk;
}

Status Chmod(const std::string& path, std::uint32_t mode) {
  if (Retried([&] { return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777U)); }) != 0) {
    return Failed("chmod", path);
  }
  return kOk;
}

Status MakeDirectory(const std::string& path, std::uint32_t mode) {
  if (Retried([&] { return ::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777U)); }) != 0) {
    return Failed("mkdir", path);
  }
  return kOk;
}

Status ChangeDirectory(const std::string& path) {
  if (Retried([&] { return ::chdir(path.c_str()); }) != 0) return Failed("chdir", path);
  return kOk;
}

Status GetCurrentDirectory(std::string& path) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE) return Failed("getcwd", {});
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
  if (Retried([&] { return ::statvfs(path.c_str(), &info); }) != 0) {
    return Failed("statvfs", path);
  }
  bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  return kOk;
}

Status SyncDirectory(const std::string& path) {
  bool opened = false;
  return SyncDirectory(path, opened);
}

Status SyncDirectory(const std::string& path, bool& opened) {
  int fd = -1;
  opened = false;
  if (const Status status = Open(path, kOpenReadOnly | kOpenDirectory, 0, fd); status != kOk) {
    return status;
  }
  opened = true;
  const Status status = Sync(fd, path);
  const Status closed = Close(fd, path);
  return status != kOk ? status : closed;
}

namespace {

bool Gone(Status status) {
  return status == kFileNotFound || status == kPathNotFound;
}

/// Opens `path` (a directory when `folder`) and flushes it: the file system it lies on, once
/// for all of `flushed`, where the system can; else the file or directory itself.
Status FlushOne(const std::string& path, bool folder, std::vector<dev_t>& flushed) {
  int fd = -1;
  const OpenFlags flags = folder ? kOpenReadOnly | kOpenDirectory : kOpenReadOnly | kOpenNoWait;
  if (const Status status = Open(path, flags, 0, fd); status != kOk) {
    return Gone(status) ? kOk : status;
  }
  Status status = kOk;
#if defined(__linux__)
  // One flush of the whole file system writes every dirty file and entry on it and empties the
  // drive's cache, however many changes wait: the cost of a step of many moves.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    status = Failed("fstat", path, Side::kOther);
  } else if (std::find(flushed.begin(), flushed.end(), info.st_dev) == flushed.end()) {
    if (Retried([&] { return ::syncfs(fd); }) != 0) {
      status = Failed("syncfs", path, Side::kWrite);
    } else {
      flushed.push_back(info.st_dev);
    }
  }
#else
  status = Sync(fd, path);
#endif
  const Status closed = Close(fd, path);
  return status != kOk ? status : closed;
}

}  // namespace

Status SyncFileSystems(const std::vector<std::string>& files,
                       const std::vector<std::string>& folders) {
  std::vector<dev_t> flushed;
  for (const std::string& folder : folders) {
    if (const Status status = FlushOne(folder, true, flushed); status != kOk) return status;
  }
#if !defined(__linux__)
  for (const std::string& file : files) {
    if (const Status status = FlushOne(file, false, flushed); status != kOk) return status;
  }
#else
  static_cast<void>(files);  // their folders' file systems are flushed whole
#endif
  return kOk;
}

}  // namespace tvx::platform::posix
