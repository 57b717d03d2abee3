// The configuration rewrite: what it keeps and what it regenerates, the round trip on every
// day of the week, and its atomicity under failing file operations and power cuts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "base/config.h"
#include "base/context.h"
#include "platform/fault_platform.h"
#include "platform/files.h"
#include "support/fault_loop.h"
#include "support/scratch.h"

namespace tvx::base {
namespace {

// A Thursday (4) at 22:10:01. The header shows this time as 22:10:00, because its seconds are
// rounded down to an even number.
constexpr platform::LocalTime kThursday{2026, 3, 5, 22, 10, 1, 4};
constexpr std::string_view kRule =
    ";---------------------------------------------------------------------------";

// The closing newline of a text adds no empty line, so indexes into the result match the
// source_line values of the nodes.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes lines rather than a text, so the result of RewrittenLines can be read back directly. The
// weekday has no default, because the tests read the same lines on different days.
Configuration Parse(const std::vector<std::string>& lines, int weekday) {
  return ParseConfiguration(lines, weekday, "C:\\FIDO");
}

// A hand-written file: comments, letter cases, nodes of different days, a node without a
// day list, a point, a node of another zone and a line the reader does not know.
constexpr std::string_view kHandWritten =
    "; My configuration, written by hand\n"
    "address 2:2448/4000.0\n"
    "ADDRESS 2:2448/4000.1\n"
    "Sysop Vasko Bobo\n"
    "OUTBOUND C:\\FIDO\\OUTBOUND\\\n"
    "netmail c:\\fido\\netmail\n"
    "BACKUP C:\\FIDO\\SAVE\n"
    "LOGFILE C:\\FIDO\\TOLVANIX.LOG\n"
    "LOGLEVEL 3\n"
    "STATIST C:\\FIDO\\TOLVSTAT\n"
    "STATMAIL TRUE\n"
    "MAXSAVE 030\n"
    "MAXREST 040\n"
    "FLAGS C:\\FIDO\\EXIT.NOW\n"
    "\n"
    "; nodes for the weekdays\n"
    "NODE 2:2448/4001.0 D=12345 T=2200-0600 MS=030 MR=030 A=HLO PWD=alpha\n"
    "NODE 2:2448/4002.0 D=06 T=0000-2400 MS=1000 A=CLO\n"
    "node 2:2448/4000.7 T=2300-0500 MS=010 MR=010 A=FLO PWD=point\n"
    "NODE 1:105/42.0 D=135 T=2000-0800 MS=050 MR=050 A=DLO PWD=faraway\n"
    "NODE 2:2448/4003.0 D=2 T=2200-0600 MS=020 MR=020 A=HLO\n"
    "NODE 2:2448/4004.0 D=9 T=2200-0600\n"
    "ROUTING 2:2448/4001 via hub\n";

/// What the robot may do to a node: a new window, new limits and a new password.
void Change(NodeEntry& node) {
  // Wraps at midnight: 22 becomes 23 and 23 becomes 0. Since the result depends on the old value,
  // a node may be changed only once per read, or the expected and the actual values drift apart.
  node.from_hour = static_cast<std::uint16_t>((node.from_hour + 1) % 24);
  node.until_minute = 30;
  node.max_save = static_cast<std::uint16_t>(node.max_save + 1);
  node.max_restore = 7;
  // The last digit of the node number tells the passwords apart: 4001 gets NEW1 and 42 gets NEW2.
  // Upper case and within 8 characters, so the password reads back unchanged.
  node.password = "NEW" + std::to_string(node.address.node % 10);
}

// Compares what a run would work with, field by field. The source lines and the line numbers of
// the nodes are left out, since the header of a rewritten file moves every line down.
void ExpectSameTables(const Configuration& got, const Configuration& want) {
  const Settings& a = got.settings;
  const Settings& b = want.settings;
  EXPECT_EQ(a.sysop_name, b.sysop_name);
  EXPECT_EQ(a.netmail_path, b.netmail_path);
  EXPECT_EQ(a.outbound_path, b.outbound_path);
  EXPECT_EQ(a.backup_path, b.backup_path);
  EXPECT_EQ(a.log_file_name, b.log_file_name);
  EXPECT_EQ(a.log_level, b.log_level);
  EXPECT_EQ(a.statistics_file, b.statistics_file);
  EXPECT_EQ(a.stat_mail, b.stat_mail);
  EXPECT_EQ(a.global_max_save, b.global_max_save);
  EXPECT_EQ(a.global_max_restore, b.global_max_restore);
  EXPECT_EQ(a.main_zone_hex, b.main_zone_hex);
  EXPECT_EQ(got.own_addresses, want.own_addresses);
  EXPECT_EQ(got.flag_files, want.flag_files);
  // Stops before the loop when the counts differ, since the loop indexes both lists. It ends only
  // this helper; the calling test goes on.
  ASSERT_EQ(got.nodes.size(), want.nodes.size());
  for (std::size_t i = 0; i < got.nodes.size(); ++i) {
    const NodeEntry& x = got.nodes[i];
    const NodeEntry& y = want.nodes[i];
    SCOPED_TRACE("node " + AddressText(y.address));
    EXPECT_EQ(x.address, y.address);
    EXPECT_EQ(x.zone_hex, y.zone_hex);
    EXPECT_EQ(x.base_name, y.base_name);
    EXPECT_EQ(x.from_hour, y.from_hour);
    EXPECT_EQ(x.from_minute, y.from_minute);
    EXPECT_EQ(x.until_hour, y.until_hour);
    EXPECT_EQ(x.until_minute, y.until_minute);
    EXPECT_EQ(x.max_save, y.max_save);
    EXPECT_EQ(x.max_restore, y.max_restore);
    EXPECT_EQ(x.flow_type, y.flow_type);
    EXPECT_EQ(x.password, y.password);
    // A node without a day list is loaded every day, and the rewrite says so.
    const auto every_day = [](const std::string& days) { return days.empty() ? "0123456" : days; };
    // Without this an empty list and "0123456" would count as different, although both load the
    // node on every day.
    EXPECT_EQ(every_day(x.day_list), every_day(y.day_list));
  }
}

// Tries all 49 pairs of a day on which the file is rewritten and a day on which it is read. A
// rewrite sees only the nodes of its own day, so this shows that it neither loses nor alters the
// lines of the others.
TEST(WriteConfiguration, RoundTripOnEveryDayOfTheWeek) {
  const std::vector<std::string> original = Lines(kHandWritten);
  for (int today = 0; today < 7; ++today) {
    SCOPED_TRACE("rewritten on day " + std::to_string(today));
    Configuration config = Parse(original, today);
    // The point 4000.7 has no day list, so every weekday loads at least one node and no round goes
    // by without a change.
    ASSERT_FALSE(config.nodes.empty());
    std::set<std::size_t> changed_lines;
    for (NodeEntry& node : config.nodes) {
      Change(node);
      changed_lines.insert(node.source_line);
    }
    const std::vector<std::string> rewritten = RewrittenLines(config, kThursday);

    // On every day the new file gives what the old one gave, with today's changes made to
    // the lines that today's nodes came from.
    for (int day = 0; day < 7; ++day) {
      SCOPED_TRACE("read back on day " + std::to_string(day));
      Configuration want = Parse(original, day);
      for (NodeEntry& node : want.nodes) {
        // Makes today's change on a fresh read of the original, which gives the values the
        // rewritten file has to hold for that day.
        if (changed_lines.contains(node.source_line)) Change(node);
      }
      ExpectSameTables(Parse(rewritten, day), want);
    }
  }
}

TEST(WriteConfiguration, KeepsEveryLineItDoesNotRegenerate) {
  const std::vector<std::string> original = Lines(kHandWritten);
  Configuration config = Parse(original, 4);  // Thursday: 4001 and the point 4000.7
  ASSERT_EQ(config.nodes.size(), 2u);
  // One changed field per node is enough to have its whole line written anew.
  config.nodes[0].password = "BETA";
  config.nodes[1].from_hour = 21;

  const std::vector<std::string> rewritten = RewrittenLines(config, kThursday);
  std::vector<std::string> want = {
      std::string(kRule), "; Tolvanix configuration file - last changes on 03-05-26 22:10:00",
      std::string(kRule)};
  // Starts from the original lines as they are, so comments, letter cases, the nodes of other days
  // and the unknown ROUTING line all have to come back unchanged.
  want.insert(want.end(), original.begin(), original.end());
  // +3 for the header; the rest stays in place, word for word.
  want[3 + 16] = "NODE 2:2448/4001.0 D=12345 T=2200-0600 MS=030 MR=030 A=HLO PWD=BETA";
  // The change was only the hour, but the whole line takes the standard form: "node" in capitals,
  // the missing day list written out and the password as it was read, in upper case.
  want[3 + 18] = "NODE 2:2448/4000.7 D=0123456 T=2100-0500 MS=010 MR=010 A=FLO PWD=POINT";
  want.push_back(std::string(kRule));
  EXPECT_EQ(rewritten, want);
}

// The header and the closing rule of the first rewrite must be recognised and replaced. If they
// were kept as ordinary comments, the file would grow by four lines with every rewrite.
TEST(WriteConfiguration, ASecondRewriteChangesOnlyTheDate) {
  Configuration config = Parse(Lines(kHandWritten), 1);
  for (NodeEntry& node : config.nodes) Change(node);
  const std::vector<std::string> first = RewrittenLines(config, kThursday);

  platform::LocalTime later = kThursday;
  later.day = 6;
  // 59 seconds show as 58 in the header, by the same rounding that turns 1 into 00.
  later.second = 59;
  const std::vector<std::string> second = RewrittenLines(Parse(first, 1), later);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Index 1 is the header line with the date, the only one that may differ.
    if (i == 1) {
      EXPECT_EQ(second[i], "; Tolvanix configuration file - last changes on 03-06-26 22:10:58");
    } else {
      EXPECT_EQ(second[i], first[i]) << "line " << i;
    }
  }
}

TEST(WriteConfiguration, RegeneratedLinesUseTheStandardForms) {
  const std::vector<std::string> original = Lines(
      "ADDRESS 9:999/4660\n"
      "MAXSAVE 030\n"
      "NODE 9:999/4660.0 D=12345 T=2200-0600 MS=030 MR=030 A=HLO\n"
      "NODE 9:999/1.0   d=4   a=clo   ms=5\n"
      "NODE 9:999/2.0 D=4 T=2200-0600 A=HLO PWD=OLD\n"
      "NODE 9:999/3.0 D=4\x01x9 T=2200-0600 A=HLO");
  Configuration config = Parse(original, 4);
  ASSERT_EQ(config.nodes.size(), 4u);
  config.own_addresses[0].point = 1;
  // Changes the global limit after the nodes were read. They hold limits of their own by then, so
  // their lines keep MS=030 and only the MAXSAVE line changes.
  config.settings.global_max_save = 7;
  config.nodes[0].from_hour = 23;
  config.nodes[0].until_minute = 5;
  config.nodes[0].max_save = 5;
  config.nodes[0].password = "NEWPASS";
  // This node has no T= and was read as 0000-0000, so the new line shows 0000-2400.
  config.nodes[1].until_hour = 24;
  // Without a password the PWD= field is left out altogether, not written empty.
  config.nodes[2].password.clear();
  config.nodes[3].max_save = 1;

  const std::vector<std::string> lines = RewrittenLines(config, kThursday);
  // Three header lines, the six lines of the text and the closing rule.
  ASSERT_EQ(lines.size(), 3u + 6u + 1u);
  EXPECT_EQ(lines[3], "ADDRESS 9:999/4660.1");
  // Written with three digits, the width that the reader takes from this line.
  EXPECT_EQ(lines[4], "MAXSAVE 007");
  EXPECT_EQ(lines[5], "NODE 9:999/4660.0 D=12345 T=2300-0605 MS=005 MR=030 A=HLO PWD=NEWPASS");
  EXPECT_EQ(lines[6], "NODE 9:999/1.0 D=4 T=0000-2400 MS=005 MR=030 A=CLO");
  EXPECT_EQ(lines[7], "NODE 9:999/2.0 D=4 T=2200-0600 MS=030 MR=030 A=HLO");
  // Only the day digits of a day list count, and only they are written again.
  EXPECT_EQ(lines[8], "NODE 9:999/3.0 D=4 T=2200-0600 MS=001 MR=030 A=HLO");
}

// Values without a line of their own are put in by kind: an address after the last ADDRESS line,
// then the settings and the flag file, a node after the last NODE line. The two comments keep
// their places around them.
TEST(WriteConfiguration, NewValuesGoToTheirStandardPlaces) {
  const std::vector<std::string> original = Lines(
      "ADDRESS 2:2448/4000.0\n"
      "; the nodes\n"
      "NODE 2:2448/4001.0 D=4 T=2200-0600 MS=030 MR=030 A=HLO\n"
      "; end of my file");
  Configuration config = Parse(original, 4);
  config.own_addresses.push_back({2, 2448, 4000, 1});
  config.settings.sysop_name = "Vasko Bobo";
  config.settings.log_level = 2;
  config.settings.global_max_restore = 0;
  config.flag_files.push_back("C:\\FIDO\\EXIT.NOW");
  NodeEntry added;
  added.address = {2, 2448, 4005, 0};
  // The two derived names are filled in by hand because the comparison at the end checks them
  // against those the reader makes from the address.
  added.zone_hex = ZoneExtension(2);
  added.base_name = OutboundBaseName(2448, 4005, 0);
  // The text has only four lines, so index 99 matches none of them and the node is written as a
  // new one. Its day list is left empty, which gives D=0123456.
  added.source_line = 99;
  added.from_hour = 1;
  added.max_save = 1;
  added.max_restore = 2;
  added.flow_type = "FLO";
  config.nodes.push_back(added);
  // Equal to the value that was read, so no OUTBOUND line may appear: a default is not written out
  // just because it is in force.
  config.settings.outbound_path = config.source.read_settings.outbound_path;  // unchanged

  const std::vector<std::string> want = {
      std::string(kRule),
      "; Tolvanix configuration file - last changes on 03-05-26 22:10:00",
      std::string(kRule),
      "ADDRESS 2:2448/4000.0",
      "ADDRESS 2:2448/4000.1",
      "SYSOP Vasko Bobo",
      "LOGLEVEL 2",
      "MAXREST 000",  // a limit of 0 is written, so that it reads back as 0
      "FLAGS C:\\FIDO\\EXIT.NOW",
      "; the nodes",
      "NODE 2:2448/4001.0 D=4 T=2200-0600 MS=030 MR=030 A=HLO",
      "NODE 2:2448/4005.0 D=0123456 T=0100-0000 MS=001 MR=002 A=FLO",
      "; end of my file",
      std::string(kRule),
  };
  const std::vector<std::string> lines = RewrittenLines(config, kThursday);
  EXPECT_EQ(lines, want);
  ExpectSameTables(Parse(lines, 4), config);
}

TEST(WriteConfiguration, EntriesGoneFromMemoryLoseTheirLines) {
  Configuration config = Parse(Lines("ADDRESS 2:1/1.0\nADDRESS 2:1/2.0\nFLAGS C:\\A\n"
                                     "NODE 2:1/3.0 D=4\nNODE 2:1/4.0 D=4\nNODE 2:1/5.0 D=3"),
                               4);
  config.own_addresses.pop_back();
  config.flag_files.clear();
  // Removes 2:1/3.0. Node 2:1/5.0 is not in memory either, but only because its day is Wednesday,
  // so its line has to stay; the rewrite must tell a removed node from one that was not loaded.
  config.nodes.erase(config.nodes.begin());
  const std::vector<std::string> lines = RewrittenLines(config, kThursday);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"ADDRESS 2:1/1.0", "NODE 2:1/4.0 D=4", "NODE 2:1/5.0 D=3",
                                      std::string(kRule)}));
}

