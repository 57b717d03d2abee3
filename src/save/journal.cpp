/*
 * Turns a node's moves into journal text and reads such text back. Writing runs from JournalText
 * through AddMove and AddState, which append to one string; reading runs from ParseJournalMoves
 * through ReadMove, with one JournalReader whose position carries from field to field. Both sides
 * therefore have to name the same fields in the same order. Text that breaks off, goes on too long
 * or holds several moves that do not chain yields no moves at all, not the part that was readable.
 * Whether the paths read are acceptable is left to MovesStayInPlaces.
 */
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

// The parser compares the whole header line and picks the layout by it, so changing one of these
// texts makes journals already on disk unreadable.
constexpr std::string_view kJournalHeader = "TolVanix move journal 1";  // one move
constexpr std::string_view kChainHeader = "TolVanix move journal 2";    // a node's saves
constexpr std::string_view kCommitHeader = "TolVanix move journal 3";   // with flow temporaries
constexpr std::string_view kSaveWord = "save";
constexpr std::string_view kRestoreWord = "restore";
constexpr std::string_view kAbsentMark = "-";
constexpr std::string_view kTicWord = "tic ";
constexpr std::string_view kEndWord = "end";

/// One line of a journal's text, with its line end.
void AddLine(std::string& text, std::string_view line) {
  text.append(line).append("\r\n");
}

// The count comes first so that a list line reading "end" or "-" is taken as content. Two lines
// give "2" and then the lines, a present but empty list gives "0", and a missing one "-", which
// keeps those two apart.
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

  // The whole text has to be digits: an empty text, "-1", "3x" and a number too large for size_t
  // all fail. With 10 lines of which 4 are read, 6 is the largest count accepted. The subtraction
  // cannot wrap, since m_next never passes the size.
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
    // Count has checked that this many lines are left, so both iterators stay inside m_lines.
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

// On false the plan may be partly filled, so the caller has to discard it.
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
  // The prefix test has to come before substr, which throws when the line is shorter than the
  // prefix.
  if (!reader.Next(line) || !line.starts_with(kTicWord) ||
      !reader.Count(std::string_view(line).substr(kTicWord.size()), tic_count)) {
    return false;
  }
  for (std::size_t i = 0; i < tic_count; ++i) {
    TicMove tic;
    // Each TIC file takes two lines while Count allowed for one, so these reads can still run out.
    if (!reader.Next(tic.from) || !reader.Next(tic.to)) return false;
    plan.tic_moves.push_back(std::move(tic));
  }
  return true;
}

/// Whether `after` is `before` with lines added at its end.
bool Extends(const ListState& before, const ListState& after) {
  // The size test guards std::equal, which reads as many lines from `after` as `before` has. An
  // unchanged list passes too.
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
    // Presence counts as well as lines: if one move leaves the list as a, b, the next has to start
    // from a present list of exactly a, b.
    if (i > 0 && move.backup_before != moves[i - 1].backup_after) return false;
  }
  return true;
}

}  // namespace

std::string JournalText(const MovePlan& plan) {
  return JournalText(PlanList{&plan});
}

std::string JournalText(const PlanList& moves) {
  // The first move decides the layout for all, so the moves of one call must either all have a
  // temporary or all have none.
  const bool with_temporaries = !moves.empty() && !moves.front()->flow_temporary.empty();
  std::string text;
  if (!with_temporaries && moves.size() == 1) {
    AddLine(text, kJournalHeader);
    AddMove(text, *moves.front());
  } else {
    AddLine(text, with_temporaries ? kCommitHeader : kChainHeader);
    AddLine(text, std::to_string(moves.size()));
    for (const MovePlan* plan : moves) {
      AddMove(text, *plan);
      if (with_temporaries) AddLine(text, plan->flow_temporary);
    }
  }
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
  // Version 1 has no count line, so this value stands for it.
  std::size_t count = 1;
  const bool with_temporaries = line == kCommitHeader;
  if (line == kChainHeader || with_temporaries) {
    // Each move takes more than one line: a count beyond what is left cannot be right.
    if (!reader.Next(line) || !reader.Count(line, count) || count < (with_temporaries ? 1 : 2)) {
      return std::nullopt;
    }
  } else if (line != kJournalHeader) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < count; ++i) {
    MovePlan& move = moves.emplace_back();
    if (!ReadMove(reader, move)) return std::nullopt;
    if (with_temporaries && (!reader.Next(move.flow_temporary) || move.flow_temporary.empty())) {
      return std::nullopt;
    }
  }
  if (!reader.Next(line) || line != kEndWord || !reader.AtEnd()) return std::nullopt;
  // A lone move skips the chain test, which is how a restore gets through; among several moves a
  // restore is refused.
  if (moves.size() > 1 && !IsChainOfSaves(moves)) return std::nullopt;
  return moves;
}

std::optional<MovePlan> ParseJournal(std::string_view text) {
  std::optional<std::vector<MovePlan>> moves = ParseJournalMoves(text);
  // A chain of saves gives nullopt here, not its first move.
  if (!moves || moves->size() != 1) return std::nullopt;
  return std::move(moves->front());
}

Status ReadListState(Platform& platform, std::string_view path, ListState& state,
                     std::string* raw) {
  std::string content;
  const Status status = platform::ReadWholeFile(platform, path, content);
  // Cleared before the status is looked at, so after a failed read the state looks like a missing
  // file; only the returned status tells the two apart.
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

}  // namespace tvx::save
