// Moving attaches between a node's flow files and its backup list.
//
// How no flow line is ever lost. A move takes some lines out of one list (a flow file or the
// backup list) and puts them into the other. Both files are only ever replaced whole, by one
// atomic rename of a completed temporary file over them (or deleted when nothing is left in
// them), so at every moment each is in its old or in its new state, and the mailer never finds
// a flow file missing. Before either is touched, the node's moves are written down in its move
// journal (".jnl" beside the backup list, itself replaced atomically): both files before and
// after each move, and the TIC files that follow the moved lines (journal.h). A hold makes one
// move per flow file, a chain of saves under one journal, each appending to the backup list as
// the one before leaves it; a restore makes one move. Then:
//
//   save:    journal; TIC files into the node's TIC folder; backup list := old + every moved
//            line; each flow file := its remaining lines; journal deleted.
//   restore: journal; TIC files back; flow file := old + moved lines; backup list := remaining
//            lines; journal deleted.
//
// Each step is durable before the next one can be seen: every file is flushed before the
// rename that puts it in place, and its folder after; the journal stands on the disk before any
// change it describes; the TIC files' renames are made first and their folders (both sides)
// flushed once, before the lists change; the flow files' folder is flushed once after their
// replacements; every change is durable before the journal is deleted. The journal's deletion
// itself is not flushed: a journal that comes back after a power cut finds its moves made, and
// settling it changes nothing. So the flushes of a node do not grow with its lines or TIC
// files.
//
// A TIC file that cannot be moved (a folder of that name, a target that holds another file, a
// folder that takes no file) keeps its line where it was: the line leaves the move, and the
// journal is written anew without it before the move goes on. So a TIC file moves only with
// its line, and no TIC file can hold a node back for good.
//
// A flow file's replacement is the point at which its move counts as made. A journal that
// stands is settled (at once after a failed operation, else by the next run, before the node's
// lists are touched again) from the flow files alone, each move by its own. Saving: a flow file
// still in its old state means the move was not made, and the backup list is put back into its old
// state; any other state means it was made. Restoring: a flow file in its new state means the move
// was made, any other that it was not. The backup list is put into the state that holds its old
// lines and those of every move that was made; the TIC files of a move that was made are completed,
// those of one that was not go back (both repeat safely, see `MoveTicFile`). Then the journal is
// deleted. So:
//   - until the journal is settled every line is in its old place, or in both (saving: the
//     backup list is written, the flow file not yet; restoring: the other way round), never in
//     neither; after it, in exactly one, its TIC file with it; every TIC file is whole in at
//     least one of its places;
//   - settling writes only the backup list and TIC files, never the mailer's flow file, and a
//     flow file that someone else has changed meanwhile leaves a line in both places rather
//     than in none (duplicate flow lines are handled as the lists they are, never by content);
//   - while a journal cannot be settled, nothing of the node moves, and every run says so.
// The kept lists (".NEW") of the old two-step replacement are not used: one found, left by an
// interrupted run of an earlier version, is never read, renamed or appended to.
//
// Every byte of a line belongs to it (a Ctrl-Z too), and a line the mailer has marked as sent
// stays where it stands.
//
// Sections: the lines of a move, saving and restoring. What a flow line is, the limits and the
// names of a node's files are in flow_lines.cpp.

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
#include "save/journal.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::save {

namespace {

using base::LogKind;
using platform::Platform;

/// The verdict for one line: a file attach line is tested and, when within the limit, added
/// to the running sum; any other line keeps the verdict of the last file attach line.
bool TakeVerdict(Platform& platform, MoveState& state, const FlowLineClass& kind,
                 std::string_view line, std::uint64_t& sum, std::uint16_t limit) {
  if (kind.IsFileAttach()) {
    const std::uint64_t size = AttachSize(platform, line);
    state.within_limit = WithinLimit(sum, size, limit);
    if (state.within_limit) sum += size;
  }
  return state.within_limit;
}

std::uint64_t SumOfAttaches(Platform& platform, const std::vector<std::string>& lines,
                            OutboundFolder& outbound) {
  std::uint64_t sum = 0;
  for (const std::string& line : lines) {
    if (!IsSentLine(line) && ClassifyFlowLine(line, outbound).IsFileAttach()) {
      sum += AttachSize(platform, line);
    }
  }
  return sum;
}

// ---- The lines of a move ------------------------------------------------------------------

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

