// A platform that changes nothing on the disk: every file operation is carried out on an
// overlay held in memory over the real files, which are only read. A run on it sees its own
// changes as a real run would (a file it writes can be read back, listed, renamed, deleted),
// so the passes run unchanged, and afterwards the overlay tells what the run would have
// created, changed and deleted. The clock, the environment and standard output and error are
// the real ones.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform {

class DryRunPlatform final : public Platform {
 public:
  explicit DryRunPlatform(Platform& inner) : m_inner(inner) {}

  /// What the run would have done to one file, by its host path.
  struct Change {
    enum class Kind { kCreated, kChanged, kDeleted, kDirectoryMade };
    Kind kind = Kind::kCreated;
    std::string host_path;
    std::string content;      // the file's new content (created, changed)
    std::string old_content;  // what the disk holds (changed, deleted)
  };
  /// Every file and directory the run would have made, changed or removed, by host path.
  std::vector<Change> Changes();

  [[nodiscard]] Status OpenFile(std::string_view path, Access access, FileHandle& handle) override;
  [[nodiscard]] Status CreateFile(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status CreateNewFile(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status OpenAppend(std::string_view path, FileHandle& handle) override;
  [[nodiscard]] Status CreateUniqueFile(std::string_view directory, std::string& name,
                                        FileHandle& handle) override;
  [[nodiscard]] Status CreateTemporaryFile(std::string_view target, std::uint32_t new_file_mode,
                                           std::string& name, FileHandle& handle) override;
  /// Takes no lock: a dry run changes nothing that another run could trip over.
  [[nodiscard]] Status LockFile(std::string_view path, int wait_seconds,
                                FileHandle& handle) override;
  [[nodiscard]] Status Read(FileHandle handle, std::span<char> buffer, std::size_t& count) override;
  [[nodiscard]] Status Write(FileHandle handle, std::span<const char> data) override;
  [[nodiscard]] Status Seek(FileHandle handle, std::uint64_t offset) override;
  [[nodiscard]] Status Size(FileHandle handle, std::uint64_t& size) override;
  [[nodiscard]] Status Sync(FileHandle handle) override;
  [[nodiscard]] Status Close(FileHandle handle) override;
  [[nodiscard]] Status Stat(std::string_view path, EntryInfo& info) override;
  [[nodiscard]] Status StatUnlinked(std::string_view path, EntryInfo& info) override;
  /// A file of the overlay has no identity (0); a real one has the host's.
  [[nodiscard]] Status FileIdentity(std::string_view path, std::uint64_t& device,
                                    std::uint64_t& file_number) override;
  [[nodiscard]] Status DeleteFile(std::string_view path) override;
  using Platform::RenameFile;
  [[nodiscard]] Status RenameFile(std::string_view from, std::string_view to,
                                  NewName new_name) override;
  [[nodiscard]] Status ReplaceFile(std::string_view from, std::string_view to,
                                   NewName new_name) override;
  [[nodiscard]] Status SetPermissions(std::string_view path, std::uint32_t mode) override;
  [[nodiscard]] Status SyncDirectory(std::string_view directory) override;
  [[nodiscard]] Status SyncPaths(std::span<const std::string> paths) override;
  [[nodiscard]] Status FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<DirEntry>& found) override;
  void PrepareLookups(std::string_view directory) override { m_inner.PrepareLookups(directory); }
  [[nodiscard]] Status MakeDirectory(std::string_view path) override;
  [[nodiscard]] Status ChangeDirectory(std::string_view path) override;
  [[nodiscard]] Status GetCurrentDirectory(std::string& directory) override;
  [[nodiscard]] Status FreeSpace(std::string_view path, std::uint64_t& bytes) override;
  std::string HostPath(std::string_view path) override;
  LocalTime Now() override { return m_inner.Now(); }
  void WaitOneSecond() override { m_inner.WaitOneSecond(); }
  OsVersion HostOsVersion() override { return m_inner.HostOsVersion(); }
  std::optional<std::string> Environment(std::string_view name) override {
    return m_inner.Environment(name);
  }
  bool StdoutIsTerminal() override { return m_inner.StdoutIsTerminal(); }
  void WriteStdout(std::string_view bytes) override { m_inner.WriteStdout(bytes); }
  void WriteStderr(std::string_view bytes) override { m_inner.WriteStderr(bytes); }
  std::uint32_t ProcessId() override { return m_inner.ProcessId(); }
  bool ProcessAlive(std::uint32_t pid) override { return m_inner.ProcessAlive(pid); }
  std::uint64_t ProcessStartStamp(std::uint32_t pid) override {
    return m_inner.ProcessStartStamp(pid);
  }
  std::string HostName() override { return m_inner.HostName(); }
  // A dry run takes on the same user as a real one: it reads what that user may read.
  std::uint32_t RunUser() override { return m_inner.RunUser(); }
  std::string UserName(std::uint32_t user) override { return m_inner.UserName(user); }
  [[nodiscard]] Status TakeOnUser(std::uint32_t user, std::uint32_t group) override {
    return m_inner.TakeOnUser(user, group);
  }

 private:
  /// A name of the overlay: a file with its content, a directory, or a real file removed.
  struct Entry {
    enum class Kind { kFile, kDirectory, kRemoved };
    Kind kind = Kind::kFile;
    std::shared_ptr<std::string> content = std::make_shared<std::string>();
    std::uint32_t mode = 0660;
  };
  struct OpenFileState {
    std::string key;
    std::shared_ptr<std::string> content;
    std::uint64_t position = 0;
    bool append = false;
    bool writable = false;
  };

  /// The overlay's key of a path: the host path it resolves to; empty for an unmapped drive.
  std::string Key(std::string_view path);
  /// The overlay's entry of `key`, or the real file read into one; nothing when neither is.
  std::optional<Entry> Lookup(const std::string& key, Status& status);
  bool ParentExists(const std::string& key);
  [[nodiscard]] Status OpenKey(const std::string& key, const Entry& entry, bool writable,
                               bool append, FileHandle& handle);
  [[nodiscard]] Status MakeFile(std::string_view path, bool must_be_new, FileHandle& handle);
  /// Makes the first name that `candidate` gives for a running number and that is free in the
  /// overlay and on the disk; `name` receives it.
  [[nodiscard]] Status MakeFirstFree(const std::function<std::string(std::uint32_t)>& candidate,
                                     std::string& name, FileHandle& handle);
  [[nodiscard]] Status MoveEntry(std::string_view from, std::string_view to, bool replace);
  OpenFileState* Handle(FileHandle handle);

  Platform& m_inner;
  std::map<std::string, Entry> m_overlay;
  std::map<FileHandle, OpenFileState> m_handles;
  FileHandle m_next_handle = 1000;
  std::uint32_t m_next_unique = 0;
};

}  // namespace tvx::platform
