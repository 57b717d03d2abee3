// Settling a node's move journal: the moves it names are completed when they were made, and
// undone when they were not, from what stands on the disk; then the journal goes. The next run
// settles what a run cut off left, before it touches the node's lists; a run settles its own
// journal at once when a step of its moves fails. Why this keeps every line is told at the top
// of group_commit.cpp.
#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "save/journal.h"

namespace tvx::save {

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

/// What settling found and did, beyond how it ended.
struct SettleReport {
  StepFailure failure;                   // the step that failed, when the journal still stands
  std::vector<bool> committed;           // for each move, whether it had been made (when settled)
  std::vector<StepFailure> passed_over;  // TIC files that could not go where their line is (a
                                         // folder gone): left where they are
};

/// Completes or undoes the moves whose journal stands at `journal_path` (nothing to do when
/// there is none), each by its own commit point; kCommitted when every one had been made, else
/// kUndone (the moves that had been made are completed all the same). A move of this version
/// was made when its flow temporary is gone (or stands as the flow file itself): that holds
/// whatever the mailer has done to the flow file since. A move of an earlier version is judged
/// by its flow file's content. A journal that cannot be read as one is removed; one that names
/// any path but the node's `places` is refused (kRefused: nothing is touched, the journal
/// stands). A TIC file whose line's place is not safe (`TicLinePlaceSafe`) is left where it is;
/// a found journal never takes a file from a line's place into the TIC folder (a restore that
/// was not made leaves its TIC files beside their lines' files, where the next restore finds
/// them).
[[nodiscard]] Settlement SettleMove(platform::Platform& platform, std::string_view journal_path,
                                    const NodePlaces& places, JournalOrigin origin,
                                    SettleReport* report = nullptr);

}  // namespace tvx::save
