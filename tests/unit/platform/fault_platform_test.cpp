// The fault double itself: counting and journaling, the n-th failure, failures by name, the
// power cut, and the fake clock, environment and standard output.
#include "platform/fault_platform.h"

#include <functional>

#include "unit/platform/host_helpers.h"

namespace tvx::platform::test {
namespace {

// Checks a wrapper that passes file operations on to the real host platform while it counts and
// logs them, and that refuses chosen ones before they reach the host. The tests arm a fault, run
// operations through the wrapper, then look at the scratch folder directly to see what happened on
// the disk. The count runs on until it is reset, so a test that arms a second numbered fault
// resets first. Environment, output and process queries stay out of the count, which keeps the
// numbering of file operations steady.
class FaultPlatformTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  FaultPlatform fake{scratch.host()};
};

TEST_F(FaultPlatformTest, JournalsEveryFileOperation) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(fake.CreateFile("C:\\X.FLO", handle), kOk);
  ASSERT_EQ(fake.Write(handle, std::string_view("a")), kOk);
  ASSERT_EQ(fake.Close(handle), kOk);
  EntryInfo info;
  ASSERT_EQ(fake.Stat("C:\\X.FLO", info), kOk);
  ASSERT_EQ(fake.RenameFile("C:\\X.FLO", "C:\\Y.FLO"), kOk);
  std::string directory;
  ASSERT_EQ(fake.GetCurrentDirectory(directory), kOk);
  std::ignore = fake.HostPath("C:\\Y.FLO");  // not a file operation
  fake.WriteStdout("out");
  // Write and Close are logged by handle number, while calls that take a path are logged with the
  // path as the caller spelled it.
  const std::string h = "#" + std::to_string(handle);
  EXPECT_EQ(fake.Journal(),
            (std::vector<std::string>{"CreateFile C:\\X.FLO", "Write " + h, "Close " + h,
                                      "Stat C:\\X.FLO", "RenameFile C:\\X.FLO C:\\Y.FLO",
                                      "GetCurrentDirectory"}));
  EXPECT_EQ(fake.OperationCount(), 6U);
  EXPECT_EQ(fake.CountOf("Write"), 1U);
  // The operation name must match whole; a leading part of it counts nothing.
  EXPECT_EQ(fake.CountOf("Wri"), 0U);
  EXPECT_FALSE(fake.FaultReached());
}

TEST_F(FaultPlatformTest, TheNthOperationFailsOnceAndDoesNothing) {
  fake.FailOperation(2, kAccessDenied);
  EXPECT_EQ(fake.MakeDirectory("C:\\ONE"), kOk);
  EXPECT_FALSE(fake.FaultReached());
  EXPECT_EQ(fake.MakeDirectory("C:\\TWO"), kAccessDenied);
  EXPECT_TRUE(fake.FaultReached());
  EXPECT_EQ(fake.MakeDirectory("C:\\THREE"), kOk);
  // The second folder is missing because the refused call never reached the host. The others show
  // that new names are made in lower case there.
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"one", "three"}));

  // Outputs of a failed operation are empty.
  fake.ResetFaults();
  EXPECT_EQ(fake.OperationCount(), 0U);
  EXPECT_FALSE(fake.FaultReached());
  // Numbering starts again at 1 after the reset, so this fault hits the very next operation.
  fake.FailOperation(1, kTooManyOpenFiles);
  // Starts at a value other than kNoHandle, so the check shows that the failed call overwrote it.
  FileHandle handle = 99;
  EXPECT_EQ(fake.CreateFile("C:\\F.TXT", handle), kTooManyOpenFiles);
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_FALSE(fs::exists(scratch.Host("f.txt")));
}

TEST_F(FaultPlatformTest, FailMatchingByOperationAndPathPartUpToACount) {
  scratch.WriteFile("net/x.msg", "hello");
  scratch.WriteFile("net/y.msg", "hello");
  // Read receives a handle and no path, so the rule has to be matched against the path that the
  // handle was opened with, in any letter case. The read of the other file does not use up one of
  // the two failures.
  fake.FailMatching("Read", "x.MSG", kAccessDenied, 2);
  std::string buffer(5, '\0');
  std::size_t count = 0;
  FileHandle x = kNoHandle;
  FileHandle y = kNoHandle;
  ASSERT_EQ(fake.OpenFile("C:\\NET\\X.MSG", Access::kReadOnly, x), kOk);
  ASSERT_EQ(fake.OpenFile("C:\\NET\\Y.MSG", Access::kReadOnly, y), kOk);
  EXPECT_EQ(fake.Read(y, buffer, count), kOk);
  EXPECT_EQ(fake.Read(x, buffer, count), kAccessDenied);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(fake.Read(x, buffer, count), kAccessDenied);
  EXPECT_EQ(fake.Read(x, buffer, count), kOk);
  // Getting the text from its first letter shows that the two refused reads did not move the file
  // position.
  EXPECT_EQ(buffer.substr(0, count), "hello");
  EXPECT_EQ(fake.Close(x), kOk);
  EXPECT_EQ(fake.Close(y), kOk);

  // Without a count the rule keeps applying, so both deletions fail. The text may match a folder
  // in the middle of the path.
  fake.FailMatching("DeleteFile", "\\net\\", kAccessDenied);
  EXPECT_EQ(fake.DeleteFile("C:\\NET\\X.MSG"), kAccessDenied);
  EXPECT_EQ(fake.DeleteFile("C:\\NET\\Y.MSG"), kAccessDenied);
  EXPECT_EQ(scratch.Names("net"), (std::vector<std::string>{"x.msg", "y.msg"}));
}

