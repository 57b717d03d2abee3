// The statistics pass on a small system: a scratch drive C: with the outbound C:\FD\OUT (and
// C:\FD\OUT.001 for zone 1), the backup tree C:\SAVE, attached files in C:\FILES, the netmail
// area C:\FD\NET and a log at level 3. Files are looked at on the host directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "base/context.h"
#include "base/text.h"
#include "platform/files.h"
#include "stat/stat_pass.h"
#include "stat/stat_table.h"
#include "support/fault_loop.h"
#include "support/message_bytes.h"
#include "support/scratch.h"
#include "util/text.h"

#ifndef _WIN32
#include "platform/posix/posix_platform.h"  // the POSIX host's lookup counters
#endif

namespace tvx::stat {
namespace {

const std::string kRule(75, '-');
const std::string kHeader(kHeaderLine);

class StatWorld {
 public:
  explicit StatWorld(platform::LocalTime now = {2026, 3, 5, 22, 10, 1, 4}) : m_scratch(now) {
    base::Settings& s = ctx().config.settings;
    s.outbound_path = "C:\\FD\\OUT";
    s.backup_path = "C:\\SAVE";
    s.netmail_path = "C:\\FD\\NET";
    s.log_file_name = "C:\\FD\\TVX.LOG";
    s.log_level = 3;
    s.statistics_file = "C:\\FD\\STAT.TXT";
    s.sysop_name = "Vasko Vad";
    s.main_zone_hex = "002";
    ctx().config.own_addresses = {{2, 2, 0, 0}};
    for (const char* dir : {"FD/OUT", "FD/NET", "SAVE/FD/OUT", "FILES"}) m_scratch.MakeDirs(dir);
  }

  base::RunContext& ctx() { return m_scratch.ctx(); }
  tvx::test::Scratch& scratch() { return m_scratch; }

  base::NodeEntry& AddNode(base::NetAddress address, std::uint16_t max_save = 5,
                           std::uint16_t max_restore = 30) {
    base::NodeEntry node;
    node.address = address;
    node.zone_hex = base::ZoneExtension(address.zone);
    node.base_name = base::OutboundBaseName(address.net, address.node, address.point);
    node.from_hour = 22;
    node.until_hour = 6;
    node.max_save = max_save;
    node.max_restore = max_restore;
    node.flow_type = "HLO";
    return ctx().config.nodes.emplace_back(std::move(node));
  }

  void WriteLines(std::string_view relative, const std::vector<std::string>& lines) {
    m_scratch.WriteFile(relative, platform::JoinTextLines(lines));
  }
  void WriteSized(std::string_view relative, std::size_t size) {
    m_scratch.WriteFile(relative, std::string(size, 'x'));
  }

  void Run() { StatPass(ctx()); }

  /// The host path below the root of `relative`, each component matched without regard to
  /// case (the program creates lower-case names); as given when nothing matches.
  std::string Find(std::string_view relative) const {
    std::filesystem::path found;
    for (const auto& part : std::filesystem::path(std::string(relative))) {
      std::string name = part.string();
      std::error_code error;
      for (const auto& entry :
           std::filesystem::directory_iterator(m_scratch.Host(found.string()), error)) {
        if (util::EqualsIgnoringCase(entry.path().filename().string(), name)) {
          name = entry.path().filename().string();
        }
      }
      found /= name;
    }
    return found.string();
  }

  std::optional<std::string> Content(std::string_view relative) const {
    return m_scratch.ReadFile(Find(relative));
  }

  /// The lines of a file split at CR LF exactly; nullopt when it is missing.
  std::optional<std::vector<std::string>> CrLfLines(std::string_view relative) const {
    const auto content = Content(relative);
    if (!content) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content->find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(content->substr(start, end - start));
    }
    EXPECT_EQ(start, content->size()) << "text after the last CR LF";
    return lines;
  }

