// The POSIX host's files of one run beside the others: the temporary files that replace a
// file, named by the run's process id (a later run removes those of a run that has ended), and
// the run lock, which is the program's own file.
#include <charconv>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_platform.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

/// The process id in a temporary file's name made for `base`, or 0 when `name` is none.
std::uint32_t TemporaryOwnerPid(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 + kTemporaryEnd.size() || !name.starts_with(base) ||
      name[base.size()] != '.' || !name.ends_with(kTemporaryEnd)) {
    return 0;
  }
  std::string_view middle = name.substr(base.size() + 1);
  middle.remove_suffix(kTemporaryEnd.size());
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(middle.data(), middle.data() + middle.size(), pid);
  if (error != std::errc() || end == middle.data()) return 0;
  const std::string_view rest(end, static_cast<std::size_t>(middle.data() + middle.size() - end));
  if (!rest.empty() && (rest.size() != 9 || rest.front() != '-')) return 0;
  return pid;
}

/// `name` in the folder of the program's path `beside`: its text up to the last separator
/// (or the drive's colon), then `name`.
std::string ProgramPathBeside(std::string_view beside, std::string_view name) {
  std::string path(util::DirectoryPart(beside));
  path.append(name);
  return path;
}

}  // namespace

// ---- Temporary files -----------------------------------------------------------------------

// "<target>.<pid>.$$$" beside the target (lower case), "<target>.<pid>-<8 hex>.$$$" while
// that is taken. The process id tells a later run whether the file's run has ended.
Status PosixPlatform::CreateTemporaryFile(std::string_view target, std::uint32_t new_file_mode,
                                          std::string& name, FileHandle& handle) {
  const NameResolver::Operation operation(m_resolver);
  handle = kNoHandle;
  name.clear();
  const Resolved r = m_resolver.Resolve(target);
  if (r.status != kOk) return r.status;
  if (r.device || (r.exists && !r.info.IsRegular())) return kAccessDenied;
  // A link of another user in the target's place: the caller meant the file it leads to,
  // which the program does not write for that user, nor copies the rights of.
  if (r.link && !TrustedLinkOwner(r.link_owner)) return kUnsafeLink;
  // The replaced file's owner, group and bits (setuid, setgid and sticky left out); a new
  // file's come from its folder.
  const NewFileRights rights =
      r.exists ? NewFileRights{m_effective_user == 0 ? r.info.owner : posix::kUnchangedId,
                               r.info.group, r.info.mode & 0777U}
               : FolderRights(r.parent, new_file_mode);
  const std::string base = util::AsciiLowerCase(LastName(r.host));
  RemoveDeadTemporaries(r.parent, base);
  const std::string stem = base + "." + std::to_string(m_process_id);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        stem + (attempt == 0 ? std::string() : "-" + NextUniqueName()) + std::string(kTemporaryEnd);
    const Status status = CreateExclusive(r.parent, JoinHost(r.parent, candidate),
                                          posix::kOpenReadWrite, rights, handle);
    if (status == kFileExists) continue;
    if (status != kOk) return status;
    name = ProgramPathBeside(target, candidate);
    return kOk;
  }
  return kFileExists;
}

void PosixPlatform::RemoveDeadTemporaries(const std::string& parent, const std::string& base) {
  // The listing's temporaries alone are looked at: this runs at every new temporary file, in
  // folders of thousands of names.
  std::vector<std::string> names;
  if (!m_resolver.TemporariesIn(parent, names)) return;
  const std::uint32_t own = m_process_id;
  for (const std::string& entry : names) {
    const std::uint32_t pid = TemporaryOwnerPid(entry, base);
    if (pid == 0 || pid == own || posix::ProcessAlive(pid)) continue;
    const std::string host = JoinHost(parent, entry);
    posix::FileStatus info;
    if (m_resolver.LinkStatusCounted(host, info) != kOk || !info.IsRegular()) continue;
    // Should the name be swapped for a link meanwhile, unlink removes the link itself.
    const bool current = m_resolver.BeforeChange(parent);
    const Status status = posix::Unlink(host);
    m_resolver.AfterChange(parent, current, status == kOk, {}, entry);
  }
}

// ---- Lock files ----------------------------------------------------------------------------

