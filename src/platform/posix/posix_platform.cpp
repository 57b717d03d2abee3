// The host platform's front: each operation resolves its names (name_resolver.h), checks what
// DOS would refuse, makes its system calls (posix_calls.h) and keeps the resolver's listings
// true to its own change. The operations that open files are in posix_writing.cpp.
//
// Sections: construction, files by handle, names, directories, clock and system, resolving,
// the factories. The directory search is in posix_search.cpp.
#include "platform/posix/posix_platform.h"

#include <algorithm>
#include <tuple>

#include "platform/files.h"
#include "platform/name_match.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/worker_pool.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

/// What `Stat` tells of a host status.
EntryInfo EntryOf(const posix::FileStatus& status) {
  EntryInfo info;
  info.mode = status.mode;
  info.device = status.device;
  info.file_number = status.inode;
  info.owner = status.owner;
  info.group = status.group;
  info.modified = status.modified.seconds;
  if (status.IsRegular()) {
    info.kind = EntryKind::kFile;
    info.size = status.size;
  } else if (status.IsDirectory()) {
    info.kind = EntryKind::kDirectory;
  } else {
    info.kind = EntryKind::kOther;
  }
  return info;
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

PosixPlatform::PosixPlatform(const HostOptions& options)
    : m_drives(options.drives),
      m_name_state(posix::Entropy()),
      m_process_id(posix::ProcessId()),
      m_effective_user(posix::EffectiveUserId()),
      m_stdout_in_blocks(!posix::StdoutIsTerminal()) {}

PosixPlatform::~PosixPlatform() {
  FlushStdout();
  for (std::size_t fd = 0; fd < m_handles.size(); ++fd) {
    if (m_handles[fd].open) std::ignore = posix::Close(static_cast<int>(fd), m_handles[fd].path);
  }
}

// ---- Files by handle -----------------------------------------------------------------------

Status PosixPlatform::Read(FileHandle handle, std::span<char> buffer, std::size_t& count) {
  count = 0;
  OpenDescriptor* open = DescriptorOf(handle);
  if (open == nullptr) return kInvalidHandle;
  if (!open->positional) return posix::Read(handle, buffer, count, open->path);
  // A read that gives fewer bytes than asked for is the end of a regular file: the read that
  // a caller makes after it to see the end (as a text read does) needs no call.
  if (open->end_seen && open->offset == open->end_at && open->writes_then == m_writes) {
    return kOk;
  }
  const Status status = posix::ReadAt(handle, buffer, open->offset, count, open->path);
  open->offset += count;
  if (status == kOk && count < buffer.size()) {
    open->end_seen = true;
    open->end_at = open->offset;
    open->writes_then = m_writes;
  }
  return status;
}

Status PosixPlatform::Write(FileHandle handle, std::span<const char> data) {
  OpenDescriptor* open = DescriptorOf(handle);
  if (open == nullptr) return kInvalidHandle;
  ++m_writes;
  if (!open->positional) return posix::Write(handle, data, open->path);
  const Status status = posix::WriteAt(handle, data, open->offset, open->path);
  if (status == kOk) open->offset += data.size();
  return status;
}

Status PosixPlatform::Seek(FileHandle handle, std::uint64_t offset) {
  OpenDescriptor* open = DescriptorOf(handle);
  if (open == nullptr) return kInvalidHandle;
  if (!open->positional) return posix::Seek(handle, offset, open->path);
  open->offset = offset;
  return kOk;
}

Status PosixPlatform::Size(FileHandle handle, std::uint64_t& size) {
  size = 0;
  OpenDescriptor* open = DescriptorOf(handle);
  if (open == nullptr) return kInvalidHandle;
  posix::FileStatus info;
  const Status status = posix::FileStat(handle, info, open->path);
  if (status != kOk) return status;
  // A handle opened by a listing's word, should anything but a regular file stand there now.
  if (open->kind_unconfirmed && !info.IsRegular()) return kAccessDenied;
  open->kind_unconfirmed = false;
  size = info.size;
  return kOk;
}

Status PosixPlatform::Sync(FileHandle handle) {
  const std::string* path = PathOf(handle);
  if (path == nullptr) return kInvalidHandle;
  return posix::Sync(handle, *path);
}

Status PosixPlatform::Close(FileHandle handle) {
  OpenDescriptor* open = DescriptorOf(handle);
  if (open == nullptr) return kInvalidHandle;
  const std::string path = std::move(open->path);
  *open = {};
  return posix::Close(handle, path);
}

// ---- Names ---------------------------------------------------------------------------------

Status PosixPlatform::Stat(std::string_view path, EntryInfo& info) {
  info = {};
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (r.device) {
    info.kind = EntryKind::kDevice;
    return kOk;
  }
  if (!r.exists) return kFileNotFound;
  info = EntryOf(r.info);
  return kOk;
}

Status PosixPlatform::StatUnlinked(std::string_view path, EntryInfo& info) {
  info = {};
  // The letter case is resolved first (a folder's listing is no link to follow); the walk then
  // asks again for every component of the name that was found.
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (r.device) return kAccessDenied;
  const std::string host = r.exists ? r.host : r.parent;
  posix::FileStatus found;
  if (const Status status = posix::WalkStatus(host, m_effective_user, found); status != kOk) {
    return status;
  }
  if (!r.exists) return found.IsDirectory() ? kFileNotFound : kPathNotFound;
  info = EntryOf(found);
  return kOk;
}

Status PosixPlatform::DeleteFile(std::string_view path) {
  const NameResolver::Operation operation(m_resolver);
  Resolved r;
  if (const Status status = ResolveExisting(path, r); status != kOk) return status;
  if (r.info.IsDirectory()) return kAccessDenied;
  const bool current = m_resolver.BeforeChange(r.parent);
  const Status status = posix::Unlink(r.host);
  m_resolver.AfterChange(r.parent, current, status == kOk, {}, LastName(r.host));
  return status;
}

Status PosixPlatform::RenameFile(std::string_view from, std::string_view to, NewName new_name) {
  return Rename(from, to, new_name, false);
}

Status PosixPlatform::MoveFile(std::string_view from, std::string_view to, NewName new_name) {
  return Rename(from, to, new_name, true);
}

Status PosixPlatform::Rename(std::string_view from, std::string_view to, NewName new_name,
                             bool files_only) {
  const NameResolver::Operation operation(m_resolver);
  Resolved source;
  Resolved target;
  if (const Status status = ResolveMove(from, to, source, target); status != kOk) return status;
  if (files_only && !source.info.IsRegular()) return kAccessDenied;
  // DOS never replaces: a target in any spelling (the source itself too) is access denied.
  if (target.exists) return kAccessDenied;
  if (new_name == NewName::kAsGiven) target.host = JoinHost(target.parent, util::LastComponent(to));
  const NameResolver::MoveCaches caches = m_resolver.BeforeMove(source, target);
  Status status = posix::RenameNoReplace(source.host, target.host);
  m_resolver.AfterMove(source, target, caches, status == kOk);
  // A name that the folder's listing did not hold: the listing is no longer true to it.
  if (status == kFileExists) {
    m_resolver.ForgetListing(target.parent);
    status = kAccessDenied;
  }
  // A renamed directory changes the spellings remembered below it; a renamed file none.
  if (status == kOk && !source.info.IsRegular()) m_resolver.ForgetDirectories();
  return status;
}

// A replacement takes the file that replaces (a temporary just written) and the file it
// replaces as current cached listings give them, regular files both, without a status call
// of either: the rename replaces whatever stands under the name, and its own answer tells
// whether the source is there. When it fails, both names are resolved by status calls and
// the rename tried once more, so that every answer is the one that way gives.
Status PosixPlatform::ReplaceFile(std::string_view from, std::string_view to, NewName new_name) {
  const NameResolver::Operation operation(m_resolver);
  for (const bool listing_enough : {true, false}) {
    Resolved source;
    Resolved target;
    if (const Status status = ResolveMove(from, to, source, target, listing_enough);
        status != kOk) {
      return status;
    }
    if (target.IsDirectory()) return kAccessDenied;
    if (!target.exists && new_name == NewName::kAsGiven) {
      target.host = JoinHost(target.parent, util::LastComponent(to));
    }
    const NameResolver::MoveCaches caches = m_resolver.BeforeMove(source, target);
    // A listing that is no longer current may spell a name that another program has since
    // renamed or made again in another spelling: such a name is asked of the host.
    if ((source.listed && !caches.source_current) || (target.listed && !caches.target_current)) {
      continue;
    }
    const Status status = posix::RenameReplace(source.host, target.host);
    m_resolver.AfterMove(source, target, caches, status == kOk);
    if (status == kOk || (!source.listed && !target.listed)) return status;
    m_resolver.ForgetListing(source.parent);
    m_resolver.ForgetListing(target.parent);
  }
  return kAccessDenied;  // not reached: the second round resolves by status calls
}

Status PosixPlatform::SetPermissions(std::string_view path, std::uint32_t mode) {
  Resolved r;
  if (const Status status = ResolveExisting(path, r); status != kOk) return status;
  if (r.link && !TrustedLinkOwner(r.link_owner)) return kUnsafeLink;  // chmod follows links
  return posix::Chmod(r.host, mode);
}

// A folder that earlier walks have spelled (the outbound's, the backup tree's, flushed after
// each change in them) is opened at once: the open of a directory is the presence test.
// Only when that open fails is the folder resolved, and the answer is the resolution's. A
// flush that fails is the answer as it stands: a second one would not make the first's
// writes durable.
Status PosixPlatform::SyncDirectory(std::string_view directory) {
  if (const std::optional<std::string> remembered = m_resolver.RememberedHostDirectory(directory)) {
    bool opened = false;
    const Status status = posix::SyncDirectory(ForCall(*remembered), opened);
    if (opened) return status;
  }
  const Resolved r = m_resolver.Resolve(directory);
  if (r.status != kOk) return r.status;
  if (!r.IsDirectory()) return kPathNotFound;
  return posix::SyncDirectory(ForCall(r.host));
}

// Each path is resolved as it stands (a file's folder for the file system it lies on); what
// cannot be found holds no change to flush.
Status PosixPlatform::SyncPaths(std::span<const std::string> paths) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    const Resolved r = m_resolver.Resolve(path);
    if (r.status == kOk && r.IsDirectory()) {
      folders.push_back(ForCall(r.host));
      continue;
    }
    if (r.status == kOk) files.push_back(ForCall(r.host));
    const Resolved folder = m_resolver.Resolve(DirectoryToSync(path));
    if (folder.status == kOk && folder.IsDirectory()) folders.push_back(ForCall(folder.host));
  }
  return posix::SyncFileSystems(files, folders);
}

