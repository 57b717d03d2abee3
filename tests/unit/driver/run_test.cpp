// The run: command words, pages, the banner, the sign-off and the return to the start
// directory, on the platform double.
#include "driver/run.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>  // chown, geteuid
#endif

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/flavour.h"

#include "support/scratch.h"

namespace tvx::driver {
namespace {

// One row of the table: the words given, the page expected and the three run flags expected. The
// flags are compared only where the page is kBanner; in other rows they have no effect on the
// test.
struct WordsCase {
  std::vector<std::string> words;
  Page page;
  bool save, mgr, stat;
};

TEST(ParseCommandLine, WordsPagesAndFlags) {
  // Order and number of the words matter, not just which ones occur. A leading ? before SAVE alone
  // still gives the banner, but before SAVE and STAT it gives the usage page. Four words that
  // begin with SAVE, MGR, STAT set run_save alone, while the same three without the fourth set all
  // three flags.
  const WordsCase cases[] = {
      {{}, Page::kUsage, false, false, false},
      {{"?"}, Page::kUsage, false, false, false},
      {{"FOO"}, Page::kUsage, false, false, false},
      {{"save"}, Page::kBanner, true, false, false},
      {{"Save"}, Page::kBanner, true, false, false},
      {{"SAVE", "?"}, Page::kSaveHelp, true, false, false},
      {{"mgr", "?"}, Page::kMgrHelp, false, true, false},
      {{"STAT", "?"}, Page::kStatHelp, false, false, true},
      {{"?", "SAVE"}, Page::kBanner, true, false, false},
      {{"SAVE", "MGR", "?"}, Page::kUsage, true, true, false},
      {{"?", "SAVE", "STAT"}, Page::kUsage, false, false, false},
      {{"STAT", "SAVE", "MGR"}, Page::kBanner, true, true, true},
      {{"SAVE", "MGR", "STAT", "X"}, Page::kBanner, true, false, false},
      {{"X", "SAVE", "MGR", "STAT"}, Page::kUsage, false, false, false},
      {{"SAVE", "SAVE"}, Page::kBanner, true, false, false},
      {{"SAVEX"}, Page::kUsage, false, false, false},
  };
  for (const WordsCase& c : cases) {
    // ParseCommandLine leaves the flags in the context, so each row gets a fresh one; a flag set
    // by one row cannot then be taken for the result of the next.
    test::Scratch scratch;
    const CommandLine result = ParseCommandLine(scratch.ctx(), c.words);
    std::string label;
    for (const auto& w : c.words) label += w + " ";
    EXPECT_TRUE(result.page == c.page) << label;
    if (result.page == Page::kBanner) {
      EXPECT_EQ(scratch.ctx().run_save, c.save) << label;
      EXPECT_EQ(scratch.ctx().run_mgr, c.mgr) << label;
      EXPECT_EQ(scratch.ctx().run_stat, c.stat) << label;
    }
  }
}

TEST(ShowPage, BannerRowsAndColours) {
  test::Scratch scratch;
  // The version is set before the page is drawn, because row 6 of the banner prints it: {6, 22}
  // becomes "V6.22".
  scratch.fake().SetOsVersion({6, 22});
  console::Console& screen = scratch.console();
  screen.Start();
  ShowPage(scratch.ctx(), Page::kBanner);
  EXPECT_EQ(screen.RowText(1), "Tolvanix V0.26 DOS");
  // CellAt takes the column first and the row second. The colour checks here look at the first
  // cell of rows 1, 2 and 6, which must be bright white (15), yellow (14) and light grey (7).
  EXPECT_EQ(screen.CellAt(1, 1).text_colour, 15);
  EXPECT_EQ(screen.CellAt(1, 2).text_colour, 14);
  EXPECT_FALSE(screen.RowText(2).empty());
  EXPECT_EQ(screen.RowText(6), "Running under OS V6.22");
  EXPECT_EQ(screen.CellAt(1, 6).text_colour, 7);
  // One empty line follows; the passes write below it.
  EXPECT_EQ(screen.CursorRow(), 8);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ShowPage, UsagePageCellsAtTheirColumns) {
  test::Scratch scratch;
  console::Console& screen = scratch.console();
  ShowPage(scratch.ctx(), Page::kUsage);
  EXPECT_EQ(screen.RowText(5), "Usage :");
  EXPECT_EQ(screen.RowText(7), "TOLVANIX SAVE - Save/Restore attaches");
  EXPECT_EQ(screen.RowText(8), "TOLVANIX MGR  - Scan for DAVEVAD requests");
  EXPECT_EQ(screen.RowText(9), "TOLVANIX STAT - Generate statistics");
  EXPECT_EQ(screen.RowText(11), "Call 'TOLVANIX <commands> ?' for more detailed help ...");
  // Column 10 is the S of SAVE and column 15 the dash behind it, so the command word is bright and
  // the colour is back to grey before the description starts.
  EXPECT_EQ(screen.CellAt(10, 7).text_colour, 15);
  EXPECT_EQ(screen.CellAt(15, 7).text_colour, 7);
  // Column 6 is the opening quote and column 29 the blank after the closing one: the quoted call
  // is yellow as a whole, quotes included, and the grey text resumes right behind it.
  EXPECT_EQ(screen.CellAt(6, 11).text_colour, 14);
  EXPECT_EQ(screen.CellAt(29, 11).text_colour, 7);
}

TEST(ShowPage, HelpPages) {
  // The title of a help page is expected in row 5 and its text from row 7. An empty row9 is a real
  // expectation: that row must hold no text.
  struct Case {
    Page page;
    const char* row5;
    const char* row7;
    const char* row9;
  };
  const Case cases[] = {
      {Page::kSaveHelp, "TOLVANIX SAVE - Save/Restore attaches",
       "                Tolvanix will scan your outbound directory according",
       "                files for the defined nodes."},
      {Page::kMgrHelp, "TOLVANIX MGR  - Scan for DAVEVAD requests",
       "                This enables TOLVANIX to process valid DAVEVAD requests", ""},
      {Page::kStatHelp, "TOLVANIX STAT - Generate statistic screen and mail to sysop",
       "                This will generate a statistic screen and netmail to", ""},
  };
  for (const Case& c : cases) {
    test::Scratch scratch;
    ShowPage(scratch.ctx(), c.page);
    EXPECT_EQ(scratch.console().RowText(5), c.row5) << static_cast<int>(c.page);
    EXPECT_EQ(scratch.console().RowText(7), c.row7) << static_cast<int>(c.page);
    EXPECT_EQ(scratch.console().RowText(9), c.row9) << static_cast<int>(c.page);
    // In each of the three titles the command word starts at column 10, behind "TOLVANIX ", so one
    // position serves to check its colour on every page.
    EXPECT_EQ(scratch.console().CellAt(10, 5).text_colour, 15) << static_cast<int>(c.page);
  }
}

class RunTest : public ::testing::Test {
 protected:
  // Writes the smallest configuration these tests run with. Lines in `extra` go at the end and
  // must bring their own CR LF. The log named here, C:\TVX.LOG, is the file the tests look for as
  // tvx.log on the scratch drive.
  void WriteConfig(std::string_view extra = "") {
    scratch.WriteFile("tolvanix.cfg", std::string("ADDRESS 2:2448/4000.0\r\n") +
                                          "LOGFILE C:\\TVX.LOG\r\nLOGLEVEL 3\r\n" +
                                          std::string(extra));
  }
  test::Scratch scratch;
};

TEST_F(RunTest, MissingConfigurationEndsWithOne) {
  // WriteConfig is deliberately not called here, so the run finds no configuration and must end
  // with 1 and a message on the screen.
  const std::vector<std::string> words{"SAVE"};
  EXPECT_EQ(driver::Run(scratch.ctx(), words), 1);
  EXPECT_NE(scratch.ScreenText().find("Error : TOLVANIX.CFG not found !"), std::string::npos);
}

TEST_F(RunTest, SignOffInYellowLeavesGrey) {
  WriteConfig();
  const std::vector<std::string> words{"SAVE"};
  EXPECT_EQ(driver::Run(scratch.ctx(), words), 0);
  const console::Console& screen = scratch.console();
  EXPECT_EQ(screen.TextColour(), 7);
  // The sign-off ends its line, which leaves the cursor one row below it; the row to check is
  // therefore the one above the cursor.
  const int sign_off_row = screen.CursorRow() - 1;
  // The cell text holds the umlaut as the single DOS code page byte 0x84, while ScreenText gives
  // the same letter as the two UTF-8 bytes C3 A4, hence the two spellings in this test.
  EXPECT_EQ(screen.RowText(sign_off_row), "M\x84h !");
  EXPECT_EQ(screen.CellAt(1, sign_off_row).text_colour, 14);
  EXPECT_NE(scratch.ScreenText().find("M\xC3\xA4h !"), std::string::npos);
}

TEST_F(RunTest, ReturnsToTheStartDirectoryEvenTheRoot) {
  WriteConfig("BACKUP C:\\SAVE\\DEEP\r\n");
  const std::vector<std::string> words{"SAVE"};
  ASSERT_EQ(driver::Run(scratch.ctx(), words), 0);
  std::string directory;
  ASSERT_EQ(scratch.fake().GetCurrentDirectory(directory), platform::kOk);
  // The double reports the root as "C:", without a backslash.
  EXPECT_EQ(directory, "C:");
  // The backup folder was really made, several levels deep, so the run did get to its work before
  // it came back to the root.
  EXPECT_TRUE(scratch.Exists("save/deep/tic"));
}

TEST_F(RunTest, FlagFileStopsBeforeAnyWork) {
  WriteConfig("FLAGS C:\\STOP.NOW\r\nBACKUP C:\\SAVE\r\n");
  // The flag file is empty: its presence alone stops the run.
  scratch.WriteFile("stop.now", "");
  const std::vector<std::string> words{"SAVE", "MGR"};
  EXPECT_EQ(driver::Run(scratch.ctx(), words), 9);
  const std::string screen = scratch.ScreenText();
  EXPECT_NE(screen.find("Flagfile C:\\STOP.NOW found, program aborted !"), std::string::npos);
  EXPECT_NE(screen.find("M\xC3\xA4h !"), std::string::npos);
  const auto log = scratch.ReadFile("tvx.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Flagfile C:\\STOP.NOW found, program aborted !"), std::string::npos);
  // The abort is logged and the sign-off is still shown, but no pass may have begun: the log has
  // no "Begin" and the backup folder was not made.
  EXPECT_EQ(log->find("Begin"), std::string::npos);
  EXPECT_FALSE(scratch.Exists("save"));
}

#ifndef _WIN32  // Windows has no root to give up
// Started as root, a run takes on the user and group that own its configuration file before
// it does anything else, and --check names that user; with root's own configuration it stays
// root; a user that cannot be taken on stops the run before it starts.
TEST_F(RunTest, AsRootTakesOnTheOwnerOfTheConfiguration) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  WriteConfig();
  const std::string config = scratch.Host("tolvanix.cfg").string();
  platform::FaultPlatform& fake = scratch.fake();
  // User 0 is root to the double. The configuration was just written by a test process that is
  // root itself, so owner and run user agree and nothing must be taken on.
  fake.SetRunUser(0);
  const std::vector<std::string> check{"--check"};
  std::ignore = driver::Run(fake, platform::kDosFlavour, check);
  EXPECT_FALSE(fake.TakenOnUser().has_value());
  EXPECT_NE(fake.Stdout().find("Runs as root"), std::string::npos) << fake.Stdout();

