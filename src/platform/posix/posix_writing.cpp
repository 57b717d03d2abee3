// The host platform's opens, and the files it makes. Other users share the program's folders
// (the mailer, the tosser, their users), so:
//  - a file opened for writing is never reached through a symbolic link that a user other
//    than the program's own or root owns (kUnsafeLink), and an open through a trusted link
//    must land on the file that the link led to when the name was resolved;
//  - a new file is made exclusively (O_CREAT|O_EXCL|O_NOFOLLOW), so that nothing planted
//    under its name is followed or reused, and gets its owner (as root), group and
//    permission bits on the descriptor, whatever the umask;
//  - a temporary file that will replace a file gets a unique name beside it and that file's
//    owner (as root), group and permission bits.
//
// Sections: files by handle, helpers, folders. The temporary files and the run lock are in
// posix_run.cpp.
#include <algorithm>
#include <thread>
#include <tuple>

#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/worker_pool.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

/// What an access mode opens with.
posix::OpenFlags AccessFlags(Access access) {
  return access == Access::kReadOnly ? posix::kOpenReadOnly : posix::kOpenReadWrite;
}

/// Permission bits that a new file gets: read and write for its owner and group.
constexpr std::uint32_t kNewFileMode = 0660;

}  // namespace

// ---- Files by handle -----------------------------------------------------------------------

// A name that a cached listing spells and gave as a regular file is opened at once, without a
// status call first: the open refuses a link (O_NOFOLLOW), never waits for a pipe or device
// that was put in the file's place since (O_NONBLOCK), and the handle's first read (or its
// size) refuses anything that is no regular file. When that open fails, the name is resolved
// again by status calls and opened as any other, so that every answer (a link's, a missing
// name's, after the stale listing is dropped) is the one that way gives.
bool PosixPlatform::RefusedAgain(const Resolved& r, Access access) const {
  if (!m_refused_open || m_refused_open->host != r.host || m_refused_open->access != access) {
    return false;
  }
  const posix::FileStatus& was = m_refused_open->info;
  return m_refused_open->info_known && r.exists && !r.listed && r.info.device == was.device &&
         r.info.inode == was.inode && r.info.owner == was.owner && r.info.group == was.group &&
         r.info.mode == was.mode;
}

Status PosixPlatform::OpenFile(std::string_view path, Access access, FileHandle& handle) {
  handle = kNoHandle;
  Resolved r = m_resolver.Resolve(path, true);
  if (r.status != kOk) return r.status;
  if (r.listed && m_refused_open && m_refused_open->host == r.host) {
    r = m_resolver.Resolve(path);  // its status tells whether the refusal still stands
    if (r.status != kOk) return r.status;
  }
  if (RefusedAgain(r, access)) return kAccessDenied;
  if (r.listed) {
    if (OpenListed(r, access, handle)) return kOk;
    r = m_resolver.Resolve(path);
    if (r.status != kOk) return r.status;
    if (m_refused_open && !m_refused_open->info_known && m_refused_open->host == r.host &&
        m_refused_open->access == access && r.exists) {
      // Refused just now: the status call gives what the answer depends on.
      m_refused_open->info = r.info;
      m_refused_open->info_known = true;
      return kAccessDenied;
    }
  }
  if (r.device) return OpenHost("/dev/null", AccessFlags(access), handle);
  if (!r.exists) return kFileNotFound;
  if (!r.info.IsRegular()) return kAccessDenied;
  if (RefusedAgain(r, access)) return kAccessDenied;
  const Status status = access == Access::kReadWrite
                            ? OpenExistingForWriting(r, posix::kOpenReadWrite, handle)
                            : OpenHost(r.host, posix::kOpenReadOnly | posix::kOpenNoWait, handle);
  if (status == kAccessDenied && !r.listed) {
    m_refused_open = RefusedOpen{r.host, access, r.info, true};
  } else if (status == kOk && m_refused_open && m_refused_open->host == r.host) {
    m_refused_open.reset();
  }
  // Read and written at the handle's own offset too, so that a short read is its end.
  if (status == kOk) m_handles[static_cast<std::size_t>(handle)].positional = true;
  return status;
}

Status PosixPlatform::CreateFile(std::string_view path, FileHandle& handle) {
  return OpenPathForWriting(path, posix::kOpenReadWrite | posix::kOpenTruncate, handle);
}

