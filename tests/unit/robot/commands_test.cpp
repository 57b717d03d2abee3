// The six commands, one upper-cased body line at a time: what each changes in the node's
// entry and which flags it sets.
#include <gtest/gtest.h>

#include "base/config.h"
#include "robot/commands.h"

namespace tvx::robot::test {
namespace {

using Lines = std::vector<std::string>;

// The starting limits equal the default global maxima of 30, so a request for 50 leaves the node
// at 30 and just the changed flag shows that the command was taken. The minutes are left at their
// default, which the cases expect to be 0.
base::NodeEntry StartNode() {
  base::NodeEntry node;
  node.address = {9, 9990, 55, 1};
  node.from_hour = 22;
  node.until_hour = 6;
  node.max_save = 30;
  node.max_restore = 30;
  node.flow_type = "HLO";
  node.password = "SECRET";
  return node;
}

// The defaults repeat what StartNode sets, so a case states no more than its differences. A case
// that leaves them alone therefore also checks that window, limits and password stayed as they
// were. Change the two together.
struct Expected {
  BackupWindow window{22, 0, 6, 0};
  std::uint16_t max_save = 30;
  std::uint16_t max_restore = 30;
  std::string password = "SECRET";
  // Flags: help, status, time, password, MaxSave, MaxRestore, password refused.
  std::string flags;  // letters of the flags set: h s t p m r x
};

// The lines go in order to one node and one outcome, so a later line sees what an earlier one
// left: of two %TIME lines the second decides the window.
struct CommandCase {
  const char* name;
  Lines lines;
  Expected expected;
};

// Turns the flags into one string, so that a single comparison catches a missing flag as well as
// one set too many. The letters come in the order of the tests below, so an expectation must be
// spelled that way: "smr", not "rms". The list flag has no letter here; a separate test looks at
// it.
std::string FlagLetters(const CommandOutcome& outcome) {
  std::string letters;
  if (outcome.help) letters += 'h';
  if (outcome.status) letters += 's';
  if (outcome.time_changed) letters += 't';
  if (outcome.password_changed) letters += 'p';
  if (outcome.max_save_changed) letters += 'm';
  if (outcome.max_restore_changed) letters += 'r';
  if (outcome.password_refused) letters += 'x';
  return letters;
}

// An accepted %TIME sets the status flag beside its own, hence "st": the sender also gets the
// resulting setup back.
Expected Window(std::uint16_t fh, std::uint16_t fm, std::uint16_t uh, std::uint16_t um) {
  Expected expected;
  expected.window = {fh, fm, uh, um};
  expected.flags = "st";
  return expected;
}

// The flags are a parameter because a case may change one limit or both: "sm", "sr" or "smr". They
// are set even when clamping leaves the number as it was.
Expected Limits(std::uint16_t save, std::uint16_t restore, std::string flags) {
  Expected expected;
  expected.max_save = save;
  expected.max_restore = restore;
  expected.flags = std::move(flags);
  return expected;
}

Expected Password(std::string password) {
  Expected expected;
  expected.password = std::move(password);
  expected.flags = "sp";
  return expected;
}

// For lines that must leave the node's settings as they were. The flags need not be empty: a
// refused password gives "sx", so it still asks for the status.
Expected Flags(std::string flags) {
  Expected expected;
  expected.flags = std::move(flags);
  return expected;
}

// Number fields have a fixed width. In "$A00-0600" the hour is "$A", hexadecimal 10, and the
// minute "00"; in "2300--100" the first dash separates and "-1" is the until hour, which is
// negative, so the line is dropped. A password is cut to eight characters before it is checked: "X
// D=5" is refused, but the " D=5" behind "ABCDEFGH" is gone by then. The literal with \x1A is
// split in two because C and D would otherwise be read as more hex digits.
const CommandCase kCases[] = {
    {"TimeAccepted", {"%TIME 2300-0530"}, Window(23, 0, 5, 30)},
    {"TimeHexField", {"%TIME $A00-0600"}, Window(10, 0, 6, 0)},
    {"TimeFieldNotANumberIsZero", {"%TIME AB00-0600"}, Window(0, 0, 6, 0)},
    // Not checked against the clock: any two-character number is stored.
    {"Time9999", {"%TIME 9999-9999"}, Window(99, 99, 99, 99)},
    {"TimeTrailingBlankIgnored", {"%TIME 2300-0530 "}, Flags("")},
    {"TimeWithColonsIgnored", {"%TIME 22:00-06:00"}, Flags("")},
    {"TimeOtherSeparatorIgnored", {"%TIME 2300+0530"}, Flags("")},
    {"TimeWithoutArgumentIgnored", {"%TIME"}, Flags("")},
    // A field that reads as a negative number fits no window field: the line is ignored.
    {"TimeNegativeFromIgnored", {"%TIME -100-0600"}, Flags("")},
    {"TimeNegativeUntilIgnored", {"%TIME 2300--100"}, Flags("")},
    {"TwoTimeLinesLastWins", {"%TIME 2300-0500", "%TIME 0100-0215"}, Window(1, 0, 2, 15)},
    {"MaxSave50ClampsToGlobal", {"%MAXSAVE 50"}, Limits(30, 30, "sm")},
    {"MaxSaveNegativeIsZero", {"%MAXSAVE -5"}, Limits(0, 30, "sm")},
    {"MaxSave1000ReadsOnly100", {"%MAXSAVE 1000"}, Limits(30, 30, "sm")},
    {"MaxSaveAloneIsZero", {"%MAXSAVE"}, Limits(0, 30, "sm")},
    {"MaxSaveNotANumberIsZero", {"%MAXSAVE 5X"}, Limits(0, 30, "sm")},
    {"MaxSaveLeadingZeros", {"%MAXSAVE 007"}, Limits(7, 30, "sm")},
    {"MaxSaveHex", {"%MAXSAVE $1A"}, Limits(26, 30, "sm")},
    {"BothLimits", {"%MAXSAVE 5", "%MAXREST 3"}, Limits(5, 3, "smr")},
    {"MaxRestClampsToGlobal", {"%MAXREST 999"}, Limits(30, 30, "sr")},
    {"PwdTenCharactersKeepsEight", {"%PWD ABCDEFGHIJ"}, Password("ABCDEFGH")},
    {"PwdAloneSetsEmpty", {"%PWD"}, Password("")},
    {"PwdDropsTrailingBlanks", {"%PWD AB  "}, Password("AB")},
    // A value that could end or split the NODE line it is stored in is refused whole.
    {"PwdWithEndOfFileRefused",
     {"%PWD AB\x1A"
      "CD"},
     Flags("sx")},
    {"PwdWithFieldRefused", {"%PWD X D=5"}, Flags("sx")},
    {"PwdWithEqualsRefused", {"%PWD A=B"}, Flags("sx")},
    {"PwdTextBehindTheEighthCharacterIsNotLookedAt", {"%PWD ABCDEFGH D=5"}, Password("ABCDEFGH")},
    {"PwdWithControlRefused", {"%PWD A\tB"}, Flags("sx")},
    {"Help", {"%HELP"}, Flags("h")},
    {"HelpWordWithMore", {"%HELPME"}, Flags("h")},
    {"Status", {"%STATUS"}, Flags("s")},
    {"BlankBeforeStatusIsNoCommand", {" %STATUS"}, Flags("")},
    {"QuoteBeforeHelpIsNoCommand", {"> %HELP"}, Flags("")},
    {"PlainText", {"HELLO ROBOT", ""}, Flags("")},
    {"KludgeLine", {"\x01MSGID: 9:9990/55.1 12345678"}, Flags("")},
};

// The fixture is empty and serves the parameterized test. The plain tests below can use the same
// name, since GoogleTest registers the parameterized ones under "Robot/Commands" and the plain
// ones under "Commands".
class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, ChangeTheNodeAndSetTheirFlags) {
  const CommandCase& test = GetParam();
  base::Settings settings;  // MAXSAVE and MAXREST 30
  base::NodeEntry node = StartNode();
  // Must come before the first command: the outcome takes the old values from the node here, and
  // ApplyCommandLine then overwrites the node.
  CommandOutcome outcome = StartOutcome(node);
  for (const std::string& line : test.lines) ApplyCommandLine(settings, line, node, outcome);

