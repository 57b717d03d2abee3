// The save and restore pass on small systems: what moves where, the limits, the busy flags,
// and the exact screen and log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "base/context.h"
#include "base/report.h"
#include "save/attaches.h"
#include "save/journal.h"
#include "save/save_pass.h"
#include "save_world.h"

namespace tvx::save::test {
namespace {

using Lines = std::vector<std::string>;

constexpr base::NetAddress kNode{2, 242, 1, 0};         // base name 00F20001
constexpr base::NetAddress kPoint{2, 242, 1, 5};        // 00F20001.PNT\00000005
constexpr base::NetAddress kOtherZone{1, 100, 200, 0};  // 006400C8 in OUT.001

// ---- Saving and restoring ------------------------------------------------------------------

TEST(SavePass, HoldsAttachesBackAndLeavesBundlesWithExactTexts) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode, "2200-0600", 1});
  world.WriteSized("files/big.zip", 600'000);
  world.WriteSized("files/small.zip", 500'000);
  world.WriteFile("files/ab123456.tic", "Area TEST\r\nFile big.zip\r\n");
  world.WriteLines(world.FlowFile(node, "FLO"),
                   {"^C:\\Files\\Big.zip", "^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\AB123456.TIC",
                    "^C:\\FILES\\SMALL.ZIP"});
  world.Run();

  EXPECT_EQ(world.Lines(world.BackupList(node)),
            (Lines{"^C:\\Files\\Big.zip", "^C:\\FILES\\AB123456.TIC"}));
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
            (Lines{"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\SMALL.ZIP"}));
  EXPECT_FALSE(world.Content("files/ab123456.tic"));
  EXPECT_EQ(world.Content("save/tic/2.242.1.0/ab123456.tic"), "Area TEST\r\nFile big.zip\r\n");
  EXPECT_EQ(world.ScreenLines(),
            (Lines{"", "Processing node 2:242/1.0 (backup time 2200-0600)",
                   "Saving ^C:\\Files\\Big.zip", "Saving ^C:\\FILES\\AB123456.TIC", ""}));
  EXPECT_EQ(
      world.LogLines(),
      (Lines{"+ Begin, TolVanix V0.26 DOS; SAVE",
             "* Processing node 2:242/1.0 (backup time 2200-0600)", "* Saving ^C:\\Files\\Big.zip",
             "* Saving ^C:\\FILES\\AB123456.TIC", "! Backup >= 1, skipping ^C:\\FILES\\SMALL.ZIP",
             "+ End, TolVanix V0.26 DOS", ""}));
  EXPECT_EQ(world.CountFiles(world.BusyFlag(node)), 0);
}

