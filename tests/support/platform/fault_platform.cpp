// The test double: every file operation is counted and journaled before it reaches the inner
// platform, and a configured fault answers in its place (doing nothing).
//
// Sections: the clock, faults, files by handle, names, directories, process. The disk model of
// a power cut is in fault_disk_model.cpp.
#include "platform/fault_platform.h"

#include <algorithm>

#include "util/text.h"

namespace tvx::platform {

namespace {

std::string HandleText(FileHandle handle) {
  return "#" + std::to_string(handle);
}

}  // namespace

// The inner platform is held by reference, so it must outlive this object.
FaultPlatform::FaultPlatform(Platform& inner, LocalTime start) : m_inner(inner), m_now(start) {}

// ---- The clock -----------------------------------------------------------------------------

void FaultPlatform::AdvanceClock(std::int64_t seconds) {
  // Going through a count of seconds leaves the carrying to the conversion, and the offset is
  // handed back so that the clock stays in its zone. A negative count moves it back.
  m_now = LocalTimeOf(EpochSecondsOf(m_now) + seconds, m_now.utc_offset);
}

void FaultPlatform::SetEnvironment(std::string name, std::optional<std::string> value) {
  m_environment[std::move(name)] = std::move(value);
}

// Only the variables set on the double are seen; the inner environment is never asked. A variable
// stored as nullopt answers the same as one that was never set.
std::optional<std::string> FaultPlatform::Environment(std::string_view name) {
  const auto found = m_environment.find(name);
  if (found == m_environment.end()) return std::nullopt;
  return found->second;
}

// ---- Faults --------------------------------------------------------------------------------

void FaultPlatform::FailOperation(std::uint64_t n, Status status) {
  // The number counts from the last reset, not from this call: after three operations, n = 4 hits
  // the next one and n = 3 is never reached. A second call replaces a fault still pending.
  m_fail_once = std::make_pair(n, status);
}

void FaultPlatform::FailMatching(std::string operation, std::string path_part, Status status,
                                 std::uint64_t count) {
  // Rules add up and are tried in the order they were added.
  m_match_faults.push_back({std::move(operation), std::move(path_part), status, count});
}

void FaultPlatform::PowerCutAfter(std::uint64_t n) {
  // With n = 0 the very next operation already fails.
  m_power_cut_after = n;
}

// The paths of open handles stay, since those handles outlive a reset and later faults must still
// match them. The clock, the environment and the switches for the disk model and read-ahead also
// keep their settings.
void FaultPlatform::ResetFaults() {
  m_changes.clear();
  m_count = 0;
  m_fail_once.reset();
  m_power_cut_after.reset();
  m_match_faults.clear();
  m_fault_reached = false;
  m_journal.clear();
}

std::uint64_t FaultPlatform::CountOf(std::string_view operation) const {
  return static_cast<std::uint64_t>(
      std::count_if(m_journal.begin(), m_journal.end(), [&](const std::string& line) {
        // The name must end where the match ends, so "Sync" does not count "SyncDirectory" or
        // "SyncPaths". The length test covers lines without a subject, such as
        // "GetCurrentDirectory".
        return line.starts_with(operation) &&
               (line.size() == operation.size() || line[operation.size()] == ' ');
      }));
}

std::optional<Status> FaultPlatform::Enter(std::string_view operation, std::string_view subject,
                                           std::string_view more) {
  // Counting and journaling come before any fault is chosen, so a failed operation has its number
  // and its journal line too.
  ++m_count;
  std::string line(operation);
  if (!subject.empty()) line.append(" ").append(subject);
  m_journal.push_back(std::move(line));
  // The cut is tested first and so wins over the other faults. The n-th operation itself still
  // runs: with n = 2, operations 1 and 2 go on to the checks below and the third answers
  // kPowerCut.
  if (m_power_cut_after && m_count > *m_power_cut_after) {
    m_fault_reached = true;
    return kPowerCut;
  }
  if (m_fail_once && m_fail_once->first == m_count) {
    m_fault_reached = true;
    const Status status = m_fail_once->second;
    // The status is copied out before the reset, which destroys the stored pair.
    m_fail_once.reset();
    return status;
  }
  return MatchedFault(operation, subject, more);
}

std::optional<Status> FaultPlatform::MatchedFault(std::string_view operation,
                                                  std::string_view subject, std::string_view more) {
  for (MatchFault& fault : m_match_faults) {
    // A used-up rule is passed over, so a later rule for the same operation can take its turn.
    // Operation names must match exactly, while paths match in part and without regard to case.
    if (fault.remaining == 0 || fault.operation != operation) continue;
    // For a handle operation the subject is only "#5"; the path the handle was opened with arrives
    // in `more`, which is what lets a rule for "x.msg" catch a Read.
    if (!util::ContainsIgnoringCase(subject, fault.path_part) &&
        !util::ContainsIgnoringCase(more, fault.path_part)) {
      continue;
    }
    --fault.remaining;
    m_fault_reached = true;
    return fault.status;
  }
  return std::nullopt;
}

std::optional<Status> FaultPlatform::EnterHandle(std::string_view operation, FileHandle handle) {
  // A handle without a remembered path gives an empty `more`, so a rule can then match only the
  // handle text.
  const auto path = m_handle_paths.find(handle);
  return Enter(operation, HandleText(handle),
               path == m_handle_paths.end() ? std::string_view{} : path->second);
}

Status FaultPlatform::OpenVia(std::string_view operation, std::string_view path, FileHandle& handle,
                              const std::function<Status(FileHandle&)>& open) {
  // The handle is cleared first, so a fault never leaves the caller with an old one.
  handle = kNoHandle;
  if (const auto fault = Enter(operation, path)) return *fault;
  const Status status = open(handle);
  // The path is kept as the caller gave it; the disk model turns it into a host name when needed.
  // A handle number used again simply takes the new path.
  if (status == kOk) m_handle_paths[handle] = std::string(path);
  return status;
}

// ---- Files by handle -----------------------------------------------------------------------

Status FaultPlatform::OpenFile(std::string_view path, Access access, FileHandle& handle) {
  // A file that the user may read but not write (another user's 0644 file in a shared folder).
  if (access == Access::kReadWrite) {
    // MatchedFault is asked directly, past Enter, so an open refused here leaves neither a count
    // nor a journal line, though it does use up the rule and set m_fault_reached. An open that is
    // not refused goes on and is counted once as "OpenFile".
    if (const auto fault = MatchedFault("OpenFileForWriting", path, {})) {
      handle = kNoHandle;
      return *fault;
    }
  }
  return OpenVia("OpenFile", path, handle,
                 [&](FileHandle& h) { return m_inner.OpenFile(path, access, h); });
}

Status FaultPlatform::CreateFile(std::string_view path, FileHandle& handle) {
  return OpenVia("CreateFile", path, handle, [&](FileHandle& h) {
    const bool absent = Absent(path);
    // The old bytes must be read before the inner call, which truncates the file. A file that was
    // absent has none to keep; AfterOpen records its new name instead.
    if (!absent && m_model_flushes) RememberBytes(HostName(path));  // it is emptied
    const Status status = m_inner.CreateFile(path, h);
    if (status == kOk) AfterOpen(path, absent);
    return status;
  });
}

Status FaultPlatform::CreateNewFile(std::string_view path, FileHandle& handle) {
  return OpenVia("CreateNewFile", path, handle, [&](FileHandle& h) {
    const bool absent = Absent(path);
    const Status status = m_inner.CreateNewFile(path, h);
    if (status == kOk) AfterOpen(path, absent);
    return status;
  });
}

Status FaultPlatform::OpenAppend(std::string_view path, FileHandle& handle) {
  return OpenVia("OpenAppend", path, handle, [&](FileHandle& h) {
    // An append open leaves existing bytes alone, so only a newly made name is recorded here;
    // Write remembers the bytes once something is about to change.
    const bool absent = Absent(path);
    const Status status = m_inner.OpenAppend(path, h);
    if (status == kOk) AfterOpen(path, absent);
    return status;
  });
}

Status FaultPlatform::CreateUniqueFile(std::string_view directory, std::string& name,
                                       FileHandle& handle) {
  handle = kNoHandle;
  name.clear();
  if (const auto fault = Enter("CreateUniqueFile", directory)) return *fault;
  const Status status = m_inner.CreateUniqueFile(directory, name, handle);
  if (status == kOk) {
    // Faults on the creation match the directory, but later operations on the handle match the
    // name that the inner platform chose.
    m_handle_paths[handle] = name;
    // The name was made by this call, so it counts as absent before without a look at the disk.
    AfterOpen(name, true);
  }
  return status;
}

Status FaultPlatform::CreateTemporaryFile(std::string_view target, std::uint32_t new_file_mode,
                                          std::string& name, FileHandle& handle) {
  handle = kNoHandle;
  name.clear();
  // The journal and the path rules see the target here, while later reads and writes through the
  // handle are matched by the temporary name.
  if (const auto fault = Enter("CreateTemporaryFile", target)) return *fault;
  const Status status = m_inner.CreateTemporaryFile(target, new_file_mode, name, handle);
  if (status == kOk) {
    m_handle_paths[handle] = name;
    AfterOpen(name, true);
  }
  return status;
}

Status FaultPlatform::LockFile(std::string_view path, int wait_seconds, FileHandle& handle) {
  return OpenVia("LockFile", path, handle, [&](FileHandle& h) {
    // Taking a lock may make the lock file, and that new name waits for a flush of its folder like
    // any other.
    const bool absent = Absent(path);
    const Status status = m_inner.LockFile(path, wait_seconds, h);
    if (status == kOk) AfterOpen(path, absent);
    return status;
  });
}

Status FaultPlatform::Read(FileHandle handle, std::span<char> buffer, std::size_t& count) {
  count = 0;
  if (const auto fault = EnterHandle("Read", handle)) return *fault;
  return m_inner.Read(handle, buffer, count);
}

Status FaultPlatform::Write(FileHandle handle, std::span<const char> data) {
  if (const auto fault = EnterHandle("Write", handle)) return *fault;
  // The bytes are remembered before the inner write, so whatever part of a failing write reaches
  // the file can be undone too. A configured fault has returned by now and leaves no change
  // behind.
  if (m_model_flushes) {
    if (const auto path = m_handle_paths.find(handle); path != m_handle_paths.end()) {
      RememberBytes(HostName(path->second));
    }
  }
  return m_inner.Write(handle, data);
}

Status FaultPlatform::Seek(FileHandle handle, std::uint64_t offset) {
  if (const auto fault = EnterHandle("Seek", handle)) return *fault;
  return m_inner.Seek(handle, offset);
}

Status FaultPlatform::Size(FileHandle handle, std::uint64_t& size) {
  size = 0;
  if (const auto fault = EnterHandle("Size", handle)) return *fault;
  return m_inner.Size(handle, size);
}

Status FaultPlatform::Sync(FileHandle handle) {
  if (const auto fault = EnterHandle("Sync", handle)) return *fault;
  const Status status = m_inner.Sync(handle);
  const auto path = m_handle_paths.find(handle);
  if (status == kOk && m_model_flushes && path != m_handle_paths.end()) {
    const std::string host = HostName(path->second);
    // Only the bytes become durable. After create, write and Sync, the kMade change still waits
    // for its folder, so a power cut can still take the whole file away.
    std::erase_if(m_changes, [&](const Change& change) {
      return change.kind == Change::Kind::kWritten && change.path == host;
    });
  }
  return status;
}

// The handle is gone after Close whatever it answers, so a failed close still closes the
// inner handle: a fault test must not leak descriptors.
Status FaultPlatform::Close(FileHandle handle) {
  // The fault is looked up before the path is erased, since rules match by that path. Its status
  // is kept until the inner handle has been closed, and then wins over the inner status.
  const auto fault = EnterHandle("Close", handle);
  m_handle_paths.erase(handle);
  const Status status = m_inner.Close(handle);
  return fault ? *fault : status;
}

bool FaultPlatform::ReadFileStarts(std::span<const std::string> paths, Access access,
                                   std::size_t bytes_each, std::span<char> buffer,
                                   std::span<FileStart> results) {
  // On false nothing has been opened and the results are untouched.
  if (!m_read_ahead || !FileStartsFit(paths.size(), bytes_each, buffer, results)) return false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    FileStart& result = results[i];
    result = {true, kOk, 0};
    FileHandle handle = kNoHandle;
    result.status = OpenFile(paths[i], access, handle);
    // A file that fails to open keeps its own status and does not stop the files after it.
    if (result.status != kOk) continue;
    // Each file has a fixed slot in the buffer, however little it fills: with 190 bytes each, the
    // third file (i = 2) starts at byte 380.
    result.status = Read(handle, buffer.subspan(i * bytes_each, bytes_each), result.count);
    const Status closed = Close(handle);
    // Close runs even after a failed read, and its status counts only if the read succeeded, so
    // the first failure is the one reported.
    if (result.status == kOk) result.status = closed;
  }
  return true;
}

