// Making the planned moves of a batch of nodes together.
//
// How no flow line is ever lost, and none is sent twice. A move takes some lines out of one
// list (a flow file or the backup list) and puts them into the other. Both files are only ever
// replaced whole, by one atomic rename of a completed temporary file over them, so at every
// moment each is in its old or in its new state, and the mailer never finds a flow file
// missing. The new content of each flow file is written to a temporary file beside it first
// (an empty one when no line stays), and that temporary is named in the node's move journal
// (".jnl" beside the backup list): both lists before and after each move, the TIC files that
// follow the moved lines, and the flow temporary (journal.h). The rename of a flow temporary
// over its flow file is the move's commit point: while the temporary stands the move was not
// made, once it is gone it was, whatever the mailer has done to the flow file since (sent its
// lines and deleted it, marked them "~"). The steps, each for every node of the batch, each
// made durable by one flush for them all (`Platform::SyncPaths`) before the next begins:
//
//   1. the flow temporaries, the backup list's new content and the journal's text (temporaries
//      too), the TIC folders a hold needs;
//   2. the journals given their names: each names temporaries that now stand on the disk;
//   3. a restore's TIC files given back beside their lines' files; a hold's backup list put in
//      its new state, so that its lines are held before they leave the flow files;
//   4. the commit: each flow temporary renamed over its flow file (a flow file that the move
//      empties is deleted after it);
//   5. a hold's TIC files moved into the TIC folder, now that no flow file names them; a
//      restore's backup list put in its new state, now that its lines are in the flow file;
//   6. the journals deleted (not flushed: a journal that comes back after a power cut finds its
//      temporaries gone, and settling it changes nothing).
//
// So the flushes of a run do not grow with its nodes, lines or TIC files. A journal that stands
// is settled (at once when a step fails, else by the next run, before the node's lists are
// touched again; settle.h), each move by its own commit point: the backup list is put into the
// state that holds its old lines and those of every move that was made; the TIC files of a
// move that was made are completed, those of one that was not go back; a temporary of a move
// not made is removed once the journal is gone. So:
//   - until the journal is settled every line is where the mailer can send it (the flow file
//     as it stands) or held, and settling puts it in exactly one place, its TIC file with it;
//   - the mailer only ever sees a flow file in its old or its new state, and a line it sent
//     from either is never given back again, nor one it never saw lost;
//   - settling writes only the backup list, TIC files and the program's own temporaries, never
//     a flow file that holds lines (duplicate flow lines are handled as the lists they are,
//     never by content);
//   - while a journal cannot be settled, nothing of the node moves, and every run says so.
// So a flow file never names a TIC file that is not beside its line: a mailer that sends the
// line sends its TIC file with it. A TIC file that a restore cannot give back (a folder of that
// name, a target that holds another file, a folder that takes no file) keeps its line held: the
// line leaves the move, and the node's temporaries and journal are written anew without it
// before the move goes on. One that a hold cannot take waits beside its line's place, where the
// restore finds it. So no TIC file can hold a node back for good.
// The kept lists (".NEW") of an old two-step replacement are not used: one found, left by an
// interrupted run of an earlier version, is never read, renamed or appended to.

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "base/held_words.h"
#include "base/report.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "save/commit_steps.h"
#include "save/tic_files.h"
#include "util/path.h"

namespace tvx::save {

using platform::Platform;
using platform::Status;

void CommitBatch(base::RunContext& ctx, MoveState& state, std::span<NodeWork* const> batch) {
  Platform& platform = ctx.platform;
  std::vector<Commit> commits;
  // 1. The temporaries (the lists' new content, the journals' text), and the TIC folders a
  // hold needs, node by node: a hold's lists are let go as soon as they are written.
  std::vector<std::string> flush;
  for (NodeWork* work : batch) {
    const base::HoldWords hold(ctx, work->words);
    std::optional<Commit> begun = Begin(ctx, *work);
    if (!begun) continue;
    Commit& commit = commits.emplace_back(std::move(*begun));
    MakeTicFolder(platform, commit, flush);
    StepFailure failure;
    if (!WriteTemporaries(platform, commit, flush, failure)) {
      GiveUp(ctx, commit, failure);
    } else if (commit.kind() == MoveKind::kSave) {
      ForgetLists(*work);  // the temporaries hold them, and a hold's lines leave its moves no more
    }
  }
  bool go = FlushStep(ctx, commits, flush, true);
  // 2. The journals.
  flush.clear();
  if (go) {
    ForEachLive(ctx, commits, [&](Commit& commit) {
      if (const Status status = PlaceJournal(platform, commit, flush); status != platform::kOk) {
        GiveUp(ctx, commit, {"cannot write", commit.journal_path, status});
      }
    });
    go = FlushStep(ctx, commits, flush, false);
  }
  // 3. The TIC files of the restores, the backup lists of the holds.
  flush.clear();
  if (go) {
    ForEachLive(ctx, commits, [&](Commit& commit) {
      if (commit.kind() == MoveKind::kSave) {
        PlaceBackup(ctx, commit, flush);
        return;
      }
      std::vector<TicMove> moved;
      MoveTicFiles(ctx, commit, moved);
      TicFolders(moved, flush);
      ForgetLists(*commit.work);  // a restore's lines leave its move no more
    });
    go = FlushStep(ctx, commits, flush, false);
  }
  // 4. The commit.
  flush.clear();
  if (go) {
    ForEachLive(ctx, commits, [&](Commit& commit) {
      StepFailure failure;
      if (!CommitFlowFiles(platform, commit, flush, failure)) SettleNow(ctx, commit, failure);
    });
    go = FlushStep(ctx, commits, flush, false);
  }
  // 5. The TIC files of the holds, the backup lists of the restores.
  flush.clear();
  if (go) {
    ForEachLive(ctx, commits, [&](Commit& commit) {
      if (commit.kind() == MoveKind::kRestore) {
        PlaceBackup(ctx, commit, flush);
        return;
      }
      std::vector<TicMove> moved;
      MoveTicFiles(ctx, commit, moved);
      TicFolders(moved, flush);
    });
    go = FlushStep(ctx, commits, flush, false);
  }
  // 6. The journals go.
  if (go) {
    ForEachLive(ctx, commits, [&](Commit& commit) {
      const Status status = platform.DeleteFile(commit.journal_path);
      if (status != platform::kOk && !IsMissing(status)) {
        SettleNow(ctx, commit, {"cannot delete", commit.journal_path, status});
      }
      commit.done = true;
    });
  }
  EmitAll(ctx, state, batch);
}

}  // namespace tvx::save