// ---- The file operations ---------------------------------------------------------------------

std::filesystem::perms Permissions(const std::filesystem::path& path) {
  // The mask leaves only the permission bits, so the result can be compared with a plain set of
  // them.
  return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

// Differs from the owner-only bits that a rewrite gives when there is no old file, so a rewrite
// that failed to carry the bits over would show.
constexpr auto kOwnerAndGroupRead = std::filesystem::perms::owner_read |
                                    std::filesystem::perms::owner_write |
                                    std::filesystem::perms::group_read;

/// A scratch system whose configuration has been read on Thursday and changed in memory.
struct ChangedSystem {
  // The clock starts at the same time that new_text is made with; otherwise the date in the header
  // would differ and the exact comparison of the texts would fail.
  ChangedSystem() : scratch(kThursday) {
    old_text = platform::JoinTextLines(Lines(kHandWritten));
    scratch.WriteFile("tolvanix.cfg", old_text);
    // An older backup with a text of its own shows whether a rewrite replaced it or left it alone.
    scratch.WriteFile("tolvanix.bak", "the generation before\r\n");
    std::filesystem::permissions(scratch.Host("tolvanix.cfg"), kOwnerAndGroupRead);
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kLoaded);
    for (NodeEntry& node : scratch.ctx().config.nodes) Change(node);
    // Must follow the changes, since it records the text that the rewrite is expected to write.
    new_text = platform::JoinTextLines(RewrittenLines(scratch.ctx().config, kThursday));
  }
  test::Scratch scratch;
  std::string old_text;
  std::string new_text;
};