TEST(SavePass, RoundTripBringsEverythingBackInItsOwnCaseAndBytes) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode, "2200-0600", 30, 30, "HLO"});
  const auto& point = world.AddNode({kPoint});
  const auto& other = world.AddNode({kOtherZone, "2200-0600", 30, 30, "CLO"});
  const std::string long_name = "^C:\\Files\\A Rather Long Folder Name For Testing\\" +
                                std::string(90, 'n') + "-Mixed.Case.ZIP";
  ASSERT_GT(long_name.size(), 127u);
  // A TIC file with every kind of line end, no last line end, a long line and a Ctrl-Z.
  const std::string tic_bytes =
      "Area TEST\nFile x.zip\r\nDesc " + std::string(300, 'd') + "\rCrc 1234\x1a" + "trailing";
  world.WriteFile("files/ab123456.tic", tic_bytes);
  world.WriteFile("files/pt000001.tic", "Area PT\r\n");
  world.WriteSized("files/host.zip", 100);
  const std::string host_line = "^" + world.HostRoot() + "/files/host.zip";
  world.WriteLines(world.FlowFile(node, "FLO"),
                   {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\X.ZIP", "^C:\\FILES\\AB123456.TIC"});
  world.WriteLines(world.FlowFile(node, "DLO"), {long_name, host_line});
  world.WriteLines(world.FlowFile(point, "FLO"),
                   {"^C:\\FILES\\POINT.ZIP", "^C:\\FILES\\PT000001.TIC"});
  world.WriteLines(world.FlowFile(other, "CLO"),
                   {"^C:\\FD\\OUT.001\\006400C8.PKT", "^C:\\FILES\\ZONE.ZIP"});
  world.Run();

  EXPECT_EQ(world.Lines(world.BackupList(node)),
            (Lines{"^C:\\FILES\\X.ZIP", "^C:\\FILES\\AB123456.TIC", long_name, host_line}));
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FD\\OUT\\00F20001.PKT"}));
  EXPECT_EQ(world.CountFiles(world.FlowFile(node, "DLO")), 0);  // every line saved
  EXPECT_EQ(world.Lines("save/fd/out/00f20001.pnt/00000005.tmp"),
            (Lines{"^C:\\FILES\\POINT.ZIP", "^C:\\FILES\\PT000001.TIC"}));
  EXPECT_EQ(world.Lines("save/fd/out.001/006400c8.tmp"), (Lines{"^C:\\FILES\\ZONE.ZIP"}));
  EXPECT_EQ(world.Content("save/tic/2.242.1.0/ab123456.tic"), tic_bytes);
  EXPECT_EQ(world.Content("save/tic/2.242.1.5/pt000001.tic"), "Area PT\r\n");

  world.SetTime(kNoon);
  world.Run();
  // Restored into each node's own flow type, behind what that file held.
  EXPECT_EQ(world.Lines(world.FlowFile(node, "HLO")),
            (Lines{"^C:\\FILES\\X.ZIP", "^C:\\FILES\\AB123456.TIC", long_name, host_line}));
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FD\\OUT\\00F20001.PKT"}));
  EXPECT_EQ(world.Lines("fd/out/00f20001.pnt/00000005.flo"),
            (Lines{"^C:\\FILES\\POINT.ZIP", "^C:\\FILES\\PT000001.TIC"}));
  EXPECT_EQ(world.Lines("fd/out.001/006400c8.clo"),
            (Lines{"^C:\\FD\\OUT.001\\006400C8.PKT", "^C:\\FILES\\ZONE.ZIP"}));
  for (const auto* entry : {&node, &point, &other}) {
    EXPECT_EQ(world.CountFiles(world.BackupList(*entry)), 0);
    EXPECT_EQ(world.CountFiles(world.Journal(*entry)), 0);
  }
  EXPECT_EQ(world.Content("files/ab123456.tic"), tic_bytes);
  EXPECT_EQ(world.Content("files/pt000001.tic"), "Area PT\r\n");
  EXPECT_FALSE(world.Content("save/tic/2.242.1.0/ab123456.tic"));
}

TEST(SavePass, ReplacesAFlowFileInPlaceAndNeverLetsItGoMissing) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  // Written by a DOS mailer: upper-case name, the same file is found and replaced.
  world.WriteLines("fd/out/00F20001.FLO", {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\X.ZIP"});
  world.Run();
  EXPECT_EQ(world.CountFiles(world.FlowFile(node, "FLO")), 1);
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FD\\OUT\\00F20001.PKT"}));
  for (const std::string& operation : world.fake().Journal()) {
    const bool on_flow_file =
        operation.find(".flo") != std::string::npos || operation.find(".FLO") != std::string::npos;
    EXPECT_FALSE(on_flow_file &&
                 (operation.starts_with("DeleteFile") || operation.starts_with("RenameFile")))
        << operation;
  }
}

// The flushes of a run (file, folder and whole-step flushes together) do not grow with its
// nodes, their lines or their TIC files: every step of the moves is flushed once for all.
TEST(SavePass, FlushesARunAsOftenForOneNodeAsForMany) {
  const auto flushes = [](std::size_t nodes, std::size_t tics, bool restore) {
    SaveWorld world;
    for (std::size_t n = 0; n < nodes; ++n) {
      const auto& node = world.AddNode({{2, 242, static_cast<std::uint16_t>(1 + n), 0}});
      Lines flow{"^C:\\FD\\OUT\\00F20001.PKT"};
      for (std::size_t i = 0; i < tics; ++i) {
        const std::string name = "n" + std::to_string(n) + "t" + std::to_string(i);
        world.WriteFile("files/" + name + ".tic", "Area TEST\r\n");
        flow.push_back("^C:\\FILES\\" + name + ".ZIP");
        flow.push_back("^C:\\FILES\\" + name + ".TIC");
      }
      world.WriteLines(world.FlowFile(node, "FLO"), flow);
      world.WriteLines(world.FlowFile(node, "HLO"), {"^C:\\FILES\\H.ZIP"});
    }
    world.Run();
    if (restore) {
      world.SetTime(kNoon);
      world.fake().ResetFaults();
      world.Run();
    }
    for (std::size_t n = 0; n < nodes; ++n) {
      EXPECT_EQ(world.Lines(world.BackupList(world.Node(n))).size(), restore ? 0u : 2 * tics + 1)
          << nodes << " nodes, " << tics << " TIC files";
    }
    return world.fake().CountOf("Sync") + world.fake().CountOf("SyncDirectory") +
           world.fake().CountOf("SyncPaths");
  };
  for (const bool restore : {false, true}) {
    const std::uint64_t one = flushes(1, 1, restore);
    EXPECT_GT(one, 0u);
    EXPECT_LE(one, 16u);
    EXPECT_EQ(flushes(1, 5, restore), one) << (restore ? "restoring" : "saving");
    EXPECT_EQ(flushes(8, 3, restore), one) << (restore ? "restoring" : "saving");
  }
}

TEST(SavePass, RestoresUpToTheLimitAndMakesTheFlowFileAnyway) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode, "2200-0600", 30, 1, "HLO"});
  world.WriteSized("files/big.zip", 600'000);
  world.WriteSized("files/small.zip", 500'000);
  world.WriteLines(world.BackupList(node),
                   {"^C:\\FILES\\BIG.ZIP", "^C:\\FILES\\SMALL.ZIP", "^C:\\FILES\\EMPTY.ZIP"});
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "HLO")),
            (Lines{"^C:\\FILES\\BIG.ZIP", "^C:\\FILES\\EMPTY.ZIP"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\SMALL.ZIP"}));
  const Lines log = world.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "* Restoring ^C:\\FILES\\BIG.ZIP"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "! Restore >= 1, skipping ^C:\\FILES\\SMALL.ZIP"),
            log.end());

  // Nothing passes now (the flow file holds 600,000 bytes), but the node's flow file is made.
  SaveWorld second(kNoon);
  const auto& other = second.AddNode({kNode, "2200-0600", 30, 0, "DLO"});
  second.WriteSized("files/big.zip", 600'000);
  second.WriteLines(second.BackupList(other), {"^C:\\FILES\\BIG.ZIP"});
  second.Run();
  EXPECT_EQ(second.Content(second.FlowFile(other, "DLO")), "");
  EXPECT_EQ(second.Lines(second.BackupList(other)), (Lines{"^C:\\FILES\\BIG.ZIP"}));
  const Lines second_log = second.LogLines();
  EXPECT_NE(std::find(second_log.begin(), second_log.end(), "% Nothing to do !"), second_log.end());
}