  const Expected& expected = test.expected;
  EXPECT_EQ(node.from_hour, expected.window.from_hour);
  EXPECT_EQ(node.from_minute, expected.window.from_minute);
  EXPECT_EQ(node.until_hour, expected.window.until_hour);
  EXPECT_EQ(node.until_minute, expected.window.until_minute);
  EXPECT_EQ(node.max_save, expected.max_save);
  EXPECT_EQ(node.max_restore, expected.max_restore);
  EXPECT_EQ(node.password, expected.password);
  EXPECT_EQ(FlagLetters(outcome), expected.flags);
  // The old values are those from before the request, whatever its commands did.
  EXPECT_EQ(outcome.old_window.from_hour, 22);
  EXPECT_EQ(outcome.old_window.until_hour, 6);
  EXPECT_EQ(outcome.old_password, "SECRET");
  EXPECT_EQ(outcome.old_max_save, 30);
  EXPECT_EQ(outcome.old_max_restore, 30);
}

// GoogleTest appends this to the test's name, so the names in kCases must be unique and made of
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<CommandCase>& param_info) {
  return param_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Robot, Commands, ::testing::ValuesIn(kCases), CaseName);

// A negative maximum must act as 0 rather than be stored: in an unsigned 16-bit field -5 would
// turn into 65531, nearly no limit at all. Both a request above the maximum (10 against -5) and
// one below it (-3 against -1) end at 0.
TEST(Commands, NegativeGlobalMaximaBoundTheLimitsAtZero) {
  base::Settings settings;
  settings.global_max_save = -5;
  settings.global_max_restore = -1;
  base::NodeEntry node = StartNode();
  CommandOutcome outcome = StartOutcome(node);
  ApplyCommandLine(settings, "%MAXSAVE 10", node, outcome);
  ApplyCommandLine(settings, "%MAXREST -3", node, outcome);
  EXPECT_EQ(node.max_save, 0);
  EXPECT_EQ(node.max_restore, 0);
}

