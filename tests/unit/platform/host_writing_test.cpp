// What the host platform writes in folders that other users share: symbolic links planted
// under a temporary file's name or at a written file, the owner, group and mode of new and
// replaced files, unique temporary names and the removal of a dead run's leftovers. The
// owners need root (as in CI); without it those checks are skipped.
#include <stdlib.h>    // setenv, unsetenv
#include <sys/stat.h>  // umask
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // fork, getpid, geteuid, lchown

#include <algorithm>
#include <functional>

#include "platform/files.h"
#include "unit/platform/host_helpers.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform::test {
namespace {

// A user and a group that nobody on the test host has: the "other user" who shares a folder.
constexpr uid_t kOtherUser = 54321;
constexpr gid_t kOtherGroup = 54322;

/// Sets the umask for one test and puts the old one back.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : m_saved(::umask(mask)) {}
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
  ~UmaskGuard() { ::umask(m_saved); }

 private:
  mode_t m_saved;
};

struct Owner {
  uid_t user;
  gid_t group;
  fs::perms mode;
  friend bool operator==(const Owner&, const Owner&) = default;
};

/// Owner, group and permission bits of a file (links not followed).
Owner OwnerOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {0, 0, fs::perms::none};
  return {info.st_uid, info.st_gid, static_cast<fs::perms>(info.st_mode & 07777)};
}

/// A process id that was alive a moment ago and is not any more: a child that was reaped.
pid_t ReapedChild() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Each way of making or writing a file, the handle closed again: its status.
Status CloseIfOpen(Platform& host, Status status, FileHandle handle) {
  return status == kOk ? host.Close(handle) : status;
}
Status OpenForWriting(Platform& host, std::string_view path) {
  FileHandle handle = kNoHandle;
  const Status status = host.OpenFile(path, Access::kReadWrite, handle);
  return CloseIfOpen(host, status, handle);
}
Status Create(Platform& host, std::string_view path) {
  FileHandle handle = kNoHandle;
  const Status status = host.CreateFile(path, handle);
  return CloseIfOpen(host, status, handle);
}
Status CreateNew(Platform& host, std::string_view path) {
  FileHandle handle = kNoHandle;
  const Status status = host.CreateNewFile(path, handle);
  return CloseIfOpen(host, status, handle);
}
Status Append(Platform& host, std::string_view path) {
  return AppendLine(host, path, "line");
}
Status Replace(Platform& host, std::string_view path) {
  return ReplaceFileContent(host, path, "x");
}
Status Lock(Platform& host, std::string_view path) {
  FileHandle handle = kNoHandle;
  const Status status = host.LockFile(path, 0, handle);
  return CloseIfOpen(host, status, handle);
}
using Way = Status (*)(Platform&, std::string_view);
/// A path or an operation's name, and a way of writing.
struct WayCase {
  const char* what;
  Way way;
};