// ---- Limits --------------------------------------------------------------------------------

struct LimitScenario {
  std::uint16_t max_save;
  Lines flow;
  Lines saved;
  Lines warnings;
};

TEST(SavePass, AppliesTheSaveLimitInUnitsOf1024000Bytes) {
  const LimitScenario scenarios[] = {
      {1,
       {"^C:\\FILES\\SIX.ZIP", "^C:\\FILES\\FIVE.ZIP"},
       {"^C:\\FILES\\SIX.ZIP"},
       {"! Backup >= 1, skipping ^C:\\FILES\\FIVE.ZIP"}},
      {1,
       {"^C:\\FILES\\FIVE.ZIP", "^C:\\FILES\\SIX.ZIP"},
       {"^C:\\FILES\\FIVE.ZIP"},
       {"! Backup >= 1, skipping ^C:\\FILES\\SIX.ZIP"}},
      // A later, smaller file can still pass.
      {1,
       {"^C:\\FILES\\SIX.ZIP", "^C:\\FILES\\SIX.ZIP", "^C:\\FILES\\FOUR.ZIP"},
       {"^C:\\FILES\\SIX.ZIP", "^C:\\FILES\\FOUR.ZIP"},
       {"! Backup >= 1, skipping ^C:\\FILES\\SIX.ZIP"}},
      // MaxSave 0: only empty or missing files.
      {0,
       {"^C:\\FILES\\BIG.ZIP", "^C:\\FILES\\EMPTY.ZIP", "^C:\\FILES\\MISSING.ZIP"},
       {"^C:\\FILES\\EMPTY.ZIP", "^C:\\FILES\\MISSING.ZIP"},
       {"! Backup >= 0, skipping ^C:\\FILES\\BIG.ZIP"}},
  };
  for (const LimitScenario& scenario : scenarios) {
    SaveWorld world;
    const auto& node = world.AddNode({kNode, "2200-0600", scenario.max_save});
    world.WriteSized("files/six.zip", 600'000);
    world.WriteSized("files/five.zip", 500'000);
    world.WriteSized("files/four.zip", 400'000);
    world.WriteSized("files/big.zip", 2'000'000);
    world.WriteSized("files/empty.zip", 0);
    world.WriteLines(world.FlowFile(node, "FLO"), scenario.flow);
    world.Run();
    EXPECT_EQ(world.Lines(world.BackupList(node)), scenario.saved) << scenario.flow.front();
    Lines warnings;
    for (const std::string& line : world.LogLines()) {
      if (line.starts_with("! ")) warnings.push_back(line);
    }
    EXPECT_EQ(warnings, scenario.warnings) << scenario.flow.front();
  }
}

TEST(SavePass, CountsWhatTheBackupListHoldsAlready) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode, "2200-0600", 1});
  world.WriteSized("files/six.zip", 600'000);
  world.WriteSized("files/five.zip", 500'000);
  // Read in its own case: the held line counts though its path is in lower case.
  world.WriteLines(world.BackupList(node), {"^c:\\files\\six.zip"});
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\FIVE.ZIP"});
  world.Run();
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^c:\\files\\six.zip"}));
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\FIVE.ZIP"}));
}

// A TIC line follows the verdict of the file attach line before it in its list. With none
// before it, no file took it anywhere: it is not held back (without a word, since no limit
// held it), and it is given back, whatever the lists before it left.
TEST(SavePass, TakesATicLinesVerdictFromItsOwnListOnly) {
  SaveWorld world;
  const auto& first = world.AddNode({kNode});
  world.WriteLines(world.FlowFile(first, "FLO"),
                   {"^C:\\FILES\\FIRST.TIC", "^C:\\FILES\\A.ZIP", "^C:\\FILES\\A.TIC"});
  // The FLO file's last attach was saved; the TIC line that opens the HLO file has no file.
  world.WriteLines(world.FlowFile(first, "HLO"), {"^C:\\FILES\\SECOND.TIC"});
  // A node in restore mode (window 08:00-08:00) whose list opens with a TIC line.
  const auto& restored = world.AddNode({{2, 242, 2, 0}, "0800-0800"});
  world.WriteLines(world.BackupList(restored), {"^C:\\FILES\\THIRD.TIC"});
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(first, "FLO")), (Lines{"^C:\\FILES\\FIRST.TIC"}));
  EXPECT_EQ(world.Lines(world.FlowFile(first, "HLO")), (Lines{"^C:\\FILES\\SECOND.TIC"}));
  EXPECT_EQ(world.Lines(world.BackupList(first)),
            (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\A.TIC"}));
  EXPECT_EQ(world.Lines(world.FlowFile(restored, "FLO")), (Lines{"^C:\\FILES\\THIRD.TIC"}));
  for (const std::string& line : world.LogLines()) {
    EXPECT_EQ(line.find(">= "), std::string::npos) << line;
  }
}

// ---- Edge cases of the lists ---------------------------------------------------------------

TEST(SavePass, LeavesAFlowFileOfBundlesAsItIs) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  const std::string bytes = "^C:\\FD\\OUT\\00F20001.PKT\n^c:\\fd\\out.001\\006400c8.pkt\n";
  world.WriteFile(world.FlowFile(node, "FLO"), bytes);
  world.Run();
  EXPECT_EQ(world.Content(world.FlowFile(node, "FLO")), bytes);
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);
  const Lines log = world.LogLines();
  EXPECT_EQ(log, (Lines{"+ Begin, TolVanix V0.26 DOS; SAVE",
                        "* Processing node 2:242/1.0 (backup time 2200-0600)", "% Nothing to do !",
                        "+ End, TolVanix V0.26 DOS", ""}));
}

