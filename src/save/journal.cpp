#include "save/journal.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "platform/files.h"

namespace tvx::save {

namespace {

using platform::EntryKind;
using platform::Platform;
using platform::Status;

constexpr std::string_view kJournalHeader = "TolVanix move journal 1";  // one move
constexpr std::string_view kChainHeader = "TolVanix move journal 2";    // a node's saves
constexpr std::string_view kSaveWord = "save";
constexpr std::string_view kRestoreWord = "restore";
constexpr std::string_view kAbsentMark = "-";
constexpr std::string_view kTicWord = "tic ";
constexpr std::string_view kEndWord = "end";

bool IsMissing(Status status) {
  return status == platform::kFileNotFound || status == platform::kPathNotFound;
}

/// One line of a journal's text, with its line end.
void AddLine(std::string& text, std::string_view line) {
  text.append(line).append("\r\n");
}

void AddState(std::string& text, const ListState& state) {
  if (!state.present) {
    AddLine(text, kAbsentMark);
    return;
  }
  AddLine(text, std::to_string(state.lines.size()));
  for (const std::string& line : state.lines) AddLine(text, line);
}

/// Reads a journal's lines in order; every read past the end fails the whole parse.
class JournalReader {
 public:
  explicit JournalReader(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

  bool Next(std::string& line) {
    if (m_next >= m_lines.size()) return false;
    line = m_lines[m_next++];
    return true;
  }

  bool Count(std::string_view text, std::size_t& count) const {
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, count);
    // A count beyond what is left cannot be right (and must not reserve memory).
    return error == std::errc{} && rest == end && count <= m_lines.size() - m_next;
  }

  bool State(ListState& state) {
    std::string head;
    if (!Next(head)) return false;
    state = {};
    if (head == kAbsentMark) return true;
    std::size_t count = 0;
    if (!Count(head, count)) return false;
    state.present = true;
    state.lines.assign(m_lines.begin() + static_cast<std::ptrdiff_t>(m_next),
                       m_lines.begin() + static_cast<std::ptrdiff_t>(m_next + count));
    m_next += count;
    return true;
  }

  bool AtEnd() const { return m_next == m_lines.size(); }

 private:
  std::vector<std::string> m_lines;
  std::size_t m_next = 0;
};

/// Remembers the failed step in `failure` (when given); answers false for the caller to return.
bool Failed(StepFailure* failure, std::string_view action, std::string_view path, Status status) {
  if (failure != nullptr) *failure = {std::string(action), std::string(path), status};
  return false;
}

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

/// Puts a flow file in its new state, replaced or deleted; its folder is flushed by the caller
/// (once for the flow files of a node).
bool WriteFlow(Platform& platform, const MovePlan& plan, std::string_view flow_text,
               StepFailure* failure) {
  if (!plan.flow_after.present) {
    const Status status = platform.DeleteFile(plan.flow_path);
    return status == platform::kOk || IsMissing(status) ||
           Failed(failure, "cannot delete", plan.flow_path, status);
  }
  // A flow file read as missing is made without replacing one that the mailer has made since
  // (which the lines moved back would otherwise cover): the move then fails and is undone.
  const Status status = plan.flow_before.present
                            ? platform::WriteReplacement(platform, plan.flow_path, flow_text)
                            : platform::WriteNewFile(platform, plan.flow_path, flow_text);
  return status == platform::kOk || Failed(failure, "cannot write", plan.flow_path, status);
}

void AddOnce(std::vector<std::string>& folders, std::string folder) {
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(std::move(folder));
  }
}

/// Flushes each of `folders`; a folder that is gone holds no entry to flush (a line naming a
/// missing folder).
bool SyncFolders(Platform& platform, const std::vector<std::string>& folders,
                 StepFailure* failure) {
  for (const std::string& folder : folders) {
    const Status status = platform.SyncDirectory(folder);
    if (status != platform::kOk && !IsMissing(status)) {
      return Failed(failure, "cannot write", folder, status);
    }
  }
  return true;
}

bool DeleteJournal(Platform& platform, std::string_view journal_path, StepFailure* failure) {
  const Status status = platform.DeleteFile(journal_path);
  return status == platform::kOk || IsMissing(status) ||
         Failed(failure, "cannot delete", journal_path, status);
}

/// What stands at a name: nothing, a regular file, or something else.
EntryKind KindOf(Platform& platform, std::string_view path, Status& status) {
  platform::EntryInfo info;
  status = platform.Stat(path, info);
  if (IsMissing(status)) status = platform::kOk;
  return info.kind;
}

/// Whether the files `a` and `b` hold the same bytes; kOk in `status` when both were read.
bool SameBytes(Platform& platform, std::string_view a, std::string_view b, Status& status) {
  std::string first;
  std::string second;
  status = platform::ReadWholeFile(platform, a, first);
  if (status == platform::kOk) status = platform::ReadWholeFile(platform, b, second);
  return status == platform::kOk && first == second;
}

}  // namespace