TEST(WriteConfiguration, KeepsThePreviousFileAndThePermissions) {
  ChangedSystem system;
  test::Scratch& scratch = system.scratch;
  ASSERT_TRUE(WriteConfiguration(scratch.ctx()));
  EXPECT_EQ(scratch.ReadFile("tolvanix.cfg"), system.new_text);
  EXPECT_EQ(scratch.ReadFile("tolvanix.bak"), system.old_text);
  // The working file must be gone once the rewrite has succeeded.
  EXPECT_FALSE(scratch.Exists("tolvanix.$$$"));
  EXPECT_EQ(Permissions(scratch.Host("tolvanix.cfg")), kOwnerAndGroupRead);
  EXPECT_EQ(Permissions(scratch.Host("tolvanix.bak")), kOwnerAndGroupRead);
  // "tolvanix.cfg" is only ever replaced by a rename over it, never deleted or moved away.
  for (const std::string& operation : scratch.fake().Journal()) {
    if (operation.find("tolvanix.cfg") == std::string::npos) continue;
    EXPECT_FALSE(operation.starts_with("DeleteFile") || operation.starts_with("RenameFile"))
        << operation;
  }

  // A second rewrite in the same run, with one more change, finds its lines again.
  scratch.ctx().config.nodes[0].password = "AGAIN";
  // The first rewrite moved every line down by three, so the line numbers held in memory have to
  // follow the new file. With the old numbers this change would land on the wrong line.
  ASSERT_TRUE(WriteConfiguration(scratch.ctx()));
  EXPECT_EQ(scratch.ReadFile("tolvanix.bak"), system.new_text);
  const auto text = scratch.ReadFile("tolvanix.cfg");
  ASSERT_TRUE(text);
  Configuration reread = Parse(platform::SplitTextLines(*text), 4);
  ExpectSameTables(reread, scratch.ctx().config);
  // The same number of lines shows that the second rewrite replaced the header and did not add
  // another.
  EXPECT_EQ(platform::SplitTextLines(*text).size(),
            platform::SplitTextLines(system.new_text).size());
}