TEST(SavePass, AnEmptyTableHasNothingToDo) {
  SaveWorld world;
  world.Run();
  EXPECT_EQ(world.LogLines(), (Lines{"+ Begin, TolVanix V0.26 DOS; SAVE", "% Nothing to do !",
                                     "+ End, TolVanix V0.26 DOS", ""}));
  EXPECT_EQ(world.ScreenLines(), (Lines{""}));
}

TEST(SavePass, MovesTheEmptyLineOfAnEmptyFlowFile) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteFile(world.FlowFile(node, "FLO"), "");
  world.Run();
  EXPECT_EQ(world.CountFiles(world.FlowFile(node, "FLO")), 0);
  EXPECT_EQ(world.Content(world.BackupList(node)), "\r\n");
  const Lines log = world.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "* Saving "), log.end());
  world.SetTime(kNoon);
  world.Run();
  EXPECT_EQ(world.Content(world.FlowFile(node, "FLO")), "\r\n");
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);
}

TEST(SavePass, IgnoresKeptListsOfAnInterruptedOlderRun) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteLines("fd/out/00f20001.new", {"^C:\\FILES\\GHOST1.ZIP"});
  world.WriteLines("save/fd/out/00f20001.new", {"^C:\\FILES\\GHOST2.ZIP"});
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP"});
  world.Run();
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\A.ZIP"}));
  world.SetTime(kNoon);
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);
  EXPECT_EQ(world.Lines("fd/out/00f20001.new"), (Lines{"^C:\\FILES\\GHOST1.ZIP"}));
  EXPECT_EQ(world.Lines("save/fd/out/00f20001.new"), (Lines{"^C:\\FILES\\GHOST2.ZIP"}));
}

