#include "save/settle.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>

#include "platform/files.h"
#include "save/tic_files.h"
#include "util/path.h"

namespace tvx::save {

namespace {

using platform::Platform;
using platform::Status;

bool WriteList(Platform& platform, std::string_view path, const ListState& state,
               StepFailure* failure);
bool DeleteJournal(Platform& platform, std::string_view journal_path, StepFailure* failure);
Status CommitMade(Platform& platform, const MovePlan& plan, bool& made,
                  std::vector<std::string>& leftover);
ListState WantedBackup(const std::vector<MovePlan>& moves, const std::vector<bool>& committed);
bool DeleteEmptiedFlow(Platform& platform, const MovePlan& plan, StepFailure* failure);
bool SettleTicFiles(Platform& platform, const std::vector<MovePlan>& moves,
                    const std::vector<bool>& committed, JournalOrigin origin,
                    std::vector<TicMove>& moved, SettleReport& report);

}  // namespace

Settlement SettleMove(Platform& platform, std::string_view journal_path, const NodePlaces& places,
                      JournalOrigin origin, SettleReport* report_out) {
  SettleReport local;
  SettleReport& report = report_out != nullptr ? *report_out : local;
  const auto unsettled = [&](std::string_view action, std::string_view path, Status status) {
    Failed(&report.failure, action, path, status);
    return Settlement::kUnsettled;
  };
  std::string text;
  Status status = platform::ReadWholeFile(platform, journal_path, text);
  if (IsMissing(status)) return Settlement::kNothing;
  if (status != platform::kOk) return unsettled("cannot read", journal_path, status);
  const std::optional<std::vector<MovePlan>> moves = ParseJournalMoves(text);
  if (!moves) {
    // Journals are only ever replaced whole, so this is not one of ours: it holds nothing to
    // settle, and leaving it would stop the node's moves for good.
    return DeleteJournal(platform, journal_path, &report.failure) ? Settlement::kNothing
                                                                  : Settlement::kUnsettled;
  }
  if (!MovesStayInPlaces(*moves, places)) return Settlement::kRefused;
  std::vector<bool> committed;
  std::vector<std::string> leftover;  // flow temporaries of moves that were not made
  std::vector<std::string> folders;
  for (const MovePlan& plan : *moves) {
    bool made = false;
    if (status = CommitMade(platform, plan, made, leftover); status != platform::kOk) {
      return unsettled("cannot read",
                       plan.flow_temporary.empty() ? plan.flow_path : plan.flow_temporary, status);
    }
    committed.push_back(made);
    AddOnce(folders, platform::DirectoryToSync(plan.flow_path));
  }
  const ListState wanted = WantedBackup(*moves, committed);
  ListState backup;
  const std::string& backup_path = moves->front().backup_path;
  if (status = ReadListState(platform, backup_path, backup); status != platform::kOk) {
    return unsettled("cannot read", backup_path, status);
  }
  if (backup != wanted && !WriteList(platform, backup_path, wanted, &report.failure)) {
    return Settlement::kUnsettled;
  }
  for (std::size_t i = 0; i < moves->size(); ++i) {
    if (committed[i] && !DeleteEmptiedFlow(platform, (*moves)[i], &report.failure)) {
      return Settlement::kUnsettled;
    }
  }
  // The TIC files go where their lines are; they, and flow files replaced by the run that was
  // cut off, are durable before the journal goes.
  std::vector<TicMove> tics;
  if (!SettleTicFiles(platform, *moves, committed, origin, tics, report)) {
    return Settlement::kUnsettled;
  }
  if (!SyncTicFolders(platform, tics, &report.failure) ||
      !SyncFolders(platform, folders, &report.failure)) {
    return Settlement::kUnsettled;
  }
  if (!DeleteJournal(platform, journal_path, &report.failure)) return Settlement::kUnsettled;
  // A temporary of a move not made is what tells the next run so while the journal stands:
  // it goes only once the journal's deletion is on the disk (else a power cut could bring the
  // journal back without it, and the move would read as made). One that stays is a dead
  // run's temporary, which the next one made beside the flow file removes.
  if (!leftover.empty() &&
      platform.SyncDirectory(platform::DirectoryToSync(journal_path)) == platform::kOk) {
    for (const std::string& temporary : leftover) std::ignore = platform.DeleteFile(temporary);
  }
  report.committed = committed;
  const bool all = std::all_of(committed.begin(), committed.end(), [](bool made) { return made; });
  return all ? Settlement::kCommitted : Settlement::kUndone;
}

namespace {

/// Puts a list in the state `state`: replaced atomically by its lines, or deleted.
bool WriteList(Platform& platform, std::string_view path, const ListState& state,
               StepFailure* failure) {
  if (!state.present) {
    // The deletion is flushed like a replacement: the journal's own deletion may reach the
    // disk before it otherwise, and the lines would then stand in both lists.
    Status status = platform.DeleteFile(path);
    if (IsMissing(status)) return true;
    if (status == platform::kOk) status = platform.SyncDirectory(platform::DirectoryToSync(path));
    return status == platform::kOk || Failed(failure, "cannot delete", path, status);
  }
  const Status status =
      platform::ReplaceFileContent(platform, path, platform::JoinTextLines(state.lines));
  return status == platform::kOk || Failed(failure, "cannot write", path, status);
}

bool DeleteJournal(Platform& platform, std::string_view journal_path, StepFailure* failure) {
  const Status status = platform.DeleteFile(journal_path);
  return status == platform::kOk || IsMissing(status) ||
         Failed(failure, "cannot delete", journal_path, status);
}

/// Whether a move was made, by its commit point. With a flow temporary: made when the temporary
/// is gone, or stands as the flow file itself (a host whose rename into a free name links the
/// new name first, cut off before it unlinked the old); a temporary of its own means it was
/// not, and it is removed once the journal is gone (`leftover`). Without (a journal of an
/// earlier version): a save was made when its flow file is no longer as it was, a restore
/// when its flow file is as the move left it.
Status CommitMade(Platform& platform, const MovePlan& plan, bool& made,
                  std::vector<std::string>& leftover) {
  if (plan.flow_temporary.empty()) {
    ListState flow;
    const Status status = ReadListState(platform, plan.flow_path, flow);
    made = plan.kind == MoveKind::kSave ? flow != plan.flow_before : flow == plan.flow_after;
    return status;
  }
  platform::EntryInfo info;
  const Status status = platform.Stat(plan.flow_temporary, info);
  if (IsMissing(status) || (status == platform::kOk && info.kind == platform::EntryKind::kNone)) {
    made = true;
    return platform::kOk;
  }
  if (status != platform::kOk) return status;
  made = platform::SameFile(platform, plan.flow_temporary, plan.flow_path);
  if (info.kind == platform::EntryKind::kFile) leftover.push_back(plan.flow_temporary);
  return platform::kOk;
}

/// The backup list as the moves leave it: what it held before the first move, and the lines of
/// every move that was made (a chain of saves appends them in turn).
ListState WantedBackup(const std::vector<MovePlan>& moves, const std::vector<bool>& committed) {
  const MovePlan& first = moves.front();
  ListState wanted = committed.front() ? first.backup_after : first.backup_before;
  for (std::size_t i = 1; i < moves.size(); ++i) {
    if (!committed[i]) continue;
    const std::vector<std::string>& after = moves[i].backup_after.lines;
    wanted.present = true;
    wanted.lines.insert(
        wanted.lines.end(),
        after.begin() + static_cast<std::ptrdiff_t>(moves[i].backup_before.lines.size()),
        after.end());
  }
  return wanted;
}

/// A flow file that a move emptied stands empty after its commit (the commit renames an empty
/// temporary over it, so that the commit point is a rename like any other) until it is deleted;
/// one that holds lines again is the mailer's since, and stays.
bool DeleteEmptiedFlow(Platform& platform, const MovePlan& plan, StepFailure* failure) {
  if (plan.flow_after.present || plan.flow_temporary.empty()) return true;
  ListState flow;
  Status status = ReadListState(platform, plan.flow_path, flow);
  if (status == platform::kOk && (!flow.present || !flow.lines.empty())) return true;
  if (status == platform::kOk) status = platform.DeleteFile(plan.flow_path);
  return status == platform::kOk || IsMissing(status) ||
         Failed(failure, "cannot delete", plan.flow_path, status);
}

/// Puts the TIC files of the moves where their lines are (see `SettleMove`); `moved` receives
/// the moves made, for their folders' flush.
bool SettleTicFiles(Platform& platform, const std::vector<MovePlan>& moves,
                    const std::vector<bool>& committed, JournalOrigin origin,
                    std::vector<TicMove>& moved, SettleReport& report) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // A found journal stands where others can write: it never takes a file out of a place it
    // names into the backup tree. A save that was made had moved its TIC files before its
    // flow file changed; a restore that was not made leaves them where they went, beside
    // their lines' files, where the next restore gives them back anyway.
    const bool saving = moves[i].kind == MoveKind::kSave;
    if (origin == JournalOrigin::kFound && saving == committed[i]) continue;
    for (const TicMove& tic : moves[i].tic_moves) {
      // The line's own place, read from the journal, is acted on only as the line's would be.
      const std::string& line_place = saving ? tic.from : tic.to;
      Status status = platform::kOk;
      if (!TicLinePlaceSafe(platform, line_place, status)) {
        if (status != platform::kOk)
          return Failed(&report.failure, "cannot read", line_place, status);
        continue;
      }
      status = committed[i] ? MoveTicFile(platform, tic.from, tic.to)
                            : UndoTicMove(platform, tic.from, tic.to);
      const std::string& source = committed[i] ? tic.from : tic.to;
      if (IsMissing(status)) {
        // A folder on its way is gone: the file stays where it is, and the rest goes on.
        report.passed_over.push_back({"cannot move", source, status});
        continue;
      }
      if (status != platform::kOk) return Failed(&report.failure, "cannot move", source, status);
      moved.push_back(tic);
    }
  }
  return true;
}

}  // namespace

}  // namespace tvx::save
