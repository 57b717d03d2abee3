// The host platform's lookups over a scratch folder: what they cost (status calls, listings)
// and that the listings they keep never hide what changed on the disk.
#include <dirent.h>    // opendir, to see whether listings tell the kind of an entry
#include <fcntl.h>     // open, to see that a pipe was never opened for reading
#include <sys/stat.h>  // mkfifo
#include <unistd.h>    // symlink

#include <algorithm>
#include <atomic>
#include <span>

#include "platform/files.h"
#include "platform/host_platform.h"
#include "platform/posix/worker_pool.h"
#include "unit/platform/host_helpers.h"

namespace tvx::platform::test {
namespace {

/// Whether the file system of `folder` tells each entry's kind in its listing (d_type).
bool ListingTellsKinds(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool tells = true;
  while (const dirent* entry = readdir(dir)) tells = tells && entry->d_type != DT_UNKNOWN;
  closedir(dir);
  return tells;
}

// ---- The cost of lookups -------------------------------------------------------------------

TEST_F(HostPlatformTest, LookupsListADirectoryOnlyWhenEveryStatusCallMisses) {
  scratch.WriteFile("area/lower.msg", "");
  scratch.WriteFile("area/UPPER.MSG", "");
  scratch.WriteFile("area/Mixed.Msg", "");
  EntryInfo info;
  const std::uint64_t start = Counters().listings;
  for (const char* path : {"C:\\area\\lower.msg", "C:\\AREA\\LOWER.MSG", "C:\\area\\upper.msg"}) {
    EXPECT_EQ(host.Stat(path, info), kOk) << path;
  }
  EXPECT_EQ(Counters().listings, start);
  EXPECT_EQ(host.Stat("C:\\AREA\\MIXED.MSG", info), kOk);
  EXPECT_EQ(Counters().listings, start + 1);
  // The listing answers later lookups, also of names that are missing, while the directory
  // is unchanged.
  EXPECT_EQ(host.Stat("C:\\AREA\\mixed.msg", info), kOk);
  EXPECT_EQ(host.Stat("C:\\AREA\\MISSING.MSG", info), kFileNotFound);
  EXPECT_EQ(Counters().listings, start + 1);
}

TEST_F(HostPlatformTest, AnAreaRescanCostsOneListingAndAboutOneCallPerMessage) {
  constexpr int kMessages = 2000;
  scratch.MakeDirs("netmail");
  for (int i = 1; i <= kMessages; ++i)
    scratch.WriteFile("netmail/" + std::to_string(i) + ".MSG", "m");
  std::vector<DirEntry> found;
  const std::uint64_t listings = Counters().listings;
  ASSERT_EQ(host.FindFiles("C:\\NETMAIL\\*.MSG", kAttrReadOnly | kAttrArchive, found), kOk);
  ASSERT_EQ(found.size(), static_cast<std::size_t>(kMessages));
  EXPECT_EQ(Counters().listings, listings + 1);

  const std::uint64_t stats = Counters().stats;
  for (int i = 1; i <= kMessages; ++i) {
    EntryInfo info;
    ASSERT_EQ(host.Stat("C:\\NETMAIL\\" + std::to_string(i) + ".MSG", info), kOk);
  }
  EXPECT_EQ(Counters().listings, listings + 1);
  EXPECT_LE(Counters().stats - stats, static_cast<std::uint64_t>(kMessages + 2));

  // The names alone: the same names (in no particular order), and no status call for an entry
  // whose kind the listing tells (file systems that do not tell get one per entry).
  std::vector<std::string> names;
  const std::uint64_t before_names = Counters().stats;
  ASSERT_EQ(host.FindNames("C:\\NETMAIL\\*.MSG", kAttrReadOnly | kAttrArchive, names), kOk);
  const std::uint64_t name_stats = Counters().stats - before_names;
  ASSERT_EQ(names.size(), found.size());
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], found[i].name);
  if (ListingTellsKinds(scratch.Host("netmail"))) {
    EXPECT_LE(name_stats, 5u);  // the folder's own calls, none per entry
  }

  // A message deleted behind the platform's back falls back to the status calls.
  fs::remove(scratch.Host("netmail/7.MSG"));
  EntryInfo info;
  EXPECT_EQ(host.Stat("C:\\NETMAIL\\7.MSG", info), kFileNotFound);
  // A change made by the platform itself drops the listing; the next rescan lists again.
  EXPECT_EQ(host.DeleteFile("C:\\NETMAIL\\8.MSG"), kOk);
  ASSERT_EQ(host.FindFiles("C:\\NETMAIL\\*.MSG", kAttrArchive, found), kOk);
  EXPECT_EQ(found.size(), static_cast<std::size_t>(kMessages - 2));
}

