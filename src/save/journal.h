// The move journal of the save pass: one move of flow lines between a flow file and a backup
// list (and of the TIC files those lines name), written down before any of it is done, so that
// a run interrupted anywhere is completed or undone by the next one. The scheme is described
// at the top of attaches.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tvx::save {

/// A list file as a move sees it: missing, or present with its lines.
struct ListState {
  bool present = false;
  std::vector<std::string> lines;
  friend bool operator==(const ListState&, const ListState&) = default;
};

/// A TIC file that follows a moved line from one place to the other.
struct TicMove {
  std::string from;
  std::string to;
  friend bool operator==(const TicMove&, const TicMove&) = default;
};

enum class MoveKind { kSave, kRestore };

/// One move: the flow file and the backup list before and after it, and the TIC files.
struct MovePlan {
  MoveKind kind = MoveKind::kSave;
  std::string flow_path;
  std::string backup_path;
  ListState flow_before;
  ListState flow_after;
  ListState backup_before;
  ListState backup_after;
  std::vector<TicMove> tic_moves;
  friend bool operator==(const MovePlan&, const MovePlan&) = default;
};

/// The places that a node's journal may name, every one derived from the configuration for
/// the node: a journal stands in the backup tree, which others can write, so that nothing it
/// names is acted on unless the program could have named it itself.
struct NodePlaces {
  std::vector<std::string> flow_paths;  // the node's flow file of each flow type
  std::string backup_path;              // its backup list
  std::string tic_folder;               // its TIC folder
  std::string shared_tic_folder;        // the TIC folder where earlier versions kept them all
};

/// Whether every path that `moves` name is one of `places`: each move's flow file and backup
/// list, and each TIC file's two places: one a name ending in ".TIC" in the node's TIC folder
/// (a restore's source also in the shared one), the other the path of a TIC line of the list
/// the move takes lines from, the last component spelled in any case.
bool MovesStayInPlaces(const std::vector<MovePlan>& moves, const NodePlaces& places);

/// Whether a TIC file may be moved out of or into `path`, a flow line's path: a regular file
/// stands there, or nothing in a folder, reached without another user's link either way
/// (`Platform::StatUnlinked`). Any other answer of the host is in `status` (kOk otherwise).
bool TicLinePlaceSafe(platform::Platform& platform, std::string_view path,
                      platform::Status& status);

/// Moves, in their order, as the pass holds them (the plans stay where they are).
using PlanList = std::vector<const MovePlan*>;

/// The journal text of one move (version 1, as every earlier version wrote it).
std::string JournalText(const MovePlan& plan);
/// The journal text of the moves of one node: one move as version 1; several (the saves of a
/// node's flow files into its backup list, each appending to the list as the one before left
/// it) as version 2: its header, the number of moves, each move's lines as version 1 has them
/// between its header and "end", then "end".
std::string JournalText(const PlanList& moves);
std::string JournalText(const std::vector<MovePlan>& moves);
/// The moves a journal text holds (either version); nullopt when the text is not a whole
/// journal, or its moves are not a chain of saves.
std::optional<std::vector<MovePlan>> ParseJournalMoves(std::string_view text);
/// The one move a journal text holds; nullopt otherwise.
std::optional<MovePlan> ParseJournal(std::string_view text);

/// Reads the file at `path` as a list state (a missing file or directory answers kOk and a
/// state that is not present); `raw`, when given, receives the bytes.
platform::Status ReadListState(platform::Platform& platform, std::string_view path,
                               ListState& state, std::string* raw = nullptr);

/// The step of a move that failed: what was done to which file, and the system's answer.
struct StepFailure {
  std::string action;  // "cannot write", "cannot delete", "cannot read", "cannot move"
  std::string path;
  platform::Status status = platform::kOk;
};

/// Writes the journal of `moves` at `journal_path` (replacing it whole), before any file of
/// them is touched, and again whenever they change (a TIC file that could not be moved leaves
/// its line out).
[[nodiscard]] platform::Status WriteJournal(platform::Platform& platform,
                                            std::string_view journal_path, const PlanList& moves);

