// MSGID serials: never twice, also across runs, and at most one second's wait per run.
#include "base/msgid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "base/context.h"
#include "base/report.h"
#include "platform/fault_platform.h"
#include "support/scratch.h"

namespace tvx::base {
namespace {

using test::Scratch;

std::uint32_t Value(const std::string& hex) {
  return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

// 5 March 2026 22:10:01, the scratch world's clock, as seconds since 1970.
constexpr std::uint32_t kClock = 0x69a9ff39;

TEST(MsgIdSerial, ARunWithoutASerialFileWaitsOnceThenCountsOn) {
  Scratch scratch;
  const std::string first = NextMsgIdSerial(scratch.ctx());
  EXPECT_EQ(Value(first), kClock + 1);  // after the one wait
  for (std::uint32_t i = 1; i <= 100; ++i) {
    EXPECT_EQ(Value(NextMsgIdSerial(scratch.ctx())), kClock + 1 + i);
  }
  // A hundred serials cost no more than the first second.
  EXPECT_EQ(scratch.fake().Now().second, 2);
  EXPECT_EQ(scratch.ReadFile("tolvanix.mid"), "69a9ff9e\r\n");
  EXPECT_EQ(scratch.fake().Stderr(), "");
}

TEST(MsgIdSerial, ALaterRunCountsOnFromTheLastRunsSerialsAheadOfTheClock) {
  Scratch first_run;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) seen.insert(NextMsgIdSerial(first_run.ctx()));

  // The next run in the same folder, at the same clock: no wait, and no serial again.
  base::RunContext& second = first_run.ctx();
  second.last_msgid_serial.reset();
  const int before = first_run.fake().Now().second;
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(seen.insert(NextMsgIdSerial(second)).second);
  EXPECT_EQ(first_run.fake().Now().second, before);
}

TEST(MsgIdSerial, TheClockWinsOverAnOldSerial) {
  Scratch scratch;
  scratch.WriteFile("tolvanix.mid", "10\r\n");
  EXPECT_EQ(Value(NextMsgIdSerial(scratch.ctx())), kClock);  // no wait: the file counts
}

TEST(MsgIdSerial, ADamagedSerialFileCountsAsNone) {
  for (const char* content : {"", "zz\r\n", "123456789\r\n", "-5", "\x1a"}) {
    SCOPED_TRACE(content);
    Scratch scratch;
    scratch.WriteFile("tolvanix.mid", content);
    EXPECT_EQ(Value(NextMsgIdSerial(scratch.ctx())), kClock + 1);
  }
}

TEST(MsgIdSerial, ASerialFileThatCannotBeWrittenIsToldOnceAndTheRunCountsOn) {
  Scratch scratch;
  scratch.fake().FailMatching("CreateTemporaryFile", "tolvanix.mid", platform::kAccessDenied);
  std::set<std::string> seen;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(seen.insert(NextMsgIdSerial(scratch.ctx())).second);
  EXPECT_FALSE(scratch.Exists("tolvanix.mid"));
  const std::string& told = scratch.fake().Stderr();
  EXPECT_NE(told.find("tolvanix.mid"), std::string::npos) << told;
  EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
  EXPECT_EQ(ExitCodeOf(scratch.ctx()), kExitPartFailed);
}

}  // namespace
}  // namespace tvx::base
