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

}  // namespace
}  // namespace tvx::save