  bool AnyMoves() const {
    for (const Entry& entry : entries) {
      if (entry.fate == Fate::kMoves) return true;
    }
    return false;
  }
  std::vector<std::string> Lines(bool moving) const {
    std::vector<std::string> lines;
    AppendLines(moving, lines);
    return lines;
  }
  /// The same lines, appended to `lines`.
  void AppendLines(bool moving, std::vector<std::string>& lines) const {
    for (const Entry& entry : entries) {
      if ((entry.fate == Fate::kMoves) == moving) lines.push_back(entry.line);
    }
  }
};

/// Writes the screen and log lines of a move once it is made or given up, so that nothing is
/// reported as moved that did not move.
void Emit(base::RunContext& ctx, const Sorting& sorting, bool moved) {
  const bool saving = sorting.kind == MoveKind::kSave;
  for (const Entry& entry : sorting.entries) {
    if (entry.fate == Fate::kMoves && moved) {
      const std::string text = (saving ? "Saving " : "Restoring ") + entry.line;
      ctx.console.WriteLine(text);
      base::LogLine(ctx, LogKind::kDetail, text);
    } else if (entry.fate == Fate::kStaysOverLimit) {
      base::LogLine(ctx, LogKind::kWarning,
                    (saving ? "Backup >= " : "Restore >= ") + std::to_string(sorting.limit) +
                        ", skipping " + entry.line);
    }
  }
}

/// The lines of a list that is appended to: all of its text (a Ctrl-Z is an ordinary byte),
/// ended by a line end, then the new lines. The old bytes stay as they are.
std::string AppendedText(std::string_view raw, const std::vector<std::string>& lines) {
  std::string text(raw);
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  text += platform::JoinTextLines(lines);
  return text;
}

/// Whether a regular file stands at `path`, and the name it stands under on the host (else
/// `fallback`). A TIC file keeps that name on its way to the TIC folder and back, so that the
/// flow line names it again once it is restored. kOk also when nothing stands there.
platform::Status LookUpFile(Platform& platform, std::string_view path, std::string_view fallback,
                            bool& is_file, std::string& spelling) {
  platform::EntryInfo info;
  const platform::Status status = platform.Stat(path, info);
  is_file = status == platform::kOk && info.kind == platform::EntryKind::kFile;
  spelling =
      is_file ? std::string(util::LastComponent(platform.HostPath(path))) : std::string(fallback);
  const bool missing = status == platform::kFileNotFound || status == platform::kPathNotFound;
  return missing ? platform::kOk : status;
}

/// Tells in the log that a TIC line's file stays where it is: it is reached through a link of
/// another user, or it is no regular file. The line moves as a file attach line does.
void LogTicLeftAlone(base::RunContext& ctx, std::string_view path) {
  base::LogLine(ctx, LogKind::kWarning,
                "TIC file " + base::PathForLog(ctx, path) +
                    " is no regular file reached without another user's link, left where it is");
}

/// The TIC file of a line that is held back: from the line's path into the node's TIC folder,
/// when a regular file stands there, reached without another user's link (else none moves).
/// `status` tells when its place could not be looked at.
std::optional<TicMove> TicToBackup(base::RunContext& ctx, const base::NodeEntry& node,
                                   std::string_view line, platform::Status& status) {
  const std::string_view name = TicNamePart(line);
  const std::string_view source = FlowLinePath(line);
  platform::EntryInfo info;
  status = ctx.platform.StatUnlinked(source, info);
  if (status == platform::kFileNotFound || status == platform::kPathNotFound) {
    status = platform::kOk;
    return std::nullopt;  // nothing to move
  }
  if (status == platform::kUnsafeLink ||
      (status == platform::kOk && info.kind != platform::EntryKind::kFile)) {
    status = platform::kOk;
    LogTicLeftAlone(ctx, source);
    return std::nullopt;
  }
  bool is_file = false;
  std::string spelling;
  if (status == platform::kOk) status = LookUpFile(ctx.platform, source, name, is_file, spelling);
  if (spelling.empty()) spelling = name;
  return TicMove{std::string(source),
                 util::JoinPath(NodeTicDirectory(ctx.config.settings, node), spelling)};
}

