#include "save/sorting.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/held_words.h"
#include "base/log.h"
#include "base/report.h"
#include "platform/files.h"
#include "util/path.h"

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

/// The lists after a move, from the lists before it (`move.plan`'s before states) and the
/// sorted lines: saving, the flow file keeps what stays and the backup list gets the moving
/// lines at its end; restoring, the flow file gets them at the end of its bytes as they are,
/// and the backup list keeps what stays.
void PlanMove(PendingMove& move) {
  MovePlan& plan = move.plan;
  std::vector<std::string> remaining = move.sorting.Lines(false);
  if (plan.kind == MoveKind::kSave) {
    move.flow_text = platform::JoinTextLines(remaining);
    plan.flow_after = {!remaining.empty(), std::move(remaining)};
    plan.backup_after = plan.backup_before;
    plan.backup_after.present = true;
    move.sorting.AppendLines(true, plan.backup_after.lines);
    return;
  }
  move.flow_text = AppendedText(move.flow_raw, move.sorting.Lines(true));
  plan.flow_after = {true, platform::SplitAllTextLines(move.flow_text)};
  plan.backup_after = {!remaining.empty(), std::move(remaining)};
}

}  // namespace

bool Sorting::AnyMoves() const {
  return std::any_of(entries.begin(), entries.end(),
                     [](const Entry& entry) { return entry.fate == Fate::kMoves; });
}

void Sorting::AppendLines(bool moving, std::vector<std::string>& lines) const {
  for (const Entry& entry : entries) {
    if ((entry.fate == Fate::kMoves) == moving) lines.push_back(entry.line);
  }
}

std::vector<std::string> Sorting::Lines(bool moving) const {
  std::vector<std::string> lines;
  AppendLines(moving, lines);
  return lines;
}

Sorting SortLines(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                  MoveKind kind, const std::vector<std::string>& target_lines,
                  const std::vector<std::string>& lines, std::optional<std::uint64_t> target_sum) {
  const bool saving = kind == MoveKind::kSave;
  Sorting sorting;
  sorting.kind = kind;
  sorting.limit = saving ? node.max_save : node.max_restore;
  std::uint64_t sum =
      target_sum ? *target_sum : SumOfAttaches(ctx.platform, target_lines, state.outbound);
  // A TIC or outbound line takes the verdict of the file attach line before it in its list, so
  // that it goes where its file went. Before the list's first one there is no such file: the
  // line is not held back, and it is given back, so that a line such as a TIC line left alone
  // at the head of a backup list is never held for good on a verdict of another node's.
  state.within_limit = !saving;
  bool tested = false;  // a file attach line of the list has been tested
  for (const std::string& line : lines) {
    Entry& entry = sorting.entries.emplace_back();
    entry.line = line;
    if (IsSentLine(line)) continue;  // sent already: stays, without a word and without a verdict
    const FlowLineClass line_kind = ClassifyFlowLine(line, state.outbound);
    const bool within = TakeVerdict(ctx.platform, state, line_kind, line, sum, sorting.limit);
    tested = tested || line_kind.IsFileAttach();
    // Mail bundles are never held back, and stay without a word.
    if (saving && line_kind.outbound) continue;
    if (!within) {
      // Only a line behind a file attach line over the limit stays because of the limit.
      entry.fate = tested ? Fate::kStaysOverLimit : Fate::kStays;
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

void Emit(base::RunContext& ctx, const Sorting& sorting, bool moved) {
  const bool saving = sorting.kind == MoveKind::kSave;
  for (const Entry& entry : sorting.entries) {
    if (entry.fate == Fate::kMoves && moved) {
      const std::string text = (saving ? "Saving " : "Restoring ") + entry.line;
      base::ScreenLine(ctx, text);
      base::LogLine(ctx, LogKind::kDetail, text);
    } else if (entry.fate == Fate::kStaysOverLimit) {
      base::LogLine(ctx, LogKind::kWarning,
                    (saving ? "Backup >= " : "Restore >= ") + std::to_string(sorting.limit) +
                        ", skipping " + entry.line);
    }
  }
}

void Replan(std::vector<PendingMove>& moves) {
  const ListState* backup = moves.empty() ? nullptr : &moves.front().plan.backup_before;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    PendingMove& move = moves[i];
    MovePlan& plan = move.plan;
    if (i > 0 && plan.kind == MoveKind::kSave) plan.backup_before = *backup;
    PlanMove(move);
    plan.tic_moves.clear();
    for (const Entry& entry : move.sorting.entries) {
      if (entry.fate == Fate::kMoves && entry.tic) plan.tic_moves.push_back(*entry.tic);
    }
    if (move.sorting.AnyMoves()) backup = &plan.backup_after;
  }
}

}  // namespace tvx::save
