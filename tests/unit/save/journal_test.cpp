#include <gtest/gtest.h>

#include "platform/files.h"
#include "save/journal.h"

namespace tvx::save {
namespace {

MovePlan AwkwardPlan() {
  MovePlan plan;
  plan.kind = MoveKind::kRestore;
  plan.flow_path = "C:\\FD\\OUT\\00f20001.hlo";
  plan.backup_path = "/srv/save/fd/out/00f20001.tmp";
  // Lines that look like the journal's own words, counts, marks and empty lines.
  plan.flow_before = {true, {}};
  plan.flow_after = {true, {"", "-", "3", "end", "tic 2", "^C:\\FILES\\A B.ZIP"}};
  plan.backup_before = {true, {"end", "", "TolVanix move journal 1"}};
  plan.backup_after = {false, {}};
  plan.tic_moves = {{"C:\\SAVE\\TIC\\AB123456.TIC", "C:\\FILES\\AB123456.TIC"}};
  return plan;
}

TEST(MoveJournal, ReadsBackWhatWasWritten) {
  const MovePlan plan = AwkwardPlan();
  const std::optional<MovePlan> read = ParseJournal(JournalText(plan));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, plan);

  MovePlan save;
  save.kind = MoveKind::kSave;
  save.flow_before = {true, {"^C:\\FILES\\BIG.ZIP"}};
  const std::optional<MovePlan> read_save = ParseJournal(JournalText(save));
  ASSERT_TRUE(read_save.has_value());
  EXPECT_EQ(*read_save, save);
}

TEST(MoveJournal, RefusesAnythingButAWholeJournal) {
  const std::string text = JournalText(AwkwardPlan());
  const std::vector<std::string> lines = platform::SplitTextLines(text);
  // Every shorter prefix of the lines is refused (a journal is replaced whole, so a cut one
  // can only be foreign).
  for (std::size_t keep = 0; keep < lines.size(); ++keep) {
    const std::vector<std::string> cut(lines.begin(),
                                       lines.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_FALSE(ParseJournal(platform::JoinTextLines(cut)).has_value()) << keep << " lines";
  }
  EXPECT_FALSE(ParseJournal(text + "extra\r\n").has_value());
  std::string huge_count = text;
  huge_count.replace(huge_count.find("\r\n0\r\n") + 2, 1, "99999999999999999999");
  EXPECT_FALSE(ParseJournal(huge_count).has_value());
  EXPECT_FALSE(ParseJournal("").has_value());
}

/// The saves of a node's FLO and HLO files into its backup list, one after the other.
std::vector<MovePlan> ChainOfSaves() {
  MovePlan flo;
  flo.kind = MoveKind::kSave;
  flo.flow_path = "C:\\FD\\OUT\\00f20001.flo";
  flo.backup_path = "C:\\SAVE\\FD\\OUT\\00f20001.tmp";
  flo.flow_before = {true, {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\A.ZIP"}};
  flo.flow_after = {true, {"^C:\\FD\\OUT\\00F20001.PKT"}};
  flo.backup_before = {false, {}};
  flo.backup_after = {true, {"^C:\\FILES\\A.ZIP"}};
  flo.tic_moves = {{"C:\\FILES\\AB000001.TIC", "C:\\SAVE\\TIC\\2.242.1.0\\AB000001.TIC"}};
  MovePlan hlo = flo;
  hlo.flow_path = "C:\\FD\\OUT\\00f20001.hlo";
  hlo.flow_before = {true, {"end", "2"}};
  hlo.flow_after = {false, {}};
  hlo.backup_before = flo.backup_after;
  hlo.backup_after = {true, {"^C:\\FILES\\A.ZIP", "end", "2"}};
  hlo.tic_moves = {};
  return {flo, hlo};
}

TEST(MoveJournal, HoldsTheSavesOfANodeAndReadsTheOneMoveOfEarlierVersions) {
  const std::vector<MovePlan> chain = ChainOfSaves();
  const std::string text = JournalText(chain);
  EXPECT_TRUE(text.starts_with("TolVanix move journal 2\r\n2\r\n")) << text;
  EXPECT_EQ(ParseJournalMoves(text), chain);
  EXPECT_FALSE(ParseJournal(text).has_value());  // not one move
  // One move is written as every earlier version wrote it, and read either way.
  const std::vector<MovePlan> one = {AwkwardPlan()};
  EXPECT_EQ(JournalText(one), JournalText(AwkwardPlan()));
  EXPECT_EQ(ParseJournalMoves(JournalText(AwkwardPlan())), one);

  // Cut anywhere, or with moves that are no node's chain of saves, it is refused.
  const std::vector<std::string> lines = platform::SplitAllTextLines(text);
  for (std::size_t keep = 0; keep < lines.size(); ++keep) {
    const std::vector<std::string> cut(lines.begin(),
                                       lines.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_FALSE(ParseJournalMoves(platform::JoinTextLines(cut)).has_value()) << keep;
  }
  std::vector<MovePlan> broken = chain;
  broken[1].backup_before = {true, {"^C:\\FILES\\OTHER.ZIP"}};
  EXPECT_FALSE(ParseJournalMoves(JournalText(broken)).has_value());
  broken = chain;
  broken[1].kind = MoveKind::kRestore;
  EXPECT_FALSE(ParseJournalMoves(JournalText(broken)).has_value());
  broken = chain;
  broken[1].backup_after = {true, {"^C:\\FILES\\B.ZIP"}};  // not the list before and more
  EXPECT_FALSE(ParseJournalMoves(JournalText(broken)).has_value());
}

}  // namespace
}  // namespace tvx::save
