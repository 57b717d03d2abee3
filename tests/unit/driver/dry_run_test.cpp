// The dry run's report: what a real run would have done, file by file.
#include "driver/dry_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::driver {
namespace {

using Change = platform::DryRunPlatform::Change;
using Lines = std::vector<std::string>;

// Feeds lists of file changes to DryRunReport and compares the lines it returns: a heading, one
// line per change, and the text lines gained or lost indented below. A netmail is told by its
// names and subject instead of its text, so this helper builds the bytes they are read from,
// zero-filled, with the sender at 0, the receiver at 36 and the subject at 72.
std::string Message(const std::string& from, const std::string& to, const std::string& subject) {
  std::string bytes(190, '\0');
  bytes.replace(0, from.size(), from);
  bytes.replace(36, to.size(), to);
  bytes.replace(72, subject.size(), subject);
  return bytes + "text\r";
}

TEST(DryRunReport, TellsEachFileWithTheLinesThatWouldMove) {
  // The third field is the new text and the fourth the old. In the .hlo ^/f/a.zip stands in the
  // old text alone and gets a minus; in the log "+ begin" stands in both and stays untold.
  const std::vector<Change> changes = {
      {Change::Kind::kChanged, "/fido/out/00f2000a.hlo", "^/f/b.zip\r\n~/f/sent.zip\r\n",
       "^/f/a.zip\r\n^/f/b.zip\r\n~/f/sent.zip\r\n"},
      {Change::Kind::kDirectoryMade, "/fido/save/out", "", ""},
      {Change::Kind::kCreated, "/fido/save/out/00f2000a.tmp", "^/f/a.zip\r\n", ""},
      {Change::Kind::kCreated, "/fido/net/3.msg",
       Message("DaveVad", "Joe", "Tolvanix change requests"), ""},
      {Change::Kind::kDeleted, "/fido/net/2.msg", "", "old"},
      {Change::Kind::kChanged, "/fido/tvx.log", "+ begin\r\n* new line\r\n", "+ begin\r\n"},
  };
  EXPECT_EQ(DryRunReport(changes),
            (Lines{"Dry run: nothing was changed. A real run would have:",
                   "  changed /fido/out/00f2000a.hlo", "      - ^/f/a.zip",
                   "  made the folder /fido/save/out", "  created /fido/save/out/00f2000a.tmp",
                   "      + ^/f/a.zip",
                   "  written the netmail /fido/net/3.msg from \"DaveVad\" to \"Joe\", subject "
                   "\"Tolvanix change requests\"",
                   "  deleted /fido/net/2.msg", "  changed /fido/tvx.log", "      + * new line"}));
}

TEST(DryRunReport, SaysSoWhenNothingWouldChange) {
  EXPECT_EQ(DryRunReport({}), Lines{"Dry run: a real run would have changed nothing."});
}

TEST(DryRunReport, ALineTwiceCountsTwice) {
  // Two equal lines before and one after leave one minus: copies are counted, not just looked up.
  const std::vector<Change> changes = {
      {Change::Kind::kChanged, "/o/x.flo", "^/a\r\n", "^/a\r\n^/a\r\n"}};
  EXPECT_EQ(DryRunReport(changes), (Lines{"Dry run: nothing was changed. A real run would have:",
                                          "  changed /o/x.flo", "      - ^/a"}));
}

TEST(DryRunReport, ALongFileShowsItsFirstLinesAndCountsTheRest) {
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "line " + std::to_string(i) + "\r\n";
  const Lines report = DryRunReport({{Change::Kind::kCreated, "/x/tolvanix.bak", text, ""}});
  // Heading and file line, then 20 of the 25 lines, then one line for the other 5.
  ASSERT_EQ(report.size(), 2u + 20u + 1u);
  EXPECT_EQ(report[2], "      + line 1");
  EXPECT_EQ(report.back(), "      + ... and 5 lines more");
}

}  // namespace
}  // namespace tvx::driver