/// The TIC file of a line that is given back: from the node's TIC folder, or from the TIC
/// folder itself where an earlier version kept the TIC files of every node, to the line's path.
std::optional<TicMove> TicFromBackup(base::RunContext& ctx, const base::NodeEntry& node,
                                     std::string_view line, platform::Status& status) {
  Platform& platform = ctx.platform;
  const base::Settings& settings = ctx.config.settings;
  const std::string_view name = TicNamePart(line);
  const std::string_view target = FlowLinePath(line);
  std::string held = util::JoinPath(NodeTicDirectory(settings, node), name);
  bool is_file = false;
  std::string spelling;
  status = LookUpFile(platform, held, name, is_file, spelling);
  if (status == platform::kOk && !is_file) {
    const std::string shared = util::JoinPath(base::TicDirectory(settings), name);
    status = LookUpFile(platform, shared, name, is_file, spelling);
    if (is_file) held = shared;
  }
  // The line's path with its last component in the spelling the file had; it goes there only
  // through no link of another user, into a folder, and only as a regular file.
  TicMove move{held, std::string(target.substr(0, target.size() - name.size())) + spelling};
  if (status != platform::kOk || !is_file) return move;
  platform::EntryInfo info;
  const platform::Status held_status = platform.StatUnlinked(held, info);
  if (held_status == platform::kUnsafeLink ||
      (held_status == platform::kOk && info.kind != platform::EntryKind::kFile)) {
    LogTicLeftAlone(ctx, held);
    return std::nullopt;
  }
  // Only a link of another user on the way leaves it alone; any other trouble at the line's
  // place (a file there, which is never replaced, no folder) the move tells, the line staying.
  if (platform.StatUnlinked(move.to, info) == platform::kUnsafeLink) {
    LogTicLeftAlone(ctx, move.to);
    return std::nullopt;
  }
  return move;
}

/// Sorts `lines` of the list a move takes lines from, against the limit of its direction;
/// `target_lines` are the lines the target list holds already (they start the running sum);
/// `target_sum`, when given, is their sum as an earlier move of the same list left it.
Sorting SortLines(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                  MoveKind kind, const std::vector<std::string>& target_lines,
                  const std::vector<std::string>& lines,
                  std::optional<std::uint64_t> target_sum = std::nullopt) {
  const bool saving = kind == MoveKind::kSave;
  Sorting sorting;
  sorting.kind = kind;
  sorting.limit = saving ? node.max_save : node.max_restore;
  std::uint64_t sum =
      target_sum ? *target_sum : SumOfAttaches(ctx.platform, target_lines, state.outbound);
  for (const std::string& line : lines) {
    Entry& entry = sorting.entries.emplace_back();
    entry.line = line;
    if (IsSentLine(line)) continue;  // sent already: stays, without a word and without a verdict
    const FlowLineClass line_kind = ClassifyFlowLine(line, state.outbound);
    const bool within = TakeVerdict(ctx.platform, state, line_kind, line, sum, sorting.limit);
    // Mail bundles are never held back, and stay without a word.
    if (saving && line_kind.outbound) continue;
    if (!within) {
      entry.fate = Fate::kStaysOverLimit;
      continue;
    }
    entry.fate = Fate::kMoves;
    if (!TicFileOfLine(line_kind, line).empty()) {
      entry.tic = saving ? TicToBackup(ctx, node, line, entry.tic_status)
                         : TicFromBackup(ctx, node, line, entry.tic_status);
    }
  }
  // Every file attach line within the limit moves, so the sum is the target's after the move.
  sorting.target_sum_after = sum;
  return sorting;
}