  /// The log's texts, without mark, date, time and program id; empty lines as "".
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    const std::string log = Content("FD/TVX.LOG").value_or(std::string());
    for (const std::string& line : platform::SplitTextLines(log)) {
      // "+ 05 Mar 22:10:01 TVANX  " stands before the text.
      texts.push_back(line.size() >= 25 ? line.substr(0, 2) + line.substr(25) : line);
    }
    return texts;
  }

  /// The names of the message files of the area.
  std::vector<std::string> MessageFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_scratch.Host("FD/NET"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  tvx::test::Scratch m_scratch;
};

/// The file's lines as the pass writes them around the rows.
std::vector<std::string> ExpectedTable(const std::string& title,
                                       const std::vector<std::string>& rows,
                                       const std::string& bytes, const std::string& megabytes) {
  std::vector<std::string> lines = {kRule, title, kRule, "", kHeader, kRule};
  lines.insert(lines.end(), rows.begin(), rows.end());
  for (const std::string& line : {kRule, bytes, megabytes, kRule}) lines.push_back(line);
  return lines;
}

/// The one node of the worked example: 1,536,000 bytes waiting in two flow files, 1,024,000
/// held back, among bundles, a TIC file, a missing file and a directory that count nothing.
void WriteExampleNode(StatWorld& world) {
  world.AddNode({2, 2, 1, 0});
  world.WriteSized("FILES/A.ZIP", 1'000'000);
  world.WriteSized("FILES/B.ZIP", 536'000);
  world.WriteSized("FILES/C.ZIP", 1'024'000);
  world.WriteSized("FILES/AB123456.TIC", 700);
  world.WriteSized("FD/OUT/00020001.PKT", 5'000);
  world.WriteSized("FD/OUT.001/00010001.PKT", 6'000);
  world.WriteLines("FD/OUT/00020001.flo",
                   {"^C:\\FILES\\A.ZIP", "C:\\FD\\OUT\\00020001.PKT", "^C:\\FILES\\MISSING.ZIP"});
  // Found in its own letter case; the line names its file in another one.
  world.WriteLines("FD/OUT/00020001.CLO", {"#c:\\files\\b.zip", "^C:\\FILES\\AB123456.TIC",
                                           "^c:\\fd\\out.001\\00010001.pkt", "^C:\\FILES"});
  world.WriteLines("SAVE/FD/OUT/00020001.tmp",
                   {"^C:\\FILES\\C.ZIP", "^C:\\FD\\OUT\\00020001.PKT", "^C:\\FILES\\AB123456.TIC"});
}

const char* const kExampleRow =
    " 2:2/1.0           2200-0600    1536000 (030)    1024000 (005)     2560000";
const char* const kExampleBytes =
    " Bytes                          1536000          1024000           2560000";
const char* const kExampleMegabytes =
    " Megabytes                                                             2.5";

TEST(StatPass, CountsAttachesOfAllFourFlowTypesAndTheBackupList) {
  StatWorld world;
  WriteExampleNode(world);
  // A second node whose lines name only files that do not exist gets no row.
  world.AddNode({2, 2, 2, 0});
  world.WriteLines("FD/OUT/00020002.dlo", {"^C:\\FILES\\GONE.ZIP", ""});
  world.Run();

  EXPECT_EQ(world.CrLfLines("FD/STAT.TXT"),
            ExpectedTable(" Tolvanix statistic day 064 - 03-05-26 22:10:00", {kExampleRow},
                          kExampleBytes, kExampleMegabytes));
  // Only the outbound and the backup tree are read: nothing is moved or made.
  EXPECT_TRUE(world.scratch().Exists("FD/OUT/00020001.flo"));
  EXPECT_TRUE(world.scratch().Exists("SAVE/FD/OUT/00020001.tmp"));
  EXPECT_TRUE(world.MessageFiles().empty());
}

// Lines the mailer has marked as sent wait no more; a Ctrl-Z is a byte of its line, and the
// lines after it are counted as the save pass moves them.
TEST(StatPass, SentLinesAreNotCountedAndACtrlZCutsNothing) {
  StatWorld world;
  world.AddNode({2, 2, 1, 0});
  world.WriteSized("FILES/SENT.ZIP", 5'000);
  world.WriteSized("FILES/AFTER.ZIP", 300);
  world.WriteSized("FILES/X\x1AY.ZIP", 20);
  world.scratch().WriteFile("FD/OUT/00020001.flo",
                            "~C:\\FILES\\SENT.ZIP\r\n^C:\\FILES\\X\x1AY.ZIP\r\n"
                            "^C:\\FILES\\AFTER.ZIP\r\n");
  world.Run();

  const auto lines = world.CrLfLines("FD/STAT.TXT");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 11u);
#ifdef _WIN32
  // Windows allows no Ctrl-Z in a file name: that attach is missing and counts nothing, the
  // line after it counts all the same.
  EXPECT_EQ((*lines)[6],
            " 2:2/1.0           2200-0600        300 (030)          0 (005)         300");
#else
  EXPECT_EQ((*lines)[6],
            " 2:2/1.0           2200-0600        320 (030)          0 (005)         320");
#endif
}

TEST(StatPass, PointsAndOtherZonesAreCountedInTheirOwnDirectories) {
  StatWorld world;
  world.AddNode({1, 3, 4, 5}, 0, 999);
  world.WriteSized("FILES/D.ZIP", 2'048);
  world.WriteSized("FILES/E.ZIP", 100);
  world.WriteLines("FD/OUT.001/00030004.PNT/00000005.hlo", {"^C:\\FILES\\D.ZIP"});
  world.WriteLines("SAVE/FD/OUT.001/00030004.PNT/00000005.tmp", {"^C:\\FILES\\E.ZIP"});
  // The same base name in the main zone's outbound is not this node's.
  world.WriteLines("FD/OUT/00030004.PNT/00000005.flo", {"^C:\\FILES\\D.ZIP"});
  world.Run();

  const auto lines = world.CrLfLines("FD/STAT.TXT");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 11u);
  EXPECT_EQ((*lines)[6],
            " 1:3/4.5           2200-0600       2048 (999)        100 (000)        2148");
}

TEST(StatPass, NothingWaitingGivesNoRowsAndZeros) {
  for (bool with_nodes : {false, true}) {
    StatWorld world;
    if (with_nodes) {
      world.AddNode({2, 2, 1, 0});
      world.AddNode({2, 2, 2, 0});
      world.WriteLines("FD/OUT/00020001.hlo", {"^C:\\FILES\\NOT.THERE", "^C:\\FD\\OUT\\X.PKT"});
      world.WriteSized("FD/OUT/X.PKT", 10);
    }
    world.Run();
    EXPECT_EQ(world.CrLfLines("FD/STAT.TXT"),
              ExpectedTable(" Tolvanix statistic day 064 - 03-05-26 22:10:00", {},
                            " Bytes                                0                0"
                            "                 0",
                            " Megabytes                                                     "
                            "        0.0"))
        << "with nodes: " << with_nodes;
  }
}

TEST(StatPass, FlowFileThatCannotBeReadCountsNothing) {
  StatWorld world;
  WriteExampleNode(world);
  world.scratch().fake().FailMatching("OpenFile", "00020001.flo", platform::kAccessDenied);
  world.Run();
  const auto lines = world.CrLfLines("FD/STAT.TXT");
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[6],
            " 2:2/1.0           2200-0600     536000 (030)    1024000 (005)     1560000");
}

TEST(StatPass, ScreenAndLogWithoutStatMail) {
  StatWorld world;
  WriteExampleNode(world);
  world.AddNode({2, 2, 2, 0});
  world.AddNode({2, 2, 3, 0});
  world.Run();

  const std::vector<std::string> screen = platform::SplitTextLines(world.scratch().ScreenText());
  EXPECT_EQ(screen, (std::vector<std::string>{"Creating statistic for day 064 - please wait !", "",
                                              "..."}));
  EXPECT_EQ(world.LogTexts(), (std::vector<std::string>{
                                  "+ TOLVANIX V0.26 DOS - Vasko-Software",
                                  "",
                                  "+ Begin, TolVanix V0.26 DOS; STAT",
                                  "* Creating statistics for day 064.",
                                  "+ End, TolVanix V0.26 DOS",
                                  "",
                              }));
  EXPECT_TRUE(world.MessageFiles().empty());
}

// ---- The netmail ---------------------------------------------------------------------------

using test::TextAt;
using test::WordAt;

TEST(StatPass, NetmailHeaderAndBody) {
  StatWorld world;
  world.ctx().config.settings.stat_mail = true;
  WriteExampleNode(world);
  world.scratch().WriteFile("FD/NET/7.msg", "");  // the next number is 8
  world.Run();

  EXPECT_EQ(world.MessageFiles(), (std::vector<std::string>{"7.msg", "8.msg"}));
  const std::string msg = world.Content("FD/NET/8.msg").value_or("");
  ASSERT_GT(msg.size(), 190u);
  EXPECT_EQ(TextAt(msg, 0, 36), "DaveVad");
  EXPECT_EQ(TextAt(msg, 36, 36), "Vasko Vad");
  EXPECT_EQ(TextAt(msg, 72, 72), "Tolvanix statistic");
  // The header date is taken before the MSGID serial's wait; its seconds are not kept.
  EXPECT_EQ(TextAt(msg, 144, 20), "05 Mar 26  22:10:00");
  EXPECT_EQ(WordAt(msg, 166), 0);  // destination node
  EXPECT_EQ(WordAt(msg, 168), 0);  // origin node
  EXPECT_EQ(WordAt(msg, 172), 2);  // origin net
  EXPECT_EQ(WordAt(msg, 174), 2);  // destination net
  EXPECT_EQ(WordAt(msg, 184), 0);  // reply to
  EXPECT_EQ(WordAt(msg, 186), 0x0101) << "Local and Private, nothing else";

  // The title is taken after the wait of one second: 22:10:02.
  const std::string title = " Tolvanix statistic day 064 - 03-05-26 22:10:02";
  const std::string body = std::string("\x01INTL 2:2/0 2:2/0\r") +
                           "\x01MSGID: 2:2/0.0 69a9ff3a\r" +  // 5 March 2026 22:10:02
                           "\x01PID: Tolvanix V0.26 DOS\r" + "\r" + kRule + "\r" + title + "\r" +
                           kRule + "\r" + "\r" + kHeader + "\r" + kRule + "\r" + kExampleRow +
                           "\r" + kRule + "\r" + kExampleBytes + "\r" + kExampleMegabytes + "\r" +
                           kRule + "\r" + "\r\r" + "--- Tolvanix+\r" + std::string(1, '\0');
  EXPECT_EQ(msg.substr(190), body);

  EXPECT_EQ(world.CrLfLines("FD/STAT.TXT"),
            ExpectedTable(title, {kExampleRow}, kExampleBytes, kExampleMegabytes));
  const std::vector<std::string> log = world.LogTexts();
  EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()),
            (std::vector<std::string>{
                "+ Begin, TolVanix V0.26 DOS; STAT",
                "* Creating statistics for day 064.",
                "* Creating C:\\FD\\NET\\8.MSG",
                "+ End, TolVanix V0.26 DOS",
                "",
            }));
}

TEST(StatPass, NetmailGoesToTheSysopOrToSysOp) {
  struct Case {
    const char* sysop;
    const char* to;
  };
  for (const Case& c : {Case{"Vasko Vad", "Vasko Vad"}, Case{"", "SysOp"}}) {
    StatWorld world;
    world.ctx().config.settings.stat_mail = true;
    world.ctx().config.settings.sysop_name = c.sysop;
    world.Run();
    const std::string msg = world.Content("FD/NET/2.msg").value_or("");
    ASSERT_GT(msg.size(), 190u) << c.sysop;
    EXPECT_EQ(TextAt(msg, 36, 36), c.to);
  }
}

// A host path in the configuration is upper-cased by the reader; the log shows the file as it
// stands on the disk.
TEST(StatPass, TheLogNamesAHostPathAsItStandsOnTheDisk) {
  StatWorld world;
  world.ctx().config.settings.stat_mail = true;
  world.ctx().config.settings.netmail_path =
      util::UpperCase(world.scratch().Host("FD/NET").string());
  world.Run();
  const std::string on_disk = world.scratch().Host("FD/NET").string() + "/2.msg";
  ASSERT_TRUE(world.scratch().Exists("FD/NET/2.msg"));
  const auto texts = world.LogTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "* Creating " + on_disk), texts.end())
      << ::testing::PrintToString(texts);
}

