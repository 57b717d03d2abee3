#include "save/commit_steps.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/report.h"
#include "platform/files.h"
#include "save/tic_files.h"
#include "util/path.h"

namespace tvx::save {

using platform::Platform;
using platform::Status;

namespace {

std::vector<PendingMove*> Moving(std::vector<PendingMove>& moves) {
  std::vector<PendingMove*> moving;
  for (PendingMove& move : moves) {
    if (move.sorting.AnyMoves()) moving.push_back(&move);
  }
  return moving;
}

PlanList PlansOf(const Commit& commit) {
  PlanList plans;
  for (const PendingMove* move : commit.moving) plans.push_back(&move->plan);
  return plans;
}

/// The backup list as the node's moves leave it: a hold's last save holds every held line, a
/// restore's what stays.
const ListState& FinalBackup(const Commit& commit) {
  return commit.kind() == MoveKind::kSave ? commit.moving.back()->plan.backup_after
                                          : commit.moving.front()->plan.backup_after;
}

/// Removes the temporaries of a node whose moves are given up before its journal stands.
void DropTemporaries(Platform& platform, Commit& commit) {
  for (PendingMove* move : commit.moving) {
    if (!move->plan.flow_temporary.empty())
      std::ignore = platform.DeleteFile(move->plan.flow_temporary);
    move->plan.flow_temporary.clear();
  }
  for (std::string* temporary : {&commit.backup_temporary, &commit.journal_temporary}) {
    if (!temporary->empty()) std::ignore = platform.DeleteFile(*temporary);
    temporary->clear();
  }
}

/// Writes the node's temporaries and journal anew after a line has left its moves, each
/// flushed at once (a TIC file that could not move is rare: its node pays the flushes alone).
/// The temporaries the journal named go only once the new journal stands: until then they tell
/// that no move was made. False when the node's moves are given up (and settled).
bool Rewrite(base::RunContext& ctx, Commit& commit) {
  Platform& platform = ctx.platform;
  std::vector<std::string> old_temporaries;
  for (PendingMove* move : commit.moving) old_temporaries.push_back(move->plan.flow_temporary);
  if (!commit.backup_temporary.empty()) old_temporaries.push_back(commit.backup_temporary);
  commit.backup_temporary.clear();
  Replan(commit.work->moves);
  commit.moving = Moving(commit.work->moves);
  const auto drop_old = [&] {
    for (const std::string& temporary : old_temporaries)
      std::ignore = platform.DeleteFile(temporary);
  };
  if (commit.moving.empty()) {
    // Nothing is left to move: the journal as it stands is settled, which undoes the moves.
    if (Settle(ctx, commit.node(), commit.places, commit.journal_path, JournalOrigin::kThisRun)) {
      drop_old();
    }
    commit.done = true;
    return false;
  }
  StepFailure failure;
  std::vector<std::string> flush;
  Status status = platform::kOk;
  if (!WriteTemporaries(platform, commit, flush, failure)) {
    status = failure.status;
  } else if (status = platform.SyncPaths(flush); status != platform::kOk) {
    failure = {"cannot write", platform::DirectoryToSync(commit.journal_path), status};
  } else if (status = PlaceJournal(platform, commit, flush); status != platform::kOk) {
    failure = {"cannot write", commit.journal_path, status};
  } else if (status = platform.SyncDirectory(platform::DirectoryToSync(commit.journal_path));
             status != platform::kOk) {
    failure = {"cannot write", commit.journal_path, status};
  }
  if (status != platform::kOk) {
    // Whichever journal stands names temporaries that stand: settling it undoes the moves.
    // While it cannot be settled, they stay to tell the next run so.
    if (SettleNow(ctx, commit, failure)) {
      DropTemporaries(platform, commit);
      drop_old();
    }
    return false;
  }
  drop_old();
  return true;
}

}  // namespace

/// Gives the node's moves up before its journal stands: its temporaries go, and it is told.
void GiveUp(base::RunContext& ctx, Commit& commit, const StepFailure& failure) {
  DropTemporaries(ctx.platform, commit);
  ReportMoveFailure(ctx, commit.node(), commit.kind(), failure);
  commit.done = true;
}

/// Settles the node's journal at once after a failed step and tells where its lines are;
/// answers whether the journal is settled (else it stands, with the temporaries it names).
bool SettleNow(base::RunContext& ctx, Commit& commit, const StepFailure& failure) {
  SettleReport report;
  const Settlement settlement = SettleMove(ctx.platform, commit.journal_path, commit.places,
                                           JournalOrigin::kThisRun, &report);
  if (IsSettled(settlement) && report.committed.size() == commit.moving.size()) {
    for (std::size_t i = 0; i < commit.moving.size(); ++i)
      commit.moving[i]->made = report.committed[i];
  }
  const bool moved = std::any_of(commit.moving.begin(), commit.moving.end(),
                                 [](const PendingMove* move) { return move->made; });
  ReportMoveFailure(ctx, commit.node(), commit.kind(), failure, moved);
  const bool settled = TellSettlement(ctx, commit.node(), commit.journal_path, settlement, report);
  if (!commit.backup_temporary.empty())
    std::ignore = ctx.platform.DeleteFile(commit.backup_temporary);
  commit.backup_temporary.clear();
  commit.done = true;
  return settled;
}

/// Flushes what a step named; when that fails, every live node is given up (`before_journal`)
/// or settled, and told.
bool FlushStep(base::RunContext& ctx, std::vector<Commit>& commits,
               const std::vector<std::string>& paths, bool before_journal) {
  if (paths.empty()) return true;
  const Status status = ctx.platform.SyncPaths(paths);
  if (status == platform::kOk) return true;
  ForEachLive(ctx, commits, [&](Commit& commit) {
    const StepFailure failure{
        "cannot write", platform::DirectoryToSync(commit.moving.front()->plan.flow_path), status};
    if (before_journal) {
      GiveUp(ctx, commit, failure);
    } else {
      SettleNow(ctx, commit, failure);
    }
  });
  return false;
}

// ---- Step 1: the temporaries ----------------------------------------------------------------

/// Makes the node's TIC folder when a held TIC file is to go in and it is not there yet; a
/// folder that cannot be made leaves the TIC lines where they are (step 3 tells why).
void MakeTicFolder(Platform& platform, Commit& commit, std::vector<std::string>& flush) {
  for (PendingMove* move : commit.moving) {
    for (Entry& entry : move->sorting.entries) {
      if (move->plan.kind != MoveKind::kSave || entry.fate != Fate::kMoves || !entry.tic ||
          entry.tic_status != platform::kOk) {
        continue;
      }
      const std::string folder(util::DirectoryOf(entry.tic->to));
      platform::EntryInfo info;
      if (platform.Stat(folder, info) == platform::kOk) continue;
      if (const Status status = platform.MakeDirectory(folder); status != platform::kOk) {
        entry.tic_status = status;
        continue;
      }
      // Flushed into its parent with the step: a folder lost in a power cut takes its files.
      AddOnce(flush, folder);
      AddOnce(flush, platform::DirectoryToSync(folder));
    }
  }
}

/// Writes the node's temporaries: each moving flow file's new content, the backup list's, the
/// journal's.
bool WriteTemporaries(Platform& platform, Commit& commit, std::vector<std::string>& flush,
                      StepFailure& failure) {
  for (PendingMove* move : commit.moving) {
    MovePlan& plan = move->plan;
    if (const Status status = platform::WriteTemporary(platform, plan.flow_path, move->flow_text,
                                                       plan.flow_temporary);
        status != platform::kOk) {
      return Failed(&failure, "cannot write", plan.flow_path, status);
    }
    flush.push_back(plan.flow_temporary);
    AddOnce(flush, platform::DirectoryToSync(plan.flow_path));
  }
  const ListState& backup = FinalBackup(commit);
  const std::string& path = commit.moving.front()->plan.backup_path;
  if (backup.present) {
    if (const Status status = platform::WriteTemporary(
            platform, path, platform::JoinTextLines(backup.lines), commit.backup_temporary);
        status != platform::kOk) {
      return Failed(&failure, "cannot write", path, status);
    }
    flush.push_back(commit.backup_temporary);
    AddOnce(flush, platform::DirectoryToSync(path));
  }
  // The journal's text too, which names the flow temporaries: step 2 only gives it its name.
  if (const Status status = platform::WriteTemporary(
          platform, commit.journal_path, JournalText(PlansOf(commit)), commit.journal_temporary);
      status != platform::kOk) {
    return Failed(&failure, "cannot write", commit.journal_path, status);
  }
  flush.push_back(commit.journal_temporary);
  AddOnce(flush, platform::DirectoryToSync(commit.journal_path));
  return true;
}

// ---- Step 2: the journals -------------------------------------------------------------------

/// Puts the node's journal in place, whole: a temporary renamed over the name.
Status PlaceJournal(Platform& platform, Commit& commit, std::vector<std::string>& flush) {
  const Status status = platform.ReplaceFile(commit.journal_temporary, commit.journal_path,
                                             platform::NewName::kLowerCase);
  if (status != platform::kOk) return status;
  commit.journal_temporary.clear();
  flush.push_back(commit.journal_path);
  AddOnce(flush, platform::DirectoryToSync(commit.journal_path));
  return status;
}

// ---- Steps 3 and 5: the TIC files and the backup list --------------------------------------

/// Moves the TIC files of the node's moving lines: a restore's before its commit, a hold's
/// after it, so that a flow file never names a TIC file that is not beside its line (the mailer
/// may send it after a run cut off before the commit, or after it). A TIC file that a restore
/// cannot move keeps its line where it was (the node's temporaries and journal are written anew
/// without it); one that a hold cannot move waits where it is, its line held. The rest goes
/// on. `moved` receives the moves made, for the step's flush.
void MoveTicFiles(base::RunContext& ctx, Commit& commit, std::vector<TicMove>& moved) {
  // The renames follow each other at once: the folders' listings are looked at once for all.
  const platform::ChangeBatch batch(ctx.platform);
  for (PendingMove& move : commit.work->moves) {
    for (Entry& entry : move.sorting.entries) {
      if (commit.done) return;
      if (entry.fate != Fate::kMoves || !entry.tic) continue;
      const Status status = entry.tic_status != platform::kOk
                                ? entry.tic_status
                                : MoveTicFile(ctx.platform, entry.tic->from, entry.tic->to);
      if (status == platform::kOk) {
        moved.push_back(*entry.tic);
        continue;
      }
      if (commit.kind() == MoveKind::kSave) {
        // The line is held already: its TIC file waits beside the line's place, where the
        // restore that gives the line back finds it.
        base::ReportFailure(ctx,
                            base::AddressText(commit.node().address) +
                                ": TIC file stays where it is while its line is held, cannot "
                                "move " +
                                base::PathForMessage(ctx, entry.tic->from) + " to",
                            entry.tic->to, status);
        continue;
      }
      base::ReportFailure(ctx,
                          base::AddressText(commit.node().address) +
                              ": TIC line stays where it was, cannot move " +
                              base::PathForMessage(ctx, entry.tic->from) + " to",
                          entry.tic->to, status);
      entry.fate = Fate::kStays;
      entry.tic.reset();
      if (!Rewrite(ctx, commit)) return;
    }
  }
}

/// Puts the backup list in its new state: its temporary renamed over it, or, when no line
/// stays in it, deleted; the node is settled when that fails.
void PlaceBackup(base::RunContext& ctx, Commit& commit, std::vector<std::string>& flush) {
  Platform& platform = ctx.platform;
  const std::string& path = commit.moving.front()->plan.backup_path;
  AddOnce(flush, platform::DirectoryToSync(path));
  if (!commit.backup_temporary.empty()) {
    const Status status =
        platform.ReplaceFile(commit.backup_temporary, path, platform::NewName::kLowerCase);
    if (status == platform::kOk) {
      commit.backup_temporary.clear();
      return;
    }
    SettleNow(ctx, commit, {"cannot write", path, status});
    return;
  }
  const Status status = platform.DeleteFile(path);
  if (status != platform::kOk && !IsMissing(status)) {
    SettleNow(ctx, commit, {"cannot delete", path, status});
  }
}

// ---- Step 4: the commit ---------------------------------------------------------------------

/// Renames each flow temporary of the node over its flow file. A flow file read as missing is
/// made without replacing one that the mailer has made since (which the lines moved back would
/// otherwise cover): the move then fails and is undone. A flow file that the move empties is
/// deleted after its commit.
bool CommitFlowFiles(Platform& platform, Commit& commit, std::vector<std::string>& flush,
                     StepFailure& failure) {
  for (std::size_t i = 0; i < commit.moving.size(); ++i) {
    MovePlan& plan = commit.moving[i]->plan;
    Status status = plan.flow_before.present
                        ? platform.ReplaceFile(plan.flow_temporary, plan.flow_path,
                                               platform::NewName::kLowerCase)
                        : platform.RenameFile(plan.flow_temporary, plan.flow_path);
    if (status != platform::kOk) return Failed(&failure, "cannot write", plan.flow_path, status);
    commit.moving[i]->made = true;
    AddOnce(flush, platform::DirectoryToSync(plan.flow_path));
    if (plan.flow_after.present) continue;
    status = platform.DeleteFile(plan.flow_path);
    if (status != platform::kOk && !IsMissing(status)) {
      return Failed(&failure, "cannot delete", plan.flow_path, status);
    }
  }
  return true;
}

void ForgetLists(NodeWork& work) {
  for (PendingMove& move : work.moves) {
    for (ListState* state : {&move.plan.flow_before, &move.plan.flow_after,
                             &move.plan.backup_before, &move.plan.backup_after}) {
      std::vector<std::string>().swap(state->lines);
    }
    std::string().swap(move.flow_text);
    std::string().swap(move.flow_raw);
  }
}

/// Starts a node's commit when its moves move lines; else lets go of their lists.
std::optional<Commit> Begin(base::RunContext& ctx, NodeWork& work) {
  Replan(work.moves);
  Commit commit;
  commit.work = &work;
  commit.moving = Moving(work.moves);
  if (commit.moving.empty()) {
    ForgetLists(work);
    return std::nullopt;
  }
  commit.places = PlacesOf(ctx, *work.node, work.outbound_dir, work.backup_dir);
  commit.journal_path = MoveJournalPath(work.backup_dir, *work.node);
  return commit;
}

/// Tells each node's lines: those that moved, and those that stay over the limit.
void EmitAll(base::RunContext& ctx, MoveState& state, std::span<NodeWork* const> batch) {
  for (NodeWork* work : batch) {
    const base::HoldWords hold(ctx, work->words);
    for (const PendingMove& move : work->moves) {
      Emit(ctx, move.sorting, move.made);
      if (move.made) state.something_moved = true;
    }
  }
}

}  // namespace tvx::save