namespace {

/// The lines of one move in a journal: its kind, paths, the four states and its TIC files.
void AddMove(std::string& text, const MovePlan& plan) {
  AddLine(text, plan.kind == MoveKind::kSave ? kSaveWord : kRestoreWord);
  AddLine(text, plan.flow_path);
  AddLine(text, plan.backup_path);
  AddState(text, plan.flow_before);
  AddState(text, plan.flow_after);
  AddState(text, plan.backup_before);
  AddState(text, plan.backup_after);
  AddLine(text, std::string(kTicWord) + std::to_string(plan.tic_moves.size()));
  for (const TicMove& tic : plan.tic_moves) {
    AddLine(text, tic.from);
    AddLine(text, tic.to);
  }
}

bool ReadMove(JournalReader& reader, MovePlan& plan) {
  std::string line;
  if (!reader.Next(line)) return false;
  if (line == kSaveWord) {
    plan.kind = MoveKind::kSave;
  } else if (line == kRestoreWord) {
    plan.kind = MoveKind::kRestore;
  } else {
    return false;
  }
  if (!reader.Next(plan.flow_path) || !reader.Next(plan.backup_path)) return false;
  if (!reader.State(plan.flow_before) || !reader.State(plan.flow_after) ||
      !reader.State(plan.backup_before) || !reader.State(plan.backup_after)) {
    return false;
  }
  std::size_t tic_count = 0;
  if (!reader.Next(line) || !line.starts_with(kTicWord) ||
      !reader.Count(std::string_view(line).substr(kTicWord.size()), tic_count)) {
    return false;
  }
  for (std::size_t i = 0; i < tic_count; ++i) {
    TicMove tic;
    if (!reader.Next(tic.from) || !reader.Next(tic.to)) return false;
    plan.tic_moves.push_back(std::move(tic));
  }
  return true;
}

/// Whether `after` is `before` with lines added at its end.
bool Extends(const ListState& before, const ListState& after) {
  return after.present && after.lines.size() >= before.lines.size() &&
         std::equal(before.lines.begin(), before.lines.end(), after.lines.begin());
}

/// Whether several moves are the chain that one node's hold makes: saves into one backup list,
/// each appending to the list as the one before it left it.
bool IsChainOfSaves(const std::vector<MovePlan>& moves) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const MovePlan& move = moves[i];
    if (move.kind != MoveKind::kSave || move.backup_path != moves.front().backup_path ||
        !Extends(move.backup_before, move.backup_after)) {
      return false;
    }
    if (i > 0 && move.backup_before != moves[i - 1].backup_after) return false;
  }
  return true;
}

}  // namespace

std::string JournalText(const MovePlan& plan) {
  std::string text;
  AddLine(text, kJournalHeader);
  AddMove(text, plan);
  AddLine(text, kEndWord);
  return text;
}

std::string JournalText(const PlanList& moves) {
  if (moves.size() == 1) return JournalText(*moves.front());
  std::string text;
  AddLine(text, kChainHeader);
  AddLine(text, std::to_string(moves.size()));
  for (const MovePlan* plan : moves) AddMove(text, *plan);
  AddLine(text, kEndWord);
  return text;
}

