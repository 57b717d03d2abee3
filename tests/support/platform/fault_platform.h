// The test double: wraps another platform (normally the host over a scratch directory),
// fakes the clock, the environment and standard output, records every file operation, and
// fails the n-th one with a chosen status, or stops every operation after the n-th (a power
// cut). Fault tests loop n = 1, 2, ... until a run finishes without reaching n.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform {

class FaultPlatform final : public Platform {
 public:
  /// Wraps `inner`; the clock starts at `start` and stands still until set or advanced
  /// (`WaitOneSecond` advances it by one second).
  explicit FaultPlatform(Platform& inner, LocalTime start = {});

  // Faults. Operations are counted from the last call of `ResetFaults` (or construction).
  /// The `n`-th file operation (1-based) fails once with `status` and does nothing.
  void FailOperation(std::uint64_t n, Status status);
  /// The `n`-th and every later file operation with a matching name fails with `status`
  /// (e.g. fail every "Read" on paths containing "x.msg"); `count` limits how often. The
  /// operation "OpenFileForWriting" fails the read/write opens of OpenFile alone (a file that the
  /// user may only read), without counting as an operation of its own.
  void FailMatching(std::string operation, std::string path_part, Status status,
                    std::uint64_t count = UINT64_MAX);
  /// Every file operation after the `n`-th fails with kPowerCut and does nothing; handles
  /// stay as they are on the host.
  void PowerCutAfter(std::uint64_t n);
  /// Removes every fault and restarts the count; the journal is cleared, and what the disk
  /// model (below) holds unflushed counts as flushed.
  void ResetFaults();

  // The disk model of a power cut. While it is on, every change that an operation makes on the
  // host is remembered until a flush makes it durable: the bytes written to a file until a
  // `Sync` of it; a name made, deleted or renamed (a replacement too) until a `SyncDirectory`
  // of its folder, of both folders for a move between two. A move counts as one change: it is
  // durable once both folders are flushed, and lost whole otherwise. `LoseUnflushed` then
  // undoes on the host what a power cut may have lost: every unflushed change, or those of one
  // place (a folder, or a file's unflushed bytes); so the changes of other folders stand
  // without it, as a file system that does not order the changes of two folders may keep
  // them. A lost folder takes what it holds with it.
  /// Turns the disk model on or off (off at construction); turning it on starts from a
  /// disk on which everything is durable.
  void ModelFlushes(bool on);
  /// The places whose changes no flush has made durable yet: host folders and host files (for
  /// their bytes), each once, in the order of their first unflushed change.
  std::vector<std::string> UnflushedPlaces() const;
  /// Undoes on the host, latest first, every unflushed change (`place` empty) or every one
  /// that waits for a flush of `place`, and forgets them.
  void LoseUnflushed(std::string_view place = {});
  /// Whether a configured fault was reached since the last reset.
  bool FaultReached() const { return m_fault_reached; }
  /// File operations made since the last reset.
  std::uint64_t OperationCount() const { return m_count; }
  /// One line per file operation since the last reset: "<Operation> <path or handle>".
  const std::vector<std::string>& Journal() const { return m_journal; }
  /// How many operations of one kind ("FindFiles", "OpenFile", ...) the journal holds.
  std::uint64_t CountOf(std::string_view operation) const;

  /// Turns the read-ahead on (off at construction: a caller then reads every file itself).
  void ReadAheadInTurn(bool on) { m_read_ahead = on; }

  // Clock, environment and standard output.
  void SetClock(const LocalTime& now) { m_now = now; }
  /// Moves the clock on by whole seconds (carrying into minutes, days and weekdays).
  void AdvanceClock(std::int64_t seconds);
  void SetEnvironment(std::string name, std::optional<std::string> value);
  void SetStdoutIsTerminal(bool terminal) { m_terminal = terminal; }
  void SetOsVersion(OsVersion version) { m_os = version; }
  /// Everything written to standard output so far.
  const std::string& Stdout() const { return m_stdout; }
  /// Everything written to standard error so far.
  const std::string& Stderr() const { return m_stderr; }
  /// The process id and host name this platform answers (else the inner platform's).
  void SetProcessId(std::uint32_t pid) { m_process_id = pid; }
  void SetHostName(std::string name) { m_host_name = std::move(name); }
  /// Whether `pid` counts as a living process (else the inner platform answers).
  void SetProcessAlive(std::uint32_t pid, bool alive) { m_alive[pid] = alive; }
  /// The start stamp that `pid` answers. Without one, this platform's own id answers the inner
  /// platform's own stamp, an id made alive or dead above answers 0, any other the inner's.
  void SetProcessStartStamp(std::uint32_t pid, std::uint64_t stamp) { m_start_stamps[pid] = stamp; }
  /// The user that the double says the program runs as (else the inner platform answers).
  void SetRunUser(std::uint32_t user) { m_run_user = user; }
  /// The user and group that `TakeOnUser` was last asked to take on, if it was.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> TakenOnUser() const { return m_taken_on; }

