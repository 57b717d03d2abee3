/*
 * Simulates file operations in a map from host path to entry, laid over the real files of an inner
 * platform. Path calls turn the path into a key, and `Lookup` answers from the map first and from
 * the disk second. Opening yields a handle that shares its content string with the entry, so what
 * `Write` puts there is seen by later lookups. A deleted or moved name stays in the map as
 * removed, which hides the real file below it. `Changes` finally compares the map with the disk.
 */
#include "platform/dry_run_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/name_match.h"
#include "util/path.h"

namespace tvx::platform {

namespace {

// Expects "/" separators. "/srv/a/b" gives "/srv/a", while "/srv" gives an empty string, which
// `ParentExists` takes as a parent that is there.
std::string ParentKey(const std::string& key) {
  const std::size_t slash = key.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : key.substr(0, slash);
}

std::string NameOfKey(const std::string& key) {
  const std::size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

/// The whole content of a real file; nothing when it cannot be read.
std::optional<std::string> ReadReal(Platform& platform, const std::string& path) {
  FileHandle handle = kNoHandle;
  if (platform.OpenFile(path, Access::kReadOnly, handle) != kOk) return std::nullopt;
  std::string content;
  char buffer[16384];
  std::size_t count = 0;
  Status status = kOk;
  // A successful read of 0 bytes marks the end of the file. The loop also ends on a failure, so
  // the status is tested again after the close, and a partly read file is never passed on as
  // whole.
  while ((status = platform.Read(handle, buffer, count)) == kOk && count > 0) {
    content.append(buffer, count);
  }
  const Status closed = platform.Close(handle);
  if (status != kOk || closed != kOk) return std::nullopt;
  return content;
}

}  // namespace

// An empty path means the current directory here. An empty result is kept as it is, and `Lookup`
// answers it with kPathNotFound.
std::string DryRunPlatform::Key(std::string_view path) {
  return m_inner.HostPath(path.empty() ? std::string_view(".") : path);
}

// Callers read two answers: the entry, and when there is none, the status that tells why.
// kFileNotFound means that the name is free in an existing folder, so it may be created;
// kPathNotFound means that the folder itself is missing. A real file is read whole into a fresh
// entry that is not stored in the overlay, so a mere lookup leaves no trace in `Changes`.
std::optional<DryRunPlatform::Entry> DryRunPlatform::Lookup(const std::string& key,
                                                            Status& status) {
  status = kOk;
  if (key.empty()) {
    status = kPathNotFound;
    return std::nullopt;
  }
  // The overlay has to be asked before the disk: a removed entry must answer "not found" even
  // though the real file still exists.
  if (const auto found = m_overlay.find(key); found != m_overlay.end()) {
    if (found->second.kind != Entry::Kind::kRemoved) return found->second;
    status = kFileNotFound;
    return std::nullopt;
  }
  // This test comes before the real Stat so that a missing folder and a missing name get different
  // answers, also when the folder exists only in the overlay.
  if (!ParentExists(key)) {
    status = kPathNotFound;
    return std::nullopt;
  }
  EntryInfo info;
  if (m_inner.Stat(key, info) != kOk) {
    status = kFileNotFound;  // its folder is there (perhaps made by this run), the name is not
    return std::nullopt;
  }
  Entry entry;
  entry.mode = info.mode;
  if (info.kind == EntryKind::kDirectory) {
    entry.kind = Entry::Kind::kDirectory;
    return entry;
  }
  // Neither a file nor a directory: its content is not read, and the caller is refused.
  if (info.kind != EntryKind::kFile) {
    status = kAccessDenied;
    return std::nullopt;
  }
  auto content = ReadReal(m_inner, key);
  if (!content) {
    status = kAccessDenied;
    return std::nullopt;
  }
  *entry.content = std::move(*content);
  return entry;
}

// Looks at the direct parent only. An overlay entry decides alone, so a parent that is a file or
// removed there counts as missing, whatever the disk holds.
bool DryRunPlatform::ParentExists(const std::string& key) {
  const std::string parent = ParentKey(key);
  if (parent.empty()) return true;
  if (const auto found = m_overlay.find(parent); found != m_overlay.end()) {
    return found->second.kind == Entry::Kind::kDirectory;
  }
  EntryInfo info;
  return m_inner.Stat(parent, info) == kOk && info.kind == EntryKind::kDirectory;
}

// The handle takes a share of the entry's string, not a copy. For an entry stored in the overlay,
// writes therefore show up there at once; for a real file just read, the handle is the sole owner
// until `Write` stores it. Handle numbers count upwards and are not reused after a close.
Status DryRunPlatform::OpenKey(const std::string& key, const Entry& entry, bool writable,
                               bool append, FileHandle& handle) {
  handle = m_next_handle++;
  m_handles[handle] = OpenFileState{key, entry.content, 0, append, writable};
  return kOk;
}

DryRunPlatform::OpenFileState* DryRunPlatform::Handle(FileHandle handle) {
  const auto found = m_handles.find(handle);
  return found == m_handles.end() ? nullptr : &found->second;
}

Status DryRunPlatform::OpenFile(std::string_view path, Access access, FileHandle& handle) {
  handle = kNoHandle;
  Status status = kOk;
  const std::string key = Key(path);
  const auto entry = Lookup(key, status);
  if (!entry) return status;
  if (entry->kind == Entry::Kind::kDirectory) return kAccessDenied;
  return OpenKey(key, *entry, access == Access::kReadWrite, false, handle);
}

// Shared by the creating calls. An existing file that may be overwritten keeps its mode but gets a
// new, empty string; handles opened on it earlier still hold the old string.
Status DryRunPlatform::MakeFile(std::string_view path, bool must_be_new, FileHandle& handle) {
  handle = kNoHandle;
  Status status = kOk;
  const std::string key = Key(path);
  const auto existing = Lookup(key, status);
  if (status == kPathNotFound) return status;
  if (existing) {
    if (must_be_new) return kFileExists;
    if (existing->kind == Entry::Kind::kDirectory) return kAccessDenied;
  }
  Entry entry;
  if (existing) entry.mode = existing->mode;
  // The stored copy and the one given to `OpenKey` point to the same string, which links the new
  // handle to the overlay.
  m_overlay[key] = entry;
  return OpenKey(key, entry, true, false, handle);
}

Status DryRunPlatform::CreateFile(std::string_view path, FileHandle& handle) {
  return MakeFile(path, false, handle);
}

Status DryRunPlatform::CreateNewFile(std::string_view path, FileHandle& handle) {
  return MakeFile(path, true, handle);
}

Status DryRunPlatform::OpenAppend(std::string_view path, FileHandle& handle) {
  handle = kNoHandle;
  Status status = kOk;
  const std::string key = Key(path);
  const auto entry = Lookup(key, status);
  // Only a free name in an existing folder is created; a missing folder or a refused read is
  // answered as it is.
  if (!entry) return status == kFileNotFound ? MakeFile(path, true, handle) : status;
  if (entry->kind == Entry::Kind::kDirectory) return kAccessDenied;
  return OpenKey(key, *entry, true, true, handle);
}

// The counter belongs to the object and goes on from call to call, so names already handed out are
// not tried again. The first number is D4000000, the next D4000001. A taken name leads to the next
// number, any other failure ends the search, and after 1000 taken names the answer is
// kAccessDenied.
Status DryRunPlatform::MakeFirstFree(const std::function<std::string(std::uint32_t)>& candidate,
                                     std::string& name, FileHandle& handle) {
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string next = candidate(0xD4000000u + m_next_unique++);
    const Status status = MakeFile(next, true, handle);
    if (status == kOk) {
      name = next;
      return kOk;
    }
    if (status != kFileExists) return status;
  }
  return kAccessDenied;
}

Status DryRunPlatform::CreateUniqueFile(std::string_view directory, std::string& name,
                                        FileHandle& handle) {
  return MakeFirstFree(
      [&](std::uint32_t number) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", number);
        return util::WithTrailingSeparator(directory) + text;
      },
      name, handle);
}

