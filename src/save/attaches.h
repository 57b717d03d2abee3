// Moving attaches: the lines of a node's flow files that name files outside the outbound are
// held back in the node's backup list (and the TIC files they name in the TIC backup
// directory), and given back into the node's flow file later. The pass plans each node's moves
// (attaches.cpp), then makes the moves of a whole batch of nodes together (group_commit.cpp,
// which also tells how no line is ever lost). What a flow line is, and the names of a node's
// files, are in flow_lines.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/held_words.h"
#include "save/flow_lines.h"
#include "save/journal.h"
#include "save/settle.h"
#include "save/sorting.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::save {

/// One node's part of a batch: where its files are, what it has to say until the batch is
/// done, and its moves once planned.
struct NodeWork {
  const base::NodeEntry* node = nullptr;
  std::string outbound_dir;
  std::string backup_dir;
  base::HeldWords words;
  std::vector<PendingMove> moves;  // planned; those whose sorting moves nothing stay as they are
};

// ---- Planning --------------------------------------------------------------------------------

/// Plans the hold of the lines of the node's four flow files (FLO, HLO, DLO, CLO in turn) that
/// lie outside the outbound, as far as the node's `MaxSave` allows, into the node's backup list,
/// all under one journal. A move that an earlier run left unfinished is settled first; when
/// that fails, it is reported and nothing is planned.
void PlanHold(base::RunContext& ctx, MoveState& state, NodeWork& work);

/// Plans giving the lines of the node's backup list back into its flow file of its own
/// `FlowType`, as far as the node's `MaxRestore` allows; settles an unfinished move first, as
/// above.
void PlanRestore(base::RunContext& ctx, MoveState& state, NodeWork& work);

// ---- Making the moves ---------------------------------------------------------------------

/// Makes the planned moves of every node of `batch` together, with a flush of each step for
/// them all (group_commit.cpp), and writes what each node has to say into its words: the lines
/// that moved, and every step that failed.
void CommitBatch(base::RunContext& ctx, MoveState& state, std::span<NodeWork* const> batch);

// ---- Journals ------------------------------------------------------------------------------

/// Whether an interrupted run left a move of the node unfinished (its journal stands).
bool MovePending(base::RunContext& ctx, const base::NodeEntry& node, std::string_view backup_dir);

/// Completes or undoes the move an interrupted run left for the node; true when no move is
/// pending any more (also when there was none). A journal that names a path the program does
/// not derive for the node is refused and reported; it stands, and the node is skipped.
bool FinishInterruptedMove(base::RunContext& ctx, const base::NodeEntry& node,
                           std::string_view outbound_dir, std::string_view backup_dir);

/// The places that the node's journal may name.
NodePlaces PlacesOf(base::RunContext& ctx, const base::NodeEntry& node,
                    std::string_view outbound_dir, std::string_view backup_dir);

/// Settles the node's journal (`SettleMove`) and reports what it could not do; answers whether
/// it is settled, and in `committed` (when given) which moves had been made.
bool Settle(base::RunContext& ctx, const base::NodeEntry& node, const NodePlaces& places,
            std::string_view journal_path, JournalOrigin origin,
            std::vector<bool>* committed = nullptr);

/// Tells what settling a journal could not do (`Settle` without the settling); answers
/// whether it is settled.
bool TellSettlement(base::RunContext& ctx, const base::NodeEntry& node,
                    std::string_view journal_path, Settlement settlement,
                    const SettleReport& report);

/// Reports the failed step of a move of the node's lines: they stay where they were, or, when
/// the step failed after the lines had `moved`, they are in their new place.
void ReportMoveFailure(base::RunContext& ctx, const base::NodeEntry& node, MoveKind kind,
                       const StepFailure& failure, bool moved = false);

}  // namespace tvx::save