/// The plan of a move of the sorted lines, and the new text of the flow file.
struct PlannedMove {
  MovePlan plan;
  std::string flow_text;
};

/// Sets how the lists look after a move (`plan`'s after states and `flow_text`), given the
/// lists before it (`plan`'s before states) and the sorted lines.
using Planner = void (*)(PlannedMove& planned, const Sorting& sorting, std::string_view flow_raw);

void PlanSave(PlannedMove& planned, const Sorting& sorting, std::string_view) {
  MovePlan& plan = planned.plan;
  std::vector<std::string> remaining = sorting.Lines(false);
  planned.flow_text = platform::JoinTextLines(remaining);
  plan.flow_after = {!remaining.empty(), std::move(remaining)};
  plan.backup_after = plan.backup_before;
  plan.backup_after.present = true;
  sorting.AppendLines(true, plan.backup_after.lines);
}

void PlanRestore(PlannedMove& planned, const Sorting& sorting, std::string_view flow_raw) {
  MovePlan& plan = planned.plan;
  std::vector<std::string> remaining = sorting.Lines(false);
  planned.flow_text = AppendedText(flow_raw, sorting.Lines(true));
  plan.flow_after = {true, platform::SplitAllTextLines(planned.flow_text)};
  plan.backup_after = {!remaining.empty(), std::move(remaining)};
}

std::string NodeText(const base::NodeEntry& node) {
  return base::AddressText(node.address) + ": ";
}

/// Reports the failed step of a move of the node's lines: they stay where they were, or, when
/// the step failed after the lines had `moved`, they are in their new place.
void ReportMoveFailure(base::RunContext& ctx, const base::NodeEntry& node, MoveKind kind,
                       const StepFailure& failure, bool moved = false) {
  const bool saving = kind == MoveKind::kSave;
  const std::string stay = moved    ? (saving ? "attaches held back, they are in the backup tree, "
                                              : "attaches given back, they are in the flow file, ")
                           : saving ? "attaches not held back, they stay in the outbound, "
                                    : "attaches not given back, they stay in the backup tree, ";
  base::ReportFailure(ctx, NodeText(node) + stay + failure.action, failure.path, failure.status);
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

/// The places that the node's journal may name.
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

/// Settles the node's journal (`SettleMove`) and reports it when it stands; answers whether it
/// is settled. A journal that names a path not of the node's own is refused: it stays where it
/// is, untouched, and the node waits until its owner has looked at it.
bool Settle(base::RunContext& ctx, const base::NodeEntry& node, const NodePlaces& places,
            std::string_view journal_path, JournalOrigin origin = JournalOrigin::kThisRun) {
  StepFailure failure;
  const Settlement settlement = SettleMove(ctx.platform, journal_path, places, origin, &failure);
  if (IsSettled(settlement)) return true;
  if (settlement == Settlement::kRefused) {
    base::ReportProblem(ctx, NodeText(node) + "node skipped, move journal " +
                                 base::PathForMessage(ctx, journal_path) +
                                 " names a path that is not the node's own; it is left as it is");
    return false;
  }
  ReportUnsettled(ctx, node, journal_path, failure);
  return false;
}

/// One move of a node's group: its sorted lines and its plan, which holds the lists before
/// the move from the start (the backup list of a later save aside, see `Replan`).
struct PendingMove {
  Sorting sorting;
  Planner planner = nullptr;
  std::string flow_raw;
  PlannedMove planned;
};

/// Plans the moves (again, after a line has left one): each in turn, with the TIC files of its
/// moving lines. A save appends to the backup list as the saves before it that move lines
/// leave it: the list as read, when none does (the first save holds it as read).
void Replan(std::vector<PendingMove>& moves) {
  const ListState* backup = moves.empty() ? nullptr : &moves.front().planned.plan.backup_before;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    PendingMove& move = moves[i];
    MovePlan& plan = move.planned.plan;
    if (i > 0 && plan.kind == MoveKind::kSave) plan.backup_before = *backup;
    move.planner(move.planned, move.sorting, move.flow_raw);
    plan.tic_moves.clear();
    for (const Entry& entry : move.sorting.entries) {
      if (entry.fate == Fate::kMoves && entry.tic) plan.tic_moves.push_back(*entry.tic);
    }
    if (move.sorting.AnyMoves()) backup = &plan.backup_after;
  }
}