TEST_F(FaultPlatformTest, APowerCutStopsEverythingButClosesHandles) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(fake.CreateFile("C:\\A.TXT", handle), kOk);
  // The creation came before the cut, so the file exists; the write straight after it is already
  // refused, which leaves the file empty.
  fake.PowerCutAfter(1);
  EXPECT_EQ(fake.Write(handle, std::string_view("lost")), kPowerCut);
  EXPECT_EQ(fake.MakeDirectory("C:\\D"), kPowerCut);
  // Close reports the cut and yet closes the handle on the host, as the last check proves, so a
  // simulated cut does not leak open files.
  EXPECT_EQ(fake.Close(handle), kPowerCut);
  EXPECT_TRUE(fake.FaultReached());
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(scratch.ReadFile("a.txt"), "");
  // The inner handle really was closed.
  EXPECT_EQ(scratch.host().Close(handle), kInvalidHandle);
}

// The disk model of a power cut: what no flush made durable is undone on the host, all of it
// or one place's changes alone.
TEST_F(FaultPlatformTest, APowerCutLosesWhatNoFlushMadeDurable) {
  scratch.WriteFile("d/old.txt", "old");
  scratch.WriteFile("d/synced.txt", "old");
  scratch.WriteFile("d/gone.txt", "bytes");
  scratch.WriteFile("d/moved.txt", "m");
  scratch.MakeDirs("e");
  fake.ModelFlushes(true);
  // Replaces a file through a temporary one: create, write, flush if asked, close, then put it in
  // the place of the target. A failing ASSERT in here leaves the lambda alone, not the test.
  const auto replace = [&](std::string_view path, bool sync) {
    std::string temporary;
    FileHandle handle = kNoHandle;
    ASSERT_EQ(fake.CreateTemporaryFile(path, 0660, temporary, handle), kOk);
    ASSERT_EQ(fake.Write(handle, std::string_view("new")), kOk);
    if (sync) {
      ASSERT_EQ(fake.Sync(handle), kOk);
    }
    ASSERT_EQ(fake.Close(handle), kOk);
    ASSERT_EQ(fake.ReplaceFile(temporary, path, NewName::kLowerCase), kOk);
  };
  // Replaced by a file whose bytes were never flushed: the name stands, the bytes are lost.
  replace("C:\\D\\OLD.TXT", false);
  replace("C:\\D\\SYNCED.TXT", true);
  // Makes both replaced names in the folder durable. It does not cover the bytes of OLD.TXT, which
  // need a Sync of the file itself.
  ASSERT_EQ(fake.SyncDirectory("C:\\D"), kOk);
  // A move between two folders, only one of them flushed: the move is lost whole.
  ASSERT_EQ(fake.RenameFile("C:\\D\\MOVED.TXT", "C:\\E\\Moved.TXT", NewName::kAsGiven), kOk);
  ASSERT_EQ(fake.SyncDirectory("C:\\E"), kOk);
  // A new folder flushed itself, but not into its parent: lost with what it holds.
  ASSERT_EQ(fake.MakeDirectory("C:\\N"), kOk);
  replace("C:\\N\\IN.TXT", true);
  ASSERT_EQ(fake.SyncDirectory("C:\\N"), kOk);
  // Three places are open: old.txt for its bytes, d for the move out of it, and the root for the
  // new folder. The folders e and n are absent because they were flushed after their last change.
  EXPECT_EQ(fake.UnflushedPlaces(),
            (std::vector<std::string>{scratch.Host("d/old.txt").string(),
                                      scratch.Host("d").string(), scratch.Root().string()}));
  // One place alone: the move goes back, the rest stands.
  fake.LoseUnflushed(scratch.Host("d").string());
  EXPECT_EQ(scratch.ReadFile("d/moved.txt"), "m");
  EXPECT_EQ(scratch.Names("e"), std::vector<std::string>{});
  EXPECT_EQ(scratch.ReadFile("n/in.txt"), "new");
  // A deletion not flushed comes back with its bytes; then everything unflushed goes.
  ASSERT_EQ(fake.DeleteFile("C:\\D\\GONE.TXT"), kOk);
  fake.LoseUnflushed();
  EXPECT_EQ(scratch.ReadFile("d/gone.txt"), "bytes");
  // The new name was flushed with its folder but the content was not, so an empty file remains,
  // with neither the old text nor the new.
  EXPECT_EQ(scratch.ReadFile("d/old.txt"), "");
  EXPECT_EQ(scratch.ReadFile("d/synced.txt"), "new");
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"d", "e"}));
  EXPECT_TRUE(fake.UnflushedPlaces().empty());
}

