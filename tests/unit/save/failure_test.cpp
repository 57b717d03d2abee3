// TIC files that belong to their node, TIC files that cannot move, and the failures of the save
// pass that must be told: each one line on standard error naming the path and the reason, a
// warning in the log, and exit code 3; no line is ever lost over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/context.h"
#include "base/dirs.h"
#include "base/report.h"
#include "platform/fault_platform.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "save/journal.h"
#include "save/tic_files.h"
#include "save_world.h"

namespace tvx::save::test {
namespace {

using Lines = std::vector<std::string>;

constexpr base::NetAddress kNode{2, 242, 1, 0};  // base name 00F20001
constexpr base::NetAddress kPoint{2, 242, 1, 5};

/// The lines written to standard error.
Lines StderrLines(SaveWorld& world) {
  return platform::SplitTextLines(world.fake().Stderr());
}

bool LogHas(SaveWorld& world, std::string_view text) {
  const Lines log = world.LogLines();
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// ---- TIC files of their own node ------------------------------------------------------------

// Two nodes hold back TIC files of the same name (each carries its own node's file-echo
// password): each comes back to its own node, neither overwrites the other.
TEST(TicFiles, OfTwoNodesWithOneNameStayApart) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  const auto& point = world.AddNode({kPoint});
  world.WriteFile("files/a/same0001.tic", "Area A\r\nPw NODE\r\n");
  world.WriteFile("files/b/same0001.tic", "Area B\r\nPw POINT\r\n");
  world.WriteLines(world.FlowFile(node, "FLO"),
                   {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\A\\SAME0001.TIC"});
  world.WriteLines(world.FlowFile(point, "FLO"),
                   {"^C:\\FILES\\B.ZIP", "^C:\\FILES\\B\\SAME0001.TIC"});
  world.Run();
  EXPECT_EQ(world.Content("save/tic/2.242.1.0/same0001.tic"), "Area A\r\nPw NODE\r\n");
  EXPECT_EQ(world.Content("save/tic/2.242.1.5/same0001.tic"), "Area B\r\nPw POINT\r\n");

  world.SetTime(kNoon);
  world.Run();
  EXPECT_EQ(world.Content("files/a/same0001.tic"), "Area A\r\nPw NODE\r\n");
  EXPECT_EQ(world.Content("files/b/same0001.tic"), "Area B\r\nPw POINT\r\n");
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
            (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\A\\SAME0001.TIC"}));
}

// A backup tree written by an earlier version holds the TIC files in the TIC folder itself.
TEST(TicFiles, HeldByAnEarlierVersionComeBack) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode});
  world.WriteFile("save/tic/ab000001.tic", "Area OLD\r\n");
  world.WriteFile("save/tic/2.242.1.0/ab000002.tic", "Area NEW\r\n");
  world.WriteLines(world.BackupList(node),
                   {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC", "^C:\\FILES\\AB000002.TIC"});
  world.Run();
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area OLD\r\n");
  EXPECT_EQ(world.Content("files/ab000002.tic"), "Area NEW\r\n");
  EXPECT_EQ(world.CountFiles("save/tic/ab000001.tic"), 0);
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);
}

struct StuckTic {
  const char* what;
  std::function<void(SaveWorld&)> prepare;
};

// A TIC file that a hold cannot take into the TIC folder waits beside its line's place while
// the line is held with its file; the failure is told, and the restore gives both back.
TEST(TicFiles, ThatAHoldCannotTakeWaitBesideTheirHeldLine) {
  const StuckTic cases[] = {
      {"a TIC folder that takes no file",
       [](SaveWorld& world) {
         world.fake().FailMatching("RenameFile", "\\TIC\\", platform::kAccessDenied);
         world.fake().FailMatching("CreateFile", "\\TIC\\", platform::kAccessDenied);
         world.fake().FailMatching("CreateTemporaryFile", "\\TIC\\", platform::kAccessDenied);
       }},
      {"a node folder that cannot be made",
       [](SaveWorld& world) {
         world.fake().FailMatching("MakeDirectory", "2.242.1.0", platform::kAccessDenied);
       }},
      {"a source that cannot be deleted",
       [](SaveWorld& world) {
         world.fake().FailMatching("RenameFile", "ab000001", platform::kNotSameDevice);
         world.fake().FailMatching("DeleteFile", "FILES\\AB000001", platform::kAccessDenied);
       }},
  };
  for (const StuckTic& stuck : cases) {
    SaveWorld world;
    const auto& node = world.AddNode({kNode});
    world.WriteFile("files/ab000001.tic", "Area TEST\r\n");
    world.WriteLines(world.FlowFile(node, "FLO"),
                     {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC", "^C:\\FILES\\B.ZIP"});
    stuck.prepare(world);
    world.Run();
    const Lines held = {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC", "^C:\\FILES\\B.ZIP"};
    EXPECT_EQ(world.CountFiles(world.FlowFile(node, "FLO")), 0) << stuck.what;
    EXPECT_EQ(world.Lines(world.BackupList(node)), held) << stuck.what;
    EXPECT_EQ(world.CountFiles(world.Journal(node)), 0) << stuck.what;
    EXPECT_EQ(world.CountFiles("save/tic/2.242.1.0/ab000001.tic"), 0) << stuck.what;
    EXPECT_EQ(world.Content("files/ab000001.tic"), "Area TEST\r\n") << stuck.what;
    const Lines errors = StderrLines(world);
    ASSERT_EQ(errors.size(), 1u) << stuck.what << ": " << world.fake().Stderr();
    EXPECT_TRUE(errors[0].starts_with(
        "tolvanix: 2:242/1.0: TIC file stays where it is while its line is held, cannot move " +
        world.HostPath("files/ab000001.tic") + " to "))
        << errors[0];
    EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitPartFailed) << stuck.what;

    // The restore gives the lines back, the TIC file where it waited.
    world.fake().ResetFaults();
    world.SetTime(kNoon);
    world.Run();
    EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), held) << stuck.what;
    EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0) << stuck.what;
    EXPECT_EQ(world.Content("files/ab000001.tic"), "Area TEST\r\n") << stuck.what;
    EXPECT_EQ(StderrLines(world).size(), 1u) << world.fake().Stderr();
  }
}

// A TIC line with no file attach line before it in its list goes where no file of its own
// took it: it is not held back, whatever verdict the node before left (here: within the
// limit), and from the head of a backup list (where a TIC file that could not go back left
// it) it goes back with the next restore, never held for good.
TEST(TicFiles, ALoneTicLineIsNotHeldAndGoesBackWithTheNextRestore) {
  SaveWorld world;
  const auto& before = world.AddNode({kPoint});
  const auto& node = world.AddNode({kNode});
  world.WriteLines(world.FlowFile(before, "FLO"), {"^C:\\FILES\\A.ZIP"});
  world.WriteFile("files/ab000001.tic", "Area TEST\r\n");
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\AB000001.TIC"});
  world.WriteLines(world.FlowFile(node, "HLO"), {"^C:\\FILES\\B.ZIP"});
  world.Run();
  EXPECT_EQ(StderrLines(world).size(), 0u) << world.fake().Stderr();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\AB000001.TIC"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\B.ZIP"}));
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area TEST\r\n");

  // A held TIC line alone at the head of the backup list, its file in the TIC folder: while
  // the file cannot go back, the line stays, told once; then it goes back.
  std::filesystem::remove(world.scratch().Host("files/ab000001.tic"));
  world.WriteFile("save/tic/2.242.1.0/ab000001.tic", "Area HELD\r\n");
  world.WriteLines(world.BackupList(node), {"^C:\\FILES\\AB000001.TIC"});
  std::filesystem::remove(world.scratch().Host(world.FlowFile(node, "FLO")));
  world.SetTime(kNoon);
  world.fake().FailMatching("MoveFile", "\\TIC\\", platform::kDiskWriteError);
  world.fake().FailMatching("RenameFile", "\\TIC\\", platform::kDiskWriteError);
  world.Run();
  EXPECT_EQ(StderrLines(world).size(), 1u) << world.fake().Stderr();
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\AB000001.TIC"}));
  EXPECT_EQ(world.CountFiles(world.Journal(node)), 0);
  EXPECT_FALSE(LogHas(world, "Restore >= ")) << "no limit holds it";
  world.fake().ResetFaults();
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\AB000001.TIC"}));
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area HELD\r\n");
}