TEST(StatPass, NetmailIsMadeWhenTheStatisticsFileCannotBeWritten) {
  StatWorld world;
  world.ctx().config.settings.stat_mail = true;
  world.scratch().WriteFile("FD/STAT.TXT", "old statistics\r\n");
  world.scratch().fake().FailMatching("ReplaceFile", "STAT.TXT", platform::kDiskWriteError);
  world.Run();
  // The earlier file stands as it was, and no temporary file is left beside it.
  EXPECT_EQ(world.Content("FD/STAT.TXT"), "old statistics\r\n");
  EXPECT_FALSE(world.Content("FD/STAT.TXT.$$$"));
  EXPECT_EQ(world.MessageFiles(), (std::vector<std::string>{"2.msg"}));
}

TEST(StatPass, NetmailThatIsNotMadeIsNotLoggedAsCreated) {
  enum class Fault { kNoArea, kTemporaryFile, kRename };
  for (Fault fault : {Fault::kNoArea, Fault::kTemporaryFile, Fault::kRename}) {
    StatWorld world;
    world.ctx().config.settings.stat_mail = true;
    switch (fault) {
      case Fault::kNoArea:
        world.ctx().config.settings.netmail_path = "C:\\FD\\NOWHERE";
        break;
      case Fault::kTemporaryFile:
        world.scratch().fake().FailMatching("CreateUniqueFile", "NET", platform::kAccessDenied);
        break;
      case Fault::kRename:
        world.scratch().fake().FailMatching("RenameFile", "NET", platform::kAccessDenied);
        break;
    }
    world.Run();
    EXPECT_EQ(world.scratch().fake().FaultReached(), fault != Fault::kNoArea);
    const std::string path =
        fault == Fault::kNoArea ? "C:\\FD\\NOWHERE\\2.MSG" : "C:\\FD\\NET\\2.MSG";
    const std::vector<std::string> log = world.LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "! Cannot create " + path), log.end())
        << static_cast<int>(fault);
    EXPECT_EQ(std::find(log.begin(), log.end(), "* Creating " + path), log.end());
    EXPECT_FALSE(world.Content("FD/NET/2.MSG"));
    // Nor is a temporary file left behind once the pass is over.
    if (fault != Fault::kNoArea) {
      EXPECT_TRUE(world.MessageFiles().empty());
    }
    // The statistics file is written all the same.
    EXPECT_TRUE(world.CrLfLines("FD/STAT.TXT"));
  }
}