/// Completes `moves` (one restore, or a node's chain of saves), whose journal stands at
/// `journal_path` and whose TIC files have been moved and flushed: replaces the lists in the
/// order that keeps every line in at least one of them (saving: the backup list, then each
/// flow file; restoring: the flow file, then the backup list), the flow files' folder flushed
/// once, then deletes the journal. `flow_texts[i]` is the new content of move i's flow file
/// (when its `flow_after` is present). On a failure `failure` tells which step failed and the
/// moves are settled at once; when even that fails, the journal stands and `unsettled` tells
/// the step that failed then (else its status stays kOk). Answers for each move whether its
/// lines moved (its flow file holds its new content).
std::vector<bool> CompleteMoves(platform::Platform& platform, std::string_view journal_path,
                                const NodePlaces& places, const PlanList& moves,
                                const std::vector<std::string>& flow_texts, StepFailure& failure,
                                StepFailure& unsettled);

/// How settling a journal ended.
enum class Settlement {
  kNothing,    // no journal stood: nothing to settle
  kUndone,     // the move had not been made; its lists and TIC files are back in their old state
  kCommitted,  // the move had been made and is now complete
  kUnsettled,  // the journal still stands: a step failed, the next run tries again
  kRefused,    // the journal names a path that is not the node's own: it stands, untouched
};

/// Who wrote the journal that is settled: this run, a moment ago (its moves failed), or
/// somebody before it (an interrupted run, or anyone who can write the backup tree).
enum class JournalOrigin { kThisRun, kFound };

/// Whether no journal stands any more after `settlement`.
inline bool IsSettled(Settlement settlement) {
  return settlement != Settlement::kUnsettled && settlement != Settlement::kRefused;
}

/// Completes or undoes the moves whose journal stands at `journal_path` (nothing to do when
/// there is none), each by its own flow file; kCommitted when every one had been made, else
/// kUndone (the moves that had been made are completed all the same). A journal that cannot
/// be read as one is removed; one that names any path but the node's `places` is refused
/// (kRefused: nothing is touched, the journal stands). When the journal still stands
/// afterwards, `failure` (when given) tells the step that failed; when it is settled,
/// `committed` (when given) tells for each move whether it had been made. A TIC file whose
/// line's place is not safe (`TicLinePlaceSafe`) is left where it is; a found journal never
/// takes a file from a line's place into the TIC folder (a restore that was not made leaves
/// its TIC files beside their lines' files, where the next restore finds them).
[[nodiscard]] Settlement SettleMove(platform::Platform& platform, std::string_view journal_path,
                                    const NodePlaces& places, JournalOrigin origin,
                                    StepFailure* failure = nullptr,
                                    std::vector<bool>* committed = nullptr);

/// Moves the TIC file `from` to `to`: one rename within its file system, the new name spelled
/// exactly as `to` gives it (a TIC file keeps the name it had); only when the two places are on
/// different file systems are the bytes copied to `to` (flushed to the disk), then `from` is
/// deleted. The rename is not flushed here: `SyncTicFolders` makes the renames of a move
/// durable together. Never replaces another file at `to`; repeating it after an interruption
/// finishes it (a `to` that holds the same bytes is the copy of an interrupted move). kOk when
/// the file is in its new place, or when `from` does not exist; otherwise the file is whole at
/// `from` (and, when even the removal of a copy failed, at `to` as well).
[[nodiscard]] platform::Status MoveTicFile(platform::Platform& platform, std::string_view from,
                                           std::string_view to);

/// Flushes the folders on both sides of `tic_moves` (each once), so that the moves made stand
/// through a power cut; false (and `failure`, when given) when a flush failed.
[[nodiscard]] bool SyncTicFolders(platform::Platform& platform,
                                  const std::vector<TicMove>& tic_moves, StepFailure* failure);

/// Undoes `MoveTicFile(from, to)` as far as it went: a file still at `from` stays (a copy of it
/// at `to` is removed), else the file goes back from `to`.
[[nodiscard]] platform::Status UndoTicMove(platform::Platform& platform, std::string_view from,
                                           std::string_view to);

}  // namespace tvx::save
