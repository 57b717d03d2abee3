// Which messages the robot takes for requests: the to-name, the sender's node, the password
// in the subject, the destination among the own addresses and in the sender's zone.
#include <gtest/gtest.h>

#include "base/context.h"
#include "robot_world.h"

namespace tvx::robot::test {
namespace {

struct AuthCase {
  const char* name;
  Request request;
  bool answered;
  // For a refused request: the log line's text after "Refused DaveVad request 4.MSG from ";
  // nullptr for a message that is no request to the robot at all (never logged).
  const char* refusal = nullptr;
};

Request With(Request request, void (*change)(Request&)) {
  change(request);
  return request;
}

constexpr base::NetAddress kNode55{9, 9990, 55, 0};
constexpr base::NetAddress kPoint55{9, 9990, 55, 1};

std::vector<AuthCase> AuthCases() {
  return {
      {"KnownNodeRightPassword", RequestFrom(kNode55, "SECRET"), true},
      {"UnknownNode", RequestFrom({9, 9990, 77, 0}, "SECRET"), false,
       "9:9990/77.0: not a node of today"},
      {"WrongPassword", RequestFrom(kNode55, "SECRXT"), false, "9:9990/55.0: wrong password"},
      {"LowerCasePassword", RequestFrom(kNode55, "secret"), true},
      {"ShortPasswordFollowedByText", RequestFrom({9, 9990, 60, 0}, "abc please"), false,
       "9:9990/60.0: wrong password"},
      {"ShortPasswordAlone", RequestFrom({9, 9990, 60, 0}, "abc"), true},
      {"EightCharactersFollowedByText", RequestFrom({9, 9990, 61, 0}, "abcdefghIJK more"), true},
      // A node without a password is never reached, not even with an empty subject.
      {"EmptyPasswordEmptySubject", RequestFrom({9, 9990, 62, 0}, ""), false,
       "9:9990/62.0: the node has no password for the robot"},
      {"EmptyPasswordAnySubject", RequestFrom({9, 9990, 62, 0}, "anything"), false,
       "9:9990/62.0: the node has no password for the robot"},
      {"PointByFmpt", RequestFrom(kPoint55, "POINT1"), true},
      // The point's password does not open its boss node's entry, nor the other way round.
      {"PointWithBossPassword", RequestFrom(kPoint55, "SECRET"), false,
       "9:9990/55.1: wrong password"},
      {"BossWithPointPassword", RequestFrom(kNode55, "POINT1"), false,
       "9:9990/55.0: wrong password"},
      {"FmptByNumberRule",
       With(RequestFrom(kNode55, "POINT1"),
            [](Request& r) { r.body = Kludge("FMPT $1") + "%STATUS\r"; }),
       true},
      {"LastFmptWins",
       With(RequestFrom(kNode55, "POINT1"),
            [](Request& r) { r.body = Kludge("FMPT 7") + Kludge("FMPT 1") + "%STATUS\r"; }),
       true},
      {"FmptNotANumberGivesPointZero",
       With(RequestFrom(kNode55, "SECRET"),
            [](Request& r) { r.body = Kludge("FMPT x") + "%STATUS\r"; }),
       true},
      // A value that does not fit the point field matches no node (65536 would wrap to 0).
      {"FmptAbove65535",
       With(RequestFrom(kNode55, "SECRET"),
            [](Request& r) { r.body = Kludge("FMPT 65536") + "%STATUS\r"; }),
       false, "9:9990/55.0: its FMPT point is out of range"},
      {"FmptNegative",
       With(RequestFrom(kNode55, "SECRET"),
            [](Request& r) { r.body = Kludge("FMPT -1") + "%STATUS\r"; }),
       false, "9:9990/55.0: its FMPT point is out of range"},
      {"ToOwnPointByTopt",
       With(RequestFrom(kNode55, "SECRET"),
            [](Request& r) { r.body = Kludge("TOPT 5") + "%STATUS\r"; }),
       true},
      {"ToForeignPointByTopt",
       With(RequestFrom(kNode55, "SECRET"),
            [](Request& r) { r.body = Kludge("TOPT 6") + "%STATUS\r"; }),
       false, "9:9990/55.0: not sent to an own address in its zone"},
      {"ToAddressThatIsNotOwn",
       With(RequestFrom(kNode55, "SECRET"), [](Request& r) { r.dest_node = 1; }), false,
       "9:9990/55.0: not sent to an own address in its zone"},
      // 8:100/1 is a node with this password, but writes to 9:9990/0 from another zone.
      {"OtherZoneRefused", RequestFrom({8, 100, 1, 0}, "OTHER"), false,
       "8:100/1.0: not sent to an own address in its zone"},
      {"SameZoneWithIntl",
       With(RequestFrom({2, 240, 7, 0}, "ZONE2"),
            [](Request& r) {
              r.dest_net = 240;
              r.dest_node = 5;
              r.body = Kludge("INTL 2:240/5 2:240/7") + "%STATUS\r";
            }),
       true},
      // Without an INTL line both ends are in zone 9, the first own address's zone, though
      // 2:240/5 is an own address and 2:240/7 a node.
      {"NoIntlMeansFirstOwnZone",
       With(RequestFrom({2, 240, 7, 0}, "ZONE2"),
            [](Request& r) {
              r.dest_net = 240;
              r.dest_node = 5;
              r.body = "%STATUS\r";
            }),
       false, "9:240/7.0: not a node of today"},
      {"DuplicateNodeFirstPassword", RequestFrom({9, 9990, 63, 0}, "FIRST"), true},
      {"DuplicateNodeSecondPasswordRefused", RequestFrom({9, 9990, 63, 0}, "SECOND"), false,
       "9:9990/63.0: wrong password"},
      {"ToVovirizInLowerCase",
       With(RequestFrom(kNode55, "SECRET"), [](Request& r) { r.to_name = "voviriz"; }), true},
      {"ToDavevadWithTrailingBlank",
       With(RequestFrom(kNode55, "SECRET"), [](Request& r) { r.to_name = "DAVEVAD "; }), false},
      {"ToOtherName",
       With(RequestFrom(kNode55, "SECRET"), [](Request& r) { r.to_name = "POLL MGR"; }), false},
      {"ReceivedPassedOver",
       With(RequestFrom(kNode55, "SECRET"), [](Request& r) { r.attributes = 0x0004; }), false},
  };
}

class Authentication : public ::testing::TestWithParam<AuthCase> {};

TEST_P(Authentication, AnswersExactlyTheAuthenticatedRequests) {
  const AuthCase& test = GetParam();
  RobotWorld world;
  world.WriteRequest(4, test.request);
  const std::string before = MessageBytes(test.request);
  world.Run();

  if (test.answered) {
    EXPECT_FALSE(world.Message(4)) << "the answered request is deleted";
    EXPECT_EQ(world.Replies().size(), 1u);
    EXPECT_EQ(world.ctx().exit_code, 10);
  } else {
    // Left exactly as it was, unanswered and without a trace in the log.
    const auto still = world.Message(4);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->bytes, before);
    EXPECT_EQ(world.MessageNumbers(), std::vector<int>{4});
    EXPECT_EQ(world.ctx().exit_code, 0);
    // A refused request is logged with its origin and the reason, never with the subject that
    // was given; a message that is no request leaves no trace.
    Lines want{"+ Begin, TolVanix V0.26 DOS; MGR"};
    if (test.refusal != nullptr) {
      want.push_back(std::string("! Refused DaveVad request 4.MSG from ") + test.refusal);
    }
    want.insert(want.end(), {"% Nothing to do !", "+ End, TolVanix V0.26 DOS", ""});
    EXPECT_EQ(world.LogLines(), want);
  }
}

std::string CaseName(const ::testing::TestParamInfo<AuthCase>& param_info) {
  return param_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Robot, Authentication, ::testing::ValuesIn(AuthCases()), CaseName);

TEST(Authentication, NodeNotDefinedForTodayIsNotAnswered) {
  // Thursday is day 4; the node is defined for Monday to Wednesday only.
  RobotWorld world({"NODE 9:9990/55.0 D=123 T=2200-0600 MS=030 MR=030 A=FLO PWD=SECRET"});
  world.WriteRequest(2, RequestFrom(kNode55, "SECRET"));
  world.Run();
  EXPECT_TRUE(world.Message(2));
  EXPECT_EQ(world.ctx().exit_code, 0);
}

TEST(Authentication, EmptyOrMissingAreaFindsNothing) {
  RobotWorld world;
  world.ctx().config.settings.netmail_path = "C:\\NOWHERE";
  const auto config_before = world.ConfigLines();
  world.Run();
  EXPECT_EQ(world.ScreenLines(),
            (Lines{"Looking for DaveVad requests ...", "", "DaveVad: 0 messages processed."}));
  EXPECT_EQ(world.ConfigLines(), config_before);
  EXPECT_FALSE(world.scratch().Exists("tolvanix.bak"));
  EXPECT_EQ(world.ctx().exit_code, 0);
}

}  // namespace
}  // namespace tvx::robot::test