TEST_F(HostPlatformTest, AFolderPreparedForLookupsIsListedOnceWhileItStandsUnchanged) {
  scratch.WriteFile("files/a.zip", "1");
  scratch.WriteFile("files/b.zip", "22");
  const std::uint64_t listings = Counters().listings;
  host.PrepareLookups("C:\\FILES\\");
  host.PrepareLookups("C:\\FILES");
  EXPECT_EQ(Counters().listings, listings + 1);
  // Each look-up in another spelling is then one status call, of the name the listing spells.
  const std::uint64_t stats = Counters().stats;
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\FILES\\B.ZIP", info), kOk);
  EXPECT_EQ(info.size, 2U);
  EXPECT_LE(Counters().stats - stats, 2U);  // the name's, and the folder's unchanged stamp
  // Changed since: listed again, and the new name is found.
  scratch.WriteFile("files/C.ZIP", "333");
  host.PrepareLookups("C:\\FILES\\");
  EXPECT_EQ(Counters().listings, listings + 2);
  ASSERT_EQ(host.Stat("C:\\FILES\\C.ZIP", info), kOk);
  EXPECT_EQ(info.size, 3U);
}

TEST_F(HostPlatformTest, ACachedListingDoesNotHideNamesMadeSinceOrMadeByThePlatform) {
  scratch.WriteFile("area/Old.Msg", "");
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\AREA\\OLD.MSG", info), kOk);  // lists the area
  // Another program adds a mixed-case file: the directory changed, so it is listed again.
  scratch.WriteFile("area/New.Msg", "");
  EXPECT_EQ(host.Stat("C:\\AREA\\NEW.MSG", info), kOk);
  // The platform's own new file.
  ASSERT_EQ(WriteThrough(host, "C:\\AREA\\MINE.MSG", ""), kOk);
  EXPECT_EQ(host.Stat("C:\\AREA\\MINE.MSG", info), kOk);
  // The platform's own rename, after which another program adds a file: the rename took the
  // listing as current for itself alone, and the next lookup asks the directory again.
  ASSERT_EQ(host.RenameFile("C:\\AREA\\MINE.MSG", "C:\\AREA\\OURS.MSG"), kOk);
  scratch.WriteFile("area/Later.Msg", "");
  EXPECT_EQ(host.Stat("C:\\AREA\\LATER.MSG", info), kOk);
  // A directory renamed behind the platform's back is found under its new spelling.
  fs::rename(scratch.Host("area"), scratch.Host("Area2"));
  scratch.MakeDirs("AREA");
  EXPECT_EQ(host.Stat("C:\\AREA\\OLD.MSG", info), kFileNotFound);
  EXPECT_EQ(host.Stat("C:\\AREA2\\OLD.MSG", info), kOk);
}

// A file that another program makes within the clock tick of the platform's last look at its
// folder leaves the folder's time stamp as it was (file systems stamp in ticks), so the cached
// listing still tells the name as missing: a file written in its place as new never replaces
// it, and the folder is then listed again.
TEST_F(HostPlatformTest, ANewFileNeverReplacesOneThatAStaleListingHides) {
  scratch.WriteFile("out/Other.Flo", "");
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\OUT\\OTHER.FLO", info), kOk);  // lists the folder
  const fs::path folder = scratch.Host("out");
  const fs::file_time_type stamp = fs::last_write_time(folder);
  scratch.WriteFile("out/00f20001.flo", "the mailer's\r\n");
  fs::last_write_time(folder, stamp);
  ASSERT_EQ(host.Stat("C:\\OUT\\00F20001.FLO", info), kFileNotFound) << "the listing is not stale";
  EXPECT_EQ(WriteNewFile(host, "C:\\OUT\\00F20001.FLO", "ours\r\n"), kAccessDenied);
  EXPECT_EQ(scratch.ReadFile("out/00f20001.flo"), "the mailer's\r\n");
  EXPECT_EQ(scratch.Names("out"), (std::vector<std::string>{"00f20001.flo", "Other.Flo"}));
  EXPECT_EQ(host.Stat("C:\\OUT\\00F20001.FLO", info), kOk);
}

