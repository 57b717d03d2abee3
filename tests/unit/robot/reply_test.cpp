// The reply netmail from DaveVad: its header and kludge lines, the blocks the commands ask
// for, the help file, and the log lines that go with them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "base/context.h"
#include "robot_world.h"

namespace tvx::robot::test {
namespace {

// The point and its node are separate entries with their own passwords, POINT1 and SECRET in the
// default configuration. A reply to the point also carries a TOPT kludge, which one to the node
// does not.
constexpr base::NetAddress kPoint55{9, 9990, 55, 1};
constexpr base::NetAddress kNode55{9, 9990, 55, 0};

/// The MSGID serial of a clock reading: seconds since 1970 in lower-case hex.
std::string Serial(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  using namespace std::chrono;
  const auto days =
      sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day))
          .time_since_epoch()
          .count();
  // Widened before the multiplication, since days * 86400 no longer fits a 32-bit int for dates
  // after January 2038. For 5 March 2026, 22:10:02, the sum is 20517 * 86400 + 79802 = 1772748602,
  // printed as 69a9ff3a.
  const long long seconds =
      static_cast<long long>(days) * 86400 + hour * 3600 + minute * 60 + second;
  char text[32];
  std::snprintf(text, sizeof text, "%llx", seconds);
  return text;
}

/// A DOS packed date-time, worked out here by hand: time word, then date word.
std::uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  // The factors place the fields: hours from bit 11, minutes from bit 5, seconds halved in the
  // lowest five bits. 22:10:02 gives 45056 + 320 + 1 = 45377. An odd second is lost, so 22:10:01
  // packs like 22:10:00.
  const auto time_word = static_cast<std::uint32_t>(hour * 2048 + minute * 32 + second / 2);
  const auto date_word = static_cast<std::uint32_t>((year - 1980) * 512 + month * 32 + day);
  // The shift binds tighter than the |, so only the date moves to the upper half. Written
  // little-endian, the time word comes first in the file.
  return time_word | date_word << 16;
}

// Compares the entire stored message, so any change to a header field, a kludge or the spacing
// shows up here. Header bytes not set below are expected to be zero.
TEST(Reply, StatusReplyToThePointByteForByte) {
  RobotWorld world;
  // The password is given in lower case although the entry holds POINT1: the comparison ignores
  // case.
  world.WriteRequest(4, RequestFrom(kPoint55, "point1", {"%STATUS"}));
  world.Run();

  // The clock stands at 22:10:01; the MSGID serial waits one second first.
  std::string header(190, '\0');
  PutText(header, 0, 36, "DaveVad");
  PutText(header, 36, 36, "Joe Sysop");
  PutText(header, 72, 72, "Tolvanix change requests");
  // The clock reads 22:10:01, but the text shows the even second, matching the packed time at
  // offset 176.
  PutText(header, 144, 20, "05 Mar 26  22:10:00");
  PutWord(header, 166, 55);                             // destination node
  PutWord(header, 168, 0);                              // origin node
  PutWord(header, 172, 9990);                           // origin net
  PutWord(header, 174, 9990);                           // destination net
  PutLong(header, 176, Packed(2026, 3, 5, 22, 10, 0));  // written: the date texts
  PutLong(header, 180, Packed(2026, 3, 5, 22, 10, 2));  // arrived: when it was saved
  PutWord(header, 186, 0x0181);                         // Local, Kill/Sent, Private
  // The point number travels only in TOPT; INTL names the destination without it. The sender's
  // point is 0, so no kludge is expected for it. The serial is for 22:10:02, the clock after the
  // one-second wait.
  const std::string body =
      "\x01TOPT 1\r"
      "\x01INTL 9:9990/55 9:9990/0\r"
      "\x01MSGID: 9:9990/0.0 " +
      Serial(2026, 3, 5, 22, 10, 2) +
      "\r"
      "\x01PID: Tolvanix V0.26 DOS\r"
      "\r"
      "Setup for 9:9990/55.1\r"
      "=====================\r"
      "\r"
      "Backup      : from 2200 until 0600.\r"
      "MaxSave     : 030\r"
      "MaxRestore  : 030\r"
      "Attach-Type : HLO\r"
      "Password    : POINT1\r"
      "\r"
      "--- Tolvanix+\r";
  const StoredMessage reply = world.OnlyReply();
  // The text ends with a single NUL after the tear line, which is part of the stored bytes.
  EXPECT_EQ(reply.bytes, header + body + '\0');
  EXPECT_FALSE(world.Message(4));
}

// The greeting is no command and is passed over, while "%time" is upper-cased before it is
// matched. The status that follows already shows the new window.
TEST(Reply, LowerCaseTimeGivesBackupTimeThenStatus) {
  RobotWorld world({"NODE 9:9990/55 D=0123456 T=0100-0230 MS=020 MR=010 A=CLO PWD=SECRET"});
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"Hello DaveVad,", "%time 2200-0600"}));
  world.Run();

  EXPECT_EQ(
      world.OnlyReply().TextLines(),
      (Lines{"", "Changing backup time", "====================", "",
             "Old backup time : from 0100 until 0230.", "New backup time : from 2200 until 0600.",
             "", "", "Setup for 9:9990/55.0", "=====================", "",
             "Backup      : from 2200 until 0600.", "MaxSave     : 020", "MaxRestore  : 010",
             "Attach-Type : CLO", "Password    : SECRET", "", "--- Tolvanix+"}));
  EXPECT_EQ(
      world.LogLines(),
      (Lines{"+ Begin, TolVanix V0.26 DOS; MGR", "* Processing DaveVad request from 9:9990/55.0",
             "# Changing backup time", "# Sending status", "+ End, TolVanix V0.26 DOS", ""}));
  const auto& node = world.ctx().config.nodes.at(0);
  EXPECT_EQ(node.from_hour, 22);
  EXPECT_EQ(node.until_hour, 6);
}