// With target "a.msg" and process 42 the first name is "a.msg.42-D4000000.$$$", a form that
// `IsTemporaryNameFor` recognizes.
Status DryRunPlatform::CreateTemporaryFile(std::string_view target, std::uint32_t new_file_mode,
                                           std::string& name, FileHandle& handle) {
  const Status status = MakeFirstFree(
      [&](std::uint32_t number) {
        char text[24];
        std::snprintf(text, sizeof text, ".%u-%08X.$$$", m_inner.ProcessId(), number);
        return std::string(target) + text;
      },
      name, handle);
  // `MakeFile` has just stored the entry with the default mode, so the requested one is set
  // afterwards.
  if (status == kOk) m_overlay[Key(name)].mode = new_file_mode;
  return status;
}

Status DryRunPlatform::LockFile(std::string_view, int, FileHandle& handle) {
  handle = m_next_handle++;
  // The handle has no key and an empty string of its own and is not writable: it can be closed
  // like any other, but a write to it is refused and never reaches the overlay.
  m_handles[handle] = OpenFileState{"", std::make_shared<std::string>(), 0, false, false};
  return kOk;
}

Status DryRunPlatform::Read(FileHandle handle, std::span<char> buffer, std::size_t& count) {
  count = 0;
  OpenFileState* file = Handle(handle);
  if (file == nullptr) return kInvalidHandle;
  const std::string& content = *file->content;
  // At or past the end nothing is copied, and the answer is kOk with a count of 0, the end mark
  // that reading loops wait for. With 10 bytes of content, position 8 and a buffer of 4, the count
  // is 2.
  if (file->position < content.size()) {
    count = std::min<std::size_t>(buffer.size(), content.size() - file->position);
    std::memcpy(buffer.data(), content.data() + file->position, count);
    file->position += count;
  }
  return kOk;
}