TEST_F(HostPlatformTest, AFolderWalkedBeforeIsFlushedWithoutALookUpAndAGoneOneAsBefore) {
  scratch.WriteFile("out/a.flo", "x");
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\OUT\\A.FLO", info), kOk);  // walks OUT
  const std::uint64_t stats = Counters().stats;
  EXPECT_EQ(host.SyncDirectory("C:\\OUT"), kOk);
  EXPECT_EQ(host.SyncDirectory("C:\\OUT\\"), kOk);
  EXPECT_EQ(Counters().stats, stats);
  // Gone since, a file in its place, or renamed and made again in another spelling: the
  // answer is the look-up's.
  fs::rename(scratch.Host("out"), scratch.Host("old"));
  EXPECT_EQ(host.SyncDirectory("C:\\OUT"), kPathNotFound);
  scratch.WriteFile("out", "");
  EXPECT_EQ(host.SyncDirectory("C:\\OUT"), kPathNotFound);
  fs::remove(scratch.Host("out"));
  scratch.MakeDirs("OUT");
  EXPECT_EQ(host.SyncDirectory("C:\\OUT"), kOk);
}

TEST_F(HostPlatformTest,
       AFolderLookedUpItselfSpellsLaterWalksAMissingOneBelowKeepsItAMovedOneAsks) {
  scratch.WriteFile("out/a.flo", "x");
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\OUT", info), kOk);  // OUT is spelled "out": two status calls
  std::uint64_t stats = Counters().stats;
  ASSERT_EQ(host.Stat("C:\\OUT\\A.FLO", info), kOk);
  EXPECT_LE(Counters().stats - stats, 2U) << "the folder was looked up again";
  // A folder missing below it (a node's folder not made yet) leaves the memory as it is: the
  // folders walked before are not looked up again.
  scratch.WriteFile("in/c.flo", "x");
  ASSERT_EQ(host.Stat("C:\\IN\\C.FLO", info), kOk);
  EXPECT_EQ(host.Stat("C:\\OUT\\2.242.1.0\\AB000001.TIC", info), kPathNotFound);
  stats = Counters().stats;
  ASSERT_EQ(host.Stat("C:\\IN\\C.FLO", info), kOk);
  EXPECT_LE(Counters().stats - stats, 2U) << "the memory was dropped";
  // Made again in another spelling: the walk finds the new one, to the file and to a folder
  // below it.
  fs::rename(scratch.Host("out"), scratch.Host("old"));
  scratch.WriteFile("OUT/A.FLO", "yy");
  scratch.WriteFile("OUT/SUB/B.FLO", "zzz");
  ASSERT_EQ(host.Stat("C:\\OUT\\SUB\\B.FLO", info), kOk);
  EXPECT_EQ(info.size, 3U);
  ASSERT_EQ(host.Stat("C:\\OUT\\A.FLO", info), kOk);
  EXPECT_EQ(info.size, 2U);
  EXPECT_EQ(host.HostPath("C:\\OUT\\A.FLO"), scratch.Host("OUT/A.FLO").string());
}

TEST_F(HostPlatformTest, AReplacementTakesListedFilesAsTheyStandAndAsksWhenTheRenameFails) {
  scratch.WriteFile("out/Ab.Tmp", "new");
  scratch.WriteFile("out/AB.FLO", "old");
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\OUT\\AB.FLO", info), kOk);  // walks OUT
  std::vector<DirEntry> found;
  ASSERT_EQ(host.FindFiles("C:\\OUT\\*.*", kAttrArchive, found), kOk);  // lists it
  if (ListingTellsKinds(scratch.Host("out"))) {
    // Both names are the listing's: no status call of either, the folder's own at most.
    const std::uint64_t stats = Counters().stats;
    ASSERT_EQ(host.ReplaceFile("C:\\OUT\\AB.TMP", "C:\\OUT\\ab.flo", NewName::kAsGiven), kOk);
    EXPECT_LE(Counters().stats - stats, 2u);
    EXPECT_EQ(scratch.Names("out"), std::vector<std::string>{"AB.FLO"});
    EXPECT_EQ(scratch.ReadFile("out/AB.FLO"), "new");
  }

  // Changed behind the platform's back since the listing: every answer is the one that
  // status calls give, and nothing else is touched.
  scratch.WriteFile("out/x.tmp", "x");
  scratch.WriteFile("out/gone.tmp", "g");
  ASSERT_EQ(host.FindFiles("C:\\OUT\\*.*", kAttrArchive, found), kOk);
  fs::remove(scratch.Host("out/gone.tmp"));
  EXPECT_EQ(host.ReplaceFile("C:\\OUT\\GONE.TMP", "C:\\OUT\\AB.FLO", NewName::kAsGiven),
            kFileNotFound);
  fs::remove(scratch.Host("out/AB.FLO"));
  scratch.MakeDirs("out/AB.FLO");
  EXPECT_EQ(host.ReplaceFile("C:\\OUT\\X.TMP", "C:\\OUT\\AB.FLO", NewName::kAsGiven),
            kAccessDenied);
  EXPECT_EQ(scratch.ReadFile("out/x.tmp"), "x");
  fs::remove(scratch.Host("out/AB.FLO"));
  scratch.WriteFile("out/Ab.Flo", "other");
  EXPECT_EQ(host.ReplaceFile("C:\\OUT\\X.TMP", "C:\\OUT\\AB.FLO", NewName::kAsGiven), kOk);
  EXPECT_EQ(scratch.Names("out"), std::vector<std::string>{"Ab.Flo"});
  EXPECT_EQ(scratch.ReadFile("out/Ab.Flo"), "x");

  // Made again in another spelling after a listing that no failure dropped: the file under
  // that spelling is the one replaced, no second spelling is made beside it.
  scratch.WriteFile("out/y.tmp", "y");
  ASSERT_EQ(host.FindFiles("C:\\OUT\\*.*", kAttrArchive, found), kOk);
  fs::remove(scratch.Host("out/Ab.Flo"));
  scratch.WriteFile("out/AB.flo", "other");
  EXPECT_EQ(host.ReplaceFile("C:\\OUT\\Y.TMP", "C:\\OUT\\AB.FLO", NewName::kAsGiven), kOk);
  EXPECT_EQ(scratch.Names("out"), std::vector<std::string>{"AB.flo"});
  EXPECT_EQ(scratch.ReadFile("out/AB.flo"), "y");
}