// A Ctrl-Z is an ordinary byte of a flow line: what stands behind it, on its line and on the
// lines after it, moves and comes back with every byte.
TEST(SavePass, KeepsEveryByteAroundACtrlZ) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode, "2200-0600", 30, 30, "FLO"});
  const std::string cut_line = std::string("^C:\\FILES\\A\x1a") + "B.ZIP";
  const std::string after = std::string("\x1a") + "^C:\\FILES\\C.ZIP";
  const std::string bundle = "^C:\\FD\\OUT\\00F20001.PKT";
  world.WriteFile(world.FlowFile(node, "FLO"),
                  cut_line + "\r\n" + after + "\r\n" + bundle + "\r\n^C:\\FILES\\D.ZIP\r\n\x1a");
  world.Run();
  EXPECT_EQ(world.Lines(world.BackupList(node)),
            (Lines{cut_line, after, "^C:\\FILES\\D.ZIP", "\x1a"}));
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{bundle}));

  world.SetTime(kNoon);
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
            (Lines{bundle, cut_line, after, "^C:\\FILES\\D.ZIP", "\x1a"}));
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);

  // A flow file that ends in a Ctrl-Z gets the restored lines behind it, the mark kept.
  SaveWorld noon(kNoon);
  const auto& other = noon.AddNode({kNode, "2200-0600", 30, 30, "HLO"});
  noon.WriteFile(noon.FlowFile(other, "HLO"), bundle + "\r\n\x1a" + "tail");
  noon.WriteLines(noon.BackupList(other), {"^C:\\FILES\\E.ZIP"});
  noon.Run();
  EXPECT_EQ(noon.Content(noon.FlowFile(other, "HLO")),
            bundle + "\r\n\x1a" + "tail\r\n^C:\\FILES\\E.ZIP\r\n");
}

// A line the mailer has marked as sent ("~" in front) stays where it stands: it is neither
// held back nor given back, says nothing, and counts toward no limit.
TEST(SavePass, LeavesSentLinesWhereTheyStand) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode, "2200-0600", 1, 1, "HLO"});
  world.WriteSized("files/sent.zip", 2'000'000);
  world.WriteSized("files/old.zip", 900'000);
  world.WriteSized("files/six.zip", 600'000);
  world.WriteFile("files/ab000001.tic", "Area SENT\r\n");
  // An older run held a sent line back: it does not count against the limit.
  world.WriteLines(world.BackupList(node), {"~C:\\FILES\\OLD.ZIP"});
  world.WriteLines(world.FlowFile(node, "FLO"),
                   {"~C:\\FILES\\SENT.ZIP", "~C:\\FILES\\AB000001.TIC", "^C:\\FILES\\SIX.ZIP",
                    "~" + world.HostRoot() + "/files/sent.zip"});
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
            (Lines{"~C:\\FILES\\SENT.ZIP", "~C:\\FILES\\AB000001.TIC",
                   "~" + world.HostRoot() + "/files/sent.zip"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)),
            (Lines{"~C:\\FILES\\OLD.ZIP", "^C:\\FILES\\SIX.ZIP"}));
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area SENT\r\n");
  for (const std::string& line : world.LogLines()) {
    EXPECT_EQ(line.find("SENT"), std::string::npos) << line;
    EXPECT_EQ(line.find("OLD"), std::string::npos) << line;
  }

  // Restoring: the sent line in the flow file does not fill the limit, the one in the backup
  // list is not given back.
  world.SetTime(kNoon);
  world.WriteLines(world.FlowFile(node, "HLO"), {"~C:\\FILES\\SENT.ZIP"});
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "HLO")),
            (Lines{"~C:\\FILES\\SENT.ZIP", "^C:\\FILES\\SIX.ZIP"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"~C:\\FILES\\OLD.ZIP"}));
  for (const std::string& line : world.LogLines()) {
    EXPECT_EQ(line.find("OLD"), std::string::npos) << line;
  }
  // A backup list of sent lines alone has nothing to give back: no flow file is made for it.
  std::filesystem::remove(world.scratch().Host(world.FlowFile(node, "HLO")));
  world.Run();
  EXPECT_EQ(world.CountFiles(world.FlowFile(node, "HLO")), 0);
}

// ---- Busy flags ----------------------------------------------------------------------------

