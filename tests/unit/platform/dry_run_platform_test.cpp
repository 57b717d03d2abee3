// The dry-run platform: a run on it sees its own changes, the disk keeps every byte, and the
// overlay tells what would have been made, changed and removed.
#include "platform/dry_run_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scratch_folder.h"

namespace tvx::platform {
namespace {

using Kind = DryRunPlatform::Change::Kind;

/// Every file below the root with its content, for a byte-for-byte comparison.
std::map<std::string, std::string> Snapshot(const test::ScratchFolder& scratch) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Root())) {
    const std::string relative = std::filesystem::relative(entry.path(), scratch.Root()).string();
    files[relative] = entry.is_regular_file() ? scratch.ReadFile(relative).value_or("") : "<dir>";
  }
  return files;
}

std::vector<std::string> Names(DryRunPlatform& dry, std::string_view pattern) {
  std::vector<DirEntry> found;
  EXPECT_EQ(dry.FindFiles(pattern, kAttrDirectory, found), kOk);
  std::vector<std::string> names;
  for (const DirEntry& entry : found) {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DryRunTest : public ::testing::Test {
 protected:
  DryRunTest() {
    scratch.WriteFile("OUT/00F2000A.FLO", "^C:\\FILES\\A.ZIP\r\n");
    scratch.WriteFile("OUT/keep.txt", "kept\r\n");
    scratch.MakeDirs("SAVE");
    before = Snapshot(scratch);
  }
  test::ScratchFolder scratch;
  DryRunPlatform dry{scratch.host()};
  std::map<std::string, std::string> before;
};

TEST_F(DryRunTest, TheRunSeesItsChangesAndTheDiskKeepsEveryByte) {
  // The kinds of change a run makes: a file replaced, one appended to, one renamed, one
  // deleted, a folder made with a file in it.
  ASSERT_EQ(ReplaceFileContent(dry, "C:\\OUT\\00f2000a.flo", "new\r\n"), kOk);
  ASSERT_EQ(AppendLine(dry, "C:\\OUT\\KEEP.TXT", "more"), kOk);
  ASSERT_EQ(dry.MakeDirectory("C:\\SAVE\\OUT"), kOk);
  ASSERT_EQ(AppendLine(dry, "C:\\SAVE\\OUT\\00F2000A.TMP", "^C:\\FILES\\A.ZIP"), kOk);
  ASSERT_EQ(dry.RenameFile("C:\\OUT\\KEEP.TXT", "C:\\OUT\\moved.txt"), kOk);
  FileHandle handle = kNoHandle;
  ASSERT_EQ(dry.CreateNewFile("C:\\OUT\\00F2000A.BSY", handle), kOk);
  ASSERT_EQ(dry.Close(handle), kOk);
  ASSERT_EQ(dry.DeleteFile("C:\\OUT\\00F2000A.BSY"), kOk);

  std::string text;
  ASSERT_EQ(ReadWholeFile(dry, "C:\\OUT\\00F2000A.FLO", text), kOk);
  EXPECT_EQ(text, "new\r\n");
  ASSERT_EQ(ReadWholeFile(dry, "C:\\OUT\\MOVED.TXT", text), kOk);
  EXPECT_EQ(text, "kept\r\nmore\r\n");
  EntryInfo info;
  EXPECT_EQ(dry.Stat("C:\\OUT\\KEEP.TXT", info), kFileNotFound);
  EXPECT_EQ(Names(dry, "C:\\OUT\\*.*"), (std::vector<std::string>{"00F2000A.FLO", "moved.txt"}));
  EXPECT_EQ(Names(dry, "C:\\SAVE\\OUT\\*.TMP"), std::vector<std::string>{"00f2000a.tmp"});

  EXPECT_EQ(Snapshot(scratch), before);

  std::map<std::string, Kind> kinds;
  for (const auto& change : dry.Changes()) {
    kinds[std::filesystem::relative(change.host_path, scratch.Root()).string()] = change.kind;
  }
  EXPECT_EQ(kinds, (std::map<std::string, Kind>{{"OUT/00F2000A.FLO", Kind::kChanged},
                                                {"OUT/keep.txt", Kind::kDeleted},
                                                {"OUT/moved.txt", Kind::kCreated},
                                                {"SAVE/out", Kind::kDirectoryMade},
                                                {"SAVE/out/00f2000a.tmp", Kind::kCreated}}));
}

TEST_F(DryRunTest, TheRulesOfTheRealFilesHold) {
  FileHandle handle = kNoHandle;
  // A rename never replaces; an exclusive create fails on a name taken; a file cannot be
  // made in a folder that does not exist, nor deleted twice.
  ASSERT_EQ(ReplaceFileContent(dry, "C:\\OUT\\new.txt", "x"), kOk);
  EXPECT_EQ(dry.RenameFile("C:\\OUT\\new.txt", "C:\\OUT\\00F2000A.FLO"), kAccessDenied);
  EXPECT_EQ(dry.CreateNewFile("C:\\OUT\\NEW.TXT", handle), kFileExists);
  EXPECT_EQ(dry.CreateFile("C:\\NOWHERE\\X.TXT", handle), kPathNotFound);
  EXPECT_EQ(dry.DeleteFile("C:\\OUT\\new.txt"), kOk);
  EXPECT_EQ(dry.DeleteFile("C:\\OUT\\new.txt"), kFileNotFound);
  EXPECT_EQ(dry.MakeDirectory("C:\\SAVE"), kFileExists);
  EXPECT_EQ(dry.OpenFile("C:\\SAVE", Access::kReadOnly, handle), kAccessDenied);
  // A file made and removed again in the run is no change.
  EXPECT_TRUE(dry.Changes().empty());
  EXPECT_EQ(Snapshot(scratch), before);
}

TEST_F(DryRunTest, UniqueNamesAreNewInTheRealFolderAndInTheOverlay) {
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    FileHandle handle = kNoHandle;
    ASSERT_EQ(dry.CreateUniqueFile("C:\\OUT", name, handle), kOk);
    ASSERT_EQ(dry.Close(handle), kOk);
    EXPECT_TRUE(name.starts_with("C:\\OUT\\")) << name;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(Snapshot(scratch), before);
}

}  // namespace
}  // namespace tvx::platform
