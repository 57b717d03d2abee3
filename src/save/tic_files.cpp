#include "save/tic_files.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "platform/files.h"

namespace tvx::save {

using platform::EntryKind;
using platform::Platform;
using platform::Status;

bool Failed(StepFailure* failure, std::string_view action, std::string_view path, Status status) {
  if (failure != nullptr) *failure = {std::string(action), std::string(path), status};
  return false;
}

void AddOnce(std::vector<std::string>& folders, std::string folder) {
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(std::move(folder));
  }
}

/// Flushes each of `folders`; a folder that is gone holds no entry to flush (a line naming a
/// missing folder).
bool SyncFolders(Platform& platform, const std::vector<std::string>& folders,
                 StepFailure* failure) {
  for (const std::string& folder : folders) {
    const Status status = platform.SyncDirectory(folder);
    if (status != platform::kOk && !IsMissing(status)) {
      return Failed(failure, "cannot write", folder, status);
    }
  }
  return true;
}

namespace {

/// What stands at a name: nothing, a regular file, or something else.
EntryKind KindOf(Platform& platform, std::string_view path, Status& status) {
  platform::EntryInfo info;
  status = platform.Stat(path, info);
  if (IsMissing(status)) status = platform::kOk;
  return info.kind;
}

/// Whether the files `a` and `b` hold the same bytes; kOk in `status` when both were read.
bool SameBytes(Platform& platform, std::string_view a, std::string_view b, Status& status) {
  std::string first;
  std::string second;
  status = platform::ReadWholeFile(platform, a, first);
  if (status == platform::kOk) status = platform::ReadWholeFile(platform, b, second);
  return status == platform::kOk && first == second;
}

}  // namespace

void TicFolders(const std::vector<TicMove>& tic_moves, std::vector<std::string>& folders) {
  for (const TicMove& tic : tic_moves) {
    AddOnce(folders, platform::DirectoryToSync(tic.from));
    AddOnce(folders, platform::DirectoryToSync(tic.to));
  }
}

bool SyncTicFolders(Platform& platform, const std::vector<TicMove>& tic_moves,
                    StepFailure* failure) {
  std::vector<std::string> folders;
  TicFolders(tic_moves, folders);
  return SyncFolders(platform, folders, failure);
}

namespace {

/// The move of a TIC file to another file system: a copy (flushed to the disk), then the
/// source deleted.
Status CopyTicFile(Platform& platform, std::string_view from, std::string_view to) {
  std::string content;
  if (Status status = platform::ReadWholeFile(platform, from, content); status != platform::kOk) {
    return status;
  }
  Status status =
      platform::ReplaceFileContent(platform, to, content, {}, platform::NewName::kAsGiven);
  if (status != platform::kOk) {
    // Only the last flush of the copy may have failed, with the copy whole in its place: then
    // the move goes on. Otherwise nothing stands at `to`.
    Status found = platform::kOk;
    if (KindOf(platform, to, found) != EntryKind::kFile || !SameBytes(platform, from, to, found)) {
      return status;
    }
  }
  status = platform.DeleteFile(from);
  if (status == platform::kOk || IsMissing(status)) return platform::kOk;
  // The file stays where it was: the copy goes again (when that fails, the file is in both).
  std::ignore = platform.DeleteFile(to);
  return status;
}

}  // namespace

Status MoveTicFile(Platform& platform, std::string_view from, std::string_view to) {
  // One rename within the file system, of a file alone (a folder is no TIC file), under the
  // name exactly as `to` spells it (the name the file had). It is made durable with the other
  // renames of its move (`SyncTicFolders`). The rename never replaces anything, in any
  // spelling: what stands at either name is looked at only when it refuses.
  Status status = platform.MoveFile(from, to, platform::NewName::kAsGiven);
  if (status == platform::kOk) return status;
  Status looked = platform::kOk;
  const EntryKind source = KindOf(platform, from, looked);
  if (looked != platform::kOk) return looked;
  if (source == EntryKind::kNone) return platform::kOk;            // nothing (left) to move
  if (source != EntryKind::kFile) return platform::kAccessDenied;  // a folder is no TIC file
  if (status == platform::kNotSameDevice) return CopyTicFile(platform, from, to);
  Status found = platform::kOk;
  const EntryKind target = KindOf(platform, to, found);
  if (found != platform::kOk || target == EntryKind::kNone) return status;  // the rename failed
  // Two names of one file (a line naming the TIC backup directory itself, two spellings on a
  // file system that ignores letter case, a hard link): deleting the source would delete the
  // only copy. The paths are compared, and where the host tells it, the file's identity.
  const std::string from_host = platform.HostPath(from);
  if (!from_host.empty() && from_host == platform.HostPath(to)) return platform::kOk;
  if (platform::SameFile(platform, from, to)) return platform::kOk;
  // Only the copy an interrupted move left may stand there; any other file is never replaced.
  if (target != EntryKind::kFile) return platform::kAccessDenied;
  if (!SameBytes(platform, from, to, status)) {
    return status != platform::kOk ? status : platform::kAccessDenied;
  }
  status = platform.DeleteFile(from);
  return IsMissing(status) ? platform::kOk : status;
}

Status UndoTicMove(Platform& platform, std::string_view from, std::string_view to) {
  Status status = platform::kOk;
  if (KindOf(platform, from, status) == EntryKind::kNone) {
    return status != platform::kOk ? status : MoveTicFile(platform, to, from);
  }
  if (status != platform::kOk) return status;
  // The file never left `from`: what stands at `to` is the copy of a move cut short, or
  // another file that is none of this move's business.
  const std::string from_host = platform.HostPath(from);
  if (KindOf(platform, to, status) != EntryKind::kFile || status != platform::kOk ||
      (!from_host.empty() && from_host == platform.HostPath(to)) ||
      platform::SameFile(platform, from, to)) {
    return status;
  }
  if (!SameBytes(platform, from, to, status)) return status;
  status = platform.DeleteFile(to);
  return IsMissing(status) ? platform::kOk : status;
}

}  // namespace tvx::save