TEST(SavePass, SkipsANodeWhoseBusyFlagStandsAndLeavesTheFlag) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteFile("fd/out/00F20001.BSY", "4711\n");  // the mailer's, in upper case
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP"});
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(world.Content("fd/out/00F20001.BSY"), "4711\n");
  EXPECT_EQ(world.ScreenLines(), (Lines{"", "Processing node 2:242/1.0 (backup time 2200-0600)",
                                        "Busy flag 00F20001 found, skipping node 2:242/1.0", ""}));
  const Lines log = world.LogLines();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "! Busy flag 00F20001 found, skipping node 2:242/1.0"),
      log.end());
}

TEST(SavePass, TreatsAFlagThatAppearsBeforeItsCreationAsBusy) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP"});
  // The mailer makes its flag between the pass's test and its creation: the test still finds
  // none, and the rename that puts the pass's flag in place never replaces the mailer's.
  world.WriteFile("fd/out/00f20001.bsy", "4711\n");
  world.fake().FailMatching("Stat", ".bsy", platform::kFileNotFound, 1);
  world.Run();
  EXPECT_EQ(world.scratch().ReadFile("fd/out/00f20001.bsy"), "4711\n");
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\A.ZIP"}));
  const Lines log = world.LogLines();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "! Busy flag 00F20001 found, skipping node 2:242/1.0"),
      log.end());
  for (const std::string& operation : world.fake().Journal()) {
    // Only the pass's own temporary file goes, never the mailer's flag.
    EXPECT_FALSE(operation.starts_with("DeleteFile") && operation.ends_with(".bsy")) << operation;
  }
}

TEST(SavePass, MakesLowerCaseFlagsHoldingTheProcessIdThenTheirOwner) {
  SaveWorld world;
  world.AddNode({kNode});
  world.AddNode({kPoint});
  world.AddNode({kOtherZone});
  // The point directory as a DOS mailer made it.
  std::filesystem::remove(world.scratch().Host("fd/out/00f20001.pnt"));
  world.MakeDirs("fd/out/00F20001.PNT");
  world.fake().FailMatching("DeleteFile", ".bsy", platform::kAccessDenied);  // keep them
  world.fake().SetProcessId(4242);
  world.fake().SetProcessStartStamp(4242, 981234);
  world.fake().SetHostName("fido");
  world.Run();
  // The mailers read the id on the first line (fscanf "%d") and find the process alive.
  const std::string flag = "4242\r\ntolvanix 4242 fido 981234\r\n";
  EXPECT_EQ(world.scratch().ReadFile("fd/out/00f20001.bsy"), flag);
  EXPECT_EQ(world.scratch().ReadFile("fd/out/00F20001.PNT/00000005.bsy"), flag);
  EXPECT_EQ(world.scratch().ReadFile("fd/out.001/006400c8.bsy"), flag);
}

TEST(SavePass, TakesOverItsOwnFlagLeftWithAnUnfinishedMove) {
  const Lines flow = {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\A.ZIP"};
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.LeaveInterruptedSave(node, flow);
  world.fake().SetHostName("fido");
  world.fake().SetProcessAlive(777, false);
  world.WriteFile(world.BusyFlag(node), "777\r\ntolvanix 777 fido 4\r\n");
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FD\\OUT\\00F20001.PKT"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(world.CountFiles(world.Journal(node)), 0);
  EXPECT_EQ(world.CountFiles(world.BusyFlag(node)), 0);
  const Lines log = world.LogLines();
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                "! Busy flag 00F20001 left by a run that ended (process 777), taking it over"),
      log.end());

  // The same with another program's flag: the node stays busy and the journal waits, also
  // when that flag is the "#" that a journal of any content once made a flag of this program.
  for (const char* other : {"4711\n", "#\r\n"}) {
    SCOPED_TRACE(other);
    SaveWorld busy;
    const auto& busy_node = busy.AddNode({kNode});
    busy.LeaveInterruptedSave(busy_node, flow);
    busy.WriteFile(busy.BusyFlag(busy_node), other);
    busy.Run();
    EXPECT_EQ(busy.Lines(busy.FlowFile(busy_node, "FLO")), flow);
    EXPECT_EQ(busy.CountFiles(busy.Journal(busy_node)), 1);
    EXPECT_EQ(busy.Content(busy.BusyFlag(busy_node)), other);
  }
}