// One flush for a step of many changes keeps exactly what it names: a file's bytes, a
// folder's entries; what it does not name is lost as before.
TEST_F(FaultPlatformTest, SyncPathsKeepsWhatItNamesInOneOperation) {
  scratch.MakeDirs("a");
  scratch.MakeDirs("b");
  fake.ModelFlushes(true);
  const auto write_new = [&](std::string_view path) {
    FileHandle handle = kNoHandle;
    ASSERT_EQ(fake.CreateNewFile(path, handle), kOk);
    ASSERT_EQ(fake.Write(handle, std::string_view("bytes")), kOk);
    ASSERT_EQ(fake.Close(handle), kOk);
  };
  write_new("C:\\A\\ONE.TXT");
  write_new("C:\\A\\TWO.TXT");
  write_new("C:\\B\\THREE.TXT");
  const std::uint64_t before = fake.OperationCount();
  const std::vector<std::string> named{"C:\\A\\ONE.TXT", "C:\\A", "C:\\B", "C:\\MISSING\\X"};
  ASSERT_EQ(fake.SyncPaths(named), kOk);
  EXPECT_EQ(fake.OperationCount(), before + 1);
  fake.LoseUnflushed();
  EXPECT_EQ(scratch.ReadFile("a/one.txt"), "bytes");
  EXPECT_EQ(scratch.ReadFile("a/two.txt"), "");  // its name was kept, its bytes were not named
  EXPECT_EQ(scratch.Names("b"), std::vector<std::string>{"three.txt"});
  // It is a file operation like any other: it fails when told to.
  fake.FailMatching("SyncPaths", "", kDiskWriteError, 1);
  EXPECT_EQ(fake.SyncPaths(named), kDiskWriteError);
}

TEST(FaultClock, AdvanceCarriesIntoEveryField) {
  struct Case {
    LocalTime start;
    std::int64_t seconds;
    LocalTime expected;
  };
  // The last field is the weekday, with 0 for Sunday. In the 1980 row 366 days are 52 weeks and 2
  // days, so weekday 2 becomes 4.
  const Case cases[] = {
      {{2026, 3, 5, 22, 10, 1, 4}, 1, {2026, 3, 5, 22, 10, 2, 4}},
      {{2026, 3, 5, 23, 59, 59, 4}, 1, {2026, 3, 6, 0, 0, 0, 5}},         // midnight
      {{2026, 3, 7, 23, 59, 30, 6}, 60, {2026, 3, 8, 0, 0, 30, 0}},       // Saturday -> Sunday
      {{2026, 1, 31, 12, 0, 0, 6}, 86400, {2026, 2, 1, 12, 0, 0, 0}},     // month
      {{2024, 2, 28, 23, 0, 0, 3}, 3600, {2024, 2, 29, 0, 0, 0, 4}},      // leap day
      {{2023, 2, 28, 23, 0, 0, 2}, 3600, {2023, 3, 1, 0, 0, 0, 3}},       // no leap day
      {{2100, 2, 28, 0, 0, 0, 0}, 86400, {2100, 3, 1, 0, 0, 0, 1}},       // century: no leap
      {{2000, 2, 28, 0, 0, 0, 1}, 86400, {2000, 2, 29, 0, 0, 0, 2}},      // 400 years: leap
      {{2026, 12, 31, 23, 59, 59, 4}, 1, {2027, 1, 1, 0, 0, 0, 5}},       // year
      {{2026, 3, 5, 0, 0, 0, 4}, -1, {2026, 3, 4, 23, 59, 59, 3}},        // backwards
      {{1980, 1, 1, 0, 0, 0, 2}, 366 * 86400, {1981, 1, 1, 0, 0, 0, 4}},  // 1980 is leap
  };
  ScratchFolder scratch;
  FaultPlatform fake(scratch.host());
  for (const Case& c : cases) {
    fake.SetClock(c.start);
    fake.AdvanceClock(c.seconds);
    const LocalTime got = fake.Now();
    EXPECT_EQ(got, c.expected) << c.start.year << "-" << c.start.month << "-" << c.start.day
                               << " + " << c.seconds << " s gives " << got.year << "-" << got.month
                               << "-" << got.day << " " << got.hour << ":" << got.minute << ":"
                               << got.second << " wd " << got.weekday;
  }
  fake.SetClock({2026, 3, 5, 22, 10, 59, 4});
  // Waiting moves the fake clock on by one second, here across a minute: 22:10:59 becomes
  // 22:11:00.
  fake.WaitOneSecond();
  EXPECT_EQ(fake.Now(), (LocalTime{2026, 3, 5, 22, 11, 0, 4}));
}

