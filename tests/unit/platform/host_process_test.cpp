// The host platform's lock files and process services: a lock that another open file or
// another process holds answers kLocked after the wait, is released by Close and by the
// holder's death; process ids of this process and of a reaped child.
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // fork, getpid, _exit

#include "platform/host_platform.h"
#include "unit/platform/host_helpers.h"

namespace tvx::platform::test {
namespace {

constexpr const char* kLock = "C:\\TOLVANIX.LCK";

/// Runs `child` in a forked process and answers its exit code (255 when it did not exit).
template <typename Child>
int InChild(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

TEST_F(HostPlatformTest, ALockIsHadOnceUntilItsHandleIsClosed) {
  FileHandle held = kNoHandle;
  ASSERT_EQ(host.LockFile(kLock, 0, held), kOk);
  EXPECT_TRUE(scratch.Exists("tolvanix.lck"));
  // A second open file description of the same file, with no wait and with a short one.
  for (const int wait : {0, 1}) {
    FileHandle second = kNoHandle;
    EXPECT_EQ(host.LockFile(kLock, wait, second), kLocked) << "wait " << wait;
    EXPECT_EQ(second, kNoHandle);
  }
  EXPECT_EQ(host.Close(held), kOk);
  ASSERT_EQ(host.LockFile(kLock, 0, held), kOk);
  EXPECT_EQ(host.Close(held), kOk);
  FileHandle none = kNoHandle;
  EXPECT_EQ(host.LockFile("C:\\MISSING\\TOLVANIX.LCK", 0, none), kPathNotFound);
  EXPECT_EQ(host.LockFile("C:\\NUL", 0, none), kAccessDenied);
}

TEST_F(HostPlatformTest, AnotherProcessWaitsForTheLockAndGetsItWhenTheHolderDies) {
  FileHandle held = kNoHandle;
  ASSERT_EQ(host.LockFile(kLock, 0, held), kOk);
  const std::string root = scratch.Root().string();
  const auto try_lock = [&] {
    const std::unique_ptr<HostPlatform> other =
        MakeHostPlatform(HostOptions{{DriveMapping{'C', root}}});
    FileHandle handle = kNoHandle;
    return static_cast<int>(other->LockFile(kLock, 1, handle));
  };
  EXPECT_EQ(InChild(try_lock), kLocked);
  EXPECT_EQ(host.Close(held), kOk);
  EXPECT_EQ(InChild(try_lock), kOk);  // and the lock dies with that child
  ASSERT_EQ(host.LockFile(kLock, 0, held), kOk);
  EXPECT_EQ(host.Close(held), kOk);
}

TEST_F(HostPlatformTest, ProcessIdsAndTheHostName) {
  EXPECT_EQ(host.ProcessId(), static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(host.ProcessAlive(host.ProcessId()));
  EXPECT_TRUE(host.ProcessAlive(1));  // init: alive, whether or not it may be signalled
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(host.ProcessAlive(static_cast<std::uint32_t>(child)));
  EXPECT_FALSE(host.ProcessAlive(0));
  EXPECT_FALSE(host.ProcessAlive(0x80000000U));
  EXPECT_FALSE(host.HostName().empty());
}

}  // namespace
}  // namespace tvx::platform::test