Status DryRunPlatform::Write(FileHandle handle, std::span<const char> data) {
  OpenFileState* file = Handle(handle);
  if (file == nullptr) return kInvalidHandle;
  if (!file->writable) return kAccessDenied;
  // The first write to a real file takes it into the overlay, with what was read of it.
  if (const auto found = m_overlay.find(file->key);
      found == m_overlay.end() || found->second.content != file->content) {
    // The test above compares the pointers, not the text. Once this entry shares the handle's
    // string, further writes through the handle skip this block and change the overlay directly.
    Entry entry;
    entry.content = file->content;
    if (found != m_overlay.end()) entry.mode = found->second.mode;
    m_overlay[file->key] = entry;
  }
  std::string& content = *file->content;
  // Appending moves to the end before each write, so an earlier Seek or a write through another
  // handle on the same string cannot make it overwrite anything.
  if (file->append) file->position = content.size();
  // Grows the string only when the write passes its end: 5 bytes of content, position 3 and 4 new
  // bytes give 7. After a seek beyond the end, the gap is filled with zero bytes.
  if (content.size() < file->position + data.size()) content.resize(file->position + data.size());
  std::memcpy(content.data() + file->position, data.data(), data.size());
  file->position += data.size();
  return kOk;
}

Status DryRunPlatform::Seek(FileHandle handle, std::uint64_t offset) {
  OpenFileState* file = Handle(handle);
  if (file == nullptr) return kInvalidHandle;
  // No check against the size: a later read there finds the end, and a later write extends the
  // content.
  file->position = offset;
  return kOk;
}

Status DryRunPlatform::Size(FileHandle handle, std::uint64_t& size) {
  size = 0;
  OpenFileState* file = Handle(handle);
  if (file == nullptr) return kInvalidHandle;
  size = file->content->size();
  return kOk;
}

Status DryRunPlatform::Sync(FileHandle handle) {
  return Handle(handle) == nullptr ? kInvalidHandle : kOk;
}

Status DryRunPlatform::Close(FileHandle handle) {
  return m_handles.erase(handle) == 0 ? kInvalidHandle : kOk;
}

Status DryRunPlatform::Stat(std::string_view path, EntryInfo& info) {
  info = EntryInfo{};
  const std::string key = Key(path);
  const auto found = m_overlay.find(key);
  // Without an overlay entry the disk answers for itself, and the content need not be read as
  // `Lookup` would do.
  if (found == m_overlay.end()) return m_inner.Stat(path, info);
  switch (found->second.kind) {
    case Entry::Kind::kRemoved:
      return kFileNotFound;
    case Entry::Kind::kDirectory:
      info.kind = EntryKind::kDirectory;
      info.mode = found->second.mode;
      return kOk;
    case Entry::Kind::kFile:
      info.kind = EntryKind::kFile;
      info.size = found->second.content->size();
      info.mode = found->second.mode;
      return kOk;
  }
  // Not reached by any of the three kinds; it gives the function an answer after the switch.
  return kHostError;
}

Status DryRunPlatform::StatUnlinked(std::string_view path, EntryInfo& info) {
  // A name the overlay holds was made or changed by the run itself, through no link; the
  // real files are walked by the real host.
  if (m_overlay.contains(Key(path))) return Stat(path, info);
  info = EntryInfo{};
  return m_inner.StatUnlinked(path, info);
}