// A restore that read the node's flow file as missing (as a folder's cached listing may still
// tell it) never replaces the one the mailer has made since: the move is undone, and its
// lines wait in the backup list for the next run.
TEST(Restore, NeverReplacesAFlowFileMadeSinceItWasReadAsMissing) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode});
  world.WriteLines(world.BackupList(node), {"^C:\\FILES\\A.ZIP"});
  NodeWork work;
  work.node = &node;
  work.outbound_dir = base::NodeOutboundDir(world.ctx().config.settings, node);
  work.backup_dir = base::NodeBackupDir(world.ctx().config.settings, node);
  MoveState state{
      .within_limit = false,
      .something_moved = false,
      .listed_folders = {},
      .outbound = OutboundFolder(world.fake(), world.ctx().config.settings.outbound_path)};
  PlanRestore(world.ctx(), state, work);
  // The mailer makes the flow file between the reading and the commit.
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\NEW.ZIP"});
  NodeWork* batch[] = {&work};
  CommitBatch(world.ctx(), state, batch);
  EXPECT_FALSE(state.something_moved);
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\NEW.ZIP"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(world.CountFiles(world.Journal(node)), 0);
  EXPECT_EQ(world.scratch().Names(world.OutboundDir(node)), (Lines{"00f20001.flo"}));
  EXPECT_EQ(world.scratch().Names(world.BackupDir(node)), (Lines{"00f20001.tmp"}));
}

