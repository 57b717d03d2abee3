// The options: where they may stand, what they take, what a bad one does; the configuration
// named by -c or TOLVANIX_CONFIG; the drive problems a run and --check tell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/report.h"
#include "driver/run.h"
#include "support/scratch.h"

namespace tvx::driver {
namespace {

// Each case feeds its words to ParseOptions and compares the outcome as one flat string, so a flag
// set by mistake shows up as well as a missing one. Command words must come back in their given
// order, with the options taken out from between them.
TEST(ParseOptions, AnywhereAmongTheCommandWords) {
  struct Case {
    std::vector<std::string> words;
    std::string expect;  // flags h v q k s j, "c=" path, "w=" words, or "error: ..."
  };
  // An error hides everything else, so "-x -h" gives only the error and no "h". Flags come out in
  // the fixed order h v q k s j, not as typed: "--json -q --status" gives "qsj w=". The " w=" part
  // stands even without words.
  const auto describe = [](const Options& o) {
    if (!o.error.empty()) return "error: " + o.error;
    std::string text;
    if (o.help) text += "h";
    if (o.version) text += "v";
    if (o.quiet) text += "q";
    if (o.check) text += "k";
    if (o.status) text += "s";
    if (o.json) text += "j";
    if (!o.config_path.empty()) text += " c=" + o.config_path;
    text += " w=";
    for (const std::string& w : o.words) text += w + ",";
    return text;
  };
  const Case cases[] = {
      {{"SAVE", "MGR"}, " w=SAVE,MGR,"},
      {{"SAVE", "-q", "?"}, "q w=SAVE,?,"},
      {{"--quiet", "STAT"}, "q w=STAT,"},
      {{"STAT", "-h"}, "h w=STAT,"},
      {{"--help"}, "h w="},
      {{"-V", "SAVE"}, "v w=SAVE,"},
      {{"--version"}, "v w="},
      {{"--check"}, "k w="},
      {{"--status"}, "s w="},
      {{"--json", "-q", "--status"}, "qsj w="},
      {{"--json"}, "error: option --json needs --status"},
      {{"SAVE", "-c", "my.cfg", "MGR"}, " c=my.cfg w=SAVE,MGR,"},
      {{"--config", "/etc/tvx.cfg"}, " c=/etc/tvx.cfg w="},
      {{"--config=C:\\FIDO\\TVX.CFG", "SAVE"}, " c=C:\\FIDO\\TVX.CFG w=SAVE,"},
      {{"-c"}, "error: option -c needs a file name"},
      {{"SAVE", "--config"}, "error: option --config needs a file name"},
      {{"--config="}, "error: option --config needs a file name"},
      {{"SAVE", "--bogus"}, "error: unknown option --bogus"},
      {{"-x", "-h"}, "error: unknown option -x"},
      {{"-"}, "error: unknown option -"},
      {{"-Q"}, "error: unknown option -Q"},  // options are case-sensitive, words are not
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& w : c.words) label += w + " ";
    EXPECT_EQ(describe(ParseOptions(c.words)), c.expect) << label;
  }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch folder,
// while all RunWords calls inside one test share it.
class OptionsRun : public ::testing::Test {
 protected:
  int RunWords(const std::vector<std::string>& words) {
    return driver::Run(scratch.fake(), platform::kDosFlavour, words);
  }
  void WriteConfig(std::string_view relative, std::string_view extra = "") {
    scratch.WriteFile(relative, std::string("ADDRESS 2:2448/4000.0\r\nLOGFILE C:\\TVX.LOG\r\n"
                                            "LOGLEVEL 3\r\nBACKUP C:\\SAVE\r\n") +
                                    std::string(extra));
  }
  test::Scratch scratch;
};

TEST_F(OptionsRun, HelpAndVersionNeedNoConfiguration) {
  // The first list spells out its type because the loop deduces the element type from it; bare
  // braces alone would not compile.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-h"}, {"SAVE", "--help"}, {"-q", "-h"}}) {
    test::Scratch fresh;
    EXPECT_EQ(driver::Run(fresh.fake(), platform::kDosFlavour, words), 0);
    EXPECT_NE(fresh.fake().Stdout().find("Usage: tolvanix [options]"), std::string::npos);
    EXPECT_EQ(fresh.fake().Stderr(), "");
  }
  EXPECT_EQ(RunWords({"MGR", "-V"}), 0);
  EXPECT_EQ(scratch.fake().Stdout(), "Tolvanix V0.26 DOS\n");
  // A second scratch, because standard output is compared whole and the first one already holds
  // the DOS line.
  test::Scratch os2;
  EXPECT_EQ(driver::Run(os2.fake(), platform::kOs2Flavour, std::vector<std::string>{"-V"}), 0);
  EXPECT_EQ(os2.fake().Stdout(), "Tolvanix V0.26 OS/2\n");
}

TEST_F(OptionsRun, AnUnknownOptionDoesNothing) {
  // A usable configuration is in place, so the refusal can only come from the option.
  WriteConfig("tolvanix.cfg");
  EXPECT_EQ(RunWords({"SAVE", "--dryrun"}), base::kExitUsage);
  EXPECT_EQ(scratch.fake().Stdout(), "");
  // rfind from position 0 can match only at the very start, so this asks whether the error text
  // begins with these two lines.
  EXPECT_EQ(scratch.fake().Stderr().rfind("tolvanix: unknown option --dryrun\nUsage: ", 0), 0u)
      << scratch.fake().Stderr();
  EXPECT_FALSE(scratch.Exists("tvx.log"));
  EXPECT_FALSE(scratch.Exists("save"));
}

TEST_F(OptionsRun, QuietKeepsStdoutEmptyAndErrorsOnStderr) {
  WriteConfig("tolvanix.cfg");
  EXPECT_EQ(RunWords({"SAVE", "-q"}), 0);
  EXPECT_EQ(scratch.fake().Stdout(), "");
  EXPECT_TRUE(scratch.Exists("save/tic"));  // the run did its work

  // No configuration is written here, so the run must fail, and -q must not swallow the reason.
  test::Scratch missing;
  EXPECT_EQ(
      driver::Run(missing.fake(), platform::kDosFlavour, std::vector<std::string>{"-q", "SAVE"}),
      base::kExitConfigUnreadable);
  EXPECT_EQ(missing.fake().Stdout(), "");
  EXPECT_NE(missing.fake().Stderr().find("not found"), std::string::npos);
}

TEST_F(OptionsRun, TheConfigurationNamedByOptionOrEnvironment) {
  // Each configuration names its own log, so the log that appears tells which file the run read.
  WriteConfig("etc/my.cfg", "LOGFILE C:\\FROM-OPTION.LOG\r\n");
  WriteConfig("env/env.cfg", "LOGFILE C:\\FROM-ENV.LOG\r\n");
  scratch.fake().SetEnvironment("TOLVANIX_CONFIG", "C:\\ENV\\ENV.CFG");
  // This run must come before the one without -c, which creates from-env.log and would spoil the
  // check for its absence.
  EXPECT_EQ(RunWords({"-c", "etc/my.cfg", "SAVE"}), 0);
  EXPECT_TRUE(scratch.Exists("from-option.log"));  // the option wins over the environment
  EXPECT_FALSE(scratch.Exists("from-env.log"));
  EXPECT_EQ(RunWords({"SAVE"}), 0);
  EXPECT_TRUE(scratch.Exists("from-env.log"));
  // TOLVANIX_CONFIG still names a good file here, yet a missing file named by -c ends the run
  // instead of falling back to it.
  EXPECT_EQ(RunWords({"-c", "C:\\NONE.CFG", "SAVE"}), base::kExitConfigUnreadable);
  EXPECT_NE(scratch.fake().Stderr().find(scratch.Host("none.cfg").string()), std::string::npos);
}

TEST_F(OptionsRun, UnmappedDrivesAndBadDriveEntriesAreToldAndEndWithThree) {
  WriteConfig("tolvanix.cfg", "STATIST Q:\\STAT\\TVX\r\n");
#ifdef _WIN32
  // On Windows a remap names a Windows folder, and a drive without one is the system's own
  // drive: only the bad entries are told.
  scratch.fake().SetEnvironment("TOLVANIX_DRIVES", "C=D:\\x; c = D:\\ ;bogus;D=relative;;");
#else
  // Only "bogus" and "D=relative" are told: blanks around the letter and the path, a lower-case
  // letter, a repeated drive and empty entries all pass without a word.
  scratch.fake().SetEnvironment("TOLVANIX_DRIVES", "C=/x; c = / ;bogus;D=relative;;");
#endif
  // The configuration is read first because the complaint about Q: comes from its STATIST line.
  const std::vector<std::string> problems = [&] {
    EXPECT_EQ(base::ReadConfiguration(scratch.ctx()), base::ConfigResult::kLoaded);
    return DriveProblems(scratch.ctx());
  }();
  std::vector<std::string> expected = {
      "TOLVANIX_DRIVES entry \"bogus\" is not LETTER=/DIRECTORY: ignored",
      "TOLVANIX_DRIVES entry \"D=relative\" is not LETTER=/DIRECTORY: ignored",
  };
#ifndef _WIN32
  expected.emplace_back("drive Q: of STATIST Q:\\STAT\\TVX is not mapped (TOLVANIX_DRIVES)");
#endif
  // The order counts too: bad entries as they stand in the variable, then the unmapped drive.
  EXPECT_EQ(problems, expected);
  EXPECT_EQ(RunWords({"SAVE"}), base::kExitPartFailed);
  for (const std::string& problem : expected) {
    EXPECT_NE(scratch.fake().Stderr().find("tolvanix: " + problem + "\n"), std::string::npos)
        << scratch.fake().Stderr();
  }
}

TEST_F(OptionsRun, CheckChangesNothingAndTellsWhatNeedsAttention) {
  WriteConfig("tolvanix.cfg", "OUTBOUND C:\\OUT\r\n");
  scratch.MakeDirs("out");
  EXPECT_EQ(RunWords({"--check"}), base::kExitOk) << scratch.fake().Stdout();
  EXPECT_NE(scratch.fake().Stdout().find("Nothing needs attention."), std::string::npos);
  EXPECT_FALSE(scratch.Exists("tvx.log"));
  EXPECT_FALSE(scratch.Exists("save"));

  WriteConfig("tolvanix.cfg", "OUTBOUND C:\\OUT\r\nOUTBOUD C:\\X\r\n");
  // SAVE beside --check must not save, as the missing folder below shows. With -q the exit code
  // alone carries the result, so the next run repeats the check for its text.
  EXPECT_EQ(RunWords({"SAVE", "--check", "-q"}), base::kExitPartFailed);
  EXPECT_EQ(RunWords({"--check"}), base::kExitPartFailed);
  EXPECT_NE(scratch.fake().Stdout().find("line 6: \"OUTBOUD\" is not a keyword"), std::string::npos)
      << scratch.fake().Stdout();
  EXPECT_FALSE(scratch.Exists("tvx.log"));
  EXPECT_FALSE(scratch.Exists("save"));
}

TEST_F(OptionsRun, CheckTellsAFolderItCannotLookAt) {
  WriteConfig("tolvanix.cfg", "OUTBOUND C:\\OUT\r\n");
  scratch.MakeDirs("out");
  // The folder exists but looking at it fails, so the report must say access denied.
  scratch.fake().FailMatching("Stat", "out", platform::kAccessDenied);
  EXPECT_EQ(RunWords({"--check"}), base::kExitPartFailed);
  const std::string& out = scratch.fake().Stdout();
  EXPECT_NE(out.find("C:\\OUT -> " + scratch.Host("out").string() +
                     ": cannot be looked at (access denied)"),
            std::string::npos)
      << out;
  // The trouble is told twice: above with the host path and the reason, here as a marked line
  // naming the keyword.
  EXPECT_NE(out.find("! OUTBOUND C:\\OUT cannot be looked at"), std::string::npos) << out;
}

}  // namespace
}  // namespace tvx::driver