Status DryRunPlatform::FileIdentity(std::string_view path, std::uint64_t& device,
                                    std::uint64_t& file_number) {
  device = file_number = 0;
  const auto found = m_overlay.find(Key(path));
  if (found == m_overlay.end()) return m_inner.FileIdentity(path, device, file_number);
  // The numbers stay 0 with kOk for an overlay file, and `SameFile` takes a file number of 0 as
  // "not known to be the same".
  return found->second.kind == Entry::Kind::kRemoved ? kFileNotFound : kOk;
}

Status DryRunPlatform::DeleteFile(std::string_view path) {
  Status status = kOk;
  const std::string key = Key(path);
  const auto entry = Lookup(key, status);
  if (!entry) return status;
  if (entry->kind == Entry::Kind::kDirectory) return kAccessDenied;
  // The entry is marked, not erased: erasing it would bring the real file back into view. A file
  // that only the run had made is marked too, and `Changes` passes over it.
  Entry removed;
  removed.kind = Entry::Kind::kRemoved;
  m_overlay[key] = removed;
  return kOk;
}

// Moves files only. The target gets the source's entry, content and mode included, and the old
// name becomes a removed entry. Without `replace` the target name must be free.
Status DryRunPlatform::MoveEntry(std::string_view from, std::string_view to, bool replace) {
  Status status = kOk;
  const std::string from_key = Key(from);
  const auto source = Lookup(from_key, status);
  if (!source) return status;
  if (source->kind == Entry::Kind::kDirectory) return kAccessDenied;
  const std::string to_key = Key(to);
  // Must stand before the moving steps: with equal keys, the last of them would mark the file just
  // moved as removed.
  if (to_key == from_key) return replace ? kOk : kAccessDenied;
  const auto target = Lookup(to_key, status);
  // `Lookup` has set the status anew for the target. Its kFileNotFound is the normal case of a
  // free name and goes on; only a missing folder stops the move here.
  if (status == kPathNotFound) return status;
  if (target && (!replace || target->kind == Entry::Kind::kDirectory)) return kAccessDenied;
  Entry moved = *source;
  m_overlay[to_key] = moved;
  Entry removed;
  removed.kind = Entry::Kind::kRemoved;
  m_overlay[from_key] = removed;
  return kOk;
}

// The `NewName` choice has no effect here or in `ReplaceFile`: the host path of `to` becomes the
// key as it is.
Status DryRunPlatform::RenameFile(std::string_view from, std::string_view to, NewName) {
  return MoveEntry(from, to, false);
}

Status DryRunPlatform::ReplaceFile(std::string_view from, std::string_view to, NewName) {
  return MoveEntry(from, to, true);
}

Status DryRunPlatform::SetPermissions(std::string_view path, std::uint32_t mode) {
  Status status = kOk;
  const std::string key = Key(path);
  auto entry = Lookup(key, status);
  if (!entry) return status;
  entry->mode = mode;
  // The entry carries the file's content along with the new mode, because from now on it hides the
  // real file altogether.
  m_overlay[key] = *entry;
  return kOk;
}

Status DryRunPlatform::SyncDirectory(std::string_view directory) {
  EntryInfo info;
  return Stat(directory, info) == kOk && info.kind == EntryKind::kDirectory ? kOk : kPathNotFound;
}

Status DryRunPlatform::SyncPaths(std::span<const std::string> /*paths*/) {
  return kOk;  // nothing reaches the disk in a dry run
}

