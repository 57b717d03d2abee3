// The robot pass as a whole: several requests in one run, the screen and log lines, the
// configuration rewrite, a reply that cannot be saved, and the typical request followed by
// the save pass of the same run.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/config.h"
#include "base/context.h"
#include "base/dirs.h"
#include "base/report.h"
#include "platform/fault_platform.h"
#include "platform/files.h"
#include "robot_world.h"
#include "save/save_pass.h"

namespace tvx::robot::test {
namespace {

constexpr base::NetAddress kNode55{9, 9990, 55, 0};
constexpr base::NetAddress kNode60{9, 9990, 60, 0};

/// The configuration line of `address`, or empty when there is none.
std::string LineFor(const Lines& lines, std::string_view address) {
  const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("NODE " + std::string(address) + " ");
  });
  return found == lines.end() ? std::string() : *found;
}

TEST(MgrPass, TwoRequestsAnsweredInAscendingOrder) {
  // A sysop who calls himself DaveVad gets replies that are candidates themselves: they are
  // examined and left alone, and the request below the first reply is not skipped.
  for (const char* sysop : {"Joe Sysop", "DaveVad"}) {
    SCOPED_TRACE(sysop);
    RobotWorld world;
    Request first = RequestFrom(kNode55, "SECRET", {"%STATUS"});
    Request second = RequestFrom(kNode60, "ABC", {"%MAXSAVE 7"});
    first.from_name = second.from_name = sysop;
    world.WriteRequest(3, first);
    world.WriteRequest(7, second);
    world.Run();

    EXPECT_EQ(world.ctx().exit_code, 10);
    EXPECT_EQ(world.ScreenLines(), (Lines{"Looking for DaveVad requests ...", "",
                                          "Processing DaveVad request from 9:9990/55.0", "",
                                          "Processing DaveVad request from 9:9990/60.0", "",
                                          "DaveVad: 2 messages processed."}));
    // Both requests gone; the first reply takes the number above the highest present (7).
    EXPECT_EQ(world.MessageNumbers(), (std::vector<int>{8, 9}));
    EXPECT_EQ(world.Message(8)->Word(166), 55);
    EXPECT_EQ(world.Message(9)->Word(166), 60);
    EXPECT_EQ(world.Message(8)->ToName(), sysop);
    EXPECT_EQ(
        world.LogLines(),
        (Lines{"+ Begin, TolVanix V0.26 DOS; MGR", "* Processing DaveVad request from 9:9990/55.0",
               "# Sending status", "* Processing DaveVad request from 9:9990/60.0",
               "# Changing MaxSave/MaxRestore", "# Sending status", "+ End, TolVanix V0.26 DOS",
               ""}));
  }
}

TEST(MgrPass, LaterRequestOfTheSameRunSeesTheNewPassword) {
  RobotWorld world;
  world.WriteRequest(3, RequestFrom(kNode55, "SECRET", {"%PWD NEWPW"}));
  world.WriteRequest(5, RequestFrom(kNode55, "SECRET", {"%MAXSAVE 1"}));  // the old one
  world.WriteRequest(7, RequestFrom(kNode55, "newpw", {"%STATUS"}));
  world.Run();

  EXPECT_TRUE(world.Message(5));
  EXPECT_FALSE(world.Message(3));
  EXPECT_FALSE(world.Message(7));
  const auto replies = world.Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].TextLines().at(8), "Password    : NEWPW");
  EXPECT_EQ(world.ctx().config.nodes.at(0).max_save, 30);
}

TEST(MgrPass, EmptyPasswordLocksTheNodeOut) {
  RobotWorld world;
  world.WriteRequest(3, RequestFrom(kNode55, "SECRET", {"%PWD"}));
  world.WriteRequest(5, RequestFrom(kNode55, "", {"%TIME 0000-0000"}));
  world.Run();

  EXPECT_FALSE(world.Message(3));
  EXPECT_TRUE(world.Message(5)) << "a node without a password is never authenticated";
  EXPECT_EQ(world.ctx().config.nodes.at(0).password, "");
  EXPECT_EQ(world.ctx().config.nodes.at(0).from_hour, 22);
  const std::string line = LineFor(world.ConfigLines(), "9:9990/55.0");
  EXPECT_NE(line, "");
  EXPECT_EQ(line.find("PWD="), std::string::npos);
}