  // The real file changes hands here, with different numbers for user and group so that a swap of
  // the two would show in the pair checked below.
  ASSERT_EQ(::chown(config.c_str(), 64000, 64001), 0);
  std::ignore = driver::Run(fake, platform::kDosFlavour, check);
  EXPECT_EQ(fake.TakenOnUser(), (std::pair<std::uint32_t, std::uint32_t>{64000, 64001}));
  const std::string user = fake.UserName(64000);
  // The line break belongs to the text looked for: it makes sure the name ends there and is not
  // just the beginning of a longer one.
  EXPECT_NE(fake.Stdout().find("Runs as " + user + "\n"), std::string::npos) << fake.Stdout();

  // The run before has taken on another user, so the double is put back to root before the refusal
  // is tried.
  fake.SetRunUser(0);
  fake.FailMatching("TakeOnUser", "", platform::kAccessDenied);
  const std::vector<std::string> save{"SAVE"};
  EXPECT_EQ(driver::Run(fake, platform::kDosFlavour, save), 3);
  EXPECT_NE(fake.Stderr().find("cannot run as " + user + ", who owns"), std::string::npos)
      << fake.Stderr();
  // The configuration names a log file; that none exists shows the run stopped before it opened
  // its log.
  EXPECT_FALSE(scratch.Exists("tvx.log"));
}
#endif

}  // namespace
}  // namespace tvx::driver