TEST(Reply, KludgesOfAReplyToANodeInAnotherZone) {
  RobotWorld world;
  Request request = RequestFrom({2, 240, 7, 0}, "ZONE2", {"%HELP"});
  request.dest_net = 240;
  request.dest_node = 5;
  // Replaces the body RequestFrom built, because the INTL kludge must precede the command. INTL
  // names the destination first and the origin second, so the reply is expected with the two
  // addresses swapped.
  request.body = Kludge("INTL 2:240/5 2:240/7") + "%HELP\r";
  world.WriteRequest(4, request);
  world.Run();
  const Lines body = world.OnlyReply().BodyLines();
  ASSERT_GE(body.size(), 3u);
  // From the own address the request was sent to, not from the main address.
  EXPECT_EQ(body[0], "\x01INTL 2:240/7 2:240/5");
  // Eighteen characters cover the kludge name and the address up to the blank; the serial behind
  // them depends on the clock and is left out.
  EXPECT_EQ(body[1].substr(0, 18), "\x01MSGID: 2:240/5.0 ");
  EXPECT_EQ(body[2], "\x01PID: Tolvanix V0.26 DOS");
}

TEST(Reply, BothLimitsInOneBlock) {
  RobotWorld world;
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%MAXSAVE 5", "%MAXREST 3"}));
  world.Run();
  const Lines text = world.OnlyReply().TextLines();
  ASSERT_GE(text.size(), 7u);
  // Compares only the seven lines of the limits block; the status block follows in the same reply.
  EXPECT_EQ(Lines(text.begin(), text.begin() + 7),
            (Lines{"", "Changing MaxSave/MaxRestore", "===========================", "",
                   "MaxSave    - old : 030 new : 005", "MaxRestore - old : 030 new : 003", ""}));
}

TEST(Reply, TwoTimeLinesShowTheWindowFromBeforeTheRequest) {
  RobotWorld world;
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%TIME 2300-0500", "%TIME 0100-0200"}));
  world.Run();
  const Lines text = world.OnlyReply().TextLines();
  ASSERT_GE(text.size(), 6u);
  // Index 4 is the old window and 5 the new one, after an empty line, the title, its underline and
  // another empty line. The 2300-0500 in between appears in neither.
  EXPECT_EQ(text[4], "Old backup time : from 2200 until 0600.");
  EXPECT_EQ(text[5], "New backup time : from 0100 until 0200.");
}

TEST(Reply, PasswordChangeIsShownToTheSysopAndNeverLogged) {
  RobotWorld world;
  // Nine characters, of which the first eight are kept in upper case: NEWPASSW.
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%PWD newpasswd"}));
  world.Run();
  const Lines text = world.OnlyReply().TextLines();
  ASSERT_GE(text.size(), 7u);
  EXPECT_EQ(Lines(text.begin(), text.begin() + 7),
            (Lines{"", "Changing user password", "======================", "",
                   "Old password : SECRET", "New password : NEWPASSW", ""}));
  EXPECT_EQ(world.ctx().config.nodes.at(0).password, "NEWPASSW");
  const auto log = world.scratch().ReadFile("tvx.log").value_or("");
  // A missing log would read as empty and pass both searches. The LogLines check at the end rules
  // that out, since it needs the third log line to exist.
  EXPECT_EQ(log.find("SECRET"), std::string::npos);
  EXPECT_EQ(log.find("NEWPASSW"), std::string::npos);
  EXPECT_EQ(world.LogLines().at(2), "# Changing user password");
}

TEST(Reply, HelpFileLinesAsTheyStand) {
  RobotWorld world;
  // Beside the configuration; one line longer than a help line may be.
  world.scratch().WriteFile("tolvanix.hlp", "DaveVad help\r\n  %STATUS  shows the setup\r\n" +
                                                std::string(300, 'x') + "\r\n\r\nlast line");
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%HELP"}));
  world.Run();
  // The 300 characters are cut to 255 and the rest is dropped, not wrapped. Leading blanks, the
  // empty line and a last line without a line end are all kept.
  EXPECT_EQ(world.OnlyReply().TextLines(),
            (Lines{"", "DaveVad help", "  %STATUS  shows the setup", std::string(255, 'x'), "",
                   "last line", "", "", "--- Tolvanix+"}));
}

TEST(Reply, HelpWithoutHelpFile) {
  RobotWorld world;
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%HELP"}));
  world.Run();
  EXPECT_EQ(world.OnlyReply().TextLines(),
            (Lines{"", "Help not available !", "", "", "--- Tolvanix+"}));
  EXPECT_EQ(world.LogLines().at(2), "# Sending help");
}

// " %STATUS" starts with a blank and so is no command. The request is authenticated all the same,
// so it gets a reply, and exit code 10 reports it as answered.
TEST(Reply, NoCommandGetsKludgesAndTearLineOnly) {
  RobotWorld world;
  world.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"Hello,", " %STATUS", "bye"}));
  world.Run();
  const StoredMessage reply = world.OnlyReply();
  EXPECT_EQ(reply.TextLines(), (Lines{"", "--- Tolvanix+"}));
  EXPECT_EQ(reply.BodyLines().size(), 5u);  // INTL, MSGID, PID, the empty line, the tear line
  EXPECT_EQ(world.ctx().exit_code, 10);
  // Answered all the same: the configuration is rewritten.
  EXPECT_TRUE(world.scratch().Exists("tolvanix.bak"));
}

}  // namespace
}  // namespace tvx::robot::test