/// The moves that move lines; their plans, in their order.
std::vector<PendingMove*> Moving(std::vector<PendingMove>& moves) {
  std::vector<PendingMove*> moving;
  for (PendingMove& move : moves) {
    if (move.sorting.AnyMoves()) moving.push_back(&move);
  }
  return moving;
}

PlanList PlansOf(const std::vector<PendingMove*>& moving) {
  PlanList plans;
  for (const PendingMove* move : moving) plans.push_back(&move->planned.plan);
  return plans;
}

/// Moves the TIC files of the moving lines, before the lists change, and flushes their folders
/// once. A TIC file that cannot be moved keeps its line where it was (the journal is written
/// anew without it); the rest goes on. False when the moves as a whole have to be given up
/// (they are settled then, and `settled` tells whether that worked).
bool MoveTicFiles(base::RunContext& ctx, const base::NodeEntry& node, const NodePlaces& places,
                  std::string_view journal_path, std::vector<PendingMove>& moves, bool& settled) {
  std::vector<TicMove> moved;
  std::string folder_there;  // the node's TIC folder, once it is known to stand
  // The renames follow each other at once: the folders' listings are looked at once for all.
  std::optional<platform::ChangeBatch> batch(std::in_place, ctx.platform);
  for (PendingMove& move : moves) {
    for (Entry& entry : move.sorting.entries) {
      if (entry.fate != Fate::kMoves || !entry.tic) continue;
      const std::string_view folder = util::DirectoryOf(entry.tic->to);
      if (move.sorting.kind == MoveKind::kSave && entry.tic_status == platform::kOk &&
          folder != folder_there) {
        // The node's TIC folder is made when it first holds a file, and flushed into its
        // parent before a file goes in (a folder lost in a power cut takes its files with
        // it); when it cannot be made, the move below says why.
        platform::EntryInfo info;
        if (ctx.platform.Stat(folder, info) == platform::kOk) {
          folder_there = folder;
        } else if (ctx.platform.MakeDirectory(folder) == platform::kOk) {
          entry.tic_status = ctx.platform.SyncDirectory(platform::DirectoryToSync(folder));
          if (entry.tic_status == platform::kOk) folder_there = folder;
        }
      }
      const platform::Status status =
          entry.tic_status != platform::kOk
              ? entry.tic_status
              : MoveTicFile(ctx.platform, entry.tic->from, entry.tic->to);
      if (status == platform::kOk) {
        moved.push_back(*entry.tic);
        continue;
      }
      base::ReportFailure(ctx,
                          NodeText(node) + "TIC line stays where it was, cannot move " +
                              base::PathForMessage(ctx, entry.tic->from) + " to",
                          entry.tic->to, status);
      entry.fate = Fate::kStays;
      entry.tic.reset();
      Replan(moves);
      const std::vector<PendingMove*> moving = Moving(moves);
      const platform::Status written =
          moving.empty() ? platform::kHostError
                         : WriteJournal(ctx.platform, journal_path, PlansOf(moving));
      if (written != platform::kOk) {
        if (!moving.empty()) {
          ReportMoveFailure(ctx, node, move.sorting.kind,
                            {"cannot write", std::string(journal_path), written});
        }
        settled = Settle(ctx, node, places, journal_path);
        return false;
      }
    }
  }
  batch.reset();
  // The renames are made durable together, before the lists change: no flow file's
  // replacement may reach the disk while a TIC file's move does not.
  StepFailure failure;
  if (!SyncTicFolders(ctx.platform, moved, &failure)) {
    ReportMoveFailure(ctx, node, moves.front().sorting.kind, failure);
    settled = Settle(ctx, node, places, journal_path);
    return false;
  }
  return true;
}

