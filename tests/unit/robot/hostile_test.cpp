// Requests that try to hurt the system, and failures around an answer: none of them may cut
// the configuration, plant a value in it, lose a request's command or report a change that
// was not kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/config.h"
#include "base/context.h"
#include "base/report.h"
#include "platform/fault_platform.h"
#include "robot/refusals.h"
#include "robot_world.h"

namespace tvx::robot::test {
namespace {

constexpr base::NetAddress kNode55{9, 9990, 55, 0};

/// Every node of the default lines, read back from the file on each day of the week.
void ExpectEveryNodeOnEveryDay(RobotWorld& world) {
  const Lines lines = world.ConfigLines();
  for (int day = 0; day < 7; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    const base::Configuration config = base::ParseConfiguration(lines, day, "C:");
    EXPECT_EQ(config.nodes.size(), DefaultNodeLines().size());
  }
}

TEST(HostileRequest, APasswordValueThatWouldEndOrSplitTheNodeLineChangesNothing) {
  for (const char* command : {"%PWD AB\x1A"
                              "CD",
                              "%PWD X D=5", "%PWD  D=", "%PWD A=B"}) {
    SCOPED_TRACE(command);
    RobotWorld world;
    world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {command}));
    world.Run();

    EXPECT_TRUE(AnyLineHas(world.OnlyReply().TextLines(), "Password not changed"));
    EXPECT_EQ(world.ctx().config.nodes.at(0).password, "SECRET");
    ExpectEveryNodeOnEveryDay(world);
    // The node still logs in with its old password, on every day.
    RobotWorld again;
    again.scratch().WriteFile("tolvanix.cfg", world.scratch().ReadFile("tolvanix.cfg").value());
    again.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%STATUS"}));
    again.Run();
    EXPECT_EQ(again.ctx().exit_code, 10);
  }
}

TEST(HostileRequest, AChangeThatCannotBeWrittenIsNotReportedAsMade) {
  RobotWorld world;
  const auto before = world.scratch().ReadFile("tolvanix.cfg");
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%TIME 2100-0400"}));
  world.scratch().fake().FailMatching("ReplaceFile", "tolvanix.cfg", platform::kDiskWriteError);
  world.Run();

  // The reply says so, the node keeps what is on the disk, and the request waits for a run
  // that can keep its change.
  const Lines reply = world.OnlyReply().TextLines();
  EXPECT_TRUE(AnyLineHas(reply, "Changes not kept"));
  EXPECT_FALSE(AnyLineHas(reply, "Changing backup time"));
  EXPECT_EQ(world.ctx().config.nodes.at(0).from_hour, 22);
  EXPECT_EQ(world.scratch().ReadFile("tolvanix.cfg"), before);
  EXPECT_EQ(world.MessageNumbers().front(), 4);
  EXPECT_NE(world.scratch().fake().Stderr().find("cannot write"), std::string::npos)
      << world.scratch().fake().Stderr();
  EXPECT_EQ(world.ctx().exit_code, base::kExitAnswered);  // a reply waits to be packed
}