void PosixPlatform::BeginChanges() {
  m_resolver.BeginBatch();
}

void PosixPlatform::EndChanges() {
  m_resolver.EndBatch();
}

// ---- Directories ---------------------------------------------------------------------------

Status PosixPlatform::ChangeDirectory(std::string_view path) {
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (!r.IsDirectory()) return kPathNotFound;
  const Status status = posix::ChangeDirectory(ForCall(r.host));
  m_resolver.ForgetAll();  // cached listings and lookups of relative paths meant the old one
  return status;
}

Status PosixPlatform::GetCurrentDirectory(std::string& directory) {
  directory.clear();
  std::string host;
  if (const Status status = posix::GetCurrentDirectory(host); status != kOk) return status;
  directory = m_drives.DosFormOf(host);
  return kOk;
}

Status PosixPlatform::FreeSpace(std::string_view path, std::uint64_t& bytes) {
  bytes = 0;
  const Resolved r = m_resolver.Resolve(path);
  if (r.status != kOk) return r.status;
  if (!r.exists) return kPathNotFound;
  return posix::FreeSpace(ForCall(r.host), bytes);
}

std::string PosixPlatform::HostPath(std::string_view path) {
  // Only the spelling is wanted: a name that a cached listing gives is taken as it stands
  // there, without a status call.
  const Resolved r = m_resolver.Resolve(path, true);
  if (!r.mapped) return {};
  if (!r.host.empty() && r.host.front() == '/') return r.host;
  std::string cwd;
  if (posix::GetCurrentDirectory(cwd) != kOk) return r.host;
  return r.host.empty() ? cwd : JoinHost(cwd, r.host);
}