  // Platform.
  [[nodiscard]] Status OpenFile(std::string_view path, Access access, FileHandle& handle) override;
  [[nodiscard]] Status CreateFile(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status CreateNewFile(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status OpenAppend(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status CreateUniqueFile(std::string_view directory, std::string& name,
                                        FileHandle& handle) override;
  [[nodiscard]] Status CreateTemporaryFile(std::string_view target, std::uint32_t new_file_mode,
                                           std::string& name, FileHandle& handle) override;
  [[nodiscard]] Status LockFile(std::string_view path, int wait_seconds,
                                FileHandle& handle) override;
  [[nodiscard]] Status Read(FileHandle handle, std::span<char> buffer, std::size_t& count) override;
  [[nodiscard]] Status Write(FileHandle handle, std::span<const char> data) override;
  [[nodiscard]] Status Seek(FileHandle handle, std::uint64_t offset) override;
  [[nodiscard]] Status Size(FileHandle handle, std::uint64_t& size) override;
  [[nodiscard]] Status Sync(FileHandle handle) override;
  [[nodiscard]] Status Close(FileHandle handle) override;
  /// With `ReadAheadInTurn` on, one file after another through this double's own OpenFile,
  /// Read and Close (so that their faults reach the read-ahead); else none is read ahead.
  [[nodiscard]] bool ReadFileStarts(std::span<const std::string> paths, Access access,
                                    std::size_t bytes_each, std::span<char> buffer,
                                    std::span<FileStart> results) override;
  [[nodiscard]] Status Stat(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status StatUnlinked(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status FileIdentity(std::string_view path, std::uint64_t& device,
                                    std::uint64_t& file_number) override {
    return m_inner.FileIdentity(path, device, file_number);
  }
  [[nodiscard]] Status DeleteFile(std::string_view path) override;
  using Platform::RenameFile;
  [[nodiscard]] Status RenameFile(std::string_view from, std::string_view to,
                                  NewName new_name) override;
  [[nodiscard]] Status ReplaceFile(std::string_view from, std::string_view to,
                                   NewName new_name) override;
  [[nodiscard]] Status SetPermissions(std::string_view path, std::uint32_t mode) override;
  [[nodiscard]] Status SyncDirectory(std::string_view directory) override;
  [[nodiscard]] Status SyncPaths(std::span<const std::string> paths) override;
  void BeginChanges() override;
  void EndChanges() override;
  [[nodiscard]] Status FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<DirEntry>& found) override;
  [[nodiscard]] Status FindNames(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<std::string>& names) override;
  // A hint, no file operation: passed on, never failed or counted.
  void PrepareLookups(std::string_view directory) override { m_inner.PrepareLookups(directory); }
  [[nodiscard]] Status MakeDirectory(std::string_view path) override;
  [[nodiscard]] Status ChangeDirectory(std::string_view path) override;
  [[nodiscard]] Status GetCurrentDirectory(std::string& directory) override;
  [[nodiscard]] Status FreeSpace(std::string_view path, std::uint64_t& bytes) override;
  std::string HostPath(std::string_view path) override;
  LocalTime Now() override { return m_now; }
  void WaitOneSecond() override { AdvanceClock(1); }
  OsVersion HostOsVersion() override { return m_os; }
  std::optional<std::string> Environment(std::string_view name) override;
  bool StdoutIsTerminal() override { return m_terminal; }
  void WriteStdout(std::string_view bytes) override { m_stdout.append(bytes); }
  void WriteStderr(std::string_view bytes) override { m_stderr.append(bytes); }
  std::uint32_t ProcessId() override { return m_process_id.value_or(m_inner.ProcessId()); }
  bool ProcessAlive(std::uint32_t pid) override;
  std::uint64_t ProcessStartStamp(std::uint32_t pid) override;
  std::string HostName() override { return m_host_name.value_or(m_inner.HostName()); }
  std::uint32_t RunUser() override { return m_run_user.value_or(m_inner.RunUser()); }
  std::string UserName(std::uint32_t user) override { return m_inner.UserName(user); }
  /// Taken on in the double alone (`RunUser` answers it after), never by the process.
  [[nodiscard]] Status TakeOnUser(std::uint32_t user, std::uint32_t group) override;

 private:
  /// Counts one file operation and answers the fault status for it, or nullopt to go on.
  /// `subject` goes into the journal; path faults match it and `more` (a handle's path).
  std::optional<Status> Enter(std::string_view operation, std::string_view subject,
                              std::string_view more = {});
  /// The status of the first path fault of `operation` that matches `subject` or `more`.
  std::optional<Status> MatchedFault(std::string_view operation, std::string_view subject,
                                     std::string_view more);
  /// Journal subject of a handle operation ("#5"), and the handle's path for matching.
  std::optional<Status> EnterHandle(std::string_view operation, FileHandle handle);
  /// Counts an open of `path`, makes it through `open` unless a fault answers, and remembers
  /// the path of the handle it gives.
  [[nodiscard]] Status OpenVia(std::string_view operation, std::string_view path,
                               FileHandle& handle, const std::function<Status(FileHandle&)>& open);

  /// One change on the host that a power cut may undo (host paths).
  struct Change {
    enum class Kind { kMade, kMadeFolder, kDeleted, kMoved, kWritten } kind = Kind::kMade;
    std::string path;                      // the name made, deleted, moved to, or written
    std::string from;                      // kMoved: the name moved from
    std::optional<std::string> old_bytes;  // what stood at `path` before (deleted, replaced,
                                           // written over); nullopt: nothing stood there
    std::vector<std::string> unflushed;    // places whose flush it waits for
  };
  /// The host path of `path` in one spelling (the disk model's name of a place).
  std::string HostName(std::string_view path) const;
  /// The place whose flush makes a change of the name `host` durable: its folder.
  static std::string FolderOf(const std::string& host);
  /// The bytes of the regular file `host`, or nullopt when none stands there.
  static std::optional<std::string> BytesOf(const std::string& host);
  /// Remembers a change (when the disk model is on).
  void Remember(Change change);
  /// Before a write to the file at host path `file`: remembers its bytes unless a change
  /// of them is unflushed already.
  void RememberBytes(const std::string& file);
  /// Before an operation that may make `path`: whether nothing stood there.
  bool Absent(std::string_view path) const;
  /// After an open that may have made `path` (`was_absent` before it; an open that empties
  /// a file remembers its bytes before it).
  void AfterOpen(std::string_view path, bool was_absent);
  /// A move of `from` (host path `from_host`) to `to`: remembered, with what it replaced.
  void AfterMove(const std::string& from_host, std::string_view to,
                 const std::optional<std::string>& replaced);

  struct MatchFault {
    std::string operation;
    std::string path_part;
    Status status;
    std::uint64_t remaining;
  };

  Platform& m_inner;
  LocalTime m_now;
  OsVersion m_os{6, 1};
  bool m_terminal = false;
  std::string m_stdout;
  std::string m_stderr;
  std::optional<std::uint32_t> m_process_id;
  std::optional<std::string> m_host_name;
  std::map<std::uint32_t, bool> m_alive;
  std::map<std::uint32_t, std::uint64_t> m_start_stamps;
  std::map<std::string, std::optional<std::string>, std::less<>> m_environment;
  std::uint64_t m_count = 0;
  std::optional<std::uint32_t> m_run_user;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> m_taken_on;
  std::optional<std::pair<std::uint64_t, Status>> m_fail_once;
  std::optional<std::uint64_t> m_power_cut_after;
  std::vector<MatchFault> m_match_faults;
  bool m_fault_reached = false;
  bool m_read_ahead = false;
  std::vector<std::string> m_journal;
  std::map<FileHandle, std::string> m_handle_paths;
  bool m_model_flushes = false;
  std::vector<Change> m_changes;
};

}  // namespace tvx::platform