// Giving back never replaces another file: a TIC file of the same name that has come into the
// outbound meanwhile stays, and so does the held one with its line.
TEST(TicFiles, NeverReplaceAFileOnTheirWayBack) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode});
  world.WriteFile("save/tic/2.242.1.0/ab000001.tic", "Area HELD\r\n");
  world.WriteFile("files/ab000001.tic", "Area NEW\r\n");
  world.WriteLines(world.BackupList(node), {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"});
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), (Lines{"^C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(world.Lines(world.BackupList(node)), (Lines{"^C:\\FILES\\AB000001.TIC"}));
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area NEW\r\n");
  EXPECT_EQ(world.Content("save/tic/2.242.1.0/ab000001.tic"), "Area HELD\r\n");
  EXPECT_EQ(StderrLines(world).size(), 1u) << world.fake().Stderr();
}

// Two names of one TIC file (two spellings on a file system that ignores letter case; here
// the node's TIC folder is another name of the files folder, and on Windows, where wine makes
// no symbolic link, the file has a second name in the node's TIC folder, a hard link): the
// file is never deleted as the "source" of a move onto itself, on the way out nor back.
TEST(TicFiles, TwoNamesOfOneFileNeverLoseIt) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteFile("files/ab000001.tic", "Area TEST\r\n");
#ifdef _WIN32
  world.MakeDirs("save/tic/2.242.1.0");
  std::filesystem::create_hard_link(world.scratch().Host("files/ab000001.tic"),
                                    world.scratch().Host("save/tic/2.242.1.0/ab000001.tic"));
#else
  world.MakeDirs("save/tic");
  std::filesystem::create_directory_symlink(world.scratch().Host("files"),
                                            world.scratch().Host("save/tic/2.242.1.0"));
#endif
  world.WriteLines(world.FlowFile(node, "FLO"), {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"});
  world.Run();
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area TEST\r\n");
  EXPECT_EQ(world.Lines(world.BackupList(node)),
            (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"}));

  world.SetTime(kNoon);  // outside the window: everything comes back
  world.Run();
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area TEST\r\n");
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")),
            (Lines{"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"}));
}

// A TIC file goes by a rename within its file system, under the spelling it has (upper case
// too), and is copied only when the rename answers that the places are on different file
// systems.
TEST(TicFiles, MoveByARenameAndByACopyAcrossFileSystems) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  world.WriteFile("files/AB000001.TIC", "Area ONE\r\n");
  world.WriteFile("files/ab000002.tic", "Area TWO\r\n");
  world.WriteLines(world.FlowFile(node, "FLO"),
                   {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC", "^C:\\FILES\\AB000002.TIC"});
  world.fake().FailMatching("RenameFile", "ab000002", platform::kNotSameDevice);
  world.Run();
  EXPECT_EQ(world.scratch().ReadFile("save/tic/2.242.1.0/AB000001.TIC"), "Area ONE\r\n");
  EXPECT_EQ(world.Content("save/tic/2.242.1.0/ab000002.tic"), "Area TWO\r\n");
  EXPECT_EQ(world.CountFiles("files/ab000001.tic") + world.CountFiles("files/ab000002.tic"), 0);
  const Lines& journal = world.fake().Journal();
  const auto count = [&](std::string_view operation, std::string_view name) {
    return std::count_if(journal.begin(), journal.end(), [&](const std::string& line) {
      return line.starts_with(operation) && line.find(name) != std::string::npos;
    });
  };
  EXPECT_EQ(count("RenameFile", "AB000001"), 1);
  EXPECT_EQ(count("OpenFile", "AB000001"), 0);
  // The copy, after the rename failed.
  EXPECT_EQ(count("CreateFile", "ab000002") + count("CreateTemporaryFile", "ab000002"), 1);
  EXPECT_TRUE(world.fake().Stderr().empty()) << world.fake().Stderr();
}

// A zone outbound or point folder the mailer has not made means nothing to hold back, and no
// failure; lines held back for such a node come back into the folder, made for them.
TEST(SaveFailures, NoneForAFolderTheMailerHasNotMade) {
  SaveWorld world;
  const auto& other = world.AddNode({{1, 100, 200, 0}, "2200-0600", 30, 30, "CLO"});
  const auto& point = world.AddNode({kPoint});
  std::filesystem::remove_all(world.scratch().Host("fd/out.001"));
  std::filesystem::remove_all(world.scratch().Host("fd/out/00f20001.pnt"));
  world.Run();
  EXPECT_EQ(world.fake().Stderr(), "");
  EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitOk);
  EXPECT_EQ(world.CountFiles("fd/out.001/006400c8.bsy"), 0);

  world.SetTime(kNoon);
  world.WriteLines(world.BackupList(other), {"^C:\\FILES\\ZONE.ZIP"});
  world.WriteLines(world.BackupList(point), {"^C:\\FILES\\POINT.ZIP"});
  world.Run();
  EXPECT_EQ(world.fake().Stderr(), "");
  EXPECT_EQ(world.Lines("fd/out.001/006400c8.clo"), (Lines{"^C:\\FILES\\ZONE.ZIP"}));
  EXPECT_EQ(world.Lines("fd/out/00f20001.pnt/00000005.flo"), (Lines{"^C:\\FILES\\POINT.ZIP"}));
  EXPECT_EQ(world.CountFiles(world.BackupList(other)) + world.CountFiles(world.BackupList(point)),
            0);
}

// ---- Journals ------------------------------------------------------------------------------

// An earlier version moved the TIC files after the flow file: its journal, left between the
// two, is completed from the TIC folder itself.
TEST(SaveFailures, NoneForAJournalOfAnEarlierVersion) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode});
  const Lines restored = {"^C:\\FILES\\A.ZIP", "^C:\\FILES\\AB000001.TIC"};
  world.WriteLines(world.FlowFile(node, "FLO"), restored);
  world.WriteFile("save/tic/ab000001.tic", "Area OLD\r\n");
  MovePlan plan;
  plan.kind = MoveKind::kRestore;
  plan.flow_path = "C:\\FD\\OUT\\00f20001.flo";
  plan.backup_path = "C:\\SAVE\\FD\\OUT\\00f20001.tmp";
  plan.flow_after = {true, restored};
  plan.backup_before = {true, restored};
  plan.tic_moves = {{"C:\\SAVE\\TIC\\ab000001.tic", "C:\\FILES\\ab000001.tic"}};
  world.scratch().WriteFile(world.Journal(node), JournalText(plan));
  world.WriteLines(world.BackupList(node), restored);
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), restored);
  EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0);
  EXPECT_EQ(world.CountFiles(world.Journal(node)), 0);
  EXPECT_EQ(world.Content("files/ab000001.tic"), "Area OLD\r\n");
  EXPECT_EQ(world.fake().Stderr(), "");
}