// Lists in two passes: first the real matches, corrected by the overlay, then the names that only
// the overlay has. The real host matches the pattern in the first pass, `MatchesPattern` in the
// second.
Status DryRunPlatform::FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                 std::vector<DirEntry>& found) {
  found.clear();
  const std::string directory_key = Key(util::DirectoryOf(pattern));
  const std::string_view name_pattern = util::LastComponent(pattern);
  std::vector<DirEntry> real;
  Status status = m_inner.FindFiles(pattern, attribute_mask, real);
  const auto directory = m_overlay.find(directory_key);
  if (directory != m_overlay.end() && directory->second.kind != Entry::Kind::kDirectory) {
    return kPathNotFound;
  }
  // The disk does not know a directory that the run has made; its listing then starts empty and is
  // filled by the second pass.
  if (status == kPathNotFound && directory != m_overlay.end()) status = kOk;
  if (status != kOk) return status;

  std::set<std::string> listed;
  for (DirEntry& entry : real) {
    const std::string key = directory_key + "/" + entry.name;
    // Noted even when the overlay has removed the file, so that the second pass handles no name
    // twice.
    listed.insert(key);
    const auto over = m_overlay.find(key);
    if (over == m_overlay.end()) {
      found.push_back(std::move(entry));
    } else if (over->second.kind == Entry::Kind::kFile) {
      // The size comes from the overlay; name, attributes and the other fields stay those of the
      // real file.
      entry.size = over->second.content->size();
      found.push_back(std::move(entry));
    }
  }
  // What the run made in that directory, after what was there already.
  const std::string prefix = directory_key + "/";
  // The map is sorted, so the keys that begin with the prefix lie side by side, and the walk can
  // stop at the first one that does not.
  for (auto it = m_overlay.lower_bound(prefix);
       it != m_overlay.end() && it->first.starts_with(prefix); ++it) {
    const std::string& key = it->first;
    // A further "/" after the prefix means a deeper level: for "/srv/x/" the key "/srv/x/a" is
    // taken and "/srv/x/sub/b" is not.
    if (key.find('/', prefix.size()) != std::string::npos || listed.contains(key)) continue;
    if (it->second.kind == Entry::Kind::kRemoved) continue;
    const bool is_directory = it->second.kind == Entry::Kind::kDirectory;
    // The mask filters directories only; files made by the run are listed whatever it says.
    if (is_directory && (attribute_mask & kAttrDirectory) == 0) continue;
    const std::string name = NameOfKey(key);
    if (!MatchesPattern(name_pattern, name)) continue;
    DirEntry entry;
    entry.name = name;
    entry.size = is_directory ? 0 : it->second.content->size();
    entry.attributes = is_directory ? kAttrDirectory : kAttrArchive;
    found.push_back(std::move(entry));
  }
  return kOk;
}

Status DryRunPlatform::MakeDirectory(std::string_view path) {
  Status status = kOk;
  const std::string key = Key(path);
  // A file of that name counts as existing just as a directory does.
  if (Lookup(key, status)) return kFileExists;
  if (status == kPathNotFound) return status;
  Entry directory;
  directory.kind = Entry::Kind::kDirectory;
  directory.mode = 0770;
  m_overlay[key] = directory;
  return kOk;
}

Status DryRunPlatform::ChangeDirectory(std::string_view path) {
  return m_inner.ChangeDirectory(path);
}

Status DryRunPlatform::GetCurrentDirectory(std::string& directory) {
  return m_inner.GetCurrentDirectory(directory);
}

// The disk's own figure: what the overlay holds is not subtracted.
Status DryRunPlatform::FreeSpace(std::string_view path, std::uint64_t& bytes) {
  return m_inner.FreeSpace(path, bytes);
}

std::string DryRunPlatform::HostPath(std::string_view path) {
  return m_inner.HostPath(path);
}

// Compares each overlay entry with the disk as it is at the time of this call, in the order of the
// host paths. Only the net result counts: a file replaced through a temporary one gives a single
// change for the target, since the temporary name is marked removed and was never on the disk.
std::vector<DryRunPlatform::Change> DryRunPlatform::Changes() {
  std::vector<Change> changes;
  for (const auto& [key, entry] : m_overlay) {
    EntryInfo info;
    const bool real = m_inner.Stat(key, info) == kOk;
    Change change;
    change.host_path = key;
    if (entry.kind == Entry::Kind::kDirectory) {
      if (real) continue;
      change.kind = Change::Kind::kDirectoryMade;
    } else if (entry.kind == Entry::Kind::kRemoved) {
      // A removed name that the disk does not hold as a file was made and deleted within the run.
      if (!real || info.kind != EntryKind::kFile) continue;
      change.kind = Change::Kind::kDeleted;
      change.old_content = ReadReal(m_inner, key).value_or("");
    } else {
      change.content = *entry.content;
      if (real && info.kind == EntryKind::kFile) {
        // An old file that cannot be read is reported with empty old content.
        change.old_content = ReadReal(m_inner, key).value_or("");
        // A file rewritten with the same bytes is no change.
        if (change.old_content == change.content) continue;
        change.kind = Change::Kind::kChanged;
      } else {
        change.kind = Change::Kind::kCreated;
      }
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace tvx::platform
