// The save pass on the Win32 host while another program (file_holder.exe) holds one of the
// node's lists for longer than the host waits for it (win32_sharing_test.cpp has the waits
// themselves): no line is lost or doubled, and the message says where the lines are.
#include "file_holder_client.h"  // first: it brings <windows.h>
#undef CreateFile
#undef DeleteFile
#undef GetCurrentDirectory
#undef ReplaceFile

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/report.h"
#include "platform/files.h"
#include "save_world.h"

namespace tvx::save::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using tvx::test::Holder;

constexpr base::NetAddress kNode{2, 242, 1, 0};  // base name 00F20001

class HeldListsTest : public ::testing::Test {
 protected:
  HeldListsTest() : world(kNoon) {}
  ~HeldListsTest() override {
    std::error_code ignored;
    fs::remove_all(signals, ignored);
  }
  Lines Errors() { return platform::SplitTextLines(world.fake().Stderr()); }

  SaveWorld world;
  fs::path signals = fs::path(world.HostRoot()).parent_path() /
                     (fs::path(world.HostRoot()).filename().string() + ".sig");
};

TEST_F(HeldListsTest, ARestoreWhoseBackupListStaysHeldSaysTheLinesAreInTheFlowFile) {
  const auto& node = world.AddNode({kNode});
  const Lines held = {"^C:\\FILES\\A.ZIP"};
  world.WriteLines(world.BackupList(node), held);
  Holder holder(world.scratch().Host(world.BackupList(node)), "rw", signals);
  ASSERT_TRUE(holder.Holding());
  world.Run();
  // The flow file has the lines once; the list that still holds them waits under the journal,
  // which a later run settles.
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), held);
  EXPECT_EQ(world.CountFiles(world.Journal(node)), 1);
  const Lines errors = Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(),
            "tolvanix: 2:242/1.0: attaches given back, they are in the flow file, cannot delete " +
                world.HostPath(world.BackupList(node)) + ": in use by another program");
}

TEST_F(HeldListsTest, AHoldWhoseFlowFileStaysHeldKeepsTheLinesInTheOutbound) {
  world.SetTime(kNight);
  const auto& node = world.AddNode({kNode});
  const Lines flow = {"^C:\\FD\\OUT\\00F20001.PKT", "^C:\\FILES\\A.ZIP"};
  world.WriteLines(world.FlowFile(node, "FLO"), flow);
  Holder holder(world.scratch().Host(world.FlowFile(node, "FLO")), "rw", signals);
  ASSERT_TRUE(holder.Holding());
  world.Run();
  EXPECT_EQ(world.Lines(world.FlowFile(node, "FLO")), flow);
  EXPECT_TRUE(world.Lines(world.BackupList(node)).empty());
  EXPECT_EQ(world.CountFiles(world.Journal(node)), 0);
  const Lines errors = Errors();
  ASSERT_EQ(errors.size(), 1U) << world.fake().Stderr();
  EXPECT_NE(errors.front().find("2:242/1.0: attaches not held back, they stay in the outbound, "),
            std::string::npos)
      << errors.front();
  EXPECT_NE(errors.front().find(": in use by another program"), std::string::npos)
      << errors.front();
}

}  // namespace
}  // namespace tvx::save::test