// ---- Names ---------------------------------------------------------------------------------

Status FaultPlatform::Stat(std::string_view path, EntryInfo& info) {
  info = {};
  if (const auto fault = Enter("Stat", path)) return *fault;
  return m_inner.Stat(path, info);
}

Status FaultPlatform::StatUnlinked(std::string_view path, EntryInfo& info) {
  info = {};
  if (const auto fault = Enter("StatUnlinked", path)) return *fault;
  return m_inner.StatUnlinked(path, info);
}

Status FaultPlatform::DeleteFile(std::string_view path) {
  if (const auto fault = Enter("DeleteFile", path)) return *fault;
  const std::string host = m_model_flushes ? HostName(path) : std::string();
  // The bytes are read while the file still stands; after the deletion there would be nothing to
  // bring back.
  std::optional<std::string> bytes = m_model_flushes ? BytesOf(host) : std::nullopt;
  const Status status = m_inner.DeleteFile(path);
  if (status == kOk && m_model_flushes) {
    std::erase_if(m_changes, [&](const Change& change) {
      if (change.kind != Change::Kind::kWritten || change.path != host) return false;
      // If the file held "A" durably and "B" was written without a flush, a lost deletion must
      // bring back "A". The kWritten change is folded into the kDeleted one.
      bytes = change.old_bytes;  // what stood durably
      return true;
    });
    Remember({Change::Kind::kDeleted, host, {}, bytes, {FolderOf(host)}});
  }
  return status;
}