// A journal that cannot be settled is told on every run; the node's lists wait untouched.
TEST(SaveFailures, AnUnsettledJournalIsToldOnEveryRun) {
  SaveWorld world;
  const auto& node = world.AddNode({kNode});
  // Settling puts the backup list back (deletes it), which fails every time.
  const Lines flow = {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\A.ZIP"};
  world.LeaveInterruptedSave(node, flow);
  world.fake().FailMatching("DeleteFile", "00f20001.tmp", platform::kAccessDenied);
  for (int run = 1; run <= 2; ++run) {
    world.Run();
    EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), flow) << run;
    EXPECT_EQ(world.CountFiles(world.Journal(node)), 1) << run;
  }
  const Lines errors = StderrLines(world);
  ASSERT_GE(errors.size(), 2u) << world.fake().Stderr();
  EXPECT_EQ(errors.front(), errors.back());
  EXPECT_NE(errors.front().find("move journal " + world.HostPath("save/fd/out/00f20001.jnl")),
            std::string::npos)
      << errors.front();
  EXPECT_NE(errors.front().find("cannot delete " + world.HostPath("save/fd/out/00f20001.tmp") +
                                ": access denied"),
            std::string::npos)
      << errors.front();
  EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitPartFailed);
}

// A backup list that another program holds while a restore empties it: the lines have reached
// the flow file (the journal tells a later run so), and the message says where they are.
TEST(SaveFailures, ARestoreWhoseBackupListIsHeldTellsThatTheLinesAreInTheFlowFile) {
  SaveWorld world(kNoon);
  const auto& node = world.AddNode({kNode});
  const Lines held = {"^C:\\FILES\\A.ZIP"};
  world.WriteLines(world.BackupList(node), held);
  world.fake().FailMatching("DeleteFile", "00f20001.tmp", platform::kInUse);
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), held);
  const Lines errors = StderrLines(world);
  ASSERT_FALSE(errors.empty()) << world.fake().Stderr();
  EXPECT_EQ(errors.front(),
            "tolvanix: 2:242/1.0: attaches given back, they are in the flow file, cannot delete " +
                world.HostPath("save/fd/out/00f20001.tmp") + ": in use by another program");
}

