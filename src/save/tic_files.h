// The TIC files that follow their lines: moved by one rename where they can be, copied across
// file systems, put back as far as a move went, and flushed together for a move.
#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "save/journal.h"

namespace tvx::save {

/// Moves the TIC file `from` to `to`: one rename within its file system, the new name spelled
/// exactly as `to` gives it (a TIC file keeps the name it had); only when the two places are on
/// different file systems are the bytes copied to `to` (flushed to the disk), then `from` is
/// deleted. The rename is not flushed here: `TicFolders` names what makes the renames of a move
/// durable together. Never replaces another file at `to`; repeating it after an interruption
/// finishes it (a `to` that holds the same bytes is the copy of an interrupted move). kOk when
/// the file is in its new place, or when `from` does not exist; otherwise the file is whole at
/// `from` (and, when even the removal of a copy failed, at `to` as well).
[[nodiscard]] platform::Status MoveTicFile(platform::Platform& platform, std::string_view from,
                                           std::string_view to);

/// Undoes `MoveTicFile(from, to)` as far as it went: a file still at `from` stays (a copy of it
/// at `to` is removed), else the file goes back from `to`.
[[nodiscard]] platform::Status UndoTicMove(platform::Platform& platform, std::string_view from,
                                           std::string_view to);

/// The folders on both sides of `tic_moves`, each once (added to `folders`): what a flush of
/// the moves names.
void TicFolders(const std::vector<TicMove>& tic_moves, std::vector<std::string>& folders);

/// Flushes the folders on both sides of `tic_moves` (each once), so that the moves made stand
/// through a power cut; false (and `failure`, when given) when a flush failed.
[[nodiscard]] bool SyncTicFolders(platform::Platform& platform,
                                  const std::vector<TicMove>& tic_moves, StepFailure* failure);

/// Adds `folder` to `folders` unless it is there.
void AddOnce(std::vector<std::string>& folders, std::string folder);

/// Flushes each of `folders`, one by one; a folder that is gone holds no entry to flush.
[[nodiscard]] bool SyncFolders(platform::Platform& platform,
                               const std::vector<std::string>& folders, StepFailure* failure);

/// Remembers the failed step in `failure` (when given); answers false for the caller to return.
bool Failed(StepFailure* failure, std::string_view action, std::string_view path,
            platform::Status status);

}  // namespace tvx::save
