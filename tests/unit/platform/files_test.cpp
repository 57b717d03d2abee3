// The file helpers: text lines, appending a line, and the atomic replacement of a file under
// every single failure and power cut the fault double can make.
#include "platform/files.h"

#include "platform/fault_platform.h"
#include "unit/platform/host_helpers.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform::test {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitTextLines, LineEndsCtrlZAndTheLastLine) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"no end", {"no end"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\nb\x1a"
       "c\r\n",
       {"a", "b"}},
      {"\x1a"
       "a\r\n",
       {}},
      {std::string("nul\0byte\r\n\x84\xff", 12), {std::string("nul\0byte", 8), "\x84\xff"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
  EXPECT_EQ(AtLeastOneLine({}), Lines{""});
  EXPECT_EQ(AtLeastOneLine({"x"}), Lines{"x"});
  EXPECT_EQ(JoinTextLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinTextLines({}), "");
}

class FilesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  FaultPlatform fake{scratch.host()};
};

TEST_F(FilesTest, ReadingAndAppendingLines) {
  scratch.WriteFile("list.tmp", "one\ntwo\r");
  ASSERT_EQ(AppendLine(fake, "C:\\LIST.TMP", "three"), kOk);
  ASSERT_EQ(AppendLine(fake, "C:\\NEW.TMP", "first"), kOk);
  EXPECT_EQ(scratch.ReadFile("list.tmp"), "one\ntwo\rthree\r\n");
  EXPECT_EQ(scratch.ReadFile("new.tmp"), "first\r\n");
  Lines lines;
  ASSERT_EQ(ReadTextLines(fake, "C:\\LIST.TMP", lines), kOk);
  EXPECT_EQ(lines, (Lines{"one", "two", "three"}));
  EXPECT_EQ(ReadTextLines(fake, "C:\\MISSING.TMP", lines), kFileNotFound);
  EXPECT_TRUE(lines.empty());
  // One open, one write, one close: the line is either wholly there or not at all.
  fake.ResetFaults();
  ASSERT_EQ(AppendLine(fake, "C:\\NEW.TMP", "second"), kOk);
  EXPECT_EQ(fake.Journal().size(), 3U);
  EXPECT_EQ(fake.CountOf("Write"), 1U);
}

TEST_F(FilesTest, ReadFailuresCloseTheFileAndAnswerTheStatus) {
  scratch.WriteFile("x.msg", std::string(100000, 'x'));
  fake.FailMatching("Read", "X.MSG", kReadFault, 1);
  std::string content;
  EXPECT_EQ(ReadWholeFile(fake, "C:\\X.MSG", content), kReadFault);
  EXPECT_TRUE(content.empty());
  EXPECT_EQ(fake.Journal().back().substr(0, 5), "Close");
  ASSERT_EQ(ReadWholeFile(fake, "C:\\X.MSG", content), kOk);
  EXPECT_EQ(content.size(), 100000U);
}

TEST_F(FilesTest, AWholeFileIsReadByteForByteWhateverItsSize) {
  // Sizes about the ends of the blocks a file may be read in (4 KiB, 64 KiB): empty, at and
  // across them.
  for (const std::size_t size : {0U, 1U, 4095U, 4096U, 4097U, 65535U, 65536U, 65537U, 300000U}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    scratch.WriteFile("x.msg", bytes);
    std::string content = "left from before";
    ASSERT_EQ(ReadWholeFile(fake, "C:\\X.MSG", content), kOk) << size;
    EXPECT_TRUE(content == bytes) << size << " bytes read as " << content.size();
  }
}