Status FaultPlatform::RenameFile(std::string_view from, std::string_view to, NewName new_name) {
  // Both names go into the subject, so a path rule can match the source or the target of the move.
  const std::string subject = std::string(from) + " " + std::string(to);
  if (const auto fault = Enter("RenameFile", subject)) return *fault;
  const std::string from_host = m_model_flushes ? HostName(from) : std::string();
  const Status status = m_inner.RenameFile(from, to, new_name);
  // No replaced bytes are handed on, so undoing a plain rename leaves nothing under the new name,
  // unless an unflushed write to that name was on record.
  if (status == kOk) AfterMove(from_host, to, std::nullopt);
  return status;
}

Status FaultPlatform::ReplaceFile(std::string_view from, std::string_view to, NewName new_name) {
  const std::string subject = std::string(from) + " " + std::string(to);
  if (const auto fault = Enter("ReplaceFile", subject)) return *fault;
  const std::string from_host = m_model_flushes ? HostName(from) : std::string();
  // The target's bytes must be taken before the inner call overwrites them, so that a lost
  // replacement can give the old file back.
  const std::optional<std::string> replaced =
      m_model_flushes ? BytesOf(HostName(to)) : std::nullopt;
  const Status status = m_inner.ReplaceFile(from, to, new_name);
  if (status == kOk) AfterMove(from_host, to, replaced);
  return status;
}