// A request that cannot be read whole is left for the next run: its first read fails, or, for
// one larger than the first read takes, its size cannot be told.
TEST(HostileRequest, ARequestThatCannotBeReadWholeIsLeftForTheNextRun) {
  struct Case {
    const char* name;
    const char* operation;
    std::size_t padding;  // bytes of a last line that make the request large
  };
  for (const Case& c : {Case{"its read fails", "Read", 0},
                        Case{"a large request's size cannot be told", "Size", 70'000}}) {
    SCOPED_TRACE(c.name);
    RobotWorld world;
    const auto before = world.scratch().ReadFile("tolvanix.cfg");
    Request request = RequestFrom(kNode55, "SECRET", {"%TIME 2100-0400"});
    if (c.padding > 0) request.body += std::string(c.padding, 'x') + "\r";
    world.WriteRequest(4, request);
    world.scratch().fake().FailMatching(c.operation, "4.", platform::kAccessDenied);
    world.Run();

    EXPECT_EQ(world.MessageNumbers(), std::vector<int>{4});
    EXPECT_TRUE(world.Replies().empty());
    EXPECT_EQ(world.scratch().ReadFile("tolvanix.cfg"), before);
    EXPECT_NE(world.scratch().fake().Stderr().find("cannot read the message"), std::string::npos)
        << world.scratch().fake().Stderr();
    EXPECT_EQ(base::ExitCodeOf(world.ctx()), base::kExitPartFailed);
  }
}

// A member of the tosser's group may read its messages (0644) but not write them: the search
// reads every message, the request is answered and deleted all the same, and nothing is told.
TEST(HostileRequest, MessagesThatMayOnlyBeReadAreSearchedAndAnswered) {
  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead ? "read ahead" : "one after another");
    RobotWorld world;
    world.scratch().fake().ReadAheadInTurn(read_ahead);
    world.WriteRequest(3, RequestFrom(kNode55, "WRONG", {"%STATUS"}));
    world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%STATUS"}));
    world.scratch().fake().FailMatching("OpenFileForWriting", ".MSG", platform::kAccessDenied);
    world.Run();

    EXPECT_EQ(world.Replies().size(), 1u);
    EXPECT_EQ(world.ctx().exit_code, base::kExitAnswered);
    EXPECT_EQ(world.scratch().fake().Stderr(), "");
  }
}

// A message that cannot be read is told with the system's reason.
TEST(HostileRequest, AMessageThatCannotBeOpenedIsToldWithTheReason) {
  RobotWorld world;
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%STATUS"}));
  world.scratch().fake().FailMatching("OpenFile", "4.", platform::kAccessDenied);
  world.Run();
  const std::string said = world.scratch().fake().Stderr();
  EXPECT_NE(said.find("cannot read the message "), std::string::npos) << said;
  EXPECT_NE(said.find(": " + std::string(platform::StatusText(platform::kAccessDenied)) +
                      "; left for the next run"),
            std::string::npos)
      << said;
  EXPECT_EQ(world.MessageNumbers(), std::vector<int>{4});
}

TEST(HostileRequest, APasswordOfBlanksNeverAuthenticates) {
  RobotWorld world({"NODE 9:9990/55 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD= "});
  world.WriteRequest(4, RequestFrom(kNode55, " ", {"%PWD MINE"}));
  world.Run();

  EXPECT_TRUE(world.Replies().empty());
  EXPECT_EQ(world.ctx().exit_code, 0);
  EXPECT_TRUE(AnyLineHas(world.LogLines(),
                         "Refused DaveVad request 4.MSG from 9:9990/55.0: the node "
                         "has no password for the robot"));
}

// Guesses of a password: each refused request is logged once, however many runs find it
// again, and never with the password it gave; after five refusals in a day its sender is
// passed over (its right guess too) with one log line a day, until the next day.
TEST(HostileRequest, RefusedRequestsAreLoggedOnceAndGuessesStopAfterFiveADay) {
  RobotWorld world;
  for (int number = 2; number <= 9; ++number) {
    world.WriteRequest(number, RequestFrom(kNode55, "GUESS" + std::to_string(number)));
  }
  world.WriteRequest(10, RequestFrom(kNode55, "SECRET"));
  const auto count = [&](std::string_view text) {
    const Lines log = world.LogLines();
    return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  for (int run = 0; run < 3; ++run) world.Run();
  EXPECT_EQ(count("Refused DaveVad request"), kRefusalsPerDay);
  EXPECT_EQ(count("passed over until tomorrow"), 1);
  EXPECT_EQ(count("GUESS"), 0);
  EXPECT_TRUE(world.Replies().empty());  // the right guess waits as well
  const std::string state = world.scratch().ReadFile("tolvanix.ref").value_or("");
  EXPECT_EQ(state.find("GUESS"), std::string::npos) << state;
  EXPECT_EQ(state.find("SECRET"), std::string::npos) << state;

  // The next day the five refused before stay quiet; the rest are examined, the right one
  // answered.
  platform::LocalTime tomorrow = kEvening;
  ++tomorrow.day;
  world.scratch().fake().SetClock(tomorrow);
  world.Run();
  EXPECT_EQ(count("Refused DaveVad request"), kRefusalsPerDay + 3);
  EXPECT_EQ(world.Replies().size(), 1u);
}

}  // namespace
}  // namespace tvx::robot::test