TEST_F(FaultPlatformTest, EnvironmentStdoutAndVersionAreFaked) {
  EXPECT_EQ(fake.Environment("PATH"), std::nullopt);  // never the real environment
  fake.SetEnvironment("NO_COLOR", "1");
  EXPECT_EQ(fake.Environment("NO_COLOR"), "1");
  fake.SetEnvironment("NO_COLOR", std::nullopt);
  EXPECT_EQ(fake.Environment("NO_COLOR"), std::nullopt);
  fake.WriteStdout("a");
  fake.WriteStdout("b");
  EXPECT_EQ(fake.Stdout(), "ab");
  EXPECT_FALSE(fake.StdoutIsTerminal());
  fake.SetStdoutIsTerminal(true);
  EXPECT_TRUE(fake.StdoutIsTerminal());
  EXPECT_EQ(fake.HostOsVersion().major, 6);
  EXPECT_EQ(fake.HostOsVersion().minor, 1);
  fake.SetOsVersion({5, 10});
  EXPECT_EQ(fake.HostOsVersion().minor, 10);
  // None of the calls above is a file operation, so they cannot shift the number at which a fault
  // is due.
  EXPECT_TRUE(fake.Journal().empty());
}

TEST_F(FaultPlatformTest, TemporaryFilesAndLocksAreFileOperationsThatCanFail) {
  scratch.WriteFile("x.lst", "old");
  struct Case {
    const char* operation;
    std::function<Status(FileHandle&)> open;
  };
  const Case cases[] = {
      {"CreateTemporaryFile",
       [&](FileHandle& h) {
         std::string name;
         return fake.CreateTemporaryFile("C:\\X.LST", 0600, name, h);
       }},
      {"LockFile", [&](FileHandle& h) { return fake.LockFile("C:\\X.LCK", 0, h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    fake.ResetFaults();
    // The common start fits both X.LST and X.LCK. The rule fires once, so the same call made again
    // goes through.
    fake.FailMatching(c.operation, "C:\\X", kAccessDenied, 1);
    // Taken anew in each round, since the call that succeeds in one round may add a file to the
    // folder.
    const std::vector<std::string> before = scratch.Names();
    FileHandle handle = 99;
    EXPECT_EQ(c.open(handle), kAccessDenied);
    EXPECT_EQ(handle, kNoHandle);
    EXPECT_EQ(scratch.Names(), before);  // the failed operation did nothing
    ASSERT_EQ(c.open(handle), kOk);
    EXPECT_EQ(fake.Close(handle), kOk);
    // Refused calls are counted too: one failure and one success make two.
    EXPECT_EQ(fake.CountOf(c.operation), 2U);
  }
  // The second lock of a held file answers what the host answers.
  FileHandle held = kNoHandle;
  FileHandle second = kNoHandle;
  ASSERT_EQ(fake.LockFile("C:\\X.LCK", 0, held), kOk);
  // The rule armed above is used up by now, so this refusal comes from the host and is passed on
  // unchanged.
  EXPECT_EQ(fake.LockFile("C:\\X.LCK", 0, second), kLocked);
  EXPECT_EQ(fake.Close(held), kOk);
}

TEST_F(FaultPlatformTest, ProcessAnswersAreTheHostsUnlessSet) {
  const std::uint32_t own = scratch.host().ProcessId();
  EXPECT_EQ(fake.ProcessId(), own);
  EXPECT_TRUE(fake.ProcessAlive(own));
  EXPECT_EQ(fake.HostName(), scratch.host().HostName());
  fake.SetProcessId(4242);
  fake.SetHostName("fidohost");
  // An answer that was set wins even for the number that the double now gives as its own process.
  fake.SetProcessAlive(4242, false);
  fake.SetProcessAlive(7, true);
  EXPECT_EQ(fake.ProcessId(), 4242U);
  EXPECT_EQ(fake.HostName(), "fidohost");
  EXPECT_FALSE(fake.ProcessAlive(4242));
  EXPECT_TRUE(fake.ProcessAlive(7));
  EXPECT_EQ(fake.OperationCount(), 0U);  // no file operations
}

}  // namespace
}  // namespace tvx::platform::test
