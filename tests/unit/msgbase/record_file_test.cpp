// RecordFile (the 4000-byte window) and the file helpers beneath the message object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/file_helpers.h"
#include "msgbase/record_file.h"
#include "support/scratch_folder.h"

namespace tvx::msgbase {
namespace {

using test::ScratchFolder;

// The pattern repeats after 251 bytes, and 4000 is not a multiple of 251 (it leaves 235). A window
// read from or written to the wrong 4000-byte place therefore shows different bytes. The first
// values are 3, 10 and 17.
char PatternByte(std::size_t i) {
  return static_cast<char>((i * 7 + 3) % 251);
}

class RecordFileTest : public ::testing::Test {
 protected:
  // The order of these members matters: files uses the fake platform of scratch, and file uses
  // files. Each is built after what it needs and destroyed before it.
  ScratchFolder scratch;
  FileHelpers files{scratch.fake(), platform::kDosFlavour};
  RecordFile file{files, 4000};
};

TEST_F(RecordFileTest, BytesWrittenOneAtATimeReadBackInOrder) {
  ASSERT_TRUE(file.Open("C:\\data.bin", kOpenReadWriteDenyNone));
  // The counters are cleared after the open, so that the limit on writes below covers only the
  // window's own traffic.
  scratch.fake().ResetFaults();
  // The length is 10190 bytes, which fills windows of 4000, 4000 and 2190 bytes; hence the limit
  // of three system writes.
  for (std::size_t i = 0; i < 190 + 10000; ++i) {
    const char c = PatternByte(i);
    ASSERT_TRUE(file.WriteBlock(std::string_view(&c, 1))) << "byte " << i;
  }
  ASSERT_TRUE(file.Close());
  // The window turns the byte writes into one system write per window.
  EXPECT_LE(scratch.fake().CountOf("Write"), 3u);
  const auto content = scratch.ReadFile("data.bin");
  ASSERT_TRUE(content.has_value());
  ASSERT_EQ(content->size(), 10190u);
  for (std::size_t i = 0; i < content->size(); ++i) ASSERT_EQ((*content)[i], PatternByte(i)) << i;

  ASSERT_TRUE(file.Open("C:\\data.bin", kOpenReadOnlyDenyNone));
  EXPECT_EQ(file.DataEnd(), 10190u);
  for (std::size_t i = 0; i < 10190; ++i) {
    char c = 0;
    std::size_t n = 0;
    ASSERT_TRUE(file.ReadBlock(std::span(&c, 1), n));
    ASSERT_EQ(n, 1u);
    ASSERT_EQ(c, PatternByte(i)) << i;
  }
  char c = 0;
  // The count starts at 7, so finding 0 afterwards proves that ReadBlock sets it at the end of the
  // data.
  std::size_t n = 7;
  EXPECT_TRUE(file.ReadBlock(std::span(&c, 1), n));
  EXPECT_EQ(n, 0u);
}

TEST_F(RecordFileTest, ReadPastTheEndAnswersTrueWithNothing) {
  scratch.WriteFile("small.bin", "abcdef");
  ASSERT_TRUE(file.Open("C:\\small.bin", kOpenReadWriteDenyNone));
  // Offset 5 is the last of the six bytes: the first read gives 'f' and the second finds nothing,
  // yet still answers true. A caller must look at the count, not the result, to see the end.
  ASSERT_TRUE(file.Seek(5));
  char c = 0;
  std::size_t n = 0;
  ASSERT_TRUE(file.ReadBlock(std::span(&c, 1), n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(c, 'f');
  ASSERT_TRUE(file.ReadBlock(std::span(&c, 1), n));
  EXPECT_EQ(n, 0u);
  // A block read across the end delivers what there is.
  std::string block(10, '\0');
  ASSERT_TRUE(file.Seek(2));
  ASSERT_TRUE(file.ReadBlock(block, n));
  EXPECT_EQ(block.substr(0, n), "cdef");
}

TEST_F(RecordFileTest, OverwriteInsideAndAppendBehindTheData) {
  scratch.WriteFile("rw.bin", std::string(5000, 'x'));
  ASSERT_TRUE(file.Open("C:\\rw.bin", kOpenReadWriteDenyNone));
  // Offsets 4500 and 10 are more than 4000 bytes apart, so no single window holds both. The change
  // at 4500 must be written back before the window moves to the low one.
  ASSERT_TRUE(file.Seek(4500));
  ASSERT_TRUE(file.WriteBlock(std::string_view("MID")));
  ASSERT_TRUE(file.Seek(10));
  ASSERT_TRUE(file.WriteBlock(std::string_view("low")));
  // Offset 5000 is exactly the end of the data. The 9000 bytes appended there exceed two windows,
  // so one WriteBlock call has to pass through several.
  ASSERT_TRUE(file.Seek(5000));
  ASSERT_TRUE(file.WriteBlock(std::string(9000, 'y')));
  ASSERT_TRUE(file.Close());
  std::string expected = std::string(5000, 'x') + std::string(9000, 'y');
  expected.replace(4500, 3, "MID");
  expected.replace(10, 3, "low");
  EXPECT_EQ(scratch.ReadFile("rw.bin"), expected);
}

TEST_F(RecordFileTest, OpenOfAMissingNameCreatesAnEmptyFile) {
  ASSERT_TRUE(file.Open("C:\\new.bin", kOpenReadWriteDenyNone));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0u);
  // An empty string here means that the file exists with no bytes; a missing file would give no
  // value at all.
  EXPECT_EQ(scratch.ReadFile("new.bin"), std::string());
  ASSERT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(RecordFileTest, OpenExistingLeavesAMissingNameMissing) {
  // Open would have created this name. OpenExisting fails instead and must leave no empty file
  // behind.
  EXPECT_FALSE(file.OpenExisting("C:\\gone.bin", kOpenReadWriteDenyNone));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(scratch.ReadFile("gone.bin").has_value());
  scratch.WriteFile("here.bin", "abc");
  ASSERT_TRUE(file.OpenExisting("C:\\here.bin", kOpenReadWriteDenyNone));
  EXPECT_EQ(file.DataEnd(), 3u);
}

// Views taken in order through a file of several windows: every byte as in the file, the file
// read once from its start to its end (no read twice, no seek back), whatever the steps.
TEST_F(RecordFileTest, ViewsSlideThroughTheFileReadingEachByteOnce) {
  std::string content(11111, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = PatternByte(i);
  scratch.WriteFile("view.bin", content);
  // The steps put the start of a view at different places in the window. With 3999 the second view
  // begins on the last byte of the first window, so the rest of its 255 bytes must be brought in
  // behind it.
  for (const std::uint32_t step : {1u, 70u, 254u, 255u, 3999u}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(file.Open("C:\\view.bin", kOpenReadOnlyDenyNone));
    scratch.fake().ResetFaults();
    for (std::uint32_t at = 0; at < content.size(); at += step) {
      const std::string_view bytes = file.View(at, 255);
      // A view may be longer than asked for, but it is shorter only at the end of the file: at
      // offset 11000 just 111 of the 255 bytes exist.
      ASSERT_GE(bytes.size(), std::min<std::size_t>(255, content.size() - at)) << at;
      ASSERT_EQ(bytes, std::string_view(content).substr(at, bytes.size())) << at;
    }
    EXPECT_TRUE(file.View(static_cast<std::uint32_t>(content.size()), 1).empty());
    EXPECT_EQ(scratch.fake().CountOf("Seek"), 0u);
    // The 11111 bytes need three fills of a 4000-byte window; the limit of 4 leaves room for one
    // more read.
    EXPECT_LE(scratch.fake().CountOf("Read"), 4u);
    ASSERT_TRUE(file.Close());
  }
  // A view behind the window moves it there; a failed read gives no bytes.
  ASSERT_TRUE(file.Open("C:\\view.bin", kOpenReadOnlyDenyNone));
  // The view gives everything in the window from the offset on, not just the 5 bytes asked for:
  // 11111 - 9000 = 2111 bytes here, and a full window of 4000 from offset 10 below.
  EXPECT_EQ(file.View(9000, 5), std::string_view(content).substr(9000, 2111));
  EXPECT_EQ(file.View(10, 5), std::string_view(content).substr(10, 4000));
  scratch.fake().FailMatching("Read", "view.bin", platform::kAccessDenied);
  // The window now covers 10 to 4009, so offset 8000 needs a read, and that read fails.
  EXPECT_TRUE(file.View(8000, 5).empty());
}

// After the window has moved on, the file's first bytes still come without a read, until
// something is written: then the bytes read are those written.
TEST_F(RecordFileTest, TheFileStartIsKeptUntilAWrite) {
  std::string content(9000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = PatternByte(i);
  scratch.WriteFile("head.bin", content);
  ASSERT_TRUE(file.Open("C:\\head.bin", kOpenReadWriteDenyNone));
  // Walking to the end in steps of 100 leaves the window well past the start of the file, so the
  // reads below cannot be served from it.
  for (std::uint32_t at = 0; at < content.size(); at += 100)
    ASSERT_FALSE(file.View(at, 255).empty());
  // Reads through Seek and ReadBlock and cuts the result to the count delivered, so a short read
  // shows up as a shorter string.
  const auto read_at = [&](std::uint32_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t count = 0;
    EXPECT_TRUE(file.Seek(offset));
    EXPECT_TRUE(file.ReadBlock(bytes, count));
    bytes.resize(count);
    return bytes;
  };
  scratch.fake().ResetFaults();
  EXPECT_EQ(read_at(36, 36), content.substr(36, 36));
  EXPECT_EQ(read_at(186, 2), content.substr(186, 2));
  // Both ranges lie within the first 190 bytes and are answered from the kept copy, without even a
  // seek on the platform.
  EXPECT_EQ(scratch.fake().OperationCount(), 0u);
  EXPECT_EQ(read_at(250, 10), content.substr(250, 10));  // beyond the kept bytes: read
  EXPECT_GT(scratch.fake().OperationCount(), 0u);

  ASSERT_TRUE(file.Seek(40));
  ASSERT_TRUE(file.WriteBlock(std::string_view("NEW")));
  ASSERT_FALSE(file.View(8000, 1).empty());  // the window moves on, the write goes out
  // The eight bytes from 36 are four old ones, the three written at 40 and the old byte at 43. A
  // kept copy that outlived the write would still give the old bytes at 40.
  EXPECT_EQ(read_at(36, 8), content.substr(36, 4) + "NEW" + content.substr(43, 1));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(scratch.ReadFile("head.bin")->substr(40, 3), "NEW");
}

TEST_F(RecordFileTest, OpenRetriesWhileAccessIsDenied) {
  // A host that tells a file held by another program apart from a refusal (Windows) answers
  // "in use" where DOS answered "access denied": retried alike.
  struct Case {
    std::uint64_t refusals;
    bool opens;
    platform::Status refusal;
  };
  // An open makes at most 150 attempts. After 149 refusals the last attempt succeeds; after 150
  // none is left. Both cases therefore count exactly 150 calls.
  for (const Case c :
       {Case{149, true, platform::kAccessDenied}, Case{150, false, platform::kAccessDenied},
        Case{149, true, platform::kInUse}, Case{150, false, platform::kInUse}}) {
    SCOPED_TRACE(c.refusals);
    SCOPED_TRACE(c.refusal);
    scratch.WriteFile("busy.msg", "x");
    // This also clears the call counter; without it the 150 calls of one case would be added to
    // those of the next.
    scratch.fake().ResetFaults();
    scratch.fake().FailMatching("OpenFile", "busy.msg", c.refusal, c.refusals);
    EXPECT_EQ(file.Open("C:\\busy.msg", kOpenReadWriteDenyNone), c.opens);
    // Success after many refusals leaves the last error at 0, so an earlier refusal does not
    // linger.
    EXPECT_EQ(files.LastFileError(), c.opens ? 0 : c.refusal);
    EXPECT_EQ(scratch.fake().CountOf("OpenFile"), 150u);
    if (c.opens) {
      EXPECT_TRUE(file.Close());
    }
  }
}

TEST_F(RecordFileTest, OtherFailuresAreNotRetried) {
  scratch.WriteFile("gone.msg", "x");
  scratch.fake().FailMatching("OpenFile", "gone.msg", platform::kPathNotFound, 1);
  EXPECT_FALSE(file.Open("C:\\gone.msg", kOpenReadWriteDenyNone));
  // A missing path will not cure itself by waiting, so a single attempt is expected, although the
  // fault would have let a second one through.
  EXPECT_EQ(scratch.fake().CountOf("OpenFile"), 1u);
  EXPECT_EQ(files.LastFileError(), platform::kPathNotFound);
}

TEST_F(RecordFileTest, FailedWriteBackLeavesTheFileOpen) {
  ASSERT_TRUE(file.Open("C:\\full.bin", kOpenReadWriteDenyNone));
  ASSERT_TRUE(file.WriteBlock(std::string_view("abc")));
  scratch.fake().FailMatching("Write", "", platform::kDiskWriteError, 1);
  // The three bytes are still in the window, so the close has to write them first. When that fails
  // the file stays open and dirty, which lets the caller close again without losing data.
  EXPECT_FALSE(file.Close());
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Dirty());
  EXPECT_TRUE(file.Close());  // the disk has room again
  EXPECT_EQ(scratch.ReadFile("full.bin"), "abc");
}

// ---- File helpers --------------------------------------------------------------------------

class FileHelpersTest : public ::testing::TestWithParam<platform::Flavour> {
 protected:
  ScratchFolder scratch;
  // Every test in this group runs once for each flavour, which is passed on to the helpers here.
  FileHelpers files{scratch.fake(), GetParam()};
};

TEST_P(FileHelpersTest, PresenceOfFilesAndDirectories) {
  scratch.WriteFile("AREA/1.MSG", "x");
  EXPECT_TRUE(files.FilePresent("C:\\AREA\\1.MSG"));
  EXPECT_TRUE(files.FilePresent("C:\\area\\1.msg"));  // letter case does not matter
  EXPECT_FALSE(files.FilePresent("C:\\AREA"));
  EXPECT_FALSE(files.FilePresent("C:\\AREA\\2.MSG"));
  EXPECT_TRUE(files.DirectoryPresent("C:\\AREA\\"));
  EXPECT_FALSE(files.DirectoryPresent("C:\\NONE\\"));
  EXPECT_EQ(files.FileSizeOf("C:\\AREA\\1.MSG"), 1);
  // A missing file answers -1, which keeps it apart from an empty file of size 0.
  EXPECT_EQ(files.FileSizeOf("C:\\AREA\\9.MSG"), -1);
}

TEST_P(FileHelpersTest, MakePathMakesEveryMissingLevel) {
  scratch.MakeDirs("A");
  EXPECT_TRUE(files.MakePath("C:\\A\\B\\C\\"));
  EXPECT_TRUE(files.DirectoryPresent("C:\\A\\B\\C\\"));
  // The levels made by MakePath have lower-case names on the host, while the first one may keep
  // the capital it was made with.
  EXPECT_TRUE(scratch.Exists("a/b/c") || scratch.Exists("A/b/c"));
  EXPECT_TRUE(files.MakePath("C:\\A\\B"));  // exists already; the backslash is added
}

TEST_P(FileHelpersTest, ReadWriteAndExtend) {
  char two[2] = {};
  EXPECT_EQ(files.ReadFileAt("C:\\missing", two, 0), kStatusFileToReadMissing);
  EXPECT_EQ(files.ExtendFile("C:\\zeros", 10), kStatusOk);
  EXPECT_EQ(scratch.ReadFile("zeros"), std::string(10, '\0'));
  EXPECT_EQ(files.ExtendFile("C:\\zeros", 4), kStatusOk);  // never shortened
  EXPECT_EQ(scratch.ReadFile("zeros")->size(), 10u);
  // The file grows from 10 to 20001 bytes, that is by 19991: two whole chunks of 8000 and a rest
  // of 3991.
  EXPECT_EQ(files.ExtendFile("C:\\zeros", 20001), kStatusOk);  // across whole 8000-byte chunks
  EXPECT_EQ(scratch.ReadFile("zeros"), std::string(20001, '\0'));
  EXPECT_EQ(files.WriteFileAt("C:\\zeros", std::string_view("AB"), 16000), kStatusOk);
  EXPECT_EQ(files.ReadFileAt("C:\\zeros", two, 16000), kStatusOk);
  EXPECT_EQ(std::string(two, 2), "AB");
  // The buffer wants two bytes, but offset 20000 is the last of 20001. A short read counts as a
  // failure here, unlike in RecordFile::ReadBlock.
  EXPECT_NE(files.ReadFileAt("C:\\zeros", two, 20000), kStatusOk);  // only one byte is there
  // Writing no bytes still creates the file.
  EXPECT_EQ(files.WriteFileAt("C:\\made", {}, 0), kStatusOk);
  EXPECT_EQ(scratch.ReadFile("made"), std::string());
}

TEST_P(FileHelpersTest, UniqueFileNameIsFreeAndHasNoExtension) {
  scratch.MakeDirs("AREA");
  // Name "1" is taken so that numbered names must move on to "2".
  scratch.WriteFile("AREA/1", "taken");
  const std::string name = files.UniqueFileName("C:\\AREA");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.rfind("C:\\AREA\\", 0), 0u) << name;
  EXPECT_EQ(name.find('.'), std::string::npos) << name;
  // The helper only finds a free name and does not leave a file under it.
  EXPECT_FALSE(files.FilePresent(name));
  if (GetParam().temporary_names == platform::TemporaryNames::kNumbered) {
    EXPECT_EQ(name, "C:\\AREA\\2");
  }
  // With numbered names a result for a missing folder is accepted either way; the other kind must
  // answer with an empty string.
  EXPECT_TRUE(files.UniqueFileName("C:\\NOWHERE\\").empty() ||
              GetParam().temporary_names == platform::TemporaryNames::kNumbered);
}

INSTANTIATE_TEST_SUITE_P(Flavours, FileHelpersTest,
                         ::testing::Values(platform::kDosFlavour, platform::kOs2Flavour),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tvx::msgbase