// A rewrite keeps each line's own line end; a new line takes the end most lines of the file
// have (CR LF when the file had none to tell).
TEST(WriteConfiguration, KeepsEachLinesOwnLineEnd) {
  struct Case {
    const char* name;
    const char* end;    // of every line but the comment
    const char* other;  // the comment's own end
    const char* usual;  // what a new line gets
  };
  for (const Case& c :
       {Case{"LF", "\n", "\n", "\n"}, Case{"CR LF", "\r\n", "\r\n", "\r\n"},
        Case{"LF with one CR LF line", "\n", "\r\n", "\n"}, Case{"CR", "\r", "\r", "\r"}}) {
    SCOPED_TRACE(c.name);
    test::Scratch scratch(kThursday);
    const std::string old_text = std::string("ADDRESS 2:2448/4000") + c.end + "; mine" + c.other +
                                 "NODE 2:2448/1 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO" + c.end;
    scratch.WriteFile("tolvanix.cfg", old_text);
    ASSERT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kLoaded);
    scratch.ctx().config.nodes.at(0).password = "NEW";  // the node's line is rewritten
    scratch.ctx().config.settings.sysop_name = "Joe";   // a new SYSOP line
    ASSERT_TRUE(WriteConfiguration(scratch.ctx()));
    const std::string text = scratch.ReadFile("tolvanix.cfg").value();
    EXPECT_NE(text.find(std::string("; mine") + c.other), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("ADDRESS 2:2448/4000") + c.end), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("PWD=NEW") + c.end), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Joe") + c.usual), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(kRule) + c.usual), std::string::npos) << text;
    const std::string usual = c.usual;
    if (usual == "\n") {  // no CR but the comment's own
      EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), std::string(c.other) == "\r\n" ? 1 : 0)
          << text;
    }
  }
}