// ---- Clock and system ----------------------------------------------------------------------

LocalTime PosixPlatform::Now() {
  return posix::LocalNow();
}

void PosixPlatform::WaitOneSecond() {
  // Whoever watches the output sees what came before the wait.
  FlushStdout();
  posix::SleepOneSecond();
}

OsVersion PosixPlatform::HostOsVersion() {
  return posix::KernelVersion();
}

std::optional<std::string> PosixPlatform::Environment(std::string_view name) {
  return posix::GetEnvironment(std::string(name));
}

bool PosixPlatform::StdoutIsTerminal() {
  if (!posix::StdoutIsTerminal()) return false;
  const std::optional<std::string> term = posix::GetEnvironment("TERM");
  return term.has_value() && !term->empty() && *term != "dumb";
}

void PosixPlatform::WriteStdout(std::string_view bytes) {
  if (!m_stdout_in_blocks) {
    posix::WriteStandardOutput(bytes);
    return;
  }
  constexpr std::size_t kStdoutBlock = 16 * 1024;
  m_stdout_pending.append(bytes);
  if (m_stdout_pending.size() >= kStdoutBlock) FlushStdout();
}

void PosixPlatform::WriteStderr(std::string_view bytes) {
  FlushStdout();
  posix::WriteStandardError(bytes);
}

