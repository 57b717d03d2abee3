// Moving attaches between a node's flow files and its backup list.
//
// How no flow line is ever lost. A move takes some lines out of one list (a flow file or the
// backup list) and puts them into the other. Both files are only ever replaced whole, by one
// atomic rename of a completed temporary file over them (or deleted when nothing is left in
// them), so at every moment each is in its old or in its new state, and the mailer never finds
// a flow file missing. Before either is touched, the whole move is written down in the node's
// move journal (".jnl" beside the backup list, itself replaced atomically): both files before
// and after, and the TIC files that follow the moved lines (journal.h). Then:
//
//   save:    journal; backup list := old + moved lines; flow file := remaining lines;
//            TIC files into the TIC directory; journal deleted.
//   restore: journal; flow file := old + moved lines; backup list := remaining lines;
//            TIC files back; journal deleted.
//
// The flow file's replacement is the point at which the move counts as made. A journal that
// stands is settled (at once after a failed operation, else by the next run, before the node's
// lists are touched again) from the flow file alone. Saving: a flow file still in its old state
// means the move was not made, and the backup list is put back into its old state; any other
// state means it was made. Restoring: a flow file in its new state means the move was made,
// any other that it was not. For a move that was made the backup list is put into its new state
// and the TIC files are moved (a TIC move repeats safely: the bytes are copied unless the
// target already holds them, then the source is deleted). Then the journal is deleted. So:
//   - until the journal is settled every line is in its old place, or in both (saving: the
//     backup list is written, the flow file not yet; restoring: the other way round), never in
//     neither; after it, in exactly one; every TIC file is whole in at least one of its places;
//   - settling writes only the backup list and TIC files, never the mailer's flow file, and a
//     flow file that someone else has changed meanwhile leaves a line in both places rather
//     than in none (duplicate flow lines are handled as the lists they are, never by content);
//   - while a journal cannot be settled, nothing of the node moves.
// The kept lists (".NEW") of the old two-step replacement are not used: one found, left by an
// interrupted run of an earlier version, is never read, renamed or appended to.
//
// Sections: flow lines and limits, messages, saving and restoring, TIC files, names.

#include "save/attaches.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/files.h"
#include "save/journal.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::save {

