// What a move journal or a flow line that others can write may make the program do: a journal
// is settled only when every path it names is the node's own, and a TIC line's file moves only
// as a regular file named "*.TIC", reached through no link of another user.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/report.h"
#include "platform/fault_platform.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "save/journal.h"
#include "save_world.h"

namespace tvx::save::test {
namespace {

using Lines = std::vector<std::string>;

constexpr base::NetAddress kNode{2, 242, 1, 0};  // base name 00F20001

// ---- The journal's places --------------------------------------------------------------------

NodePlaces Places() {
  return {{"C:\\OUT\\00f20001.flo", "C:\\OUT\\00f20001.hlo"},
          "C:\\SAVE\\OUT\\00f20001.tmp",
          "C:\\SAVE\\TIC\\2.242.1.0",
          "C:\\SAVE\\TIC"};
}

/// A save of one TIC line, as the pass writes its journal.
MovePlan TicSave() {
  MovePlan plan;
  plan.kind = MoveKind::kSave;
  plan.flow_path = "C:\\OUT\\00f20001.flo";
  plan.backup_path = "C:\\SAVE\\OUT\\00f20001.tmp";
  plan.flow_before = {true, {"^C:\\FILES\\AB000001.TIC"}};
  plan.flow_after = {false, {}};
  plan.backup_after = {true, {"^C:\\FILES\\AB000001.TIC"}};
  plan.tic_moves = {{"C:\\FILES\\AB000001.TIC", "C:\\SAVE\\TIC\\2.242.1.0\\ab000001.tic"}};
  return plan;
}

/// The restore of that line.
MovePlan TicRestore() {
  MovePlan plan;
  plan.kind = MoveKind::kRestore;
  plan.flow_path = "C:\\OUT\\00f20001.hlo";
  plan.backup_path = "C:\\SAVE\\OUT\\00f20001.tmp";
  plan.flow_after = {true, {"^C:\\FILES\\AB000001.TIC"}};
  plan.backup_before = {true, {"^C:\\FILES\\AB000001.TIC"}};
  plan.tic_moves = {{"C:\\SAVE\\TIC\\AB000001.TIC", "C:\\FILES\\ab000001.tic"}};
  return plan;
}

struct PlaceCase {
  const char* what;
  std::function<MovePlan()> plan;
  bool fits;
};

TEST(JournalPlaces, AreTheNodesOwnOrItsTicLinesOnly) {
  const PlaceCase cases[] = {
      {"a save as the pass writes it", TicSave, true},
      {"a restore from the shared TIC folder", TicRestore, true},
      {"another backup list",
       [] {
         MovePlan plan = TicSave();
         plan.backup_path = "C:\\ETC\\PASSWD";
         return plan;
       },
       false},
      {"another flow file",
       [] {
         MovePlan plan = TicSave();
         plan.flow_path = "C:\\OUT\\00f20002.flo";
         return plan;
       },
       false},
      {"a TIC file that no line names",
       [] {
         MovePlan plan = TicSave();
         plan.tic_moves[0].from = "C:\\ROOT\\AB000001.TIC";
         return plan;
       },
       false},
      {"a TIC file held outside the TIC folder",
       [] {
         MovePlan plan = TicSave();
         plan.tic_moves[0].to = "C:\\HOME\\EVE\\ab000001.tic";
         return plan;
       },
       false},
      {"a TIC file held in another node's folder",
       [] {
         MovePlan plan = TicSave();
         plan.tic_moves[0].to = "C:\\SAVE\\TIC\\2.242.1.1\\ab000001.tic";
         return plan;
       },
       false},
      {"a save into the shared TIC folder",
       [] {
         MovePlan plan = TicSave();
         plan.tic_moves[0].to = "C:\\SAVE\\TIC\\ab000001.tic";
         return plan;
       },
       false},
      {"a held name of another file",
       [] {
         MovePlan plan = TicSave();
         plan.tic_moves[0].to = "C:\\SAVE\\TIC\\2.242.1.0\\other.tic";
         return plan;
       },
       false},
      {"a line whose file's name ends in no .TIC",
       [] {
         MovePlan plan = TicSave();
         plan.flow_before.lines = {"^C:\\FILES\\X.TIC\\SHADOW"};
         plan.tic_moves = {{"C:\\FILES\\X.TIC\\SHADOW", "C:\\SAVE\\TIC\\2.242.1.0\\SHADOW"}};
         return plan;
       },
       false},
      {"a restore to another folder than the line's",
       [] {
         MovePlan plan = TicRestore();
         plan.tic_moves[0].to = "C:\\ROOT\\ab000001.tic";
         return plan;
       },
       false},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(MovesStayInPlaces({c.plan()}, Places()), c.fits) << c.what;
    // Read back from its text, the journal answers the same.
    const std::optional<std::vector<MovePlan>> read = ParseJournalMoves(JournalText(c.plan()));
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_EQ(MovesStayInPlaces(*read, Places()), c.fits) << c.what;
  }
}

// ---- Planted journals --------------------------------------------------------------------

/// A journal that names `victim` (a file outside the FidoNet trees) in one of the ways a
/// planted one could.
struct Planted {
  const char* what;
  std::function<void(MovePlan&, const std::string& victim)> change;
};

// A journal planted in the backup tree that names a file outside the node's own is refused:
// the file outside is untouched (not written, deleted or moved), the journal stays where it
// is, the node is skipped, and it is told once on standard error and in the log (exit 3).
TEST(PlantedJournal, ThatNamesAnotherFileIsRefusedAndLeftAlone) {
  const Planted cases[] = {
      {"as the backup list, to be written",
       [](MovePlan& plan, const std::string& victim) {
         plan.backup_path = victim;
         plan.backup_after = {true, {"owned"}};
       }},
      {"as the backup list, to be deleted",
       [](MovePlan& plan, const std::string& victim) {
         plan.backup_path = victim;
         plan.flow_after = plan.flow_before;  // not made: the list goes back to "missing"
       }},
      {"as a TIC file, to be moved into the TIC folder",
       [](MovePlan& plan, const std::string& victim) {
         plan.tic_moves = {{victim, "C:\\SAVE\\TIC\\2.242.1.0\\victim.tic"}};
       }},
      {"as the flow file",
       [](MovePlan& plan, const std::string& victim) { plan.flow_path = victim; }},
  };
  for (const Planted& c : cases) {
    SaveWorld world;
    const auto& node = world.AddNode({kNode});
    world.WriteFile("root/victim.tic", "secret\r\n");
    world.LeaveInterruptedSave(node, {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\B.ZIP"});
    std::optional<std::vector<MovePlan>> moves =
        ParseJournalMoves(*world.Content(world.Journal(node)));
    ASSERT_TRUE(moves.has_value());
    c.change(moves->front(), "C:\\ROOT\\VICTIM.TIC");
    const std::string journal = JournalText(*moves);
    world.WriteFile(world.Journal(node), journal);
    const Lines backup = world.Lines(world.BackupList(node));

    world.Run();
    EXPECT_EQ(world.Content("root/victim.tic"), "secret\r\n") << c.what;
    EXPECT_EQ(world.Content(world.Journal(node)), journal) << c.what;
    EXPECT_EQ(world.Lines(world.BackupList(node)), backup) << c.what;
    EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
              (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\B.ZIP"}))
        << c.what;
    EXPECT_EQ(world.CountFiles("save/tic/2.242.1.0/victim.tic"), 0) << c.what;
    const Lines errors = platform::SplitTextLines(world.fake().Stderr());
    ASSERT_EQ(errors.size(), 1u) << c.what << ": " << world.fake().Stderr();
    EXPECT_NE(errors[0].find("names a path that is not the node's own"), std::string::npos)
        << errors[0];
    const Lines log = world.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("names a path that is not the node's own") != std::string::npos;
    })) << c.what;
    EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitPartFailed) << c.what;
  }
}

// ---- TIC lines whose file stays -------------------------------------------------------------

struct LeftAlone {
  const char* what;
  std::function<void(SaveWorld&)> prepare;
};

// A TIC line whose file is no regular file, or is reached through a link of another user,
// moves as a file attach line does; its file stays where it is, and the log tells why.
TEST(TicFiles, NotSafelyReachedStayWhileTheirLineMoves) {
  const LeftAlone cases[] = {
      {"a folder of that name",
       [](SaveWorld& world) {
         std::filesystem::remove(world.scratch().Host("files/ab000001.tic"));
         world.MakeDirs("files/ab000001.tic");
       }},
      {"a link of another user on the way",
       [](SaveWorld& world) {
         world.fake().FailMatching("StatUnlinked", "AB000001", platform::kUnsafeLink);
       }},
  };
  for (const LeftAlone& c : cases) {
    SaveWorld world;
    const auto& node = world.AddNode({kNode});
    world.WriteFile("files/ab000001.tic", "Area TEST\r\n");
    world.WriteLines(world.FlowFile(node, "FLO"),
                     {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"});
    c.prepare(world);
    world.Run();
    EXPECT_EQ(world.CountFiles(world.FlowFile(node, "FLO")), 0) << c.what;
    EXPECT_EQ(world.Lines(world.BackupList(node)),
              (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"}))
        << c.what;
    EXPECT_EQ(world.CountFiles("save/tic/2.242.1.0/ab000001.tic"), 0) << c.what;
    EXPECT_TRUE(std::filesystem::exists(world.scratch().Host("files/ab000001.tic"))) << c.what;
    const Lines log = world.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("left where it is") != std::string::npos;
    })) << c.what;
    EXPECT_EQ(world.fake().Stderr(), "") << c.what;
  }
}

// Given back, a held TIC file goes to its line's folder only through no link of another user.
TEST(TicFiles, GoBackOnlyThroughNoLinkOfAnotherUser) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode});
  world.WriteFile("save/tic/2.242.1.0/ab000001.tic", "Area HELD\r\n");
  world.WriteLines(world.BackupList(node), {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"});
  world.fake().FailMatching("StatUnlinked", "FILES\\AB000001", platform::kUnsafeLink);
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
            (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"}));
  EXPECT_EQ(world.Content("save/tic/2.242.1.0/ab000001.tic"), "Area HELD\r\n");
  EXPECT_EQ(world.CountFiles("files/ab000001.tic"), 0);
}

}  // namespace
}  // namespace tvx::save::test