TEST_F(FilesTest, ReplaceFileContentKeepsTheModeAndTidiesUp) {
  scratch.WriteFile("Tolvanix.Cfg", "old\r\n");
  fs::permissions(scratch.Host("Tolvanix.Cfg"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(ReplaceFileContent(fake, "C:\\TOLVANIX.CFG", "new\r\n"), kOk);
  EXPECT_EQ(scratch.Names(), Lines{"Tolvanix.Cfg"});
  EXPECT_EQ(scratch.ReadFile("Tolvanix.Cfg"), "new\r\n");
  EXPECT_EQ(fs::status(scratch.Host("Tolvanix.Cfg")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A target that does not exist yet.
  ASSERT_EQ(ReplaceFileContent(fake, "C:\\FRESH.LST", "x"), kOk);
  EXPECT_EQ(scratch.Names(), (Lines{"Tolvanix.Cfg", "fresh.lst"}));
}

// A temporary file written for a later flush: its name is one that a later run recognises as
// the target's temporary, and nothing else is.
TEST_F(FilesTest, WriteTemporaryLeavesANamedTemporaryOfTheTarget) {
  scratch.MakeDirs("out");
  std::string temporary;
  ASSERT_EQ(WriteTemporary(fake, "C:\\OUT\\00F20001.FLO", "line\r\n", temporary), kOk);
  EXPECT_TRUE(temporary.starts_with("C:\\OUT\\"));
  EXPECT_EQ(scratch.ReadFile("out/" + util::AsciiLowerCase(util::LastComponent(temporary))),
            "line\r\n");
  EXPECT_TRUE(IsTemporaryNameFor(util::LastComponent(temporary), "00f20001.flo"));
  struct Case {
    std::string_view name;
    bool temporary;
  };
  for (const Case& c :
       {Case{"00f20001.flo.123.$$$", true}, Case{"00F20001.FLO.9-0a1b2c3d.$$$", true},
        Case{"00f20001.flo.$$$", false}, Case{"00f20001.flo.12x.$$$", false},
        Case{"00f20001.flo.1-0a1b.$$$", false}, Case{"00f20001.hlo.1.$$$", false},
        Case{"00f20001.flo.1", false}, Case{"x00f20001.flo.1.$$$", false}}) {
    EXPECT_EQ(IsTemporaryNameFor(c.name, "00f20001.flo"), c.temporary) << c.name;
  }
  // A failed write leaves nothing behind.
  fake.FailMatching("Write", "", kDiskWriteError, 1);
  EXPECT_EQ(WriteTemporary(fake, "C:\\OUT\\00F20001.HLO", "x", temporary), kDiskWriteError);
  EXPECT_TRUE(temporary.empty());
  EXPECT_EQ(scratch.Names("out").size(), 1U);
}

// Fails the n-th operation, for every n, with a fault that stops the helper (and once with a
// power cut after the n-th): the target must hold the old or, after a completed replacement,
// the new content, and a failed run must leave no temporary file behind unless the power was
// cut.
TEST_F(FilesTest, ReplaceFileContentUnderEveryFault) {
  const std::string old_content = "old line\r\n";
  const std::string new_content = "new line\r\nsecond\r\n";
  for (const bool power_cut : {false, true}) {
    for (std::uint64_t n = 1;; ++n) {
      scratch.WriteFile("area/target.lst", old_content);
      for (const std::string& name : scratch.Names("area")) {
        if (name != "target.lst") fs::remove(scratch.Host("area/" + name));  // a power cut's
      }
      fake.ResetFaults();
      if (power_cut) {
        fake.PowerCutAfter(n - 1);
      } else {
        fake.FailOperation(n, kDiskWriteError);
      }
      const Status status = ReplaceFileContent(fake, "C:\\AREA\\TARGET.LST", new_content);
      const std::optional<std::string> target = scratch.ReadFile("area/target.lst");
      if (!fake.FaultReached()) {
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(target, new_content);
        EXPECT_GT(n, 6U);  // create the temporary file, write, sync, close, replace, sync dir
        break;
      }
      EXPECT_NE(status, kOk) << "n = " << n;
      ASSERT_TRUE(target == old_content || target == new_content) << "n = " << n;
      const bool replaced = target == new_content;
      if (!power_cut && !replaced) {
        EXPECT_EQ(scratch.Names("area"), Lines{"target.lst"}) << "n = " << n;
      }
      ASSERT_LT(n, 50U);
    }
  }
}

TEST_F(FilesTest, FileClosesItselfAndCanGiveUpItsHandle) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(fake.CreateFile("C:\\A.TXT", handle), kOk);
  {
    File file(fake, handle);
    File moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from is closed
    EXPECT_TRUE(moved.IsOpen());
  }
  EXPECT_EQ(fake.CountOf("Close"), 1U);
  ASSERT_EQ(fake.OpenFile("C:\\A.TXT", Access::kReadOnly, handle), kOk);
  File file(fake, handle);
  EXPECT_EQ(file.Release(), handle);
  EXPECT_EQ(file.Close(), kOk);
  EXPECT_EQ(fake.CountOf("Close"), 1U);
  EXPECT_EQ(fake.Close(handle), kOk);
}

}  // namespace
}  // namespace tvx::platform::test