TEST(Commands, ReplyBlocksComeInTheirFixedOrderWithTheirLogTexts) {
  base::NodeEntry node = StartNode();
  CommandOutcome outcome = StartOutcome(node);
  // The body asks in the reverse order; the reply keeps its own.
  for (const char* line : {"%HELP", "%STATUS", "%MAXREST 3", "%PWD NEW", "%TIME 2300-0500"}) {
    ApplyCommandLine(base::Settings{}, line, node, outcome);
  }
  // The new values in the reply come from the node as it stands after the last command, the old
  // ones from the outcome, so the blocks can be built only when the whole body has been applied.
  const auto blocks = ReplyBlocks(node, outcome, Lines{"Help line one", "Help line two"});
  Lines log_texts;
  Lines all;
  // Joining the blocks also checks the empty lines where they meet: two between the change blocks,
  // but one between the status and the help text.
  for (const ReplyBlock& block : blocks) {
    log_texts.push_back(block.log_text);
    all.insert(all.end(), block.lines.begin(), block.lines.end());
  }
  EXPECT_EQ(log_texts, (Lines{"Changing backup time", "Changing user password",
                              "Changing MaxSave/MaxRestore", "Sending status", "Sending help"}));
  // Both limits are shown although only %MAXREST was sent, so MaxSave reads 030 on both sides.
  // Limits are padded to three digits, and the status block appears once however many commands
  // asked for it.
  EXPECT_EQ(all, (Lines{"",
                        "Changing backup time",
                        "====================",
                        "",
                        "Old backup time : from 2200 until 0600.",
                        "New backup time : from 2300 until 0500.",
                        "",
                        "",
                        "Changing user password",
                        "======================",
                        "",
                        "Old password : SECRET",
                        "New password : NEW",
                        "",
                        "",
                        "Changing MaxSave/MaxRestore",
                        "===========================",
                        "",
                        "MaxSave    - old : 030 new : 030",
                        "MaxRestore - old : 030 new : 003",
                        "",
                        "",
                        "Setup for 9:9990/55.1",
                        "=====================",
                        "",
                        "Backup      : from 2300 until 0500.",
                        "MaxSave     : 030",
                        "MaxRestore  : 003",
                        "Attach-Type : HLO",
                        "Password    : NEW",
                        "",
                        "Help line one",
                        "Help line two",
                        ""}));
}

TEST(Commands, StatusUnderlineFollowsTheAddressLength) {
  base::NodeEntry node = StartNode();
  node.address = {9, 9990, 55, 0};
  CommandOutcome outcome = StartOutcome(node);
  // Setting the flag by hand is enough, as the blocks are chosen from the flags and no command
  // line is needed.
  outcome.status = true;
  const auto blocks = ReplyBlocks(node, outcome, std::nullopt);
  // An ASSERT rather than an EXPECT, because it leaves the test before blocks[0] is read from an
  // empty vector.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].lines[1], "Setup for 9:9990/55.0");
  // "Setup for " has 10 characters and "9:9990/55.0" has 11, which makes 21.
  EXPECT_EQ(blocks[0].lines[2], std::string(21, '='));
}