/// Carries out the moves of the sorted lines of one node under its journal (one journal for
/// them all), and reports them. False when the journal still stands afterwards.
bool MoveAndReport(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                   const NodePlaces& places, std::string_view backup_dir,
                   std::vector<PendingMove>& moves) {
  Replan(moves);
  std::vector<bool> made(moves.size(), false);
  const auto emit = [&] {
    for (std::size_t i = 0; i < moves.size(); ++i) {
      Emit(ctx, moves[i].sorting, made[i]);
      if (made[i]) state.something_moved = true;
    }
  };
  if (Moving(moves).empty()) {
    emit();
    return true;
  }
  const MoveKind kind = moves.front().sorting.kind;
  const std::string journal_path = MoveJournalPath(backup_dir, node);
  // The journal comes first: nothing of the moves is done before it stands.
  if (const platform::Status status =
          WriteJournal(ctx.platform, journal_path, PlansOf(Moving(moves)));
      status != platform::kOk) {
    ReportMoveFailure(ctx, node, kind, {"cannot write", journal_path, status});
    // Only its last flush may have failed: then it stands, and is settled (undone) at once.
    const bool settled = Settle(ctx, node, places, journal_path);
    emit();
    return settled;
  }
  bool settled = true;
  if (MoveTicFiles(ctx, node, places, journal_path, moves, settled)) {
    const std::vector<PendingMove*> moving = Moving(moves);
    std::vector<std::string> flow_texts;
    for (const PendingMove* move : moving) flow_texts.push_back(move->planned.flow_text);
    StepFailure failure;
    StepFailure unsettled;
    const std::vector<bool> moved = CompleteMoves(ctx.platform, journal_path, places,
                                                  PlansOf(moving), flow_texts, failure, unsettled);
    if (failure.status != platform::kOk) {
      ReportMoveFailure(ctx, node, kind, failure, std::ranges::find(moved, true) != moved.end());
    }
    for (std::size_t i = 0; i < moving.size() && i < moved.size(); ++i) {
      made[static_cast<std::size_t>(moving[i] - moves.data())] = moved[i];
    }
    settled = unsettled.status == platform::kOk;
    if (!settled) ReportUnsettled(ctx, node, journal_path, unsettled);
  }
  emit();
  return settled;
}

}  // namespace

// ---- Saving and restoring ------------------------------------------------------------------

void SaveFlowFiles(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                   std::string_view outbound_dir, std::string_view backup_dir) {
  Platform& platform = ctx.platform;
  if (!FinishInterruptedMove(ctx, node, outbound_dir, backup_dir)) return;

  // Every flow type is saved, whatever the node's own, all of them under one journal.
  std::vector<PendingMove> moves;
  ListState backup;                         // the backup list as read
  std::optional<std::uint64_t> backup_sum;  // the bytes of its attaches as the saves leave it
  bool backup_read = false;
  for (const std::string_view flow_type : base::kFlowTypes) {
    MovePlan before;
    before.kind = MoveKind::kSave;
    before.flow_path = FlowFilePath(outbound_dir, node, flow_type);
    before.backup_path = BackupListPath(backup_dir, node);
    if (const platform::Status status =
            ReadListState(platform, before.flow_path, before.flow_before);
        status != platform::kOk || !before.flow_before.present) {
      if (status != platform::kOk) {
        ReportMoveFailure(ctx, node, MoveKind::kSave, {"cannot read", before.flow_path, status});
      }
      continue;  // this flow type has nothing to save
    }
    // A backup list that cannot be read must not be replaced by what the moves make of it.
    if (!backup_read) {
      if (const platform::Status status = ReadListState(platform, before.backup_path, backup);
          status != platform::kOk) {
        ReportMoveFailure(ctx, node, MoveKind::kSave, {"cannot read", before.backup_path, status});
        continue;
      }
      backup_read = true;
    }
    // The first save takes the backup list as read; `Replan` gives each later one the list
    // as the saves before it leave it.
    if (moves.empty()) before.backup_before = std::move(backup);
    PendingMove& move = moves.emplace_back();
    move.planned.plan = std::move(before);
    move.planner = PlanSave;
    const std::vector<std::string>& flow_lines = move.planned.plan.flow_before.lines;
    // The files of the lines are looked up by folder listings (folders many lines name).
    ListFoldersOfLines(platform, std::span(&flow_lines, 1), state.listed_folders);
    move.sorting =
        SortLines(ctx, state, node, MoveKind::kSave, moves.front().planned.plan.backup_before.lines,
                  platform::AtLeastOneLine(flow_lines), backup_sum);
    backup_sum = move.sorting.target_sum_after;
  }
  // A journal left standing has been reported; the node has no further move this run.
  std::ignore = MoveAndReport(ctx, state, node, PlacesOf(ctx, node, outbound_dir, backup_dir),
                              backup_dir, moves);
}