TEST_F(HostPlatformTest, ABatchOfMovesLooksAtItsFoldersOnceAndKeepsTheirListingsTrue) {
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i) scratch.WriteFile("tic/Tv" + std::to_string(i) + ".Tic", "t");
  scratch.MakeDirs("held");
  EntryInfo info;
  std::vector<DirEntry> found;
  // Walk both folders and list them, as a pass has done before its moves.
  ASSERT_EQ(host.Stat("C:\\TIC\\TV0.TIC", info), kOk);
  ASSERT_EQ(host.Stat("C:\\HELD\\NONE.TIC", info), kFileNotFound);
  // Another program's file from before the batch: the batch's first look finds it.
  scratch.WriteFile("held/Before.Tic", "b");
  const std::uint64_t stats = Counters().stats;
  {
    const ChangeBatch batch(host);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "TV" + std::to_string(i) + ".TIC";
      ASSERT_EQ(host.MoveFile("C:\\TIC\\" + name, "C:\\HELD\\" + name, NewName::kAsGiven), kOk);
    }
    EXPECT_EQ(host.MoveFile("C:\\TIC\\TV0.TIC", "C:\\HELD\\X.TIC", NewName::kAsGiven),
              kFileNotFound);
    EXPECT_EQ(host.MoveFile("C:\\HELD\\TV1.TIC", "C:\\HELD\\BEFORE.TIC", NewName::kAsGiven),
              kAccessDenied);  // as DOS, never over a name that stands
  }
  // Per move its source's status call; the folders are looked at a few times for them all.
  EXPECT_LE(Counters().stats - stats, static_cast<std::uint64_t>(kFiles + 12));
  EXPECT_EQ(scratch.Names("tic"), std::vector<std::string>{});
  EXPECT_EQ(scratch.Names("held").size(), static_cast<std::size_t>(kFiles + 1));
  // The listings tell the moves as they were made: the names gone and come are answered so,
  // and a file another program puts in after the batch is found.
  EXPECT_EQ(host.Stat("C:\\TIC\\TV3.TIC", info), kFileNotFound);
  EXPECT_EQ(host.Stat("C:\\HELD\\TV3.TIC", info), kOk);
  scratch.WriteFile("tic/Later.Tic", "l");
  EXPECT_EQ(host.Stat("C:\\TIC\\LATER.TIC", info), kOk);
}

TEST_F(HostPlatformTest, EntriesThatAreNeitherFilesNorDirectoriesAreLeftAlone) {
  ASSERT_EQ(::mkfifo(scratch.Host("pipe").c_str(), 0600), 0);
  scratch.WriteFile("file", "");
  EntryInfo info;
  EXPECT_EQ(host.Stat("C:\\PIPE", info), kOk);
  EXPECT_EQ(info.kind, EntryKind::kOther);
  FileHandle handle = kNoHandle;
  EXPECT_EQ(host.OpenFile("C:\\PIPE", Access::kReadOnly, handle), kAccessDenied);
  EXPECT_EQ(host.CreateFile("C:\\PIPE", handle), kAccessDenied);
  std::vector<DirEntry> found;
  ASSERT_EQ(host.FindFiles("C:\\*.*", kAttrAll, found), kOk);
  ASSERT_EQ(found.size(), 3U);  // ".", ".." and the file
  EXPECT_EQ(found[2].name, "file");
}

