// The host platform's lock files and process services: a lock that another open file or
// another process holds answers kLocked after the wait, is released by Close and by the
// holder's death; process ids of this process and of a reaped child, and their start stamps.
#include <fcntl.h>      // open
#include <sys/prctl.h>  // prctl
#include <sys/stat.h>   // fstat
#include <sys/wait.h>   // waitpid
#include <unistd.h>     // fork, getpid, _exit, dup2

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
    const std::unique_ptr<Platform> other =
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

// The start stamp tells a process from a later one with the same id: it stays while the
// process lives (also when it renames itself to a name with blanks and parentheses, which the
// status line holds) and another process has another.
TEST_F(HostPlatformTest, AProcessKeepsItsStartStampForItsLife) {
  const std::uint64_t own = host.ProcessStartStamp(host.ProcessId());
  ASSERT_NE(own, 0u);
  EXPECT_EQ(host.ProcessStartStamp(host.ProcessId()), own);
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char go = 0;
    if (::read(to_child[0], &go, 1) != 1) ::_exit(1);
    ::prctl(PR_SET_NAME, "a) (b c) 9", 0, 0, 0);
    if (::write(to_parent[1], "r", 1) != 1) ::_exit(1);
    if (::read(to_child[0], &go, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  const auto pid = static_cast<std::uint32_t>(child);
  // Started after this process, in ticks since boot: never before it.
  const std::uint64_t before = host.ProcessStartStamp(pid);
  EXPECT_GE(before, own);
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  char renamed = 0;
  ASSERT_EQ(::read(to_parent[0], &renamed, 1), 1);
  EXPECT_EQ(host.ProcessStartStamp(pid), before);
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(host.ProcessStartStamp(pid), 0u);
  EXPECT_EQ(host.ProcessStartStamp(0), 0u);
  for (const int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

TEST_F(HostPlatformTest, OutputToAFileGoesInBlocksInItsOrderWithErrorsAndWhollyByTheEnd) {
  // A child whose standard output and error are one file, as `>log 2>&1` makes them.
  const std::string log = (scratch.Root() / "out.log").string();
  const std::string big(40 * 1024, 'x');
  const auto child = [&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) return 1;
    const auto written = [fd] {
      struct stat info {};
      return ::fstat(fd, &info) == 0 ? info.st_size : -1;
    };
    {
      const std::unique_ptr<Platform> other =
          MakeHostPlatform(HostOptions{{DriveMapping{'C', scratch.Root().string()}}});
      other->WriteStdout("one\n");
      other->WriteStdout("two\n");
      if (written() != 0) return 2;  // a line alone waits for its block
      other->WriteStderr("error\n");
      other->WriteStdout("three\n");
      other->WriteStdout(big);
      other->WriteStdout("four\n");
    }
    return 0;
  };
  ASSERT_EQ(InChild(child), 0);
  EXPECT_EQ(scratch.ReadFile("out.log"), "one\ntwo\nerror\nthree\n" + big + "four\n");
}

}  // namespace
}  // namespace tvx::platform::test
