// The steps of a batch's commit, for group_commit.cpp (which tells what they do and why):
// each node's moves on their way, and what each step does to one node.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/held_words.h"
#include "save/attaches.h"

namespace tvx::save {

/// A node's moves on their way through the steps.
struct Commit {
  NodeWork* work = nullptr;
  NodePlaces places;
  std::string journal_path;
  std::vector<PendingMove*> moving;  // the moves that move lines, in their order
  std::string backup_temporary;      // the backup list's new content, when it keeps lines
  std::string journal_temporary;     // the journal's text, until step 2 gives it its name
  bool done = false;                 // given up, settled or finished: no later step for it
  MoveKind kind() const { return moving.front()->plan.kind; }
  const base::NodeEntry& node() const { return *work->node; }
};

/// Runs `step` for each node of `commits` still on its way, its words held.
template <typename Step>
void ForEachLive(base::RunContext& ctx, std::vector<Commit>& commits, Step step) {
  for (Commit& commit : commits) {
    if (commit.done) continue;
    const base::HoldWords hold(ctx, commit.work->words);
    step(commit);
  }
}

/// Lets go of the lines of the node's lists and texts, once the journal and the temporaries
/// hold them (and no line can leave the moves any more): a batch keeps every node's moves
/// until its end, and these are the most of them. What is left tells each list's presence and
/// each line's fate.
void ForgetLists(NodeWork& work);

/// Starts a node's commit when its moves move lines.
std::optional<Commit> Begin(base::RunContext& ctx, NodeWork& work);

/// Flushes what a step named; when that fails, every live node is given up (`before_journal`)
/// or settled, and told. False then.
bool FlushStep(base::RunContext& ctx, std::vector<Commit>& commits,
               const std::vector<std::string>& paths, bool before_journal);

/// Step 1: makes the node's TIC folder when a held TIC file is to go in and it is not there
/// yet (one that cannot be made leaves its TIC files where they are, which step 5 tells).
void MakeTicFolder(platform::Platform& platform, Commit& commit, std::vector<std::string>& flush);
/// Step 1: writes the node's temporaries, each moving flow file's new content, the backup
/// list's and the journal's; false (and `failure`) when one cannot be written.
bool WriteTemporaries(platform::Platform& platform, Commit& commit, std::vector<std::string>& flush,
                      StepFailure& failure);
/// Gives the node's moves up before its journal stands: its temporaries go, and it is told.
void GiveUp(base::RunContext& ctx, Commit& commit, const StepFailure& failure);

/// Step 2: puts the node's journal in place, whole: its temporary renamed over the name.
platform::Status PlaceJournal(platform::Platform& platform, Commit& commit,
                              std::vector<std::string>& flush);

/// Steps 3 (a restore's) and 5 (a hold's): moves the TIC files of the node's moving lines.
/// A TIC file that a restore cannot move keeps its line where it was (the node's temporaries
/// and journal are written anew without it); one that a hold cannot move waits where it is, its
/// line held. `moved` receives the moves made.
void MoveTicFiles(base::RunContext& ctx, Commit& commit, std::vector<TicMove>& moved);
/// Steps 3 (a hold's) and 5 (a restore's): puts the backup list in its new state; the node is
/// settled when that fails.
void PlaceBackup(base::RunContext& ctx, Commit& commit, std::vector<std::string>& flush);

/// Step 4: renames each flow temporary of the node over its flow file; false (and `failure`)
/// when one fails.
bool CommitFlowFiles(platform::Platform& platform, Commit& commit, std::vector<std::string>& flush,
                     StepFailure& failure);

/// Settles the node's journal at once after a failed step and tells where its lines are;
/// answers whether the journal is settled (else it stands, with the temporaries it names).
bool SettleNow(base::RunContext& ctx, Commit& commit, const StepFailure& failure);

/// Tells each node's lines: those that moved, and those that stay over the limit.
void EmitAll(base::RunContext& ctx, MoveState& state, std::span<NodeWork* const> batch);

}  // namespace tvx::save
