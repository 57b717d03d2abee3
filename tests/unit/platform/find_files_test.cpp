// Directory search: the pattern's directory found without regard to case, wildcards, and the
// DOS attribute rules.
#include <algorithm>

#include "unit/platform/host_helpers.h"

namespace tvx::platform::test {
namespace {

// Checks directory search against a small real folder that the constructor builds afresh for each
// test, with mixed-case names, a dot file, a read-only file and a subdirectory. Find runs a search
// and flattens every entry to a "name/attributes" string, so one list comparison covers the names,
// their attributes and their order. Searches that should fail call the platform directly, because
// Find expects success.
class FindFilesTest : public ::testing::Test {
 protected:
  FindFilesTest() {
    scratch.WriteFile("Net/1.MSG", "one");
    scratch.WriteFile("Net/22.msg", "twenty-two");
    scratch.WriteFile("Net/LastRead", "lr");
    scratch.WriteFile("Net/.hidden.msg", "h");
    scratch.WriteFile("Net/ro.msg", "r");
    // Without owner write permission the file is reported read-only: 32 + 1 gives the 33 expected
    // below.
    fs::permissions(scratch.Host("Net/ro.msg"), fs::perms::owner_read);
    scratch.MakeDirs("Net/Sub.Msg");
  }

  /// Names found, in the order given, each with its attributes ("22.msg/20").
  std::vector<std::string> Find(std::string_view pattern, std::uint8_t mask) {
    std::vector<DirEntry> found;
    const Status status = host.FindFiles(pattern, mask, found);
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(status, kOk) << pattern;
    std::vector<std::string> names;
    for (const DirEntry& entry : found) {
      names.push_back(entry.name + "/" + std::to_string(entry.attributes));
    }
    return names;
  }

  // Must stay declared before host, whose initializer calls into it.
  ScratchFolder scratch;
  Platform& host = scratch.host();
};

using Names = std::vector<std::string>;

TEST_F(FindFilesTest, WildcardsAndCase) {
  struct Case {
    const char* pattern;
    Names names;
  };
  // Leaves out the hidden and directory bits, so .hidden.msg and Sub.Msg stay out even of *.*
  // here.
  const std::uint8_t files = kAttrReadOnly | kAttrArchive;
  const Case cases[] = {
      {"C:\\NET\\*.MSG", {"1.MSG/32", "22.msg/32", "ro.msg/33"}},
      {"C:\\net\\*.msg", {"1.MSG/32", "22.msg/32", "ro.msg/33"}},
      {"C:/Net/?.MSG", {"1.MSG/32"}},
      {"C:\\NET\\??.*", {"22.msg/32", "ro.msg/33"}},
      {"C:\\NET\\*.*", {"1.MSG/32", "22.msg/32", "LastRead/32", "ro.msg/33"}},
      {"C:\\NET\\*", {"1.MSG/32", "22.msg/32", "LastRead/32", "ro.msg/33"}},
      {"C:\\NET\\*.", {"LastRead/32"}},
      {"C:\\NET\\LASTREAD", {"LastRead/32"}},
      {"C:\\NET\\lastread.*", {"LastRead/32"}},
      {"C:\\NET\\22.MSG", {"22.msg/32"}},
      {"C:\\NET\\9.MSG", {}},
      {"C:\\NET\\*.PKT", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, files), c.names) << c.pattern;
}

TEST_F(FindFilesTest, AttributeMasksSelectHiddenAndDirectoryEntries) {
  struct Case {
    std::uint8_t mask;
    Names names;
  };
  // The mask only adds hidden and directory entries: ro.msg is found even with mask 0. Order is by
  // byte value, so Sub.Msg comes before ro.msg.
  const Case cases[] = {
      {0, {"1.MSG/32", "22.msg/32", "ro.msg/33"}},
      {kAttrHidden, {".hidden.msg/34", "1.MSG/32", "22.msg/32", "ro.msg/33"}},
      {kAttrDirectory, {"1.MSG/32", "22.msg/32", "Sub.Msg/16", "ro.msg/33"}},
      {kAttrAll, {".hidden.msg/34", "1.MSG/32", "22.msg/32", "Sub.Msg/16", "ro.msg/33"}},
  };
  for (const Case& c : cases) {
    // The mask is widened to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(Find("C:\\NET\\*.MSG", c.mask), c.names) << int{c.mask};
  }
}

TEST_F(FindFilesTest, DotEntriesOfADirectoryWithTheDirectoryBit) {
  EXPECT_EQ(Find("C:\\NET\\.", kAttrDirectory), (Names{"./16"}));
  EXPECT_EQ(Find("C:\\NET\\.", kAttrArchive), Names{});
  EXPECT_EQ(Find("C:\\NET\\SUB.MSG\\.", kAttrAll), (Names{"./16"}));
  EXPECT_EQ(
      Find("C:\\NET\\*.*", kAttrDirectory),
      (Names{"./16", "../16", "1.MSG/32", "22.msg/32", "LastRead/32", "Sub.Msg/16", "ro.msg/33"}));
  // The NUL device is found in every existing directory.
  EXPECT_EQ(Find("C:\\NET\\Nul", kAttrReadOnly | kAttrHidden | kAttrArchive), (Names{"NUL/0"}));
}

TEST_F(FindFilesTest, SizesAndMissingDirectories) {
  std::vector<DirEntry> found;
  ASSERT_EQ(host.FindFiles("C:\\NET\\22.MSG", kAttrAll, found), kOk);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].size, 10U);
  EXPECT_EQ(host.FindFiles("C:\\NONE\\*.*", kAttrAll, found), kPathNotFound);
  EXPECT_EQ(host.FindFiles("C:\\NET\\1.MSG\\*.*", kAttrAll, found), kPathNotFound);
  // The first search left one entry in found, so this shows that a failed search empties the list.
  EXPECT_TRUE(found.empty());
}

TEST_F(FindFilesTest, RelativePatternsSearchTheCurrentDirectory) {
  // Declared before the change, so the old directory is restored even if an assertion ends the
  // test early.
  CurrentDirectoryGuard guard;
  ASSERT_EQ(host.ChangeDirectory("C:\\NET"), kOk);
  EXPECT_EQ(Find("*.MSG", 0), (Names{"1.MSG/32", "22.msg/32", "ro.msg/33"}));
  // The subdirectory exists but is empty: success with no names, not kPathNotFound.
  EXPECT_EQ(Find("SUB.MSG\\*.*", 0), Names{});
  EXPECT_EQ(Find("..\\NET\\1.MSG", 0), Names{"1.MSG/32"});
  // With no backslash after the colon the path still counts from the root; from C:\NET it would
  // mean NET\NET\1.MSG, which does not exist.
  EXPECT_EQ(Find("C:NET\\1.MSG", 0), Names{"1.MSG/32"});
}

}  // namespace
}  // namespace tvx::platform::test