Status PosixPlatform::CreateNewFile(std::string_view path, FileHandle& handle) {
  handle = kNoHandle;
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (r.exists || r.device) return kFileExists;
  return CreateExclusive(r.parent, r.host, posix::kOpenReadWrite,
                         FolderRights(r.parent, kNewFileMode), handle);
}

Status PosixPlatform::OpenAppend(std::string_view path, FileHandle& handle) {
  return OpenPathForWriting(path, posix::kOpenWriteOnly | posix::kOpenAppend, handle);
}

Status PosixPlatform::CreateUniqueFile(std::string_view directory, std::string& name,
                                       FileHandle& handle) {
  handle = kNoHandle;
  name.clear();
  const Resolved r = m_resolver.Resolve(directory);
  if (r.status != kOk) return r.status;
  if (!r.IsDirectory()) return kPathNotFound;
  const NewFileRights rights = FolderRights(r.host, kNewFileMode);
  // Eight hexadecimal digits, lower case as everything the program creates, retried while
  // the name is taken in any spelling.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = NextUniqueName();
    NameStatus ignored;
    if (m_resolver.LookUp(r.host, candidate, ignored, false)) continue;
    const Status status =
        CreateExclusive(r.host, JoinHost(r.host, candidate), posix::kOpenReadWrite, rights, handle);
    if (status == kFileExists) continue;
    if (status != kOk) return status;
    name.assign(directory);
    if (!name.empty() && !util::IsSeparator(name.back())) {
      const bool host_form = name.find('/') != name.npos && name.find('\\') == name.npos;
      name.push_back(host_form ? '/' : '\\');
    }
    name.append(candidate);
    return kOk;
  }
  return kFileExists;
}

// ---- Helpers -------------------------------------------------------------------------------

Status PosixPlatform::OpenHost(const std::string& host, posix::OpenFlags flags, FileHandle& handle,
                               std::uint32_t new_file_mode) {
  if ((flags & posix::kOpenAccessMask) != posix::kOpenReadOnly) ++m_writes;  // may empty a file
  const Status status = posix::Open(host, flags, new_file_mode, handle);
  if (status != kOk) {
    handle = kNoHandle;
    return status;
  }
  if (static_cast<std::size_t>(handle) >= m_handles.size()) {
    m_handles.resize(static_cast<std::size_t>(handle) + 1);
  }
  m_handles[static_cast<std::size_t>(handle)] = {true, host};
  return kOk;
}

bool PosixPlatform::TrustedLinkOwner(std::uint32_t owner) const {
  return owner == 0 || owner == m_effective_user;
}

Status PosixPlatform::OpenExistingForWriting(const Resolved& r, posix::OpenFlags flags,
                                             FileHandle& handle) {
  if (!r.info.IsRegular()) return kAccessDenied;
  const bool truncate = (flags & posix::kOpenTruncate) != 0;
  flags &= ~(posix::kOpenTruncate | posix::kOpenCreate | posix::kOpenExclusive);
  // The open never waits (a pipe or device put in the file's place since it was resolved
  // would block it for ever) and lands on the file that was resolved, or on nothing: its
  // descriptor must show a regular file of the same identity.
  flags |= posix::kOpenNoWait;
  Status status = kOk;
  if (!r.link) {
    // No link when resolved: one that stands there now answers kUnsafeLink (ELOOP).
    status = OpenHost(r.host, flags | posix::kOpenNoFollow, handle);
  } else if (!TrustedLinkOwner(r.link_owner)) {
    return kUnsafeLink;
  } else {
    status = OpenHost(r.host, flags, handle);
  }
  if (status == kOk) status = CheckOpened(handle, r, r.link ? kUnsafeLink : kAccessDenied);
  if (status == kOk && truncate) status = posix::Truncate(handle, r.host);
  if (status != kOk && handle != kNoHandle) {
    std::ignore = Close(handle);
    handle = kNoHandle;
  }
  return status;
}

Status PosixPlatform::CheckOpened(FileHandle handle, const Resolved& r, Status swapped) {
  posix::FileStatus opened;
  if (const Status status = posix::FileStat(handle, opened, r.host); status != kOk) return status;
  if (!opened.IsRegular() || opened.device != r.info.device || opened.inode != r.info.inode) {
    return swapped;  // changed since it was resolved
  }
  return kOk;
}