namespace {

using base::LogKind;
using platform::Platform;

/// Upper case with one kind of separator and no trailing separator, for comparing paths.
std::string ComparablePath(std::string_view path) {
  std::string text = util::UpperCase(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

/// A mailer's flag in front of a host path ("^", "#", "~", ...): not a name character.
bool IsFlagCharacter(char c) {
  const bool name_character = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '\\';
  return !name_character && static_cast<unsigned char>(c) > ' ' &&
         static_cast<unsigned char>(c) < 0x80;
}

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
                            std::string_view outbound_path) {
  std::uint64_t sum = 0;
  for (const std::string& line : lines) {
    if (!IsSentLine(line) && ClassifyFlowLine(line, outbound_path).IsFileAttach()) {
      sum += AttachSize(platform, line);
    }
  }
  return sum;
}

// ---- Messages ------------------------------------------------------------------------------

/// A screen and log line of a move, held until the move is made or given up, so that nothing
/// is reported as moved that did not move.
struct Message {
  LogKind kind;
  std::string text;
  bool moved_line;  // "Saving ..." or "Restoring ...": on screen too, and only when moved
};

void Emit(base::RunContext& ctx, const std::vector<Message>& messages, bool moved) {
  for (const Message& message : messages) {
    if (message.moved_line) {
      if (!moved) continue;
      ctx.console.WriteLine(message.text);
    }
    base::LogLine(ctx, message.kind, message.text);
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

/// The name the file at `path` stands under on the host, or `fallback` when there is none. A
/// TIC file keeps that name on its way to the TIC directory and back, so that the flow line
/// names it again once it is restored.
std::string SpellingOnHost(Platform& platform, std::string_view path, std::string_view fallback) {
  platform::EntryInfo info;
  if (platform.Stat(path, info) != platform::kOk || info.kind != platform::EntryKind::kFile) {
    return std::string(fallback);
  }
  return std::string(util::LastComponent(platform.HostPath(path)));
}

std::optional<TicMove> TicToBackup(Platform& platform, const base::Settings& settings,
                                   std::string_view line) {
  const std::string_view name = TicNamePart(line);
  if (name.empty()) return std::nullopt;
  const std::string_view source = FlowLinePath(line);
  return TicMove{std::string(source), util::JoinPath(base::TicDirectory(settings),
                                                     SpellingOnHost(platform, source, name))};
}

std::optional<TicMove> TicFromBackup(Platform& platform, const base::Settings& settings,
                                     std::string_view line) {
  const std::string_view name = TicNamePart(line);
  if (name.empty()) return std::nullopt;
  const std::string_view target = FlowLinePath(line);
  const std::string held = util::JoinPath(base::TicDirectory(settings), name);
  const std::string spelling = SpellingOnHost(platform, held, name);
  // The line's path with its last component in the spelling the file had.
  return TicMove{held, std::string(target.substr(0, target.size() - name.size())) + spelling};
}

/// The lines of one list sorted into those that move and those that stay.
struct SortedLines {
  std::vector<std::string> moved;
  std::vector<std::string> remaining;
  std::vector<Message> messages;
};

/// Sorts `lines` of the list the plan moves from, against the limit of the plan's direction;
/// `target_lines` are the lines the target list holds already (they start the running sum).
/// The TIC files of moving TIC lines are added to the plan.
SortedLines SortLines(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                      MovePlan& plan, const std::vector<std::string>& target_lines,
                      const std::vector<std::string>& lines) {
  const base::Settings& settings = ctx.config.settings;
  const bool saving = plan.kind == MoveKind::kSave;
  const std::uint16_t limit = saving ? node.max_save : node.max_restore;
  std::uint64_t sum = SumOfAttaches(ctx.platform, target_lines, settings.outbound_path);
  SortedLines sorted;
  for (const std::string& line : lines) {
    if (IsSentLine(line)) {
      // Sent already: the line stays where it stands, without a word and without a verdict.
      sorted.remaining.push_back(line);
      continue;
    }
    const FlowLineClass kind = ClassifyFlowLine(line, settings.outbound_path);
    const bool within = TakeVerdict(ctx.platform, state, kind, line, sum, limit);
    // Mail bundles are never held back, and stay without a word.
    const bool bundle_stays = saving && kind.outbound;
    if (within && !bundle_stays) {
      sorted.moved.push_back(line);
      sorted.messages.push_back(
          {LogKind::kDetail, (saving ? "Saving " : "Restoring ") + line, true});
      if (kind.tic) {
        auto tic = saving ? TicToBackup(ctx.platform, settings, line)
                          : TicFromBackup(ctx.platform, settings, line);
        if (tic) plan.tic_moves.push_back(std::move(*tic));
      }
    } else {
      sorted.remaining.push_back(line);
      if (!bundle_stays) {
        sorted.messages.push_back(
            {LogKind::kWarning,
             (saving ? "Backup >= " : "Restore >= ") + std::to_string(limit) + ", skipping " + line,
             false});
      }
    }
  }
  return sorted;
}

/// Carries the plan out and reports what moved.
void MoveAndReport(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                   std::string_view backup_dir, const MovePlan& plan, std::string_view flow_text,
                   const std::vector<Message>& messages) {
  const bool made = ExecuteMove(ctx.platform, MoveJournalPath(backup_dir, node), plan, flow_text);
  Emit(ctx, messages, made);
  if (made) state.something_moved = true;
}

}  // namespace

// ---- Flow lines and limits -----------------------------------------------------------------

bool IsSentLine(std::string_view line) {
  return line.starts_with(kSentMark);
}

std::string_view FlowLinePath(std::string_view line) {
  if (!line.empty() && line.front() == '/') return line;
  if (line.size() > 1 && line[1] == '/' && IsFlagCharacter(line[0])) return line.substr(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return line;
  return line.substr(colon - 1);
}

FlowLineClass ClassifyFlowLine(std::string_view line, std::string_view outbound_path) {
  FlowLineClass kind;
  kind.tic = util::UpperCase(line).find(".TIC") != std::string::npos;
  const std::string outbound = ComparablePath(outbound_path);
  const std::string path = ComparablePath(FlowLinePath(line));
  if (!outbound.empty() && path.size() > outbound.size() && path.starts_with(outbound)) {
    const char next = path[outbound.size()];
    kind.outbound = next == '\\' || next == '.';
  }
  return kind;
}

std::uint64_t AttachSize(Platform& platform, std::string_view line) {
  const std::string_view path = FlowLinePath(line);
  if (path.empty()) return 0;
  platform::EntryInfo info;
  if (platform.Stat(path, info) != platform::kOk || info.kind != platform::EntryKind::kFile) {
    return 0;
  }
  return info.size;
}

bool WithinLimit(std::uint64_t sum, std::uint64_t size, std::uint16_t limit) {
  // (sum + size) / 1,024,000 <= limit, exactly, without a real number's rounding.
  return sum + size <= static_cast<std::uint64_t>(limit) * kLimitUnit;
}

// ---- Saving and restoring ------------------------------------------------------------------

void SaveFlowFile(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                  std::string_view outbound_dir, std::string_view backup_dir,
                  std::string_view flow_type) {
  Platform& platform = ctx.platform;
  if (!FinishInterruptedMove(ctx, node, backup_dir)) return;

  MovePlan plan;
  plan.kind = MoveKind::kSave;
  plan.flow_path = FlowFilePath(outbound_dir, node, flow_type);
  plan.backup_path = BackupListPath(backup_dir, node);
  if (ReadListState(platform, plan.flow_path, plan.flow_before) != platform::kOk ||
      !plan.flow_before.present) {
    return;  // this flow type has nothing to save
  }
  // A backup list that cannot be read must not be replaced by what the move would make of it.
  if (ReadListState(platform, plan.backup_path, plan.backup_before) != platform::kOk) return;

  const SortedLines sorted = SortLines(ctx, state, node, plan, plan.backup_before.lines,
                                       platform::AtLeastOneLine(plan.flow_before.lines));
  if (sorted.moved.empty()) {
    Emit(ctx, sorted.messages, false);  // the flow file stays as it is
    return;
  }
  plan.flow_after = {!sorted.remaining.empty(), sorted.remaining};
  plan.backup_after = plan.backup_before;
  plan.backup_after.present = true;
  plan.backup_after.lines.insert(plan.backup_after.lines.end(), sorted.moved.begin(),
                                 sorted.moved.end());
  MoveAndReport(ctx, state, node, backup_dir, plan, platform::JoinTextLines(sorted.remaining),
                sorted.messages);
}

void RestoreBackupList(base::RunContext& ctx, MoveState& state, const base::NodeEntry& node,
                       std::string_view outbound_dir, std::string_view backup_dir) {
  Platform& platform = ctx.platform;
  if (!FinishInterruptedMove(ctx, node, backup_dir)) return;

  MovePlan plan;
  plan.kind = MoveKind::kRestore;
  plan.flow_path = FlowFilePath(outbound_dir, node, node.flow_type);
  plan.backup_path = BackupListPath(backup_dir, node);
  if (ReadListState(platform, plan.backup_path, plan.backup_before) != platform::kOk ||
      !plan.backup_before.present) {
    return;  // the node has nothing to restore
  }
  std::string flow_raw;
  // A flow file that cannot be read must not be replaced either.
  if (ReadListState(platform, plan.flow_path, plan.flow_before, &flow_raw) != platform::kOk) {
    return;
  }

  const SortedLines sorted = SortLines(ctx, state, node, plan, plan.flow_before.lines,
                                       platform::AtLeastOneLine(plan.backup_before.lines));
  if (sorted.moved.empty()) {
    // The node's flow file is made even when no line may go back into it.
    if (!plan.flow_before.present) {
      platform::FileHandle handle = platform::kNoHandle;
      if (platform.CreateNewFile(plan.flow_path, handle) == platform::kOk) {
        std::ignore = platform::File(platform, handle).Close();  // an empty file either way
      }
    }
    Emit(ctx, sorted.messages, false);
    return;
  }
  const std::string flow_text = AppendedText(flow_raw, sorted.moved);
  plan.flow_after = {true, platform::SplitAllTextLines(flow_text)};
  plan.backup_after = {!sorted.remaining.empty(), sorted.remaining};
  MoveAndReport(ctx, state, node, backup_dir, plan, flow_text, sorted.messages);
}

bool MovePending(base::RunContext& ctx, const base::NodeEntry& node, std::string_view backup_dir) {
  platform::EntryInfo info;
  return ctx.platform.Stat(MoveJournalPath(backup_dir, node), info) == platform::kOk &&
         info.kind == platform::EntryKind::kFile;
}

bool FinishInterruptedMove(base::RunContext& ctx, const base::NodeEntry& node,
                           std::string_view backup_dir) {
  return IsSettled(SettleMove(ctx.platform, MoveJournalPath(backup_dir, node)));
}

// ---- TIC files -----------------------------------------------------------------------------

std::string_view TicNamePart(std::string_view line) {
  return util::LastComponent(FlowLinePath(line));
}

// ---- Names ---------------------------------------------------------------------------------

std::string NodeFilePath(std::string_view directory, const base::NodeEntry& node,
                         std::string_view extension) {
  return util::JoinPath(
      directory, util::AsciiLowerCase(node.base_name) + "." + util::AsciiLowerCase(extension));
}

std::string FlowFilePath(std::string_view outbound_dir, const base::NodeEntry& node,
                         std::string_view flow_type) {
  return NodeFilePath(outbound_dir, node, flow_type);
}

std::string BackupListPath(std::string_view backup_dir, const base::NodeEntry& node) {
  return NodeFilePath(backup_dir, node, "tmp");
}

std::string MoveJournalPath(std::string_view backup_dir, const base::NodeEntry& node) {
  return NodeFilePath(backup_dir, node, "jnl");
}

}  // namespace tvx::save
