// The directory rules of the outbound and the backup tree, making sure of directories, and
// the file tests.
#include "base/dirs.h"

#include <gtest/gtest.h>

#include "base/context.h"
#include "platform/files.h"
#include "support/scratch.h"

namespace tvx::base {
namespace {

// Derives the zone text and the base name from the address, so the fields of a test node agree
// with each other. Zone 2, net 2448, node 4000, point 7 gives "002" and "09900FA0.PNT\00000007".
NodeEntry Node(NetAddress address) {
  NodeEntry node;
  node.address = address;
  node.zone_hex = ZoneExtension(address.zone);
  node.base_name = OutboundBaseName(address.net, address.node, address.point);
  return node;
}

Settings PathSettings(std::string outbound, std::string backup, std::string main_zone_hex) {
  Settings settings;
  settings.outbound_path = std::move(outbound);
  settings.backup_path = std::move(backup);
  settings.main_zone_hex = std::move(main_zone_hex);
  return settings;
}

// The main zone is "002" throughout, so zone 2 uses the bare outbound path and another zone adds
// its three hex digits: zone 21 is 0x15 and gives "/srv/ftn/out.015".
TEST(DirectoryRules, ZonesPointsAndHostPaths) {
  struct Case {
    const char* outbound;
    const char* backup;
    NetAddress address;
    const char* outbound_dir;
    const char* backup_dir;
  };
  // The backup directory is the backup path followed by the outbound directory without its drive
  // or leading slash. The joining separator follows the style of the backup path, while the
  // separators inside the outbound part stay as they were, hence mixed results such as
  // "/srv/save/MAIL\OUT".
  const Case cases[] = {
      {"C:\\MAIL\\OUTBOUND",
       "D:\\SAVE",
       {2, 999, 4660, 0},
       "C:\\MAIL\\OUTBOUND",
       "D:\\SAVE\\MAIL\\OUTBOUND"},
      {"C:\\MAIL\\OUTBOUND",
       "D:\\SAVE",
       {1, 999, 4660, 0},
       "C:\\MAIL\\OUTBOUND.001",
       "D:\\SAVE\\MAIL\\OUTBOUND.001"},
      {"C:\\MAIL\\OUTBOUND",
       "D:\\SAVE",
       {2, 999, 4660, 1},
       "C:\\MAIL\\OUTBOUND",
       "D:\\SAVE\\MAIL\\OUTBOUND"},  // a point's own directory is part of its base name
      {"C:\\MAIL\\OUTBOUND",
       "D:\\SAVE",
       {4098, 1, 1, 0},
       "C:\\MAIL\\OUTBOUND",
       "D:\\SAVE\\MAIL\\OUTBOUND"},  // 4098 modulo 4096 is the main zone's text
      {"/srv/ftn/out",
       "/srv/fidonet-backup",
       {2, 1, 1, 0},
       "/srv/ftn/out",
       "/srv/fidonet-backup/srv/ftn/out"},
      {"/srv/ftn/out",
       "/srv/fidonet-backup",
       {21, 1, 1, 0},
       "/srv/ftn/out.015",
       "/srv/fidonet-backup/srv/ftn/out.015"},
      {"C:\\MAIL\\OUT", "/srv/save", {2, 1, 1, 0}, "C:\\MAIL\\OUT", "/srv/save/MAIL\\OUT"},
      {"/srv/ftn/out", "D:\\SAVE", {2, 1, 1, 0}, "/srv/ftn/out", "D:\\SAVE\\srv/ftn/out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outbound) + " " + AddressText(c.address));
    const Settings settings = PathSettings(c.outbound, c.backup, "002");
    const NodeEntry node = Node(c.address);
    EXPECT_EQ(NodeOutboundDir(settings, node), c.outbound_dir);
    EXPECT_EQ(NodeBackupDir(settings, node), c.backup_dir);
  }
  // TIC hangs directly under the backup path, again with that path's own separator; the outbound
  // path has no part in the result.
  EXPECT_EQ(TicDirectory(PathSettings("C:\\OUT", "D:\\SAVE", "002")), "D:\\SAVE\\TIC");
  EXPECT_EQ(TicDirectory(PathSettings("/o", "/srv/save", "002")), "/srv/save/TIC");
}

struct DirsFixture : ::testing::Test {
  DirsFixture() {
    // The log's folder has to exist beforehand, because writing a log line makes no folder.
    // Without it LogTexts would find nothing.
    scratch.MakeDirs("FIDO");
    scratch.ctx().settings().log_file_name = "C:\\FIDO\\TOLVANIX.LOG";
    // Level 1 still lets warnings through, and the "!" lines that LogTexts collects are warnings.
    scratch.ctx().settings().log_level = 1;
  }
  // Returns the message texts of the warning lines. The mark test drops the "+" heading and the
  // empty line that a new log begins with, and the length test keeps substr within the line. A
  // missing log gives an empty list, the same as a log without warnings.
  std::vector<std::string> LogTexts() const {
    const auto text = scratch.ReadFile("FIDO/tolvanix.log");
    std::vector<std::string> texts;
    if (!text) return texts;
    for (const std::string& line : platform::SplitTextLines(*text)) {
      // Past the mark, the date, the time and the program id.
      if (line.size() > 25 && line.starts_with("! ")) texts.push_back(line.substr(25));
    }
    return texts;
  }
  // Asks the platform directly, so a failed call shows up as a test failure; CurrentDirectory
  // would turn it into "A:".
  std::string Current() {
    std::string directory;
    EXPECT_EQ(scratch.ctx().platform.GetCurrentDirectory(directory), platform::kOk);
    return directory;
  }
  test::Scratch scratch;
};

// Runs from the drive root and from an unrelated folder, since the result must not depend on the
// current directory and the call must leave that directory as it found it.
TEST_F(DirsFixture, EnsureDirectoryMakesAndLogsEachMissingLevel) {
  scratch.MakeDirs("SAVE");
  scratch.MakeDirs("FIDO/WORK");
  for (const char* start : {"C:\\", "C:\\FIDO\\WORK"}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(scratch.ctx().platform.ChangeDirectory(start), platform::kOk);
    const std::string before = Current();
    // SAVE itself stays, so exactly two levels are missing in each round.
    std::filesystem::remove_all(scratch.Host("SAVE/mail"));
    // Each round needs a fresh log, or the messages of the first start would be counted in the
    // second. In the first round there is no file yet, which remove accepts without an error.
    std::filesystem::remove(scratch.Host("FIDO/tolvanix.log"));

    EnsureDirectory(scratch.ctx(), "C:\\SAVE\\MAIL\\OUTBOUND");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Host("SAVE/mail/outbound")));
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "Directory C:\\SAVE\\MAIL not found, creating ...",
                              "Directory C:\\SAVE\\MAIL\\OUTBOUND not found, creating ...",
                          }));
    EXPECT_EQ(Current(), before);

    // Everything there: nothing made, nothing logged.
    EnsureDirectory(scratch.ctx(), "C:\\SAVE\\MAIL\\OUTBOUND");
    // LogTexts reads the whole log, so the two messages are still those of the first call.
    EXPECT_EQ(LogTexts().size(), 2u);
    EXPECT_EQ(Current(), before);
  }
}