// ---- The statistics file's name ------------------------------------------------------------

struct FileNameCase {
  platform::LocalTime today;
  const char* configured;
  const char* stored;  // StatisticsFile after the pass
  const char* host;    // the file written, below the scratch root
  const char* day;
};

TEST(StatPass, StatisticsFileNameRule) {
  const FileNameCase cases[] = {
      {{2026, 1, 1, 8, 0, 0, 4}, "C:\\FD\\STATIST", "C:\\FD\\STATIST.001", "FD/STATIST.001", "001"},
      {{2024, 12, 31, 8, 0, 0, 2},
       "C:\\FD\\STATIST",
       "C:\\FD\\STATIST.366",
       "FD/STATIST.366",
       "366"},
      {{2026, 1, 1, 8, 0, 0, 4}, "C:\\FD\\STAT.TXT", "C:\\FD\\STAT.TXT", "FD/STAT.TXT", "001"},
      {{2026, 1, 1, 8, 0, 0, 4}, "", ".001", ".001", "001"},  // in the current directory, C:\ here
  };
  for (const FileNameCase& c : cases) {
    StatWorld world(c.today);
    world.ctx().config.settings.statistics_file = c.configured;
    world.scratch().WriteFile("FD/STAT.TXT", "old\r\n");
    world.Run();
    EXPECT_EQ(world.ctx().config.settings.statistics_file, c.stored);
    const auto lines = world.CrLfLines(c.host);
    ASSERT_TRUE(lines) << c.host;
    ASSERT_EQ(lines->size(), 10u) << c.host;  // the old content is gone when overwritten
    EXPECT_TRUE((*lines)[1].starts_with(" Tolvanix statistic day " + std::string(c.day)))
        << (*lines)[1];
  }
}