// ---- Loud failures -------------------------------------------------------------------------

struct LoudFailure {
  const char* what;
  std::function<void(SaveWorld&)> prepare;
  // The one line on standard error; "<root>/" and the path after it, up to the ":" that ends
  // it, stand for that path below the scratch root.
  std::string error;
};

TEST(SaveFailures, AreToldOnceWithThePathAndTheReasonAndKeepEveryLine) {
  const LoudFailure cases[] = {
      {"no outbound folder",
       [](SaveWorld& world) { world.ctx().config.settings.outbound_path = "C:\\FD\\GONE"; },
       "tolvanix: nothing saved or restored, no outbound folder <root>/fd/gone: file not found"},
      {"an outbound that takes no busy flag",
       [](SaveWorld& world) {
         world.fake().FailMatching("CreateTemporaryFile", ".bsy", platform::kAccessDenied);
       },
       "tolvanix: 2:242/1.0: node skipped, its outbound cannot be written: cannot create busy "
       "flag <root>/fd/out/00f20001.bsy: access denied"},
      {"a backup folder that takes no file",
       [](SaveWorld& world) {
         world.fake().FailMatching("CreateFile", "C:\\SAVE\\", platform::kAccessDenied);
         world.fake().FailMatching("CreateTemporaryFile", "C:\\SAVE\\", platform::kAccessDenied);
       },
       "tolvanix: 2:242/1.0: attaches not held back, they stay in the outbound, cannot write "
       "<root>/save/fd/out/00f20001.tmp: access denied"},
  };
  for (const LoudFailure& failure : cases) {
    SaveWorld world;
    const auto& node = world.AddNode({kNode});
    const Lines flow = {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\A.ZIP"};
    world.WriteLines(world.FlowFile(node, "FLO"), flow);
    failure.prepare(world);
    world.Run();
    EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), flow) << failure.what;
    EXPECT_EQ(world.CountFiles(world.BackupList(node)), 0) << failure.what;
    EXPECT_EQ(world.CountFiles(world.Journal(node)), 0) << failure.what;
    std::string error = failure.error;
    const std::size_t root = error.find("<root>/");
    const std::size_t end = error.find(':', root);
    error.replace(root, end - root, world.HostPath(error.substr(root + 7, end - root - 7)));
    EXPECT_EQ(StderrLines(world), (Lines{error})) << failure.what;
    EXPECT_TRUE(LogHas(world, error.substr(std::string_view("tolvanix: ").size()))) << failure.what;
    EXPECT_FALSE(LogHas(world, "Nothing to do !")) << failure.what;
    EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitPartFailed) << failure.what;
  }
}

}  // namespace
}  // namespace tvx::save::test