TEST_F(DirsFixture, EnsureDirectoryKeepsLongNamesAndTakesHostPaths) {
  // The closing backslash does not count as another level: this call logs two messages, one for
  // each named folder.
  EnsureDirectory(scratch.ctx(), "C:\\fidonet-backup-of-all\\outbound.001\\");
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Host("fidonet-backup-of-all/outbound.001")));

  const std::string host = (scratch.Root() / "srv" / "ftn").string();
  EnsureDirectory(scratch.ctx(), host);
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Host("srv/ftn")));
  const std::vector<std::string> logged = LogTexts();
  // Two levels from the DOS path and two from the host path, srv and srv/ftn. The assertion also
  // guards the index 3 used below.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], "Directory C:\\fidonet-backup-of-all not found, creating ...");
  EXPECT_EQ(logged[3], "Directory " + host + " not found, creating ...");
}

// SAVE is refused, so MAIL has no parent and cannot be made either, yet both are tried. Neither
// leaves a message, so the log names only levels that were really made, despite the wording
// "creating ...".
TEST_F(DirsFixture, AFailedLevelIsSilentAndTheNextIsStillTried) {
  scratch.fake().FailMatching("MakeDirectory", "", platform::kAccessDenied, 1);
  EnsureDirectory(scratch.ctx(), "C:\\SAVE\\MAIL");
  EXPECT_EQ(scratch.fake().CountOf("MakeDirectory"), 2u);
  EXPECT_FALSE(scratch.Exists("SAVE"));
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(DirsFixture, PrepareNodeDirectoriesMakesEveryBackupAndPointDirectory) {
  Settings& settings = scratch.ctx().settings();
  settings.outbound_path = "C:\\FIDO\\OUTBOUND";
  settings.backup_path = "C:\\FIDO\\SAVE";
  settings.main_zone_hex = "002";
  // Two zones, each with a node and a point. Only the points need a directory of their own, named
  // after net and node: 2448 and 4000 are 0990 and 0FA0 in hex, giving 09900FA0.PNT.
  scratch.ctx().config.nodes = {Node({2, 2448, 4001, 0}), Node({2, 2448, 4000, 7}),
                                Node({1, 105, 42, 0}), Node({1, 105, 42, 3})};
  // A current directory other than the root makes the check below able to notice a change that was
  // not undone.
  ASSERT_EQ(scratch.ctx().platform.ChangeDirectory("C:\\FIDO"), platform::kOk);
  PrepareNodeDirectories(scratch.ctx());
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Host("FIDO/save/fido/outbound")));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Host("FIDO/save/fido/outbound/09900fa0.pnt")));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Host("FIDO/save/fido/outbound.001")));
  EXPECT_TRUE(
      std::filesystem::is_directory(scratch.Host("FIDO/save/fido/outbound.001/0069002a.pnt")));
  EXPECT_EQ(Current(), "C:\\FIDO");
  EXPECT_EQ(LogTexts().size(), 6u);  // SAVE, SAVE\FIDO, OUTBOUND, OUTBOUND.001, two points
  // Once they are there: each level's status asked once, however many nodes share it (FIDO
  // and the six above), and nothing else.
  const std::size_t stats = scratch.fake().CountOf("Stat");
  PrepareNodeDirectories(scratch.ctx());
  EXPECT_EQ(scratch.fake().CountOf("Stat") - stats, 7u);
  // DirectoryExists asks for the free space of a directory that is there, so a count of zero shows
  // that this sweep does without it.
  EXPECT_EQ(scratch.fake().CountOf("FreeSpace"), 0u);
  EXPECT_EQ(LogTexts().size(), 6u);
}

