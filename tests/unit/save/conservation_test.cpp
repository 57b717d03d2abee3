// No flow line is ever lost: every file operation of a pass fails in turn, and the power goes
// off after every operation in turn, over a system with several nodes, all four flow types,
// bundles, attaches, duplicate lines and TIC files, saving and restoring in the same pass; a
// power cut also loses, in turn, what no flush had made durable.
// After each trial the conservation checker looks at the disk; then a clean run follows, after
// which every line must be in exactly one place and every TIC file in exactly one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/fault_platform.h"
#include "save/flow_lines.h"
#include "save_world.h"
#include "support/fault_loop.h"

namespace tvx::save::test {
namespace {

/// Builds the system: four nodes, one of them restoring in the night run.
std::vector<TicPlaces> BuildSystem(SaveWorld& world) {
  // 2:242/1, limits of one unit: some attaches stay, and the TIC behind them.
  const auto& node = world.AddNode({{2, 242, 1, 0}, "2200-0600", 1, 1, "HLO"});
  world.WriteSized("files/big.zip", 600'000);
  world.WriteSized("files/small.zip", 500'000);
  world.WriteSized("files/old.zip", 1'000);
  world.WriteSized("files/host.zip", 10'000);
  world.WriteSized("files/dup.txt", 100);
  world.WriteLines(world.FlowFile(node, "FLO"),
                   {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\BIG.ZIP", "^C:\\FILES\\AB000001.TIC",
                    "^C:\\FILES\\SMALL.ZIP", "^C:\\FILES\\AB000002.TIC"});
  // Lines with a Ctrl-Z in them and behind one, and a line the mailer has sent already.
  world.WriteLines(
      world.FlowFile(node, "HLO"),
      {"^" + world.HostRoot() + "/files/host.zip", "#C:\\FILES\\DUP.TXT", "#C:\\FILES\\DUP.TXT",
       std::string("#C:\\FILES\\Z\x1a") + "Z.TXT", "\x1a", "~C:\\FILES\\SENT.ZIP"});
  world.WriteLines(world.FlowFile(node, "DLO"),
                   {"C:\\FD\\OUT.001\\006400C8.PKT", "c:\\files\\Lower Case.txt"});
  world.WriteLines(world.FlowFile(node, "CLO"), {"^C:\\FD\\OUT\\00F20001.SA0"});
  world.WriteLines(world.BackupList(node), {"^C:\\FILES\\OLD.ZIP"});
  // A point, and a node of another zone: each holds back a TIC file of the same name as the
  // other's (from folders of their own), which must come back to its own node.
  const auto& point = world.AddNode({{2, 242, 1, 5}});
  world.WriteLines(
      world.FlowFile(point, "FLO"),
      {"^C:\\FILES\\POINT.ZIP", "^C:\\FILES\\PT000001.TIC", "^C:\\FILES\\A\\SAME0001.TIC"});
  const auto& other = world.AddNode({{1, 100, 200, 0}, "2200-0600", 30, 30, "CLO"});
  // A TIC line naming a folder: it cannot move and stays; the rest of the node's work goes on.
  world.MakeDirs("files/dir00001.tic");
  world.WriteLines(world.FlowFile(other, "CLO"),
                   {"^C:\\FILES\\ZONE.ZIP", "^C:\\FILES\\DIR00001.TIC",
                    "^C:\\FILES\\B\\SAME0001.TIC", "^C:\\FD\\OUT.001\\006400C8.PKT"});
  // A node outside its window: it restores in the same pass, its TIC file from the TIC folder
  // itself, where an earlier version kept the TIC files of every node.
  const auto& day = world.AddNode({{2, 242, 7, 0}, "0800-1000", 30, 30, "DLO"});
  world.WriteLines(world.FlowFile(day, "DLO"), {"^C:\\FILES\\X.ZIP"});
  world.WriteLines(world.BackupList(day),
                   {"^C:\\FILES\\BACK.ZIP", "~C:\\FILES\\OLDSENT.ZIP", "^C:\\FILES\\BK000001.TIC"});

  const auto tic_text = [](std::string_view name) {
    return "Area TEST\r\nFile " + std::string(name) + "\nDesc " + std::string(200, 'd');
  };
  std::vector<TicPlaces> tics = {
      // In upper case on the host: renamed under the same spelling.
      {"files/AB000001.TIC", "save/tic/2.242.1.0/AB000001.TIC", tic_text("ab000001"),
       "^C:\\FILES\\AB000001.TIC"},
      {"files/ab000002.tic", "save/tic/2.242.1.0/ab000002.tic", tic_text("ab000002"),
       "^C:\\FILES\\AB000002.TIC"},
      {"files/pt000001.tic", "save/tic/2.242.1.5/pt000001.tic", tic_text("pt000001"),
       "^C:\\FILES\\PT000001.TIC"},
      {"files/a/same0001.tic", "save/tic/2.242.1.5/same0001.tic", "Area A\r\nPw POINT\r\n",
       "^C:\\FILES\\A\\SAME0001.TIC"},
      {"files/b/same0001.tic", "save/tic/1.100.200.0/same0001.tic", "Area B\r\nPw ZONE\r\n",
       "^C:\\FILES\\B\\SAME0001.TIC"},
  };
  for (const TicPlaces& tic : tics) world.WriteFile(tic.outbound_side, tic.content);
  tics.push_back(
      {"files/bk000001.tic", "save/tic/bk000001.tic", "Area BACK\r\n", "^C:\\FILES\\BK000001.TIC"});
  world.WriteFile(tics.back().backup_side, tics.back().content);
  return tics;
}

using Prepare = std::function<std::vector<TicPlaces>(SaveWorld&)>;

/// The night system as it stands after a clean night run, at noon: everything restores.
std::vector<TicPlaces> SavedSystemAtNoon(SaveWorld& world) {
  std::vector<TicPlaces> tics = BuildSystem(world);
  world.Run();
  world.SetTime(kNoon);
  return tics;
}

::testing::AssertionResult Holds(const std::vector<std::string>& broken, const std::string& when) {
  if (broken.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << when << ":";
  for (const std::string& text : broken) failure << "\n  " << text;
  return failure;
}

/// A system for the shared fault loop: the world, and the lines and TIC files it must keep.
struct KeptWorld {
  KeptWorld() {}  // the save world's own defaults
  platform::FaultPlatform& fake() { return world.fake(); }
  SaveWorld world;
  std::unique_ptr<Conservation> rules;
};

using tvx::test::Fault;

// These loops are the slowest of the suites: the Windows build under wine runs a smaller
// sample, every TOLVANIX_FAULT_SAMPLE_STRIDE-th operation (tests/windows/CMakeLists.txt).
#ifndef TOLVANIX_FAULT_SAMPLE_STRIDE
#define TOLVANIX_FAULT_SAMPLE_STRIDE 1
#endif
constexpr std::uint64_t kSampleStride = TOLVANIX_FAULT_SAMPLE_STRIDE;
// The loops with a mailer make four runs a trial: where the sample is smaller, smaller still.
constexpr std::uint64_t kMailerStride = kSampleStride == 1 ? 1 : 4 * kSampleStride;

/// Runs the pass with the fault at operation n = 1, 2, ... (a power cut from n = 0) until a
/// run no longer reaches it, each trial followed by a clean run of another process; answers
/// the number of file operations of the run that no fault stopped.
std::uint64_t EveryOperationInTurn(const Prepare& prepare, Fault fault, platform::Status status) {
  tvx::test::FaultScenario<KeptWorld> scenario;
  scenario.set_up = [&](KeptWorld& w) {
    std::vector<TicPlaces> tics = prepare(w.world);
    w.rules = std::make_unique<Conservation>(w.world, std::move(tics));
  };
  scenario.run = [](KeptWorld& w) { w.world.Run(); };
  scenario.after_fault = [fault](KeptWorld& w, const tvx::test::FaultTrial&) {
    // One failed operation is settled within the run itself; after a power cut a line may
    // stand in both places until the next run.
    const tvx::test::Broken broken =
        fault == Fault::kFailOnce ? w.rules->ExactlyOnce(w.world) : w.rules->AtLeastOnce(w.world);
    // The next run is another process: the one that was cut off is gone.
    const std::uint32_t cut_off = w.fake().ProcessId();
    w.fake().SetProcessAlive(cut_off, false);
    w.fake().SetProcessId(cut_off + 1);
    return broken;
  };
  scenario.after_clean_run = [](KeptWorld& w) { return w.rules->ExactlyOnce(w.world); };
  scenario.stride = kSampleStride;
  const auto result = tvx::test::EveryOperationInTurn(scenario, fault, status);
  EXPECT_FALSE(result.broken) << result.broken->Text();
  return result.operations;
}

TEST(Conservation, NightRunSurvivesEachFailedOperation) {
  const std::uint64_t operations =
      EveryOperationInTurn(BuildSystem, Fault::kFailOnce, platform::kDiskWriteError);
  EXPECT_GT(operations, 100u);  // the system is big enough to mean something
}

TEST(Conservation, NightRunSurvivesAPowerCutAfterEachOperation) {
  EveryOperationInTurn(BuildSystem, Fault::kPowerCut, platform::kPowerCut);
}

// The power cut of a real disk: what no flush made durable may be lost, all of it or one
// folder's changes (or one file's bytes) alone, while the rest stands.
TEST(Conservation, NightRunSurvivesAPowerCutThatLosesWhatWasNotFlushed) {
  EveryOperationInTurn(BuildSystem, Fault::kPowerCutLosingUnflushed, platform::kPowerCut);
}

TEST(Conservation, RestoringRunSurvivesAPowerCutThatLosesWhatWasNotFlushed) {
  EveryOperationInTurn(SavedSystemAtNoon, Fault::kPowerCutLosingUnflushed, platform::kPowerCut);
}

TEST(Conservation, RestoringRunSurvivesEachFailedOperation) {
  EveryOperationInTurn(SavedSystemAtNoon, Fault::kFailOnce, platform::kAccessDenied);
}

TEST(Conservation, RestoringRunSurvivesAPowerCutAfterEachOperation) {
  EveryOperationInTurn(SavedSystemAtNoon, Fault::kPowerCut, platform::kPowerCut);
}

// ---- With a mailer between the runs -------------------------------------------------------
//
// On a live system the mailer works between two runs: it sends every line of every flow file
// and deletes the flow file (or, as some mailers do, marks each line it sent with "~"). A run
// cut off anywhere, a session, then clean runs (at night, then at noon, a session after each)
// until nothing is held: every line is sent exactly once, a TIC line with its TIC file.

/// The mailer: what it has sent of each node's lines, and what it found wrong.
struct Mailer {
  bool marks = false;  // marks sent lines with "~" instead of deleting the flow file
  std::vector<LineCounts> sent;
  tvx::test::Broken broken;

  /// One session with every node.
  void Session(SaveWorld& world, const std::vector<TicPlaces>& tics) {
    const auto& nodes = world.ctx().config.nodes;
    sent.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      for (const char* type : {"flo", "hlo", "dlo", "clo"}) {
        const std::string flow = world.FlowFile(nodes[i], type);
        if (world.CountFiles(flow) == 0) continue;
        std::vector<std::string> after;
        for (const std::string& line : world.Lines(flow)) {
          if (IsSentLine(line)) {
            after.push_back(line);
            continue;
          }
          ++sent[i][line];
          after.push_back(std::string(1, kSentMark) + line);
          for (const TicPlaces& tic : tics) {
            if (tic.line == line && world.Content(tic.outbound_side) != tic.content) {
              broken.push_back("TIC line " + line + " sent without its whole TIC file");
            }
          }
        }
        if (marks) {
          world.WriteLines(flow, after);
        } else {
          std::filesystem::remove(world.scratch().Host(flow));
        }
      }
    }
  }
};

/// Every line of each node that a mailer is to send: in its flow files and backup list, but
/// those marked as sent already.
std::vector<LineCounts> LinesToSend(SaveWorld& world) {
  std::vector<LineCounts> lines;
  for (const base::NodeEntry& node : world.ctx().config.nodes) {
    LineCounts& counts = lines.emplace_back();
    std::vector<std::string> all = world.Lines(world.BackupList(node));
    for (const char* type : {"flo", "hlo", "dlo", "clo"}) {
      for (const std::string& line : world.Lines(world.FlowFile(node, type))) all.push_back(line);
    }
    for (const std::string& line : all) {
      if (!IsSentLine(line)) ++counts[line];
    }
  }
  return lines;
}

struct MailedWorld {
  MailedWorld() {}  // the save world's own defaults
  platform::FaultPlatform& fake() { return world.fake(); }
  SaveWorld world;
  Mailer mailer;
  std::vector<TicPlaces> tics;
  std::vector<LineCounts> to_send;
};

/// The lines sent exactly once, none held but those marked as sent, every TIC file whole on
/// its line's side, no journal.
tvx::test::Broken SentExactlyOnce(MailedWorld& w) {
  tvx::test::Broken broken = w.mailer.broken;
  const auto& nodes = w.world.ctx().config.nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string who = "node " + base::AddressText(nodes[i].address) + ": ";
    LineCounts all = w.to_send[i];
    for (const auto& [line, count] : w.mailer.sent[i]) all.try_emplace(line, 0);
    for (const auto& [line, count] : all) {
      const auto found = w.mailer.sent[i].find(line);
      const int sent = found == w.mailer.sent[i].end() ? 0 : found->second;
      if (sent != count) {
        broken.push_back(who + "'" + line + "' sent " + std::to_string(sent) + " time(s), not " +
                         std::to_string(count));
      }
    }
    for (const std::string& line : w.world.Lines(w.world.BackupList(nodes[i]))) {
      if (!IsSentLine(line)) broken.push_back(who + "still held: '" + line + "'");
    }
    if (w.world.CountFiles(w.world.Journal(nodes[i])) != 0)
      broken.push_back(who + "a journal is left");
  }
  for (const TicPlaces& tic : w.tics) {
    if (w.world.Content(tic.outbound_side) != tic.content || w.world.Content(tic.backup_side)) {
      broken.push_back("TIC file " + tic.outbound_side + " is not back whole, alone");
    }
  }
  return broken;
}

/// The faulted run of the system (a hold at night; when `restoring`, a restore at noon after a
/// clean night run and a session, so that the restores write into flow files that the mailer
/// has deleted or marked), a session, then clean runs until nothing is held.
void WithAMailerBetweenRuns(bool restoring, bool marks, Fault fault, platform::Status status) {
  tvx::test::FaultScenario<MailedWorld> scenario;
  scenario.set_up = [&](MailedWorld& w) {
    w.mailer.marks = marks;
    w.tics = BuildSystem(w.world);
    w.to_send = LinesToSend(w.world);
    if (!restoring) return;
    w.world.Run();
    w.mailer.Session(w.world, w.tics);
    w.world.SetTime(kNoon);
  };
  scenario.run = [](MailedWorld& w) { w.world.Run(); };
  // Where the lines are right after the cut the loops without a mailer check; here the end
  // counts, what the mailer sent.
  scenario.after_fault = [](MailedWorld& w, const tvx::test::FaultTrial&) {
    // The next run is another process: the one that was cut off is gone, and the mailer
    // takes its turn first.
    const std::uint32_t cut_off = w.fake().ProcessId();
    w.fake().SetProcessAlive(cut_off, false);
    w.fake().SetProcessId(cut_off + 1);
    w.mailer.Session(w.world, w.tics);
    return tvx::test::Broken{};
  };
  scenario.after_clean_run = [](MailedWorld& w) {
    w.mailer.Session(w.world, w.tics);
    w.world.SetTime(kNoon);
    for (int run = 0; run < 3; ++run) {
      w.world.Run();
      w.mailer.Session(w.world, w.tics);
    }
    return SentExactlyOnce(w);
  };
  scenario.stride = kMailerStride;
  const auto result = tvx::test::EveryOperationInTurn(scenario, fault, status);
  EXPECT_FALSE(result.broken) << result.broken->Text();
}

TEST(Conservation, WithAMailerBetweenRunsEveryLineIsSentOnceAfterAHoldThatSurvives) {
  for (const bool marks : {false, true}) {
    SCOPED_TRACE(marks ? "the mailer marks sent lines" : "the mailer deletes flow files");
    WithAMailerBetweenRuns(false, marks, Fault::kPowerCut, platform::kPowerCut);
    WithAMailerBetweenRuns(false, marks, Fault::kFailOnce, platform::kDiskWriteError);
  }
  WithAMailerBetweenRuns(false, false, Fault::kPowerCutLosingUnflushed, platform::kPowerCut);
}

TEST(Conservation, WithAMailerBetweenRunsEveryLineIsSentOnceAfterARestoreThatSurvives) {
  for (const bool marks : {false, true}) {
    SCOPED_TRACE(marks ? "the mailer marks sent lines" : "the mailer deletes flow files");
    WithAMailerBetweenRuns(true, marks, Fault::kPowerCut, platform::kPowerCut);
    WithAMailerBetweenRuns(true, marks, Fault::kFailOnce, platform::kAccessDenied);
  }
  WithAMailerBetweenRuns(true, false, Fault::kPowerCutLosingUnflushed, platform::kPowerCut);
}

TEST(Conservation, CheckerSeesLostAndDoubledLines) {
  SaveWorld world;
  const std::vector<TicPlaces> tics = BuildSystem(world);
  const Conservation rules(world, tics);
  EXPECT_TRUE(Holds(rules.ExactlyOnce(world), "untouched system"));
  const auto& node = world.Node(0);
  // A line in both places breaks "exactly once" but not "at least once".
  world.WriteLines(world.BackupList(node), {"^C:\\FILES\\OLD.ZIP", "^C:\\FILES\\BIG.ZIP"});
  EXPECT_TRUE(rules.AtLeastOnce(world).empty());
  EXPECT_FALSE(rules.ExactlyOnce(world).empty());
  // A lost line and a half-written TIC file break both.
  world.WriteLines(world.BackupList(node), {});
  world.WriteFile("save/tic/2.242.1.0/ab000001.tic", "Area");
  EXPECT_EQ(rules.AtLeastOnce(world).size(), 2u);
}

}  // namespace
}  // namespace tvx::save::test