Status PosixPlatform::OpenPathForWriting(std::string_view path, posix::OpenFlags flags,
                                         FileHandle& handle) {
  handle = kNoHandle;
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (r.device) return OpenHost("/dev/null", flags & posix::kOpenAccessMask, handle);
  return OpenOrCreateForWriting(r, flags, handle);
}

Status PosixPlatform::OpenOrCreateForWriting(const Resolved& r, posix::OpenFlags flags,
                                             FileHandle& handle) {
  if (r.exists) return OpenExistingForWriting(r, flags, handle);
  const Status status =
      CreateExclusive(r.parent, r.host, flags, FolderRights(r.parent, kNewFileMode), handle);
  if (status != kFileExists) return status;
  // The name was taken since it was resolved, or it is a link to nothing.
  Resolved now = r;
  if (m_resolver.LinkStatusCounted(r.host, now.info) != kOk) return kFileExists;
  if (now.info.IsSymlink()) {
    if (!TrustedLinkOwner(now.info.owner)) return kUnsafeLink;
    // A link of the program's own user or of root to a file still to be made: made there.
    return OpenHost(r.host, flags | posix::kOpenCreate, handle);
  }
  now.exists = true;
  now.link = false;
  return OpenExistingForWriting(now, flags, handle);
}

Status PosixPlatform::CreateExclusive(const std::string& parent, const std::string& host,
                                      posix::OpenFlags flags, const NewFileRights& rights,
                                      FileHandle& handle) {
  flags &= ~posix::kOpenTruncate;
  const bool current = m_resolver.BeforeChange(parent);
  // Made with no more than its own bits from the start: a file that others may not open is
  // never one they could open for a moment.
  Status status =
      OpenHost(host, flags | posix::kOpenCreate | posix::kOpenExclusive | posix::kOpenNoFollow,
               handle, rights.mode);
  m_resolver.AfterChange(parent, current, status == kOk, LastName(host), {},
                         posix::FileKind::kRegular);
  if (status != kOk) return status;
  // The owner and group are the host's to refuse (a user who is not in the folder's group, a
  // network share that maps root to nobody): the file keeps the program's own then. The
  // permission bits are the program's to set.
  if (rights.owner != posix::kUnchangedId || rights.group != posix::kUnchangedId) {
    std::ignore = posix::ChangeOwner(handle, rights.owner, rights.group, host);
  }
  status = posix::ChangeMode(handle, rights.mode, host);
  if (status == kOk) return kOk;
  std::ignore = Close(handle);
  handle = kNoHandle;
  const bool still_current = m_resolver.BeforeChange(parent);
  const Status removed = posix::Unlink(host);
  m_resolver.AfterChange(parent, still_current, removed == kOk, {}, LastName(host));
  return status;
}

PosixPlatform::NewFileRights PosixPlatform::FolderRights(const std::string& parent,
                                                         std::uint32_t mode) {
  NewFileRights rights{posix::kUnchangedId, posix::kUnchangedId, mode & 0777U};
  posix::FileStatus folder;
  if (m_resolver.StatCounted(ForCall(parent), folder) != kOk) return rights;
  if (m_effective_user == 0) rights.owner = folder.owner;
  rights.group = folder.group;
  return rights;
}

// ---- Folders -------------------------------------------------------------------------------

Status PosixPlatform::MakeDirectory(std::string_view path) {
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (r.device) return kAccessDenied;
  if (r.exists) return kFileExists;
  const bool current = m_resolver.BeforeChange(r.parent);
  const Status status = posix::MakeDirectory(r.host, 0777);
  m_resolver.AfterChange(r.parent, current, status == kOk, LastName(r.host), {},
                         posix::FileKind::kDirectory);
  if (status == kOk) GiveParentsRights(r.parent, r.host);
  return status;
}

