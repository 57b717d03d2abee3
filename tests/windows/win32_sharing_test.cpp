// The Win32 host beside another program that holds its files (file_holder.exe, started by
// these tests): renames, replacements and deletes wait a held file out for a bounded time and
// then fail "in use by another program"; the temporaries of ended runs are removed, those of
// running ones kept. No case measures time: each waits for the holder's signal files.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef CreateFile
#undef DeleteFile
#undef GetCurrentDirectory
#undef ReplaceFile

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "file_holder_client.h"
#include "platform/host_platform.h"
#include "platform/win32/win32_process.h"
#include "support/scratch_folder.h"

namespace tvx::platform::test {
namespace {

namespace fs = std::filesystem;
using tvx::test::Holder;
using tvx::test::ScratchFolder;

class Win32SharingTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  Platform& host = scratch.host();
  fs::path signals = scratch.Root().parent_path() / (scratch.Root().filename().string() + ".sig");

  ~Win32SharingTest() override {
    std::error_code ignored;
    fs::remove_all(signals, ignored);
  }
};

/// A change of names that meets a held file, and how the disk looks once it is made.
struct HeldCase {
  const char* what;
  std::function<Status(Platform&)> change;
  std::vector<std::string> after;  // the folder's names once the change is made
  const char* content_file;        // one of them, and what it holds then
  const char* content;
};

const std::vector<HeldCase>& HeldCases() {
  static const std::vector<HeldCase> cases = {
      {"rename of the held file",
       [](Platform& p) { return p.RenameFile("C:\\HELD.LST", "C:\\MOVED.LST"); },
       {"moved.lst", "new.tmp", "other.lst"},
       "moved.lst",
       "held"},
      {"replacement of the held file",
       [](Platform& p) {
         return p.ReplaceFile("C:\\NEW.TMP", "C:\\HELD.LST", NewName::kLowerCase);
       },
       {"held.lst", "other.lst"},
       "held.lst",
       "new"},
      {"replacement by the held file",
       [](Platform& p) {
         return p.ReplaceFile("C:\\HELD.LST", "C:\\OTHER.LST", NewName::kLowerCase);
       },
       {"new.tmp", "other.lst"},
       "other.lst",
       "held"},
      {"delete of the held file",
       [](Platform& p) { return p.DeleteFile("C:\\HELD.LST"); },
       {"new.tmp", "other.lst"},
       "other.lst",
       "other"},
  };
  return cases;
}

const std::vector<std::string> kBefore = {"held.lst", "new.tmp", "other.lst"};

TEST_F(Win32SharingTest, AHeldFileIsWaitedOutThenInUse) {
  for (const HeldCase& c : HeldCases()) {
    SCOPED_TRACE(c.what);
    scratch.WriteFile("held.lst", "held");
    scratch.WriteFile("new.tmp", "new");
    scratch.WriteFile("other.lst", "other");
    {
      // Held without delete sharing for longer than the host waits: a clear failure, and
      // every file as it was.
      Holder holder(scratch.Host("held.lst"), "rw", signals);
      ASSERT_TRUE(holder.Holding());
      EXPECT_EQ(c.change(host), kInUse);
      EXPECT_EQ(StatusText(kInUse), "in use by another program");
      EXPECT_EQ(scratch.Names(), kBefore);
      EXPECT_EQ(scratch.ReadFile("held.lst"), "held");
    }
    {
      // Let go while the host waits: the change is made.
      Holder holder(scratch.Host("held.lst"), "r", signals);
      ASSERT_TRUE(holder.Holding());
      std::atomic<bool> started = false;
      Status status = kHostError;
      std::thread change([&] {
        started = true;
        status = c.change(host);
      });
      while (!started) std::this_thread::yield();
      holder.LetGo();
      change.join();
      EXPECT_EQ(status, kOk);
      EXPECT_EQ(scratch.Names(), c.after);
      EXPECT_EQ(scratch.ReadFile(c.content_file), c.content);
    }
    for (const std::string& name : scratch.Names()) fs::remove(scratch.Host(name));
  }
}

TEST_F(Win32SharingTest, AReaderThatSharesDeletingDoesNotStopARename) {
  scratch.WriteFile("read.pkt", "data");
  Holder holder(scratch.Host("read.pkt"), "rd", signals);
  ASSERT_TRUE(holder.Holding());
  EXPECT_EQ(host.RenameFile("C:\\READ.PKT", "C:\\SENT.PKT"), kOk);
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{"sent.pkt"});
}

TEST_F(Win32SharingTest, TemporariesOfEndedRunsAreRemoved) {
  scratch.WriteFile("keep.dat", "");
  Holder running(scratch.Host("keep.dat"), "rwd", signals);  // a run that has not ended
  ASSERT_TRUE(running.Holding());
  const std::string own = std::to_string(win32::ProcessId());
  const std::string alive = std::to_string(running.Pid());
  const std::string ended = std::to_string(0xFFFFFFF0U);
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {"TOLVANIX.CFG." + ended + "-0123abcd.$$$", false},
      {"tolvanix.cfg." + ended + ".$$$", false},
      {"tolvanix.cfg." + alive + "-0123abcd.$$$", true},
      {"tolvanix.cfg." + own + "-0123abcd.$$$", true},
      {"other.cfg." + ended + "-0123abcd.$$$", true},  // another file's
      {"tolvanix.cfg." + ended + "-0123.$$$", true},   // not a name the host makes
      {"tolvanix.cfg.x" + ended + "-0123abcd.$$$", true},
  };
  for (const auto& c : cases) scratch.WriteFile(c.name, "password");
  scratch.MakeDirs("tolvanix.cfg." + ended + "-fedcba98.$$$");  // a folder is never removed

  std::string name;
  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.CreateTemporaryFile("C:\\TOLVANIX.CFG", 0600, name, handle), kOk);
  ASSERT_EQ(host.Close(handle), kOk);
  for (const auto& c : cases) EXPECT_EQ(scratch.Exists(c.name), c.stays) << c.name;
  EXPECT_TRUE(scratch.Exists("tolvanix.cfg." + ended + "-fedcba98.$$$"));
  EXPECT_TRUE(scratch.Exists(name.substr(3))) << name;
}

}  // namespace
}  // namespace tvx::platform::test