TEST(WriteConfiguration, AFileGoneSinceTheStartIsWrittenPrivate) {
  ChangedSystem system;
  test::Scratch& scratch = system.scratch;
  // Removed directly on the disk after the read, so the rewrite has only the lines in memory to
  // work from. There is nothing to back up, so the older backup stays, and there are no bits to
  // copy, so the new file is for its owner alone.
  std::filesystem::remove(scratch.Host("tolvanix.cfg"));
  ASSERT_TRUE(WriteConfiguration(scratch.ctx()));
  EXPECT_EQ(scratch.ReadFile("tolvanix.cfg"), system.new_text);
  EXPECT_EQ(scratch.ReadFile("tolvanix.bak"), "the generation before\r\n");
  EXPECT_EQ(Permissions(scratch.Host("tolvanix.cfg")),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

/// A rewrite with every file operation failed in turn (or the power cut after each): after
/// each trial a readable configuration with the old or the new text stands, with its
/// permission bits, and the previous file beside it once the new one is in place.
void FailEachStep(test::Fault fault) {
  struct RewriteWorld : ChangedSystem {
    platform::FaultPlatform& fake() { return scratch.fake(); }
    bool written = false;
  };
  test::FaultScenario<RewriteWorld> scenario;
  scenario.run = [](RewriteWorld& world) {
    // Keeps the answer of the rewrite, because the check below depends on what the caller was
    // told.
    world.written = WriteConfiguration(world.scratch.ctx());
  };
  scenario.after_fault = [](RewriteWorld& world, const test::FaultTrial&) {
    world.fake().ResetFaults();
    test::Broken broken;
    const auto cfg = world.scratch.ReadFile("tolvanix.cfg");
    if (!cfg) return test::Broken{"no tolvanix.cfg left"};
    // The answer and the disk must agree: the new text after true, the old one after false. A
    // fault that strikes once the new text is in place may therefore no longer turn the answer
    // into a failure.
    if (*cfg != (world.written ? world.new_text : world.old_text)) {
      broken.push_back(world.written ? "the rewrite said done, but the old text stands"
                                     : "the rewrite said failed, but the text changed");
    }
    if (Permissions(world.scratch.Host("tolvanix.cfg")) != kOwnerAndGroupRead) {
      broken.push_back("tolvanix.cfg lost its permission bits");
    }
    const auto bak = world.scratch.ReadFile("tolvanix.bak");
    if (!bak) broken.push_back("no tolvanix.bak left");
    // The content counts only after a success. After a failed rewrite the backup may hold the
    // older generation or already the old text, but it must exist.
    if (bak && world.written && *bak != world.old_text)
      broken.push_back("tolvanix.bak is not the old text");
    return broken;
  };
  const auto result = test::EveryOperationInTurn(
      scenario, fault,
      fault == test::Fault::kPowerCut ? platform::kPowerCut : platform::kDiskWriteError);
  // The text is built only when the expectation fails, that is when result.broken holds something,
  // so the arrow does not reach into an empty result.
  EXPECT_FALSE(result.broken) << result.broken->Text();
  // Guards against a test that passes because hardly any operation was reached: there must be at
  // least nine trials.
  EXPECT_GT(result.trials, 8u);  // the rewrite was failed at every one of its steps
}

TEST(WriteConfiguration, EveryFailedStepLeavesTheOldOrTheNewFile) {
  // A single operation reports a write error in each trial, and the rewrite then ends with its own
  // answer.
  FailEachStep(test::Fault::kFailOnce);
}

TEST(WriteConfiguration, APowerCutAfterAnyStepLeavesTheOldOrTheNewFile) {
  FailEachStep(test::Fault::kPowerCut);
}

}  // namespace
}  // namespace tvx::base