TEST(MgrPass, ConfigurationRewrittenWithTheChangesAndComments) {
  RobotWorld world;
  const Lines before = world.ConfigLines();
  world.WriteRequest(
      4, RequestFrom({9, 9990, 55, 1}, "POINT1", {"%TIME 2300-0530", "%MAXREST 5", "%PWD NEWPW"}));
  world.Run();

  const Lines after = world.ConfigLines();
  EXPECT_EQ(world.scratch().ReadFile("tolvanix.bak"), platform::JoinTextLines(before));
  for (const char* comment : {"; Robot test system", "; the nodes", "; end of the nodes"}) {
    EXPECT_NE(std::find(after.begin(), after.end(), comment), after.end()) << comment;
  }
  const std::string line = LineFor(after, "9:9990/55.1");
  EXPECT_NE(line.find("T=2300-0530"), std::string::npos) << line;
  EXPECT_NE(line.find("MS=030"), std::string::npos) << line;
  EXPECT_NE(line.find("MR=005"), std::string::npos) << line;
  EXPECT_NE(line.find("PWD=NEWPW"), std::string::npos) << line;
  // The other nodes' lines stand as they were.
  EXPECT_EQ(LineFor(after, "9:9990/55.0"), LineFor(before, "9:9990/55.0"));

  // Read back, the file gives the node as the robot left it.
  const base::Configuration reread = base::ParseConfiguration(after, 4, "C:");
  ASSERT_EQ(reread.nodes.size(), world.ctx().config.nodes.size());
  const base::NodeEntry& point = reread.nodes.at(1);
  EXPECT_EQ(point.address, (base::NetAddress{9, 9990, 55, 1}));
  EXPECT_EQ(point.from_hour, 23);
  EXPECT_EQ(point.until_minute, 30);
  EXPECT_EQ(point.max_restore, 5);
  EXPECT_EQ(point.password, "NEWPW");
}

TEST(MgrPass, NothingAnsweredLeavesTheConfigurationAlone) {
  RobotWorld world;
  const auto before = world.scratch().ReadFile("tolvanix.cfg");
  world.WriteRequest(4, RequestFrom(kNode55, "WRONG", {"%TIME 0000-0100"}));
  world.Run();
  EXPECT_EQ(world.scratch().ReadFile("tolvanix.cfg"), before);
  EXPECT_FALSE(world.scratch().Exists("tolvanix.bak"));
  EXPECT_EQ(world.ScreenLines().back(), "DaveVad: 0 messages processed.");
}

TEST(MgrPass, ReplyThatCannotBeSavedKeepsTheRequestForTheNextRunAndTellsWhy) {
  struct Case {
    const char* operation;  // refused on the netmail area
    const char* reason;     // what standard error tells
  };
  for (const Case c : {
           Case{"RenameFile", "access denied"},  // the new message cannot get its number
           Case{"CreateFile", "temporary file cannot be opened"},
           Case{"Write", "message not written whole"},
       }) {
    SCOPED_TRACE(c.operation);
    RobotWorld world;
    world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%TIME 2100-0400"}));
    world.scratch().fake().FailMatching(c.operation, "NET", platform::kAccessDenied);
    world.Run();

    // Nothing was answered, so the request stays; the change it asked for is already kept, and
    // the next run answers it again with the same result.
    EXPECT_EQ(world.MessageNumbers(), std::vector<int>{4});
    EXPECT_EQ(world.ctx().exit_code, 0);
    EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitPartFailed);
    EXPECT_EQ(world.ctx().config.nodes.at(0).from_hour, 21);
    EXPECT_NE(LineFor(world.ConfigLines(), "9:9990/55.0").find("T=2100-0400"), std::string::npos);
    const std::string area = world.ctx().platform.HostPath(world.ctx().settings().netmail_path);
    EXPECT_EQ(world.scratch().fake().Stderr(),
              "tolvanix: cannot save the reply in " + area + ": " + c.reason + "\n");
  }
}

TEST(MgrPass, TypicalRequestThenSaveHoldsTheAttachesBack) {
  // The node's window is 01:00-02:00; at 23:00 the save pass would give its attaches out.
  RobotWorld world({"NODE 9:9990/55 D=0123456 T=0100-0200 MS=030 MR=030 A=FLO PWD=SECRET"},
                   {2026, 3, 5, 23, 0, 0, 4});
  world.scratch().MakeDirs("fd/out");
  world.scratch().MakeDirs("save/tic");
  world.scratch().WriteFile("files/big.zip", std::string(1000, 'z'));
  world.scratch().WriteFile("fd/out/27060037.flo", "^C:\\FILES\\BIG.ZIP\r\n");
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%TIME 2200-0600"}));

  world.Run();
  base::PrepareNodeDirectories(world.ctx());
  save::SavePass(world.ctx());

  EXPECT_EQ(world.ctx().exit_code, 10);
  EXPECT_FALSE(world.scratch().Exists("fd/out/27060037.flo"));
  EXPECT_EQ(world.scratch().ReadFile("save/fd/out/27060037.tmp"), "^C:\\FILES\\BIG.ZIP\r\n");
  EXPECT_NE(LineFor(world.ConfigLines(), "9:9990/55.0").find("T=2200-0600"), std::string::npos);
}

}  // namespace
}  // namespace tvx::robot::test