std::string JournalText(const std::vector<MovePlan>& moves) {
  PlanList list;
  for (const MovePlan& plan : moves) list.push_back(&plan);
  return JournalText(list);
}

std::optional<std::vector<MovePlan>> ParseJournalMoves(std::string_view text) {
  JournalReader reader(platform::SplitAllTextLines(text));
  std::vector<MovePlan> moves;
  std::string line;
  if (!reader.Next(line)) return std::nullopt;
  std::size_t count = 1;
  if (line == kChainHeader) {
    // Each move takes more than one line: a count beyond what is left cannot be right.
    if (!reader.Next(line) || !reader.Count(line, count) || count < 2) return std::nullopt;
  } else if (line != kJournalHeader) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!ReadMove(reader, moves.emplace_back())) return std::nullopt;
  }
  if (!reader.Next(line) || line != kEndWord || !reader.AtEnd()) return std::nullopt;
  if (moves.size() > 1 && !IsChainOfSaves(moves)) return std::nullopt;
  return moves;
}

std::optional<MovePlan> ParseJournal(std::string_view text) {
  std::optional<std::vector<MovePlan>> moves = ParseJournalMoves(text);
  if (!moves || moves->size() != 1) return std::nullopt;
  return std::move(moves->front());
}

Status ReadListState(Platform& platform, std::string_view path, ListState& state,
                     std::string* raw) {
  std::string content;
  const Status status = platform::ReadWholeFile(platform, path, content);
  state = {};
  if (IsMissing(status)) {
    if (raw != nullptr) raw->clear();
    return platform::kOk;
  }
  if (status != platform::kOk) return status;
  state.present = true;
  state.lines = platform::SplitAllTextLines(content);
  if (raw != nullptr) *raw = std::move(content);
  return platform::kOk;
}

Status WriteJournal(Platform& platform, std::string_view journal_path, const PlanList& moves) {
  return platform::ReplaceFileContent(platform, journal_path, JournalText(moves));
}

std::vector<bool> CompleteMoves(Platform& platform, std::string_view journal_path,
                                const NodePlaces& places, const PlanList& moves,
                                const std::vector<std::string>& flow_texts, StepFailure& failure,
                                StepFailure& unsettled) {
  std::vector<bool> flow_written(moves.size(), false);
  // Any failure: settle at once from what is on the disk. When even that fails, the journal
  // stands and the next run settles it; until then the lines are where `flow_written` says.
  const auto settle = [&] {
    std::vector<bool> committed;
    if (IsSettled(SettleMove(platform, journal_path, places, JournalOrigin::kThisRun, &unsettled,
                             &committed)) &&
        committed.size() == moves.size()) {
      return committed;
    }
    return flow_written;
  };
  const bool saving = moves.front()->kind == MoveKind::kSave;
  // Saving: the lines reach the backup list before they leave the flow files (the list as
  // the last move leaves it holds the lines of every move).
  if (saving &&
      !WriteList(platform, moves.back()->backup_path, moves.back()->backup_after, &failure)) {
    return settle();
  }
  // Each flow file's one atomic replacement is the point at which its move counts as made.
  // The replacements are flushed to the disk together, before the journal goes.
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!WriteFlow(platform, *moves[i], flow_texts[i], &failure)) return settle();
    flow_written[i] = true;
    AddOnce(folders, platform::DirectoryToSync(moves[i]->flow_path));
  }
  if (!SyncFolders(platform, folders, &failure)) return settle();
  // Restoring: the lines leave the backup list after they have reached the flow file.
  if (!saving &&
      !WriteList(platform, moves.front()->backup_path, moves.front()->backup_after, &failure)) {
    return settle();
  }
  if (!DeleteJournal(platform, journal_path, &failure)) return settle();
  return flow_written;
}