// ---- The read-ahead ------------------------------------------------------------------------

// Only a name that a cached listing gives as a regular file is read ahead; what stands in its
// place since (gone, a pipe) is a failure for the caller to read again, never bytes.
TEST_F(HostPlatformTest, ReadAheadReadsTheListedFilesAndLeavesTheRestToTheCaller) {
  const std::string long_bytes(300, 'L');
  scratch.WriteFile("area/long.msg", long_bytes);
  scratch.WriteFile("area/Short.MSG", "short");
  scratch.WriteFile("area/empty.msg", "");
  scratch.WriteFile("area/gone.msg", "x");
  scratch.WriteFile("area/piped.msg", "x");
  scratch.MakeDirs("area/dir.msg");
  ASSERT_EQ(::mkfifo(scratch.Host("area/pipe.msg").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("long.msg", scratch.Host("area/link.msg").c_str()), 0);
  std::vector<std::string> names;
  ASSERT_EQ(host.FindNames("C:\\AREA\\*.*", kAttrAll, names), kOk);  // the listing kept
  if (!ListingTellsKinds(scratch.Host("area").string())) GTEST_SKIP() << "no kinds in listings";
  fs::remove(scratch.Host("area/gone.msg"));
  fs::remove(scratch.Host("area/piped.msg"));
  ASSERT_EQ(::mkfifo(scratch.Host("area/piped.msg").c_str(), 0600), 0);

  constexpr std::size_t kEach = 200;
  const struct {
    std::string path;
    bool read;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"C:\\AREA\\LONG.MSG", true, true, long_bytes.substr(0, kEach)},
      {"C:\\area\\short.msg", true, true, "short"},
      {"C:\\AREA\\EMPTY.MSG", true, true, ""},
      {"C:\\AREA\\GONE.MSG", true, false, ""},   // gone since the listing
      {"C:\\AREA\\PIPED.MSG", true, false, ""},  // a pipe put in the file's place
      {"C:\\AREA\\MISSING.MSG", false, false, ""},
      {"C:\\AREA\\DIR.MSG", false, false, ""},
      {"C:\\AREA\\PIPE.MSG", false, false, ""},
      {"C:\\AREA\\LINK.MSG", false, false, ""},
      {"C:\\NOSUCH\\LONG.MSG", false, false, ""},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(c.path);
  std::vector<char> buffer(paths.size() * kEach, '?');
  std::vector<FileStart> results(paths.size());
  ASSERT_TRUE(host.ReadFileStarts(paths, Access::kReadWrite, kEach, buffer, results));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(results[i].read, cases[i].read);
    if (!cases[i].read) continue;
    EXPECT_EQ(results[i].status == kOk, cases[i].ok);
    if (!cases[i].ok) continue;
    EXPECT_EQ(std::string(buffer.data() + i * kEach, results[i].count), cases[i].bytes);
  }
  // Parts that do not fit: nothing is tried.
  EXPECT_FALSE(host.ReadFileStarts(paths, Access::kReadOnly, kEach,
                                   std::span(buffer).first(buffer.size() - 1), results));
  // No descriptor is left open, and the files were not changed.
  const auto open_descriptors = [] {
    const fs::directory_iterator fds("/proc/self/fd");
    return std::distance(fs::begin(fds), fs::end(fds));
  };
  const auto before = open_descriptors();
  ASSERT_TRUE(host.ReadFileStarts(paths, Access::kReadWrite, kEach, buffer, results));
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(scratch.ReadFile("area/long.msg"), long_bytes);
}

// The read-ahead's threads: every index of a job once, job after job, whatever the count.
TEST(WorkerPoolTest, EveryIndexOfEveryJobIsDoneOnce) {
  for (const unsigned workers : {0U, 3U}) {
    SCOPED_TRACE(workers);
    WorkerPool pool(workers);
    for (std::size_t count = 0; count < 300; count += 7) {
      std::vector<std::atomic<int>> done(count);
      pool.ForEach(count, [&](std::size_t i) { done[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(done[i].load(), 1) << count << " " << i;
    }
  }
}

}  // namespace
}  // namespace tvx::platform::test