TEST(StatPass, SecondRunOfTheSameDayKeepsTheDayName) {
  StatWorld world({2026, 1, 1, 8, 0, 0, 4});
  world.ctx().config.settings.statistics_file = "C:\\FD\\STATIST";
  world.Run();
  world.Run();
  EXPECT_EQ(world.ctx().config.settings.statistics_file, "C:\\FD\\STATIST.001");
  EXPECT_TRUE(world.Content("FD/STATIST.001"));
}

}  // namespace
}  // namespace tvx::stat

namespace tvx::stat {
namespace {

// What a folder that the lists name several attaches in counts is what the names give: the
// exact spelling first, then the others, and nothing for a missing file.
TEST(StatPass, AttachesOfOneFolderCountAsTheirNamesGive) {
  StatWorld world;
  world.WriteSized("FILES/F.ZIP", 1);
  world.WriteSized("FILES/f.zip", 20);
  world.WriteSized("FILES/g.zip", 300);
  world.WriteSized("FILES/H.ZIP", 4'000);
  world.WriteSized("FILES/i.ZiP", 50'000);
  world.AddNode({2, 2, 1, 0});
  world.WriteLines("FD/OUT/00020001.flo", {"^C:\\FILES\\F.ZIP", "^C:\\FILES\\f.zip",
                                           "^C:\\FILES\\G.ZIP", "^C:\\FILES\\gone.zip"});
  world.WriteLines("FD/OUT/00020001.hlo", {"^c:\\files\\h.zip", "^C:\\FILES\\I.ZIP"});
  world.Run();
  const auto lines = world.CrLfLines("FD/STAT.TXT");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 11u);
#ifdef _WIN32
  // Windows ignores letter case in names: F.ZIP and f.zip are one file (the later 20 bytes),
  // and both lines count it.
  EXPECT_EQ((*lines)[6],
            " 2:2/1.0           2200-0600      54340 (030)          0 (005)       54340");
#else
  EXPECT_EQ((*lines)[6],
            " 2:2/1.0           2200-0600      54321 (030)          0 (005)       54321");
#endif
}

#ifndef _WIN32  // the counters of the POSIX host
// Flow lines often spell names in another letter case than the disk: a folder that the lists
// name several attaches in is listed first, once for the whole pass, so that each size costs
// one status call instead of one for every spelling tried.
TEST(StatPass, EachAttachOfAListedFolderCostsOneStatusCall) {
  const auto run = [](bool with_attaches) {
    StatWorld world;
    world.AddNode({2, 2, 1, 0});
    world.AddNode({2, 2, 2, 0});
    if (with_attaches) {
      for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        world.WriteSized(std::string("FILES/") + name + ".zip", 10);
      }
      world.WriteLines("FD/OUT/00020001.flo",
                       {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\B.ZIP", "^C:\\FILES\\C.ZIP"});
      world.WriteLines("FD/OUT/00020001.hlo", {"^C:\\FILES\\D.ZIP"});
      world.WriteLines("FD/OUT/00020002.flo", {"^C:\\FILES\\E.ZIP", "^C:\\FILES\\F.ZIP",
                                               "^C:\\FILES\\A.ZIP", "^C:\\FILES\\B.ZIP"});
    } else {
      // The same flow files, naming nothing.
      for (const char* list :
           {"FD/OUT/00020001.flo", "FD/OUT/00020001.hlo", "FD/OUT/00020002.flo"}) {
        world.WriteLines(list, {""});
      }
    }
    const platform::HostCounters& counters =
        dynamic_cast<platform::PosixPlatform&>(world.scratch().host()).Counters();
    const std::uint64_t stats = counters.stats;
    const std::uint64_t listings = counters.listings;
    world.Run();
    return std::pair(counters.stats - stats, counters.listings - listings);
  };
  const auto [stats, listings] = run(true);
  const auto [bare_stats, bare_listings] = run(false);
  EXPECT_EQ(listings, bare_listings + 1);
  // Eight sizes, and the folder found once by its two spellings before it is listed, with
  // the status of the folder that the listing takes.
  EXPECT_LE(stats, bare_stats + 8 + 3);
}
#endif

// Every file operation failed in turn, and a power cut after each: the lists are only read,
// the statistics file is the old one or the whole new one, and the netmail area holds no
// message or one whole message.
struct StatFaultWorld {
  StatFaultWorld() {
    world.ctx().config.settings.stat_mail = true;
    WriteExampleNode(world);
    world.scratch().WriteFile("FD/STAT.TXT", "the old statistics\r\n");
    lists_before = Lists();
  }
  platform::FaultPlatform& fake() { return world.scratch().fake(); }
  std::vector<std::optional<std::string>> Lists() const {
    return {world.Content("FD/OUT/00020001.flo"), world.Content("FD/OUT/00020001.CLO"),
            world.Content("SAVE/FD/OUT/00020001.tmp")};
  }
  StatWorld world;
  std::vector<std::optional<std::string>> lists_before;
};

tvx::test::Broken StatRules(StatFaultWorld& w) {
  tvx::test::Broken broken;
  if (w.Lists() != w.lists_before) broken.push_back("a flow file or backup list changed");
  const auto stat = w.world.Content("FD/STAT.TXT");
  if (!stat) {
    broken.push_back("the statistics file is gone");
  } else if (*stat != "the old statistics\r\n" && !stat->ends_with(kRule + "\r\n")) {
    broken.push_back("the statistics file is neither the old one nor a whole new one");
  }
  for (const std::string& name : w.world.MessageFiles()) {
    if (!name.ends_with(".msg") && !name.ends_with(".MSG")) continue;
    const auto bytes = w.world.Content("FD/NET/" + name);
    if (!bytes || bytes->size() < 190 || bytes->back() != '\0' ||
        bytes->find("--- Tolvanix+") == std::string::npos) {
      broken.push_back("the message " + name + " is not whole");
    }
  }
  return broken;
}

TEST(StatFaults, NoFailedOperationOrPowerCutLeavesAHalfFileOrChangesAList) {
  tvx::test::FaultScenario<StatFaultWorld> scenario;
  scenario.run = [](StatFaultWorld& w) { w.world.Run(); };
  scenario.after_fault = [](StatFaultWorld& w, const tvx::test::FaultTrial&) {
    w.fake().ResetFaults();
    return StatRules(w);
  };
  for (const auto fault : {tvx::test::Fault::kFailOnce, tvx::test::Fault::kPowerCut}) {
    const auto result = tvx::test::EveryOperationInTurn(
        scenario, fault,
        fault == tvx::test::Fault::kPowerCut ? platform::kPowerCut : platform::kDiskWriteError);
    EXPECT_FALSE(result.broken) << result.broken->Text();
    EXPECT_GT(result.trials, 10u);
  }
}

}  // namespace
}  // namespace tvx::stat
