// The lines of a move: each line of the list a move takes lines from gets its fate against the
// limit (it moves, it stays, it stays over the limit), the TIC file that goes with a moving TIC
// line is looked up, and the lists after the move follow from the fates. Nothing here changes
// a file; group_commit.cpp makes the moves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "platform/platform.h"
#include "save/flow_lines.h"
#include "save/journal.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::save {

/// What the moving carries from line to line for a whole SAVE pass.
struct MoveState {
  // The verdict of the latest limit test; TIC and outbound lines take it over (see
  // `SortLines` for the lines before a list's first file attach line).
  bool within_limit = false;
  // Set when any line has been saved or restored during the pass.
  bool something_moved = false;
  // The folders of attaches and TIC files that the pass has had the host list.
  ListedFolders listed_folders;
  // The outbound folder, to tell the mail bundles' lines.
  OutboundFolder outbound;
};

/// Where one line of the list a move takes lines from is going.
enum class Fate {
  kMoves,           // held back or given back: "Saving ..." / "Restoring ..."
  kStays,           // stays without a word (a bundle, a sent line, a TIC file that cannot move)
  kStaysOverLimit,  // stays because of the limit: "Backup >= ..." / "Restore >= ..."
};

struct Entry {
  std::string line;
  Fate fate = Fate::kStays;
  std::optional<TicMove> tic;                   // the TIC file that goes with a moving TIC line
  platform::Status tic_status = platform::kOk;  // not kOk: its place could not be looked at
};

/// The lines of the list a move takes lines from, each with its fate, in their order.
struct Sorting {
  MoveKind kind = MoveKind::kSave;
  std::uint16_t limit = 0;
  std::vector<Entry> entries;
  std::uint64_t target_sum_after = 0;  // the attach bytes of the target list after the move

  bool AnyMoves() const;
  /// The lines that move (`moving`) or stay, in their order, appended to `lines`.
  void AppendLines(bool moving, std::vector<std::string>& lines) const;
  std::vector<std::string> Lines(bool moving) const;
};

/// Sorts `lines` of the list a move takes lines from, against the limit of its direction;
/// `target_lines` are the lines the target list holds already (they start the running sum);
/// `target_sum`, when given, is their sum as an earlier move of the same list left it.
Sorting SortLines(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                  MoveKind kind, const std::vector<std::string>& target_lines,
                  const std::vector<std::string>& lines,
                  std::optional<std::uint64_t> target_sum = std::nullopt);

/// Writes the screen and log lines of a move once it is made or given up, so that nothing is
/// reported as moved that did not move.
void Emit(base::RunContext& ctx, const Sorting& sorting, bool moved);

/// One move of a node: its sorted lines, its plan (which holds the lists before the move from
/// the start, the backup list of a later save aside, see `Replan`), the raw bytes of the flow
/// file a restore appends to, the new text of the flow file, and whether the move was made.
struct PendingMove {
  Sorting sorting;
  MovePlan plan;
  std::string flow_raw;
  std::string flow_text;
  bool made = false;  // its lines moved: its flow file holds its new content
};

/// Plans the moves (again, after a line has left one): each in turn, its lists after the move
/// from the sorted lines, with the TIC files of its moving lines. A save appends to the backup
/// list as the saves before it that move lines leave it: the list as read, when none does (the
/// first save holds it as read).
void Replan(std::vector<PendingMove>& moves);

}  // namespace tvx::save