void PosixPlatform::FlushStdout() {
  if (m_stdout_pending.empty()) return;
  posix::WriteStandardOutput(m_stdout_pending);
  m_stdout_pending.clear();
}

std::uint32_t PosixPlatform::ProcessId() {
  return m_process_id;
}

bool PosixPlatform::ProcessAlive(std::uint32_t pid) {
  return posix::ProcessAlive(pid);
}

std::uint64_t PosixPlatform::ProcessStartStamp(std::uint32_t pid) {
  return posix::ProcessStartStamp(pid);
}

std::string PosixPlatform::HostName() {
  return posix::HostName();
}

// ---- Resolving -----------------------------------------------------------------------------

Status PosixPlatform::ResolveExisting(std::string_view path, Resolved& r, bool listing_enough) {
  r = m_resolver.Resolve(path, listing_enough);
  if (r.status != kOk) return r.status;
  if (r.device) return kAccessDenied;
  return r.exists ? kOk : kFileNotFound;
}

Status PosixPlatform::ResolveMove(std::string_view from, std::string_view to, Resolved& source,
                                  Resolved& target, bool listing_enough) {
  if (const Status status = ResolveExisting(from, source, listing_enough); status != kOk) {
    return status;
  }
  target = m_resolver.Resolve(to, listing_enough);
  if (target.status != kOk) return target.status;
  return target.device ? kAccessDenied : kOk;
}

// ---- The factories -------------------------------------------------------------------------

std::unique_ptr<Platform> MakeHostPlatform() {
  HostOptions options;
  options.drives = ParseDriveMap(posix::GetEnvironment("TOLVANIX_DRIVES").value_or(""));
  return MakeHostPlatform(options);
}

std::unique_ptr<Platform> MakeHostPlatform(const HostOptions& options) {
  return std::make_unique<PosixPlatform>(options);
}

std::vector<std::string> CommandWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

std::uint32_t PosixPlatform::RunUser() {
  return m_effective_user;
}

std::string PosixPlatform::UserName(std::uint32_t user) {
  const std::string name = posix::UserName(user);
  return name.empty() ? "uid " + std::to_string(user) : name;
}

Status PosixPlatform::TakeOnUser(std::uint32_t user, std::uint32_t group) {
  FlushStdout();
  const Status status = posix::TakeOnUser(user, group);
  m_effective_user = posix::EffectiveUserId();
  return status;
}

}  // namespace tvx::platform
