// The log file: kinds, marks, the level rule, the line layout, the first line of a new file,
// and that an existing log is never emptied.
#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>  // geteuid, lchown

#include <algorithm>
#include <filesystem>

#include "base/context.h"
#include "platform/files.h"
#include "support/scratch.h"

namespace tvx::base {
namespace {

constexpr std::string_view kLogPath = "C:\\FIDO\\TOLVANIX.LOG";

// Level 3 writes every kind, so a test that is not about levels sees each line it logs.
struct LogFixture : ::testing::Test {
  LogFixture() {
    scratch.MakeDirs("FIDO");
    scratch.ctx().settings().log_file_name = std::string(kLogPath);
    scratch.ctx().settings().log_level = 3;
  }
  /// The log's lines, or none when there is no log file.
  std::vector<std::string> LogLines() const {
    const auto text = scratch.ReadFile("FIDO/tolvanix.log");
    return text ? platform::SplitTextLines(*text) : std::vector<std::string>{};
  }
  test::Scratch scratch;  // Thursday, 5 March 2026, 22:10:01
};

TEST_F(LogFixture, ANewLogStartsWithItsFirstLineAndAnEmptyLine) {
  LogLine(scratch.ctx(), LogKind::kNormal, "first");
  // 3659 seconds are one hour and 59 seconds, which takes 22:10:01 to 23:11:00 and so changes all
  // three parts of the time.
  scratch.fake().AdvanceClock(3600 + 59);
  LogLine(scratch.ctx(), LogKind::kWarning, "second");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "+ 05 Mar 22:10:01 TVANX  TOLVANIX V0.26 DOS - Vasko-Software",
                            "",
                            "* 05 Mar 22:10:01 TVANX  first",
                            "! 05 Mar 23:11:00 TVANX  second",
                        }));
  const auto text = scratch.ReadFile("FIDO/tolvanix.log");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->ends_with("second\r\n"));  // CR LF line ends
}

TEST_F(LogFixture, MarksAndTheLineLayout) {
  // Day, hour, minute and second are all below ten, so each must show its leading zero.
  scratch.fake().SetClock({2026, 1, 9, 9, 5, 7, 5});
  struct Case {
    LogKind kind;
    const char* line;
  };
  const Case cases[] = {
      {LogKind::kNormal, "* 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kMinor, "- 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kImportant, "+ 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kAction, "# 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kDetail, "* 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kWarning, "! 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kSummary, "% 09 Jan 09:05:07 TVANX  text"},
      {LogKind::kBlank, ""},  // the text of a blank line is not written
  };
  for (const Case& c : cases) LogLine(scratch.ctx(), c.kind, "text");
  const std::vector<std::string> lines = LogLines();
  // The new log's heading and empty line come before the eight cases, hence the offset of 2. The
  // blank kind still takes up a line, so the total is 10, and the assertion keeps the indexing
  // below in range.
  ASSERT_EQ(lines.size(), 2u + std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[2 + i], cases[i].line);

  // Every month by its name.
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    // Day 28 exists in every month, so one fixed day serves all twelve dates.
    scratch.fake().SetClock({2026, month, 28, 0, 0, 0, 0});
    LogLine(scratch.ctx(), LogKind::kImportant, "m");
    EXPECT_EQ(LogLines().back(), std::string("+ 28 ") + months[month - 1] + " 00:00:00 TVANX  m");
  }
}

// Level 0 writes nothing, level 1 only important lines and warnings, level 2 all kinds but detail,
// and level 3 everything. Each string has one character per kind, in the order of the kinds array,
// so a new kind needs a new column in all four.
TEST_F(LogFixture, TheLevelDecidesWhichKindsAreWritten) {
  const LogKind kinds[] = {LogKind::kNormal,  LogKind::kMinor,  LogKind::kImportant,
                           LogKind::kAction,  LogKind::kDetail, LogKind::kWarning,
                           LogKind::kSummary, LogKind::kBlank};
  // Which of the kinds above each level writes.
  const char* wanted[] = {"........", "..x..x..", "xxxx.xxx", "xxxxxxxx"};
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Every level starts without a log; otherwise the file check for level 0 would say nothing
    // about that level.
    std::filesystem::remove(scratch.Host("FIDO/tolvanix.log"));
    scratch.ctx().settings().log_level = static_cast<std::int16_t>(level);
    std::string seen;
    for (const LogKind kind : kinds) {
      // Compares for growth, not for exactly one more line: the first line written to a new log
      // adds three, because the heading and an empty line go before it.
      const std::size_t before = LogLines().size();
      LogLine(scratch.ctx(), kind, "x");
      seen += LogLines().size() > before ? 'x' : '.';
    }
    EXPECT_EQ(seen, wanted[level]);
    // At level 0 not even the heading is written, so no file comes into being.
    if (level == 0) {
      EXPECT_FALSE(scratch.Exists("FIDO/tolvanix.log"));
    }
  }
}