// A flag is taken over on this program's own evidence only: its owner line names a process of
// this host that is gone, or whose id now belongs to a process that started at another time.
// Any other flag keeps the node busy and stays as it is, with or without a move journal (a
// file that others can write) beside it.
TEST(SavePass, TakesOverAFlagOfADeadRunOnThisHostOnly) {
  struct FlagCase {
    const char* what;
    const char* content;
    bool taken_over;
  };
  const FlagCase cases[] = {
      {"a dead run of this host", "777\r\ntolvanix 777 fido 4\r\n", true},
      {"a live run of this host", "778\r\ntolvanix 778 fido 4\r\n", false},
      {"a run whose id another process has now", "780\r\ntolvanix 780 fido 4\r\n", true},
      {"a live run whose start cannot be told", "781\r\ntolvanix 781 fido 4\r\n", false},
      {"a run of a host that tells no start", "778\r\ntolvanix 778 fido 0\r\n", false},
      {"a dead run of another host", "777\r\ntolvanix 777 other 4\r\n", false},
      {"a dead run of an earlier version", "#\r\ntolvanix 777 fido\r\n", true},
      {"a live run of an earlier version", "#\r\ntolvanix 778 fido\r\n", false},
      {"an earlier version's run with this run's id", "#\r\ntolvanix 779 fido\r\n", true},
      {"a process number that is no number", "7x7\r\ntolvanix 7x7 fido 4\r\n", false},
      {"an id line that is not the owner's", "778\r\ntolvanix 777 fido 4\r\n", false},
      {"an owner line without its stamp", "777\r\ntolvanix 777 fido\r\n", false},
      {"another program's owner line", "777\r\nbinkd 777 fido 4\r\n", false},
      {"the hash line alone", "#\r\n", false},
      {"binkd's flag of a dead process", "777\n", false},
      {"ifcico's flag of a dead process", "       777\n", false},
      {"an empty flag", "", false},
  };
  for (const bool interrupted : {false, true}) {
    for (const FlagCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (interrupted ? ", a move left unfinished" : ""));
      SaveWorld world;
      const auto& node = world.AddNode({kNode});
      const Lines flow = {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\A.ZIP"};
      if (interrupted) {
        world.LeaveInterruptedSave(node, flow);
      } else {
        world.WriteLines(world.FlowFile(node, "FLO"), flow);
      }
      world.WriteFile(world.BusyFlag(node), c.content);
      world.fake().SetHostName("fido");
      world.fake().SetProcessAlive(777, false);
      world.fake().SetProcessAlive(778, true);
      world.fake().SetProcessStartStamp(778, 4);
      world.fake().SetProcessAlive(780, true);
      world.fake().SetProcessStartStamp(780, 5);
      world.fake().SetProcessAlive(781, true);
      world.fake().SetProcessStartStamp(781, 0);
      world.fake().SetProcessId(779);
      world.fake().SetProcessAlive(779, true);
      world.fake().SetProcessStartStamp(779, 6);
      world.Run();
      const bool saved =
          world.Lines(world.FlowFile(node, "FLO")) == Lines{"^C:\\FD\\OUT\\00F20001.PKT"};
      const bool flag_left = world.CountFiles(world.BusyFlag(node)) == 1;
      EXPECT_EQ(saved, c.taken_over);
      EXPECT_EQ(flag_left, !c.taken_over);
      EXPECT_EQ(world.CountFiles(world.Journal(node)), interrupted && !c.taken_over ? 1 : 0);
      if (!c.taken_over) {
        EXPECT_EQ(world.Content(world.BusyFlag(node)), c.content);
      }
    }
  }
}

// binkd's call flag: a call to the node is under way, and the node is left alone as with a
// busy flag; the pass's own busy flag does not stay behind.
TEST(SavePass, SkipsANodeWhoseCallFlagStands) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP"});
  world.WriteFile("fd/out/00f20001.csy", "4711\n");
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(world.Content("fd/out/00f20001.csy"), "4711\n");
  EXPECT_EQ(world.CountFiles(world.BusyFlag(node)), 0);
  EXPECT_EQ(world.ScreenLines(), (Lines{"", "Processing node 2:242/1.0 (backup time 2200-0600)",
                                        "Call flag 00F20001 found, skipping node 2:242/1.0", ""}));
  const Lines log = world.LogLines();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "! Call flag 00F20001 found, skipping node 2:242/1.0"),
      log.end());
}