Status FaultPlatform::SetPermissions(std::string_view path, std::uint32_t mode) {
  if (const auto fault = Enter("SetPermissions", path)) return *fault;
  return m_inner.SetPermissions(path, mode);
}

Status FaultPlatform::SyncDirectory(std::string_view directory) {
  if (const auto fault = Enter("SyncDirectory", directory)) return *fault;
  const Status status = m_inner.SyncDirectory(directory);
  if (status == kOk && m_model_flushes) {
    const std::string host = HostName(directory);
    // The folder is struck from every change that waits for it. A move from A to B still waits for
    // B after a flush of A; only changes with nothing left to wait for are dropped.
    for (Change& change : m_changes) std::erase(change.unflushed, host);
    std::erase_if(m_changes, [](const Change& change) { return change.unflushed.empty(); });
  }
  return status;
}

// One operation, however many paths: the fault double counts and fails the flush of a step as
// the host makes it. The disk model keeps only what the caller named: the bytes of each file,
// the entries of each folder.
Status FaultPlatform::SyncPaths(std::span<const std::string> paths) {
  std::string subject;
  // The paths share one journal line, as in "a | b", and a path rule that matches one of them
  // fails the whole flush.
  for (const std::string& path : paths) subject.append(subject.empty() ? "" : " | ").append(path);
  if (const auto fault = Enter("SyncPaths", subject)) return *fault;
  const Status status = m_inner.SyncPaths(paths);
  // A failed flush proves nothing durable, so every change goes on waiting.
  if (status != kOk || !m_model_flushes) return status;
  for (const std::string& path : paths) {
    const std::string host = HostName(path);
    // A path may name a file or a folder, so both cases are handled: a file's written bytes are
    // dropped, and a folder is struck from the changes that wait for it. Naming a new file alone
    // does not make its name durable; its folder must be listed too.
    std::erase_if(m_changes, [&](const Change& change) {
      return change.kind == Change::Kind::kWritten && change.path == host;
    });
    for (Change& change : m_changes) std::erase(change.unflushed, host);
  }
  std::erase_if(m_changes, [](const Change& change) { return change.unflushed.empty(); });
  return status;
}