void RestoreBackupList(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                       std::string_view outbound_dir, std::string_view backup_dir) {
  Platform& platform = ctx.platform;
  if (!FinishInterruptedMove(ctx, node, outbound_dir, backup_dir)) return;

  MovePlan before;
  before.kind = MoveKind::kRestore;
  before.flow_path = FlowFilePath(outbound_dir, node, node.flow_type);
  before.backup_path = BackupListPath(backup_dir, node);
  if (const platform::Status status =
          ReadListState(platform, before.backup_path, before.backup_before);
      status != platform::kOk || !before.backup_before.present) {
    if (status != platform::kOk) {
      ReportMoveFailure(ctx, node, MoveKind::kRestore, {"cannot read", before.backup_path, status});
    }
    return;  // the node has nothing to restore
  }
  std::string flow_raw;
  // A flow file that cannot be read must not be replaced either.
  if (const platform::Status status =
          ReadListState(platform, before.flow_path, before.flow_before, &flow_raw);
      status != platform::kOk) {
    ReportMoveFailure(ctx, node, MoveKind::kRestore, {"cannot read", before.flow_path, status});
    return;
  }
  const std::vector<std::string>& held = before.backup_before.lines;
  if (!held.empty() && std::all_of(held.begin(), held.end(), IsSentLine)) {
    return;  // sent lines are never given back: nothing to restore
  }
  // The files of the lines are looked up by folder listings, and so are the TIC files held
  // for them in the node's TIC folder.
  const base::Settings& settings = ctx.config.settings;
  const std::string tic_folder = NodeTicDirectory(settings, node);
  std::vector<std::string> tic_files;
  for (const std::string& line : held) {
    const std::string_view name = TicFileOfLine(ClassifyFlowLine(line, state.outbound), line);
    if (!name.empty()) tic_files.push_back(util::JoinPath(tic_folder, name));
  }
  ListFoldersOfLines(platform, std::span(&held, 1), state.listed_folders);
  ListFoldersOfLines(platform, std::span(&tic_files, 1), state.listed_folders);
  Sorting sorting = SortLines(ctx, state, node, MoveKind::kRestore, before.flow_before.lines,
                              platform::AtLeastOneLine(before.backup_before.lines));
  if (!sorting.AnyMoves() && !before.flow_before.present) {
    // The node's flow file is made even when no line may go back into it.
    platform::FileHandle handle = platform::kNoHandle;
    if (platform.CreateNewFile(before.flow_path, handle) == platform::kOk) {
      std::ignore = platform::File(platform, handle).Close();  // an empty file either way
    }
  }
  std::vector<PendingMove> moves(1);
  moves.front().planned.plan = std::move(before);
  moves.front().sorting = std::move(sorting);
  moves.front().planner = PlanRestore;
  moves.front().flow_raw = std::move(flow_raw);
  // A journal left standing has been reported; the node has no further move this run.
  std::ignore = MoveAndReport(ctx, state, node, PlacesOf(ctx, node, outbound_dir, backup_dir),
                              backup_dir, moves);
}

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

}  // namespace tvx::save