Settlement SettleMove(Platform& platform, std::string_view journal_path, const NodePlaces& places,
                      JournalOrigin origin, StepFailure* failure,
                      std::vector<bool>* committed_moves) {
  const auto unsettled = [&](std::string_view action, std::string_view path, Status status) {
    Failed(failure, action, path, status);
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
    return DeleteJournal(platform, journal_path, failure) ? Settlement::kNothing
                                                          : Settlement::kUnsettled;
  }
  if (!MovesStayInPlaces(*moves, places)) return Settlement::kRefused;
  // Each flow file tells whether its move was made. When it is in neither of its two states
  // (changed by someone else since), the choice keeps the lines in the backup list as well:
  // a line in both places is sent twice at worst, a line in neither would be lost.
  std::vector<bool> committed;
  std::vector<std::string> folders;
  for (const MovePlan& plan : *moves) {
    ListState flow;
    if (status = ReadListState(platform, plan.flow_path, flow); status != platform::kOk) {
      return unsettled("cannot read", plan.flow_path, status);
    }
    committed.push_back(plan.kind == MoveKind::kSave ? flow != plan.flow_before
                                                     : flow == plan.flow_after);
    AddOnce(folders, platform::DirectoryToSync(plan.flow_path));
  }
  // The backup list holds what it held before the first move, and the lines of every move
  // that was made (a chain of saves appends them in turn).
  const MovePlan& first = moves->front();
  ListState wanted = committed.front() ? first.backup_after : first.backup_before;
  for (std::size_t i = 1; i < moves->size(); ++i) {
    if (!committed[i]) continue;
    const std::vector<std::string>& after = (*moves)[i].backup_after.lines;
    wanted.present = true;
    wanted.lines.insert(
        wanted.lines.end(),
        after.begin() + static_cast<std::ptrdiff_t>((*moves)[i].backup_before.lines.size()),
        after.end());
  }
  ListState backup;
  if (status = ReadListState(platform, first.backup_path, backup); status != platform::kOk) {
    return unsettled("cannot read", first.backup_path, status);
  }
  if (backup != wanted && !WriteList(platform, first.backup_path, wanted, failure)) {
    return Settlement::kUnsettled;
  }
  // The TIC files go where their lines are; they, and flow files replaced by the run that was
  // cut off, are durable before the journal goes.
  std::vector<TicMove> tics;
  for (std::size_t i = 0; i < moves->size(); ++i) {
    // A found journal stands where others can write: it never takes a file out of a place it
    // names into the backup tree. A save that was made had moved its TIC files before its
    // flow file changed; a restore that was not made leaves them where they went, beside
    // their lines' files, where the next restore gives them back anyway.
    const bool saving = (*moves)[i].kind == MoveKind::kSave;
    if (origin == JournalOrigin::kFound && saving == committed[i]) continue;
    for (const TicMove& tic : (*moves)[i].tic_moves) {
      // The line's own place, read from the journal, is acted on only as the line's would be.
      const std::string& line_place = saving ? tic.from : tic.to;
      if (!TicLinePlaceSafe(platform, line_place, status)) {
        if (status != platform::kOk) return unsettled("cannot read", line_place, status);
        continue;
      }
      status = committed[i] ? MoveTicFile(platform, tic.from, tic.to)
                            : UndoTicMove(platform, tic.from, tic.to);
      if (status != platform::kOk) {
        return unsettled("cannot move", committed[i] ? tic.from : tic.to, status);
      }
      tics.push_back(tic);
    }
  }
  if (!SyncTicFolders(platform, tics, failure) || !SyncFolders(platform, folders, failure)) {
    return Settlement::kUnsettled;
  }
  if (!DeleteJournal(platform, journal_path, failure)) return Settlement::kUnsettled;
  if (committed_moves != nullptr) *committed_moves = committed;
  const bool all = std::all_of(committed.begin(), committed.end(), [](bool made) { return made; });
  return all ? Settlement::kCommitted : Settlement::kUndone;
}

bool SyncTicFolders(Platform& platform, const std::vector<TicMove>& tic_moves,
                    StepFailure* failure) {
  std::vector<std::string> folders;
  for (const TicMove& tic : tic_moves) {
    AddOnce(folders, platform::DirectoryToSync(tic.from));
    AddOnce(folders, platform::DirectoryToSync(tic.to));
  }
  return SyncFolders(platform, folders, failure);
}