// The lock file is the program's alone: made 0600 for the program's own user, so that no
// other user can open it, let alone hold its lock and stop every run. One that is not so (made
// by another user, by an earlier version with its folder's group, a link, anything but a
// regular file) is removed and made anew. After the lock is had, the name must still be the
// file that was locked: else the lock is of a file no other run finds, and it is tried again.
Status PosixPlatform::LockFile(std::string_view path, int wait_seconds, FileHandle& handle) {
  handle = kNoHandle;
  constexpr int kAttempts = 5;
  Status status = kLocked;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Resolved r = m_resolver.Resolve(path);
    if (r.status != kOk) return r.status;
    if (r.device) return kAccessDenied;
    FileHandle opened = kNoHandle;
    status = OpenOwnLock(r, opened);
    if (status == kFileExists) continue;  // made or swapped meanwhile
    if (status != kOk) return status;
    status = WaitForLock(opened, wait_seconds);
    if (status == kOk) {
      posix::FileStatus named;
      posix::FileStatus locked;
      if (m_resolver.LinkStatusCounted(r.host, named) == kOk &&
          posix::FileStat(opened, locked, r.host) == kOk && named.IsRegular() &&
          named.device == locked.device && named.inode == locked.inode) {
        handle = opened;
        return kOk;
      }
      status = kFileExists;  // the name was changed: lock what it names now
    }
    std::ignore = Close(opened);
    if (status != kFileExists) return status;
  }
  return status;
}

Status PosixPlatform::OpenOwnLock(const Resolved& r, FileHandle& handle) {
  const auto own = [&](const posix::FileStatus& info) {
    return info.IsRegular() && info.owner == m_effective_user && (info.mode & 077U) == 0;
  };
  if (!r.exists) {
    constexpr std::uint32_t kLockMode = 0600;
    const Status status =
        CreateExclusive(r.parent, r.host, posix::kOpenReadWrite,
                        {posix::kUnchangedId, posix::kUnchangedId, kLockMode}, handle);
    if (status != kFileExists) return status;
    // Another run made it meanwhile: it is looked at as any that stands there.
  }
  posix::FileStatus named;
  if (const Status status = m_resolver.LinkStatusCounted(r.host, named); status != kOk) {
    return status == kFileNotFound ? kFileExists : status;
  }
  if (!own(named)) {
    // Not the program's own: removed (a link itself, never what it leads to), made anew. The
    // name is removed only while it still is what was looked at.
    posix::FileStatus again;
    Status removed = m_resolver.LinkStatusCounted(r.host, again);
    if (removed == kOk && (again.device != named.device || again.inode != named.inode)) {
      return kFileExists;
    }
    const bool current = m_resolver.BeforeChange(r.parent);
    if (removed == kOk) removed = posix::Unlink(r.host);
    m_resolver.AfterChange(r.parent, current, removed == kOk, {}, LastName(r.host));
    return removed == kOk || removed == kFileNotFound ? kFileExists : removed;
  }
  Status status =
      OpenHost(r.host, posix::kOpenReadWrite | posix::kOpenNoFollow | posix::kOpenNoWait, handle);
  if (status != kOk) return status == kFileNotFound || status == kUnsafeLink ? kFileExists : status;
  posix::FileStatus opened;
  status = posix::FileStat(handle, opened, r.host);
  if (status == kOk &&
      (!own(opened) || opened.device != named.device || opened.inode != named.inode)) {
    status = kFileExists;
  }
  if (status != kOk) {
    std::ignore = Close(handle);
    handle = kNoHandle;
  }
  return status;
}

Status PosixPlatform::WaitForLock(FileHandle opened, int wait_seconds) {
  // Tries ten times a second; counted in tries rather than by the clock, which a test may
  // hold still or move.
  constexpr int kTriesPerSecond = 10;
  const int tries = wait_seconds <= 0 ? 1 : wait_seconds * kTriesPerSecond + 1;
  Status status = kLocked;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt == 1) FlushStdout();  // a wait shows what came before it
    if (attempt > 0) posix::SleepMilliseconds(1000 / kTriesPerSecond);
    status = posix::LockExclusive(opened, *PathOf(opened));
    if (status != kLocked) break;
  }
  return status;
}

}  // namespace tvx::platform