// The names have at most three characters, too few for a log file. They are turned down before the
// platform is asked for anything, so the operation count stays at zero over all three calls.
TEST_F(LogFixture, NoNameOrAShortNameWritesNothing) {
  for (const char* name : {"", "A.L", "C:\\"}) {
    scratch.ctx().settings().log_file_name = name;
    LogLine(scratch.ctx(), LogKind::kImportant, "x");
  }
  EXPECT_EQ(scratch.fake().OperationCount(), 0u);
}

TEST_F(LogFixture, BeginAndEndLines) {
  scratch.ctx().settings().log_level = 2;
  // The text passed in follows the semicolon of the begin line; the end line does not repeat it.
  LogBegin(scratch.ctx(), "SAVE");
  LogEnd(scratch.ctx());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "+ 05 Mar 22:10:01 TVANX  TOLVANIX V0.26 DOS - Vasko-Software",
                            "",
                            "+ 05 Mar 22:10:01 TVANX  Begin, TolVanix V0.26 DOS; SAVE",
                            "+ 05 Mar 22:10:01 TVANX  End, TolVanix V0.26 DOS",
                            "",
                        }));
  // At level 1 the end line has no empty line after it.
  scratch.ctx().settings().log_level = 1;
  // Level 1 leaves out blank lines but keeps the important end line, so the five lines grow by
  // one, not two.
  LogEnd(scratch.ctx());
  EXPECT_EQ(LogLines().size(), 6u);
}

TEST_F(LogFixture, AnExistingLogIsAppendedToAndNeverEmptied) {
  // The file is already there, so the new line follows the old one with no heading between them.
  scratch.WriteFile("FIDO/tolvanix.log", "+ 01 Mar 10:00:00 TVANX  older\r\n");
  LogLine(scratch.ctx(), LogKind::kSummary, "newer");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"+ 01 Mar 10:00:00 TVANX  older",
                                                  "% 05 Mar 22:10:01 TVANX  newer"}));

  // The log cannot be opened for appending, or its status cannot be read: the line is lost
  // and the log stays as it was; it is never made anew.
  for (const char* operation : {"OpenAppend", "Stat"}) {
    SCOPED_TRACE(operation);
    scratch.fake().ResetFaults();
    scratch.fake().FailMatching(operation, "", platform::kAccessDenied);
    LogLine(scratch.ctx(), LogKind::kSummary, "lost");
    // Any creating operation in the journal would mean that the log was started anew.
    for (const std::string& done : scratch.fake().Journal()) {
      EXPECT_FALSE(done.starts_with("Create")) << done;
    }
  }
  scratch.fake().ResetFaults();
  EXPECT_EQ(LogLines().size(), 2u);
}

// Both lines fail because the folder is missing, but only the first failure is reported, so a long
// run does not repeat the message for every line.
TEST_F(LogFixture, ALogThatCannotBeWrittenIsToldOnceOnStandardError) {
  scratch.ctx().settings().log_file_name = "C:\\NOWHERE\\TOLVANIX.LOG";
  LogLine(scratch.ctx(), LogKind::kImportant, "x");
  LogLine(scratch.ctx(), LogKind::kImportant, "y");
  EXPECT_FALSE(scratch.Exists("NOWHERE"));  // no folder is made for it
  const std::string& told = scratch.fake().Stderr();
  EXPECT_NE(told.find("nowhere"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

TEST_F(LogFixture, TheLogIsNeverWrittenThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
  scratch.WriteFile("elsewhere.txt", "precious\r\n");
  std::filesystem::create_symlink(scratch.Host("elsewhere.txt"), scratch.Host("FIDO/tolvanix.log"));
  // lchown changes the owner of the link itself, where chown would follow it to the target. Giving
  // a file to another user needs root, hence the skip above.
  ASSERT_EQ(::lchown(scratch.Host("FIDO/tolvanix.log").c_str(), 54321, 54321), 0);
  LogLine(scratch.ctx(), LogKind::kImportant, "planted");
  // The line is dropped, not written through the link to its target, and standard error names the
  // symbolic link as the reason.
  EXPECT_EQ(scratch.ReadFile("elsewhere.txt"), "precious\r\n");
  EXPECT_NE(scratch.fake().Stderr().find("symbolic link"), std::string::npos)
      << scratch.fake().Stderr();
}

}  // namespace
}  // namespace tvx::base