// A mailer that died leaves its flag: after a day it is noted in the log once a run, and it
// stays, since only that mailer can tell whether it is done with the node.
TEST(SavePass, NotesAnotherProgramsFlagOlderThanADayAndLeavesIt) {
  struct AgeCase {
    const char* flag;
    std::chrono::hours age;
    bool noted;
  };
  const AgeCase cases[] = {
      {"fd/out/00f20001.bsy", std::chrono::hours(2), false},
      {"fd/out/00f20001.bsy", std::chrono::hours(30), true},
      {"fd/out/00f20001.csy", std::chrono::hours(30), true},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + std::to_string(c.age.count()) + " hours");
    SaveWorld world;
    const auto& node = world.AddNode({kNode});
    world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP"});
    world.WriteFile(c.flag, "4711\n");
    const auto now = std::chrono::sys_seconds(
        std::chrono::seconds(platform::EpochSecondsOf(world.fake().Now())));
    std::filesystem::last_write_time(world.scratch().Host(c.flag),
                                     std::chrono::file_clock::from_sys(now - c.age));
    world.Run();
    EXPECT_EQ(world.Content(c.flag), "4711\n");
    EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\A.ZIP"}));
    const std::string kind = std::string(c.flag).ends_with(".csy") ? "Call" : "Busy";
    const Lines log = world.LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "! " + kind +
                             " flag 00F20001 has stood for more than a day; it is another "
                             "program's and stays"),
              c.noted ? 1 : 0);
  }
}

// The pass's own flag goes when the node is done, also while a scanner holds the new file for
// a moment; one that still stands after the retries is reported, as the mailer keeps away
// from the node until the next run takes it over.
TEST(SavePass, DeletesItsFlagAgainWhileItIsHeldAndReportsOneThatStays) {
  struct HeldCase {
    std::uint64_t failures;
    bool stays;
  };
  for (const HeldCase c : {HeldCase{2, false}, HeldCase{3, true}}) {
    SCOPED_TRACE(std::to_string(c.failures) + " failed deletes");
    SaveWorld world;
    const auto& node = world.AddNode({kNode});
    world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP"});
    world.fake().FailMatching("DeleteFile", ".bsy", platform::kAccessDenied, c.failures);
    world.Run();
    EXPECT_EQ(world.CountFiles(world.BusyFlag(node)), c.stays ? 1 : 0);
    const auto& journal = world.fake().Journal();
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& operation) {
                              return operation.starts_with("DeleteFile") &&
                                     operation.ends_with(".bsy");
                            }),
              3);
    const std::string error =
        "tolvanix: 2:242/1.0: the mailer skips the node while it stands: "
        "cannot delete busy flag " +
        world.HostPath("fd/out/00f20001.bsy") + ": access denied\n";
    EXPECT_EQ(world.fake().Stderr(), c.stays ? error : "");
    EXPECT_EQ(base::ExitCodeOf(world.ctx()), c.stays ? base::kExitPartFailed : base::kExitOk);
  }
}

}  // namespace
}  // namespace tvx::save::test

namespace tvx::save::test {
namespace {

// A TIC file comes back under the very name it had: the mailer sends it by the flow line's
// path, and on Linux a name in another letter case is another file.
TEST(SavePass, TicFilesKeepTheirSpellingThereAndBack) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode, "2200-0600"});
  world.WriteFile("files/AB123456.TIC", "Area UPPER\r\n");
  world.WriteFile("files/cd000001.tic", "Area LOWER\r\n");
  world.WriteFile("files/Mixed01.Tic", "Area MIXED\r\n");
  const std::string host_line = "^" + world.HostRoot() + "/files/Mixed01.Tic";
  world.WriteSized("files/x.zip", 10);
  // Each TIC line follows the attach it belongs to, and goes where that one goes.
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\X.ZIP", "^C:\\FILES\\AB123456.TIC",
                                                 "^C:\\FILES\\CD000001.TIC", host_line});
  world.Run();
  EXPECT_EQ(world.scratch().ReadFile("save/tic/2.242.1.0/AB123456.TIC"), "Area UPPER\r\n");
  EXPECT_EQ(world.scratch().ReadFile("save/tic/2.242.1.0/cd000001.tic"), "Area LOWER\r\n");
  EXPECT_EQ(world.scratch().ReadFile("save/tic/2.242.1.0/Mixed01.Tic"), "Area MIXED\r\n");

  world.SetTime(kNoon);
  world.Run();
  EXPECT_EQ(world.scratch().ReadFile("files/AB123456.TIC"), "Area UPPER\r\n");
  EXPECT_EQ(world.scratch().ReadFile("files/cd000001.tic"), "Area LOWER\r\n");
  EXPECT_EQ(world.scratch().ReadFile("files/Mixed01.Tic"), "Area MIXED\r\n");
  EXPECT_EQ(world.CountFiles("save/tic/2.242.1.0/ab123456.tic"), 0);
}

}  // namespace
}  // namespace tvx::save::test