class HostWritingTest : public HostPlatformTest {
 protected:
  void SetUp() override {
    scratch.WriteFile("area/tolvanix.cfg", "old\r\n");
    scratch.WriteFile("outside/secret", "secret\n");
  }
  /// Plants a symbolic link `relative` to `target`, owned by `owner` (root only).
  void PlantLink(std::string_view relative, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, scratch.Host(relative));
    if (owner != ::geteuid()) {
      ASSERT_EQ(::lchown(scratch.Host(relative).c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
  }
  bool Root() const { return ::geteuid() == 0; }
  /// The first name a temporary file for `target_name` gets in this process.
  static std::string FirstTemporaryName(std::string_view target_name) {
    return std::string(target_name) + "." + std::to_string(::getpid()) + ".$$$";
  }
};

// ---- Temporary files -----------------------------------------------------------------------

TEST_F(HostWritingTest, ALinkPlantedUnderTheTemporaryNameIsNeitherFollowedNorRemoved) {
  const std::string planted = "area/" + FirstTemporaryName("tolvanix.cfg");
  struct Case {
    const char* what;
    fs::path target;
  };
  const Case cases[] = {{"to a file", scratch.Host("outside/secret")},
                        {"to nothing", scratch.Host("outside/new")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantLink(planted, c.target, ::geteuid());
    ASSERT_EQ(ReplaceFileContent(host, "C:\\AREA\\TOLVANIX.CFG", "new\r\n"), kOk);
    EXPECT_EQ(scratch.ReadFile("area/tolvanix.cfg"), "new\r\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch.Host("area/tolvanix.cfg"))));
    EXPECT_EQ(scratch.ReadFile("outside/secret"), "secret\n");
    EXPECT_FALSE(scratch.Exists("outside/new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch.Host(planted))));
    EXPECT_EQ(scratch.Names("area").size(), 2U);  // the target and the link; no temporary
    fs::remove(scratch.Host(planted));
  }
}

TEST_F(HostWritingTest, TemporaryNamesAreUniqueExclusiveAndInTheProgramsForm) {
  // A live run's temporary file (this process's own name) is left alone.
  const std::string first = FirstTemporaryName("tolvanix.cfg");
  scratch.WriteFile("area/" + first, "another replacement's");
  std::vector<std::string> names;
  std::vector<FileHandle> handles;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    FileHandle handle = kNoHandle;
    ASSERT_EQ(host.CreateTemporaryFile("C:\\AREA\\TOLVANIX.CFG", 0600, name, handle), kOk);
    handles.push_back(handle);
    EXPECT_TRUE(name.starts_with("C:\\AREA\\tolvanix.cfg." + std::to_string(::getpid()) + "-"))
        << name;
    EXPECT_TRUE(name.ends_with(".$$$")) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
    names.push_back(name);
  }
  for (const FileHandle handle : handles) EXPECT_EQ(host.Close(handle), kOk);
  EXPECT_EQ(scratch.ReadFile("area/" + first), "another replacement's");
  EXPECT_EQ(scratch.Names("area").size(), 5U);
  // Beside a target that has no folder part, and where the folder is missing.
  std::string name;
  FileHandle handle = kNoHandle;
  EXPECT_EQ(host.CreateTemporaryFile("C:\\MISSING\\X.LST", 0600, name, handle), kPathNotFound);
  EXPECT_EQ(host.CreateTemporaryFile("C:\\AREA", 0600, name, handle), kAccessDenied);
}

TEST_F(HostWritingTest, ADeadRunsLeftoversGoOnlyWhenTheyAreRegularFiles) {
  const std::string dead = std::to_string(ReapedChild());
  const std::string other_dead = std::to_string(ReapedChild());
  const std::string alive = std::to_string(::getppid());
  scratch.WriteFile("area/tolvanix.cfg." + dead + ".$$$", "half written");
  scratch.WriteFile("area/tolvanix.cfg." + dead + "-0123abcd.$$$", "half written");
  scratch.WriteFile("area/tolvanix.cfg." + alive + ".$$$", "being written");
  scratch.WriteFile("area/other.lst." + dead + ".$$$", "another file's");
  PlantLink("area/tolvanix.cfg." + other_dead + ".$$$", scratch.Host("outside/secret"),
            ::geteuid());
  ASSERT_EQ(ReplaceFileContent(host, "C:\\AREA\\TOLVANIX.CFG", "new\r\n"), kOk);
  std::vector<std::string> expected = {"other.lst." + dead + ".$$$", "tolvanix.cfg",
                                       "tolvanix.cfg." + alive + ".$$$",
                                       "tolvanix.cfg." + other_dead + ".$$$"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch.Names("area"), expected);
  EXPECT_EQ(scratch.ReadFile("outside/secret"), "secret\n");
}

// ---- Owner, group and mode -----------------------------------------------------------------

TEST_F(HostWritingTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  const fs::path target = scratch.Host("area/tolvanix.cfg");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  if (Root()) {
    ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherGroup), 0);
  }
  const Owner before = OwnerOf(target);
  const UmaskGuard umask(077);
  ASSERT_EQ(ReplaceFileContent(host, "C:\\AREA\\TOLVANIX.CFG", "new\r\n"), kOk);
  EXPECT_EQ(scratch.ReadFile("area/tolvanix.cfg"), "new\r\n");
  EXPECT_EQ(OwnerOf(target), before);
}

TEST_F(HostWritingTest, ANewFileGetsItsFoldersOwnerAndGroupAndReadWriteForThemWhateverTheUmask) {
  scratch.MakeDirs("shared");
  if (Root()) {
    ASSERT_EQ(::chown(scratch.Host("shared").c_str(), kOtherUser, kOtherGroup), 0);
  }
  const Owner folder = OwnerOf(scratch.Host("shared"));
  const UmaskGuard umask(077);
  const WayCase cases[] = {{"C:\\SHARED\\CREATED", Create},
                           {"C:\\SHARED\\NEW", CreateNew},
                           {"C:\\SHARED\\APPENDED", Append},
                           {"C:\\SHARED\\REPLACED", Replace}};
  for (const WayCase& c : cases) {
    ASSERT_EQ(c.way(host, c.what), kOk) << c.what;
    const fs::path made =
        scratch.Host("shared") / util::AsciiLowerCase(util::LastComponent(c.what));
    const Owner expected{Root() ? folder.user : ::geteuid(), folder.group,
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write};
    EXPECT_EQ(OwnerOf(made), expected) << c.what;
  }
  std::string name;
  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.CreateUniqueFile("C:\\SHARED", name, handle), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
  EXPECT_EQ(OwnerOf(scratch.Host("shared") / std::string(util::LastComponent(name))).mode,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
}

TEST_F(HostWritingTest, ANewFolderTakesItsParentsGroupSetgidBitAndGroupWrite) {
  struct FolderCase {
    const char* parent;
    fs::perms parent_mode;
    fs::perms made_mode;  // under the umask 022
  };
  using fs::perms;
  const perms rwxr_xr_x = perms::owner_all | perms::group_read | perms::group_exec |
                          perms::others_read | perms::others_exec;
  const FolderCase cases[] = {
      {"plain", rwxr_xr_x, rwxr_xr_x},
      {"group", rwxr_xr_x | perms::group_write, rwxr_xr_x | perms::group_write},
      {"setgid", rwxr_xr_x | perms::group_write | perms::set_gid,
       rwxr_xr_x | perms::group_write | perms::set_gid},
      {"setgid_only", rwxr_xr_x | perms::set_gid, rwxr_xr_x | perms::set_gid},
  };
  const UmaskGuard umask(022);
  for (const FolderCase& c : cases) {
    scratch.MakeDirs(c.parent);
    const fs::path parent = scratch.Host(c.parent);
    if (Root()) {
      ASSERT_EQ(::chown(parent.c_str(), kOtherUser, kOtherGroup), 0);
    }
    fs::permissions(parent, c.parent_mode);
    const Owner folder = OwnerOf(parent);
    ASSERT_EQ(host.MakeDirectory(std::string("C:\\") + c.parent + "\\NEW"), kOk) << c.parent;
    EXPECT_EQ(OwnerOf(parent / "new"),
              (Owner{Root() ? folder.user : ::geteuid(), folder.group, c.made_mode}))
        << c.parent;
  }
}

// A refused open that a caller retries is refused again without the system call, so that
// TOLVANIX_TRACE tells it once; a change of the file's mode lets the next open through.
TEST_F(HostWritingTest, ARetriedRefusedOpenIsTracedOnce) {
  if (Root()) GTEST_SKIP() << "permission bits do not refuse root an open";
  scratch.WriteFile("area/closed.msg", "x");
  fs::permissions(scratch.Host("area/closed.msg"), fs::perms::none);
  const char* saved = std::getenv("TOLVANIX_TRACE");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("TOLVANIX_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  for (int attempt = 0; attempt < 150; ++attempt) {
    FileHandle handle = kNoHandle;
    EXPECT_EQ(host.OpenFile("C:\\AREA\\CLOSED.MSG", Access::kReadOnly, handle), kAccessDenied);
  }
  const std::string traced = testing::internal::GetCapturedStderr();
  if (saved != nullptr) {
    ::setenv("TOLVANIX_TRACE", before.c_str(), 1);
  } else {
    ::unsetenv("TOLVANIX_TRACE");
  }
  EXPECT_EQ(std::count(traced.begin(), traced.end(), '\n'), 1) << traced;
  fs::permissions(scratch.Host("area/closed.msg"), fs::perms::owner_read);
  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.OpenFile("C:\\AREA\\CLOSED.MSG", Access::kReadOnly, handle), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
}

// ---- Links at the written file -------------------------------------------------------------

TEST_F(HostWritingTest, AnotherUsersLinkIsNeverWrittenThrough) {
  if (!Root()) GTEST_SKIP() << "a link of another user needs root to make";
  PlantLink("area/log.txt", scratch.Host("outside/secret"), kOtherUser);
  PlantLink("area/dangling.txt", scratch.Host("outside/new"), kOtherUser);
  const WayCase cases[] = {
      {"OpenFile read/write", OpenForWriting}, {"CreateFile", Create}, {"OpenAppend", Append}};
  for (const WayCase& c : cases) {
    EXPECT_EQ(c.way(host, "C:\\AREA\\LOG.TXT"), kUnsafeLink) << c.what;
    if (c.way != OpenForWriting) {  // a link to nothing is a missing file to open
      EXPECT_EQ(c.way(host, "C:\\AREA\\DANGLING.TXT"), kUnsafeLink) << c.what;
    }
  }
  EXPECT_EQ(CreateNew(host, "C:\\AREA\\DANGLING.TXT"), kFileExists);
  // Nor is such a link replaced, nor its target's permission bits set.
  EXPECT_EQ(Replace(host, "C:\\AREA\\LOG.TXT"), kUnsafeLink);
  EXPECT_EQ(host.SetPermissions("C:\\AREA\\LOG.TXT", 0666), kUnsafeLink);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch.Host("area/log.txt"))));
  EXPECT_EQ(scratch.ReadFile("outside/secret"), "secret\n");
  EXPECT_FALSE(scratch.Exists("outside/new"));
  // Reading through it is no write; the program's own links and root's are written through.
  EXPECT_EQ(ReadThrough(host, "C:\\AREA\\LOG.TXT"), "secret\n");
  PlantLink("area/own.txt", scratch.Host("outside/secret"), ::geteuid());
  EXPECT_EQ(AppendLine(host, "C:\\AREA\\OWN.TXT", "more"), kOk);
  EXPECT_EQ(scratch.ReadFile("outside/secret"), "secret\nmore\r\n");
}

// ---- Names that a listing gave as files ----------------------------------------------------

/// Opens `path` and reads it whole: the first status that is not kOk, or kOk and `content`.
Status OpenAndRead(Platform& host, std::string_view path, Access access, std::string& content) {
  content.clear();
  FileHandle handle = kNoHandle;
  if (const Status status = host.OpenFile(path, access, handle); status != kOk) return status;
  std::string chunk(4096, '\0');
  Status status = kOk;
  for (std::size_t count = 1; status == kOk && count > 0;) {
    status = host.Read(handle, chunk, count);
    if (status == kOk) content.append(chunk, 0, count);
  }
  const Status closed = host.Close(handle);
  return status != kOk ? status : closed;
}

TEST_F(HostWritingTest, ANameThatAListingGaveIsOpenedWithoutAStatusCallAndAsItStandsNow) {
  scratch.WriteFile("area/1.msg", "first message");
  std::vector<std::string> names;
  ASSERT_EQ(host.FindNames("C:\\AREA\\*.MSG", kAttrArchive, names), kOk);
  // As listed: the open alone (once the folder's spelling is known).
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\AREA\\1.MSG", info), kOk);
  const std::uint64_t stats = Counters().stats;
  std::string content;
  EXPECT_EQ(OpenAndRead(host, "C:\\AREA\\1.MSG", Access::kReadWrite, content), kOk);
  EXPECT_EQ(content, "first message");
  EXPECT_EQ(Counters().stats, stats);

  // Put in the file's place behind the platform's back after the listing: each answers what
  // it answers without a listing, and the pipe (which nothing writes) never holds the open.
  struct Swap {
    const char* what;
    void (*put)(const std::string& host_path, const std::string& secret);
    Status read_only;
    Status read_write;
    bool needs_root;
  };
  const Swap swaps[] = {
      {"nothing", [](const std::string&, const std::string&) {}, kOk, kOk, false},
      {"gone", [](const std::string& path, const std::string&) { fs::remove(path); }, kFileNotFound,
       kFileNotFound, false},
      {"a pipe",
       [](const std::string& path, const std::string&) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       kAccessDenied, kAccessDenied, false},
      {"a directory",
       [](const std::string& path, const std::string&) {
         fs::remove(path);
         fs::create_directory(path);
       },
       kAccessDenied, kAccessDenied, false},
      {"another user's link",
       [](const std::string& path, const std::string& secret) {
         fs::remove(path);
         fs::create_symlink(secret, path);
         ASSERT_EQ(::lchown(path.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
       },
       kOk, kUnsafeLink, true},
  };
  for (const Swap& swap : swaps) {
    if (swap.needs_root && !Root()) continue;
    for (const Access access : {Access::kReadOnly, Access::kReadWrite}) {
      SCOPED_TRACE(std::string(swap.what) +
                   (access == Access::kReadOnly ? ", read-only" : ", read/write"));
      const std::string path = scratch.Host("area/2.msg");
      std::error_code ignored;
      fs::remove_all(path, ignored);
      scratch.WriteFile("area/2.msg", "second");
      ASSERT_EQ(host.FindNames("C:\\AREA\\*.MSG", kAttrArchive, names), kOk);
      swap.put(path, scratch.Host("outside/secret"));
      EXPECT_EQ(OpenAndRead(host, "C:\\AREA\\2.MSG", access, content),
                access == Access::kReadOnly ? swap.read_only : swap.read_write);
      if (swap.needs_root && access == Access::kReadOnly) {
        EXPECT_EQ(content, "secret\n");
      }
    }
  }

  // The folder renamed behind the platform's back: its old name is gone, its new one opens.
  std::error_code ignored;
  fs::remove_all(scratch.Host("area/2.msg"), ignored);
  ASSERT_EQ(host.FindNames("C:\\AREA\\*.MSG", kAttrArchive, names), kOk);
  ASSERT_EQ(OpenAndRead(host, "C:\\AREA\\1.MSG", Access::kReadOnly, content), kOk);
  fs::rename(scratch.Host("area"), scratch.Host("Area2"));
  EXPECT_EQ(OpenAndRead(host, "C:\\AREA\\1.MSG", Access::kReadOnly, content), kPathNotFound);
  EXPECT_EQ(OpenAndRead(host, "C:\\AREA2\\1.MSG", Access::kReadOnly, content), kOk);
  EXPECT_EQ(content, "first message");
}

// ---- The run lock -------------------------------------------------------------------------

// The lock file is the program's alone: whatever stands at its name that is not a regular
// file of the program's user that nobody else can open (another user's file or link, a file
// of an earlier version that the folder's group can open, a pipe) is replaced by a new one,
// mode 0600; nothing it led to is touched, and no open waits.
TEST_F(HostWritingTest, TheRunLockIsTheProgramsAlone) {
  struct LockCase {
    const char* what;
    bool needs_root;
    std::function<void()> plant;
  };
  const fs::path lock = scratch.Host("cfg/tolvanix.lck");
  const LockCase cases[] = {
      {"a file the folder's group can open", false,
       [&] {
         scratch.WriteFile("cfg/tolvanix.lck", "");
         fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::group_write);
       }},
      {"a pipe", false, [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
      {"another user's file", true,
       [&] {
         scratch.WriteFile("cfg/tolvanix.lck", "");
         fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
         ASSERT_EQ(::chown(lock.c_str(), kOtherUser, kOtherGroup), 0);
       }},
      {"another user's link", true,
       [&] { PlantLink("cfg/tolvanix.lck", scratch.Host("outside/secret"), kOtherUser); }},
  };
  for (const LockCase& c : cases) {
    if (c.needs_root && !Root()) continue;
    fs::remove(lock);
    scratch.MakeDirs("cfg");
    c.plant();
    FileHandle handle = kNoHandle;
    ASSERT_EQ(host.LockFile("C:\\CFG\\TOLVANIX.LCK", 0, handle), kOk) << c.what;
    const Owner made = OwnerOf(lock);
    EXPECT_EQ(made,
              (Owner{::geteuid(), made.group, fs::perms::owner_read | fs::perms::owner_write}))
        << c.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock))) << c.what;
    EXPECT_EQ(scratch.ReadFile("outside/secret"), "secret\n") << c.what;
    // Held: a second lock of the same file waits in vain.
    EXPECT_EQ(Lock(host, "C:\\CFG\\TOLVANIX.LCK"), kLocked) << c.what;
    EXPECT_EQ(host.Close(handle), kOk);
  }
}

// ---- Paths read from files others can write --------------------------------------------------

// A name is reached through the program's own links and root's, never through another user's:
// in a folder's place on the way or as the last component.
TEST_F(HostWritingTest, StatUnlinkedFollowsNoLinkOfAnotherUser) {
  scratch.WriteFile("real/file.tic", "x");
  fs::create_symlink(scratch.Host("real"), scratch.Host("own"));
  struct UnlinkedCase {
    const char* path;
    Status status;
    EntryKind kind;
  };
  std::vector<UnlinkedCase> cases = {
      {"C:\\REAL\\FILE.TIC", kOk, EntryKind::kFile},
      {"C:\\OWN\\FILE.TIC", kOk, EntryKind::kFile},
      {"C:\\OWN\\MISSING.TIC", kFileNotFound, EntryKind::kNone},
      {"C:\\REAL", kOk, EntryKind::kDirectory},
  };
  if (Root()) {
    PlantLink("theirs", scratch.Host("real"), kOtherUser);
    PlantLink("real/link.tic", scratch.Host("real/file.tic"), kOtherUser);
    PlantLink("rootlink", scratch.Host("theirs"), 0);
    cases.push_back({"C:\\THEIRS\\FILE.TIC", kUnsafeLink, EntryKind::kNone});
    cases.push_back({"C:\\THEIRS\\MISSING.TIC", kUnsafeLink, EntryKind::kNone});
    cases.push_back({"C:\\REAL\\LINK.TIC", kUnsafeLink, EntryKind::kNone});
    // Root's link is followed, and what it leads to is walked by the same rule.
    cases.push_back({"C:\\ROOTLINK\\FILE.TIC", kUnsafeLink, EntryKind::kNone});
  }
  for (const UnlinkedCase& c : cases) {
    EntryInfo info;
    EXPECT_EQ(host.StatUnlinked(c.path, info), c.status) << c.path;
    EXPECT_EQ(info.kind, c.kind) << c.path;
  }
}

}  // namespace
}  // namespace tvx::platform::test