// Without a help text the request is still answered: the block keeps its log text and carries a
// one-line notice.
TEST(Commands, HelpWithoutHelpFile) {
  base::NodeEntry node = StartNode();
  CommandOutcome outcome = StartOutcome(node);
  outcome.help = true;
  const auto blocks = ReplyBlocks(node, outcome, std::nullopt);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].log_text, "Sending help");
  EXPECT_EQ(blocks[0].lines, (Lines{"", "Help not available !", ""}));
}

}  // namespace
}  // namespace tvx::robot::test

namespace tvx::robot::test {
namespace {

// %LIST sets only its own flag, so that a request for it alone changes no setting.
TEST(Commands, ListAloneChangesNothing) {
  base::NodeEntry node = StartNode();
  CommandOutcome outcome = StartOutcome(node);
  ApplyCommandLine(base::Settings{}, "%LIST", node, outcome);
  EXPECT_TRUE(outcome.list);
  EXPECT_TRUE(outcome.ListOnly());
  EXPECT_TRUE(SameSettings(node, StartNode()));
  // The outcome is the same one, so the list flag stays set and the status flag joins it; that
  // alone ends ListOnly.
  ApplyCommandLine(base::Settings{}, "%STATUS", node, outcome);
  EXPECT_FALSE(outcome.ListOnly());
}

// The held lines come first, then the waiting ones by flavour; each by its file name alone,
// its control bytes escaped; after 200 a line tells how many more there are.
TEST(Commands, ListBlockNamesAtMost200FilesAndTheTotals) {
  base::NodeEntry node = StartNode();
  node.max_save = 5;
  base::NodeQueue queue;
  // 199 files of 10 bytes and the one of 7 below make 1997 bytes in 200 files. They fill the list
  // exactly, so both waiting files fall to the "2 more" line yet still count in the totals. The
  // leading ^ and the directory must not show in the list.
  for (int i = 0; i < 199; ++i) queue.held.push_back({"^C:\\FILES\\H" + std::to_string(i), 10});
  queue.held.push_back({"C:\\FILES\\BAD\x01NAME\r.ZIP", 7});
  queue.waiting[2] = {{"/srv/files/w1.zip", 1000}, {"/srv/files/w2.zip", 24}};
  queue.window.open = true;
  // The last value is the offset from UTC in seconds: 3600 is printed as +01:00.
  queue.window.next_close = platform::LocalTime{2026, 3, 6, 6, 0, 0, 5, 3600};
  const ReplyBlock block = ListBlock(node, queue);
  EXPECT_EQ(block.log_text, "Sending list");
  const Lines& lines = block.lines;
  // Four heading lines, 200 files, the line for the rest and six closing lines. The fixed indexes
  // below rely on this: files at 4 to 203, the rest at 204, the totals from 205.
  ASSERT_EQ(lines.size(), 4u + 200u + 1u + 6u);
  EXPECT_EQ(lines[1], "Waiting for 9:9990/55.1");
  EXPECT_EQ(lines[4], "Held            10  H0");
  EXPECT_EQ(lines[203], "Held             7  BAD\\x01NAME\\x0d.ZIP");
  EXPECT_EQ(lines[204], "... and 2 more not listed");
  EXPECT_EQ(Lines(lines.begin() + 205, lines.end()),
            (Lines{"", "Held back   : 1997 bytes in 200 files, MaxSave 005 = 5120000 bytes",
                   "Waiting     : 1024 bytes in 2 files, MaxRestore 030 = 30720000 bytes",
                   "Window      : from 2200 until 0600. Open now.",
                   "Closes next : 2026-03-06T06:00:00+01:00, when held attaches come back", ""}));

  // A short queue gets no line for the rest, so an empty line follows its one file directly. With
  // no closing time set, the window line says "never". The third waiting list, index 2, is shown
  // as DLO.
  base::NodeQueue few;
  few.waiting[2] = {{"/srv/files/w1.zip", 1000}};
  const Lines short_list = ListBlock(node, few).lines;
  EXPECT_EQ(short_list[4], "Waiting       1000  w1.zip (DLO)");
  EXPECT_EQ(short_list[5], "");
  EXPECT_EQ(short_list.back(), "");
  EXPECT_EQ(short_list[short_list.size() - 2], "Closes next : never");
}

}  // namespace
}  // namespace tvx::robot::test