// Not file operations: neither counted nor failed.
void FaultPlatform::BeginChanges() {
  m_inner.BeginChanges();
}

void FaultPlatform::EndChanges() {
  m_inner.EndChanges();
}

Status FaultPlatform::FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                std::vector<DirEntry>& found) {
  // Old results are cleared before the fault check, so a failed search cannot pass them off as its
  // own.
  found.clear();
  if (const auto fault = Enter("FindFiles", pattern)) return *fault;
  return m_inner.FindFiles(pattern, attribute_mask, found);
}

Status FaultPlatform::FindNames(std::string_view pattern, std::uint8_t attribute_mask,
                                std::vector<std::string>& names) {
  names.clear();
  if (const auto fault = Enter("FindNames", pattern)) return *fault;
  return m_inner.FindNames(pattern, attribute_mask, names);
}

// ---- Directories ---------------------------------------------------------------------------

Status FaultPlatform::MakeDirectory(std::string_view path) {
  if (const auto fault = Enter("MakeDirectory", path)) return *fault;
  const Status status = m_inner.MakeDirectory(path);
  if (status == kOk && m_model_flushes) {
    const std::string host = HostName(path);
    // The new folder's name is an entry of its parent, so the change waits for a flush of the
    // parent, not of the folder itself.
    Remember({Change::Kind::kMadeFolder, host, {}, std::nullopt, {FolderOf(host)}});
  }
  return status;
}

Status FaultPlatform::ChangeDirectory(std::string_view path) {
  if (const auto fault = Enter("ChangeDirectory", path)) return *fault;
  return m_inner.ChangeDirectory(path);
}

Status FaultPlatform::GetCurrentDirectory(std::string& directory) {
  directory.clear();
  // With no subject, the journal line is the bare operation name without a space behind it.
  if (const auto fault = Enter("GetCurrentDirectory", {})) return *fault;
  return m_inner.GetCurrentDirectory(directory);
}

Status FaultPlatform::FreeSpace(std::string_view path, std::uint64_t& bytes) {
  bytes = 0;
  if (const auto fault = Enter("FreeSpace", path)) return *fault;
  return m_inner.FreeSpace(path, bytes);
}

std::string FaultPlatform::HostPath(std::string_view path) {
  return m_inner.HostPath(path);
}

// ---- Process -------------------------------------------------------------------------------

bool FaultPlatform::ProcessAlive(std::uint32_t pid) {
  // An entry set to false counts too: the process is then reported dead even if the inner platform
  // knows it as alive.
  const auto set = m_alive.find(pid);
  return set != m_alive.end() ? set->second : m_inner.ProcessAlive(pid);
}

std::uint64_t FaultPlatform::ProcessStartStamp(std::uint32_t pid) {
  if (const auto set = m_start_stamps.find(pid); set != m_start_stamps.end()) return set->second;
  // A faked own id means nothing to the inner platform, so the stamp is asked for under the inner
  // platform's real id. This test comes before the m_alive one, so marking the own id alive does
  // not turn its stamp into 0.
  if (m_process_id && pid == *m_process_id) return m_inner.ProcessStartStamp(m_inner.ProcessId());
  if (m_alive.contains(pid)) return 0;
  return m_inner.ProcessStartStamp(pid);
}

Status FaultPlatform::TakeOnUser(std::uint32_t user, std::uint32_t group) {
  // This counts as an operation as well, and rules match it by the user's name. On a fault neither
  // the request nor the run user is recorded.
  if (const auto fault = Enter("TakeOnUser", UserName(user))) return *fault;
  m_taken_on = {user, group};
  m_run_user = user;
  return kOk;
}

}  // namespace tvx::platform
