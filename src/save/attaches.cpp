// Planning a node's moves: its lists are read, an unfinished move is settled first, and the
// lines are sorted against the node's limits; nothing is changed until the batch's commit
// (group_commit.cpp). Then the journals: settling a node's, and the reports of its moves.
//
// Every byte of a line belongs to it (a Ctrl-Z too), and a line the mailer has marked as sent
// stays where it stands.

#include "save/attaches.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"
#include "util/path.h"

namespace tvx::save {

namespace {

using platform::Platform;

std::string NodeText(const base::NodeEntry& node);
void ReportUnsettled(base::RunContext& ctx, const base::NodeEntry& node,
                     std::string_view journal_path, const StepFailure& failure);
bool ReadSaveLists(base::RunContext& ctx, NodeWork& work, std::string_view flow_type,
                   ListState& backup, bool& backup_read, PendingMove& move);

}  // namespace

// ---- Planning ------------------------------------------------------------------------------

void PlanHold(base::RunContext& ctx, MoveState& state, NodeWork& work) {
  const base::NodeEntry& node = *work.node;
  if (!FinishInterruptedMove(ctx, node, work.outbound_dir, work.backup_dir)) return;
  // Every flow type is saved, whatever the node's own, all of them under one journal.
  ListState backup;                         // the backup list as read
  std::optional<std::uint64_t> backup_sum;  // the bytes of its attaches as the saves leave it
  bool backup_read = false;
  for (const std::string_view flow_type : base::kFlowTypes) {
    PendingMove move;
    if (!ReadSaveLists(ctx, work, flow_type, backup, backup_read, move)) continue;
    // The first save takes the backup list as read; `Replan` gives each later one the list
    // as the saves before it leave it.
    if (work.moves.empty()) move.plan.backup_before = std::move(backup);
    const std::vector<std::string>& flow_lines = move.plan.flow_before.lines;
    // The files of the lines are looked up by folder listings (folders many lines name).
    ListFoldersOfLines(ctx.platform, std::span(&flow_lines, 1), state.listed_folders);
    const std::vector<std::string>& held = work.moves.empty()
                                               ? move.plan.backup_before.lines
                                               : work.moves.front().plan.backup_before.lines;
    move.sorting = SortLines(ctx, state, node, MoveKind::kSave, held,
                             platform::AtLeastOneLine(flow_lines), backup_sum);
    backup_sum = move.sorting.target_sum_after;
    work.moves.push_back(std::move(move));
  }
}

void PlanRestore(base::RunContext& ctx, MoveState& state, NodeWork& work) {
  Platform& platform = ctx.platform;
  const base::NodeEntry& node = *work.node;
  if (!FinishInterruptedMove(ctx, node, work.outbound_dir, work.backup_dir)) return;
  PendingMove move;
  MovePlan& plan = move.plan;
  plan.kind = MoveKind::kRestore;
  plan.flow_path = FlowFilePath(work.outbound_dir, node, node.flow_type);
  plan.backup_path = BackupListPath(work.backup_dir, node);
  if (const platform::Status status = ReadListState(platform, plan.backup_path, plan.backup_before);
      status != platform::kOk || !plan.backup_before.present) {
    if (status != platform::kOk) {
      ReportMoveFailure(ctx, node, MoveKind::kRestore, {"cannot read", plan.backup_path, status});
    }
    return;  // the node has nothing to restore
  }
  // A flow file that cannot be read must not be replaced either.
  if (const platform::Status status =
          ReadListState(platform, plan.flow_path, plan.flow_before, &move.flow_raw);
      status != platform::kOk) {
    ReportMoveFailure(ctx, node, MoveKind::kRestore, {"cannot read", plan.flow_path, status});
    return;
  }
  const std::vector<std::string>& held = plan.backup_before.lines;
  if (!held.empty() && std::all_of(held.begin(), held.end(), IsSentLine)) {
    return;  // sent lines are never given back: nothing to restore
  }
  // The files of the lines are looked up by folder listings, and so are the TIC files held
  // for them in the node's TIC folder.
  const std::string tic_folder = NodeTicDirectory(ctx.config.settings, node);
  std::vector<std::string> tic_files;
  for (const std::string& line : held) {
    const std::string_view name = TicFileOfLine(ClassifyFlowLine(line, state.outbound), line);
    if (!name.empty()) tic_files.push_back(util::JoinPath(tic_folder, name));
  }
  ListFoldersOfLines(platform, std::span(&held, 1), state.listed_folders);
  ListFoldersOfLines(platform, std::span(&tic_files, 1), state.listed_folders);
  move.sorting = SortLines(ctx, state, node, MoveKind::kRestore, plan.flow_before.lines,
                           platform::AtLeastOneLine(plan.backup_before.lines));
  if (!move.sorting.AnyMoves() && !plan.flow_before.present) {
    // The node's flow file is made even when no line may go back into it.
    platform::FileHandle handle = platform::kNoHandle;
    if (platform.CreateNewFile(plan.flow_path, handle) == platform::kOk) {
      std::ignore = platform::File(platform, handle).Close();  // an empty file either way
    }
  }
  work.moves.push_back(std::move(move));
}

// ---- Journals ------------------------------------------------------------------------------

bool MovePending(base::RunContext& ctx, const base::NodeEntry& node, std::string_view backup_dir) {
  platform::EntryInfo info;
  return ctx.platform.Stat(MoveJournalPath(backup_dir, node), info) == platform::kOk &&
         info.kind == platform::EntryKind::kFile;
}

bool FinishInterruptedMove(base::RunContext& ctx, const base::NodeEntry& node,
                           std::string_view outbound_dir, std::string_view backup_dir) {
  return Settle(ctx, node, PlacesOf(ctx, node, outbound_dir, backup_dir),
                MoveJournalPath(backup_dir, node), JournalOrigin::kFound);
}

NodePlaces PlacesOf(base::RunContext& ctx, const base::NodeEntry& node,
                    std::string_view outbound_dir, std::string_view backup_dir) {
  NodePlaces places;
  for (const std::string_view flow_type : base::kFlowTypes) {
    places.flow_paths.push_back(FlowFilePath(outbound_dir, node, flow_type));
  }
  places.backup_path = BackupListPath(backup_dir, node);
  places.tic_folder = NodeTicDirectory(ctx.config.settings, node);
  places.shared_tic_folder = base::TicDirectory(ctx.config.settings);
  return places;
}

bool Settle(base::RunContext& ctx, const base::NodeEntry& node, const NodePlaces& places,
            std::string_view journal_path, JournalOrigin origin, std::vector<bool>* committed) {
  SettleReport report;
  const Settlement settlement = SettleMove(ctx.platform, journal_path, places, origin, &report);
  if (committed != nullptr) *committed = report.committed;
  return TellSettlement(ctx, node, journal_path, settlement, report);
}

bool TellSettlement(base::RunContext& ctx, const base::NodeEntry& node,
                    std::string_view journal_path, Settlement settlement,
                    const SettleReport& report) {
  // A TIC file whose way is gone stays where it is; the node goes on, and the sysop is told.
  for (const StepFailure& passed : report.passed_over) {
    base::ReportFailure(ctx, NodeText(node) + "TIC file left where it is, " + passed.action,
                        passed.path, passed.status);
  }
  if (IsSettled(settlement)) return true;
  if (settlement == Settlement::kRefused) {
    // It stays where it is, untouched, and the node waits until its owner has looked at it.
    base::ReportProblem(ctx, NodeText(node) + "node skipped, move journal " +
                                 base::PathForMessage(ctx, journal_path) +
                                 " names a path that is not the node's own; it is left as it is");
    return false;
  }
  ReportUnsettled(ctx, node, journal_path, report.failure);
  return false;
}

void ReportMoveFailure(base::RunContext& ctx, const base::NodeEntry& node, MoveKind kind,
                       const StepFailure& failure, bool moved) {
  const bool saving = kind == MoveKind::kSave;
  const std::string stay = moved    ? (saving ? "attaches held back, they are in the backup tree, "
                                              : "attaches given back, they are in the flow file, ")
                           : saving ? "attaches not held back, they stay in the outbound, "
                                    : "attaches not given back, they stay in the backup tree, ";
  base::ReportFailure(ctx, NodeText(node) + stay + failure.action, failure.path, failure.status);
}

namespace {

std::string NodeText(const base::NodeEntry& node) {
  return base::AddressText(node.address) + ": ";
}

/// Reports a move whose journal could not be settled: it stands until a later run settles it,
/// and the node's lists are not touched meanwhile.
void ReportUnsettled(base::RunContext& ctx, const base::NodeEntry& node,
                     std::string_view journal_path, const StepFailure& failure) {
  base::ReportFailure(ctx,
                      NodeText(node) + "move journal " + base::PathForMessage(ctx, journal_path) +
                          " not settled, the node's attaches wait; " + failure.action,
                      failure.path, failure.status);
}

/// Reads the lists of a save of one flow type into `move`; false when the flow type has
/// nothing to save (or a list cannot be read, which is reported).
bool ReadSaveLists(base::RunContext& ctx, NodeWork& work, std::string_view flow_type,
                   ListState& backup, bool& backup_read, PendingMove& move) {
  Platform& platform = ctx.platform;
  MovePlan& plan = move.plan;
  plan.kind = MoveKind::kSave;
  plan.flow_path = FlowFilePath(work.outbound_dir, *work.node, flow_type);
  plan.backup_path = BackupListPath(work.backup_dir, *work.node);
  if (const platform::Status status = ReadListState(platform, plan.flow_path, plan.flow_before);
      status != platform::kOk || !plan.flow_before.present) {
    if (status != platform::kOk) {
      ReportMoveFailure(ctx, *work.node, MoveKind::kSave, {"cannot read", plan.flow_path, status});
    }
    return false;
  }
  // A backup list that cannot be read must not be replaced by what the moves make of it.
  if (!backup_read) {
    if (const platform::Status status = ReadListState(platform, plan.backup_path, backup);
        status != platform::kOk) {
      ReportMoveFailure(ctx, *work.node, MoveKind::kSave,
                        {"cannot read", plan.backup_path, status});
      return false;
    }
    backup_read = true;
  }
  return true;
}

}  // namespace

}  // namespace tvx::save