void PosixPlatform::GiveParentsRights(const std::string& parent, const std::string& host) {
  // The mailer's group shares the folders: the next run may be another member's. The new folder
  // takes its parent's group, setgid bit and group write (and its owner, as root); what the
  // umask left of the other bits stays. A folder that the host refuses this keeps what mkdir
  // gave it, as a file keeps the program's own owner.
  posix::FileStatus folder;
  if (m_resolver.StatCounted(ForCall(parent), folder) != kOk) return;
  int fd = -1;
  if (posix::Open(host, posix::kOpenReadOnly | posix::kOpenDirectory | posix::kOpenNoFollow, 0,
                  fd) != kOk) {
    return;
  }
  posix::FileStatus made;
  if (posix::FileStat(fd, made, host) == kOk && made.IsDirectory()) {
    const std::uint32_t owner = m_effective_user == 0 ? folder.owner : posix::kUnchangedId;
    if (owner != made.owner || folder.group != made.group) {
      std::ignore = posix::ChangeOwner(fd, owner, folder.group, host);
    }
    std::uint32_t mode = made.mode & 0777U;
    if ((folder.mode & 0020U) != 0) mode |= 0070U;
    if ((folder.mode & 02000U) != 0) mode |= 02000U;
    if (mode != (made.mode & 07777U)) std::ignore = posix::ChangeMode(fd, mode, host);
  }
  std::ignore = posix::Close(fd, host);
}

bool PosixPlatform::OpenListed(const Resolved& r, Access access, FileHandle& handle) {
  int fd = -1;
  const Status status =
      posix::Open(r.host, AccessFlags(access) | posix::kOpenNoFollow | posix::kOpenNoWait, 0, fd);
  if (status != kOk) {
    // Gone since the listing: the listing is stale.
    if (status == kFileNotFound) m_resolver.ForgetListing(r.parent);
    if (status == kAccessDenied) m_refused_open = RefusedOpen{r.host, access, {}, false};
    return false;
  }
  if (static_cast<std::size_t>(fd) >= m_handles.size()) {
    m_handles.resize(static_cast<std::size_t>(fd) + 1);
  }
  OpenDescriptor& open = m_handles[static_cast<std::size_t>(fd)];
  open = {true, r.host, true, 0, true};
  handle = fd;
  return true;
}

bool PosixPlatform::ReadFileStarts(std::span<const std::string> paths, Access access,
                                   std::size_t bytes_each, std::span<char> buffer,
                                   std::span<FileStart> results) {
  if (!FileStartsFit(paths.size(), bytes_each, buffer, results)) return false;
  // The names are resolved on this thread (the resolver is this thread's alone), as OpenFile
  // resolves them; the threads only open, read and close, and touch nothing of the platform's.
  m_read_hosts.resize(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    results[i] = {};
    m_read_hosts[i].clear();
    Resolved r = m_resolver.Resolve(paths[i], true);
    if (r.status == kOk && r.listed) m_read_hosts[i] = std::move(r.host);
  }
  if (!m_read_pool) {
    // Beside the calling thread, up to three more: the reads are system calls on files in the
    // cache, and four threads take most of what the kernel gives one folder.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    m_read_pool = std::make_unique<WorkerPool>(threads - 1);
  }
  const posix::OpenFlags flags = AccessFlags(access) | posix::kOpenNoFollow | posix::kOpenNoWait;
  m_read_pool->ForEach(paths.size(), [&](std::size_t i) {
    const std::string& host = m_read_hosts[i];
    if (host.empty()) return;
    FileStart& result = results[i];
    result.read = true;
    int fd = -1;
    result.status = posix::Open(host, flags, 0, fd);
    if (result.status != kOk) return;
    // The first read tells a regular file from what else may stand there since the listing.
    result.status =
        posix::ReadAt(fd, buffer.subspan(i * bytes_each, bytes_each), 0, result.count, host);
    const Status closed = posix::Close(fd, host);
    if (result.status == kOk) result.status = closed;
  });
  return true;
}

PosixPlatform::OpenDescriptor* PosixPlatform::DescriptorOf(FileHandle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= m_handles.size()) return nullptr;
  OpenDescriptor& open = m_handles[static_cast<std::size_t>(handle)];
  return open.open ? &open : nullptr;
}

const std::string* PosixPlatform::PathOf(FileHandle handle) {
  const OpenDescriptor* open = DescriptorOf(handle);
  return open == nullptr ? nullptr : &open->path;
}

std::string PosixPlatform::NextUniqueName() {
  // splitmix64: a fresh, well-spread value per call from the seeded state.
  m_name_state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = m_name_state;
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  z ^= z >> 31U;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(8, '0');
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = kDigits[(z >> (4U * i)) & 0xFU];
  return name;
}

}  // namespace tvx::platform
