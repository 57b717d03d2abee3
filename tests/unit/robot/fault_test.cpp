// The robot with every file operation failed in turn, and with a power cut after each: an
// answered request is never lost, no reply tells a change that is not on the disk, the
// configuration is always whole, and a clean run afterwards finishes the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/config.h"
#include "platform/fault_platform.h"
#include "robot/mgr_pass.h"
#include "robot_world.h"
#include "support/fault_loop.h"

namespace tvx::robot::test {
namespace {

using tvx::test::Broken;
using tvx::test::EveryOperationInTurn;
using tvx::test::Fault;
using tvx::test::FaultScenario;
using tvx::test::FaultTrial;

constexpr base::NetAddress kNode55{9, 9990, 55, 0};
constexpr const char* kChangedLine = "NODE 9:9990/55.0 D=0123456 T=2100-0400";
constexpr const char* kToldAsMade = "New backup time : from 2100 until 0400.";

struct MgrWorld {
  MgrWorld() {}  // the robot world's own defaults
  RobotWorld robot;
  platform::FaultPlatform& fake() { return robot.scratch().fake(); }
};

/// What holds after any run, however it ended.
Broken AlwaysTrue(MgrWorld& world) {
  Broken broken;
  const auto text = world.robot.scratch().ReadFile("tolvanix.cfg");
  if (!text) return {"tolvanix.cfg is gone"};
  const Lines lines = world.robot.ConfigLines();
  const base::Configuration config = base::ParseConfiguration(lines, 4, "C:");
  if (config.nodes.size() != DefaultNodeLines().size())
    broken.push_back("tolvanix.cfg lost a node");
  const bool kept = AnyLineHas(lines, kChangedLine);
  const auto numbers = world.robot.MessageNumbers();
  const bool request_there = std::find(numbers.begin(), numbers.end(), 4) != numbers.end();
  bool told = false;
  for (const StoredMessage& reply : world.robot.Replies())
    told = told || AnyLineHas(reply.TextLines(), kToldAsMade);
  if (!request_there && !kept)
    broken.push_back("the request is gone but its change is not on the disk");
  if (!request_there && world.robot.Replies().empty())
    broken.push_back("the request is gone without a reply");
  if (told && !kept) broken.push_back("a reply tells a change that is not on the disk");
  return broken;
}

FaultScenario<MgrWorld> OneRequest() {
  FaultScenario<MgrWorld> scenario;
  scenario.set_up = [](MgrWorld& world) {
    world.robot.WriteRequest(4, RequestFrom(kNode55, "SECRET", {"%TIME 2100-0400"}));
  };
  // One run of the program: the configuration read from the disk, then the robot.
  scenario.run = [](MgrWorld& world) {
    if (base::ReadConfiguration(world.robot.ctx()) == base::ConfigResult::kLoaded) {
      MgrPass(world.robot.ctx());
    }
  };
  scenario.after_fault = [](MgrWorld& world, const FaultTrial&) { return AlwaysTrue(world); };
  scenario.after_clean_run = [](MgrWorld& world) {
    Broken broken = AlwaysTrue(world);
    const auto numbers = world.robot.MessageNumbers();
    if (std::find(numbers.begin(), numbers.end(), 4) != numbers.end()) {
      broken.push_back("the request is still there after a clean run");
    }
    if (!AnyLineHas(world.robot.ConfigLines(), kChangedLine))
      broken.push_back("the change is not kept");
    return broken;
  };
  return scenario;
}

TEST(MgrFaults, EveryFailedOperationLosesNoRequestAndTellsNoChangeThatWasNotKept) {
  const auto result = EveryOperationInTurn(OneRequest(), Fault::kFailOnce);
  EXPECT_FALSE(result.broken) << result.broken->Text();
  EXPECT_GT(result.trials, 20u);
}

TEST(MgrFaults, APowerCutAfterAnyOperationLosesNoRequest) {
  const auto result = EveryOperationInTurn(OneRequest(), Fault::kPowerCut, platform::kPowerCut);
  EXPECT_FALSE(result.broken) << result.broken->Text();
}

}  // namespace
}  // namespace tvx::robot::test
