// The move journal of the save pass: a node's moves of flow lines between its flow files and
// its backup list (and of the TIC files those lines name), written down before any of them is
// made, so that a run interrupted anywhere is completed or undone by the next one. This file is
// the journal's text and the places it may name; settle.h reads a journal back into the disk's
// state, and group_commit.cpp tells how the moves use it.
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
  /// The temporary file beside the flow file that holds its new content, flushed before the
  /// journal names it; its rename over the flow file is the move's commit point, so that it
  /// standing tells that the move was not made, whatever has become of the flow file since.
  /// Empty in the journals of earlier versions, which the flow file's content settles.
  std::string flow_temporary;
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
/// list; its flow file's temporary, a name that the host's temporary files of that flow file
/// have, beside it; and each TIC file's two places: one a name ending in ".TIC" in the node's
/// TIC folder (a restore's source also in the shared one), the other the path of a TIC line of
/// the list the move takes lines from, the last component spelled in any case.
bool MovesStayInPlaces(const std::vector<MovePlan>& moves, const NodePlaces& places);

/// Whether a TIC file may be moved out of or into `path`, a flow line's path: a regular file
/// stands there, or nothing in a folder, reached without another user's link either way
/// (`Platform::StatUnlinked`). Any other answer of the host is in `status` (kOk otherwise).
bool TicLinePlaceSafe(platform::Platform& platform, std::string_view path,
                      platform::Status& status);

/// Moves, in their order, as the pass holds them (the plans stay where they are).
using PlanList = std::vector<const MovePlan*>;

/// The journal text of `moves`, the moves of one node: one move or a chain of saves (each
/// appending to the backup list as the one before left it). Moves with flow temporaries are
/// written as version 3: its header, the number of moves, each move's lines as version 1 has
/// them followed by its flow temporary, then "end". Moves without (as earlier versions wrote
/// them): one move as version 1, several as version 2, which is version 3 without the
/// temporaries.
std::string JournalText(const PlanList& moves);
std::string JournalText(const std::vector<MovePlan>& moves);
std::string JournalText(const MovePlan& plan);
/// The moves a journal text holds (any version); nullopt when the text is not a whole
/// journal, or its moves are not a chain of saves.
std::optional<std::vector<MovePlan>> ParseJournalMoves(std::string_view text);
/// The one move a journal text holds; nullopt otherwise.
std::optional<MovePlan> ParseJournal(std::string_view text);

/// Reads the file at `path` as a list state (a missing file or directory answers kOk and a
/// state that is not present); `raw`, when given, receives the bytes.
platform::Status ReadListState(platform::Platform& platform, std::string_view path,
                               ListState& state, std::string* raw = nullptr);

/// Whether `status` tells that nothing stands at a name (the file or a folder on its way).
inline bool IsMissing(platform::Status status) {
  return status == platform::kFileNotFound || status == platform::kPathNotFound;
}

/// The step of a move that failed: what was done to which file, and the system's answer.
struct StepFailure {
  std::string action;  // "cannot write", "cannot delete", "cannot read", "cannot move"
  std::string path;
  platform::Status status = platform::kOk;
};

}  // namespace tvx::save