TEST_F(DirsFixture, DirectoryAndFileTests) {
  scratch.MakeDirs("FIDO/OUT");
  scratch.WriteFile("FIDO/EXIT.NOW", "");
  RunContext& ctx = scratch.ctx();
  EXPECT_TRUE(DirectoryExists(ctx, "C:\\FIDO\\OUT"));
  EXPECT_TRUE(DirectoryExists(ctx, " c:\\fido\\out "));  // blanks at the ends do not count
  EXPECT_FALSE(DirectoryExists(ctx, "C:\\FIDO\\EXIT.NOW"));
  EXPECT_FALSE(DirectoryExists(ctx, "C:\\FIDO\\NONE"));
  EXPECT_FALSE(DirectoryExists(ctx, "   "));
  EXPECT_FALSE(DirectoryExists(ctx, "Q:\\FIDO"));  // a drive that is not mapped
  // The directory is there, but when its free space cannot be read it counts as missing.
  scratch.fake().FailMatching("FreeSpace", "", platform::kAccessDenied);
  EXPECT_FALSE(DirectoryExists(ctx, "C:\\FIDO\\OUT"));
  scratch.fake().ResetFaults();

  EXPECT_TRUE(FileExists(ctx, "C:\\FIDO\\EXIT.NOW"));
  EXPECT_TRUE(FileExists(ctx, "c:\\fido\\exit.now"));
  EXPECT_FALSE(FileExists(ctx, ""));
  EXPECT_FALSE(FileExists(ctx, "C:\\FIDO\\OUT"));
  EXPECT_FALSE(FileExists(ctx, "C:\\FIDO\\NONE"));
  // None of the questions above has moved the current directory; the root reads as "C:" without a
  // backslash.
  EXPECT_EQ(Current(), "C:");
}

// The three calls build on each other: the first two must change nothing, so that A.TMP is still
// there and C.TMP still free for the last one.
TEST_F(DirsFixture, RenameIfFree) {
  scratch.WriteFile("FIDO/a.tmp", "a");
  scratch.WriteFile("FIDO/b.tmp", "b");
  RenameIfFree(scratch.ctx(), "C:\\FIDO\\A.TMP", "C:\\FIDO\\B.TMP");  // the target exists
  EXPECT_EQ(scratch.ReadFile("FIDO/a.tmp"), "a");
  EXPECT_EQ(scratch.ReadFile("FIDO/b.tmp"), "b");
  RenameIfFree(scratch.ctx(), "C:\\FIDO\\NONE.TMP", "C:\\FIDO\\C.TMP");  // no source
  EXPECT_FALSE(scratch.Exists("FIDO/c.tmp"));
  RenameIfFree(scratch.ctx(), "C:\\FIDO\\A.TMP", "C:\\FIDO\\C.TMP");
  EXPECT_FALSE(scratch.Exists("FIDO/a.tmp"));
  EXPECT_EQ(scratch.ReadFile("FIDO/c.tmp"), "a");
}

}  // namespace
}  // namespace tvx::base