namespace {

/// The move of a TIC file to another file system: a copy (flushed to the disk), then the
/// source deleted.
Status CopyTicFile(Platform& platform, std::string_view from, std::string_view to) {
  std::string content;
  if (Status status = platform::ReadWholeFile(platform, from, content); status != platform::kOk) {
    return status;
  }
  Status status =
      platform::ReplaceFileContent(platform, to, content, {}, platform::NewName::kAsGiven);
  if (status != platform::kOk) {
    // Only the last flush of the copy may have failed, with the copy whole in its place: then
    // the move goes on. Otherwise nothing stands at `to`.
    Status found = platform::kOk;
    if (KindOf(platform, to, found) != EntryKind::kFile || !SameBytes(platform, from, to, found)) {
      return status;
    }
  }
  status = platform.DeleteFile(from);
  if (status == platform::kOk || IsMissing(status)) return platform::kOk;
  // The file stays where it was: the copy goes again (when that fails, the file is in both).
  std::ignore = platform.DeleteFile(to);
  return status;
}

}  // namespace

Status MoveTicFile(Platform& platform, std::string_view from, std::string_view to) {
  // One rename within the file system, of a file alone (a folder is no TIC file), under the
  // name exactly as `to` spells it (the name the file had). It is made durable with the other
  // renames of its move (`SyncTicFolders`). The rename never replaces anything, in any
  // spelling: what stands at either name is looked at only when it refuses.
  Status status = platform.MoveFile(from, to, platform::NewName::kAsGiven);
  if (status == platform::kOk) return status;
  Status looked = platform::kOk;
  const EntryKind source = KindOf(platform, from, looked);
  if (looked != platform::kOk) return looked;
  if (source == EntryKind::kNone) return platform::kOk;            // nothing (left) to move
  if (source != EntryKind::kFile) return platform::kAccessDenied;  // a folder is no TIC file
  if (status == platform::kNotSameDevice) return CopyTicFile(platform, from, to);
  Status found = platform::kOk;
  const EntryKind target = KindOf(platform, to, found);
  if (found != platform::kOk || target == EntryKind::kNone) return status;  // the rename failed
  // Two names of one file (a line naming the TIC backup directory itself, two spellings on a
  // file system that ignores letter case, a hard link): deleting the source would delete the
  // only copy. The paths are compared, and where the host tells it, the file's identity.
  const std::string from_host = platform.HostPath(from);
  if (!from_host.empty() && from_host == platform.HostPath(to)) return platform::kOk;
  if (platform::SameFile(platform, from, to)) return platform::kOk;
  // Only the copy an interrupted move left may stand there; any other file is never replaced.
  if (target != EntryKind::kFile) return platform::kAccessDenied;
  if (!SameBytes(platform, from, to, status)) {
    return status != platform::kOk ? status : platform::kAccessDenied;
  }
  status = platform.DeleteFile(from);
  return IsMissing(status) ? platform::kOk : status;
}

Status UndoTicMove(Platform& platform, std::string_view from, std::string_view to) {
  Status status = platform::kOk;
  if (KindOf(platform, from, status) == EntryKind::kNone) {
    return status != platform::kOk ? status : MoveTicFile(platform, to, from);
  }
  if (status != platform::kOk) return status;
  // The file never left `from`: what stands at `to` is the copy of a move cut short, or
  // another file that is none of this move's business.
  const std::string from_host = platform.HostPath(from);
  if (KindOf(platform, to, status) != EntryKind::kFile || status != platform::kOk ||
      (!from_host.empty() && from_host == platform.HostPath(to)) ||
      platform::SameFile(platform, from, to)) {
    return status;
  }
  if (!SameBytes(platform, from, to, status)) return status;
  status = platform.DeleteFile(to);
  return IsMissing(status) ? platform::kOk : status;
}

}  // namespace tvx::save
