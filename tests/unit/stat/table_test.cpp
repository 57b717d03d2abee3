/*
 * Pins the text layout of the statistics table without running a pass: nothing here reads or
 * writes a file, and each test passes plain values to a formatting function and compares the
 * returned string. Rows, the byte totals and the header are separate strings that must line up
 * when printed together, so some tests check exact text and others compare column positions
 * between two strings. The remaining tests cover the values that feed the title and the file name:
 * the packed date and time, and the three-digit day of the year.
 */
#include <gtest/gtest.h>

#include <string>

#include "stat/stat_table.h"

namespace tvx::stat {
namespace {

// Takes the save limit before the restore limit, while a printed row shows restore first; swapping
// the last two arguments swaps the bracketed numbers. Fields not set here keep their defaults.
base::NodeEntry Node(base::NetAddress address, std::uint16_t from_hour, std::uint16_t from_minute,
                     std::uint16_t until_hour, std::uint16_t until_minute, std::uint16_t max_save,
                     std::uint16_t max_restore) {
  base::NodeEntry node;
  node.address = address;
  node.from_hour = from_hour;
  node.from_minute = from_minute;
  node.until_hour = until_hour;
  node.until_minute = until_minute;
  node.max_save = max_save;
  node.max_restore = max_restore;
  return node;
}

TEST(StatTable, FixedLinesHaveTheirWidths) {
  EXPECT_EQ(RuleLine(), std::string(75, '-'));
  EXPECT_EQ(kHeaderLine.size(), 74u);
}

struct RowCase {
  base::NodeEntry node;
  // The first count is printed beside the restore limit and the second beside the save limit; the
  // last column is their sum, as 1536000 + 1024000 = 2560000.
  NodeCounts counts;
  const char* row;
};

TEST(StatTable, RowColumns) {
  const RowCase cases[] = {
      // MaxRestore 30 and MaxSave 5 show as (030) and (005).
      {Node({2, 2, 1, 0}, 22, 0, 6, 0, 5, 30),
       {1'536'000, 1'024'000},
       " 2:2/1.0           2200-0600    1536000 (030)    1024000 (005)     2560000"},
      // An address text of exactly 18 characters fills its column.
      {Node({2, 32767, 32767, 1234}, 5, 7, 2, 0, 999, 0),
       {0, 7},
       " 2:32767/32767.12340507-0200          0 (000)          7 (999)           7"},
      // A longer one is written whole and shifts the rest of the row.
      {Node({32767, 32767, 32767, 32767}, 24, 0, 24, 0, 1, 2),
       {12, 0},
       " 32767:32767/32767.327672400-2400         12 (002)          0 (001)          12"},
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(TableRow(c.node, c.counts), c.row);
  }
}

TEST(StatTable, RowGroupsStandUnderTheHeader) {
  const std::string row = TableRow(Node({2, 2, 1, 0}, 22, 0, 6, 0, 5, 30), {1, 2});
  // Stops the test on a short row, since substr throws when its start lies past the end of the
  // string.
  ASSERT_EQ(row.size(), 74u);
  // "( MR)" over the restore limit in columns 41 to 45; "( MS)" one column left of the save
  // limit's group in columns 58 to 62.
  EXPECT_EQ(kHeaderLine.substr(40, 5), "( MR)");
  EXPECT_EQ(row.substr(40, 5), "(030)");
  EXPECT_EQ(kHeaderLine.substr(56, 5), "( MS)");
  EXPECT_EQ(row.substr(57, 5), "(005)");
  EXPECT_EQ(kHeaderLine.substr(19, 6), "Backup");
  EXPECT_EQ(row.substr(19, 9), "2200-0600");
}

TEST(StatTable, BytesLineEndsInTheColumnsOfTheRowNumbers) {
  EXPECT_EQ(BytesLine(1'536'000, 1'024'000),
            " Bytes                          1536000          1024000           2560000");
  EXPECT_EQ(BytesLine(0, 0),
            " Bytes                                0                0                 0");
  const std::string row = TableRow(Node({2, 2, 1, 0}, 0, 0, 0, 0, 0, 0), {1'536'000, 1'024'000});
  const std::string bytes = BytesLine(1'536'000, 1'024'000);
  ASSERT_EQ(bytes.size(), row.size());
  // Each value is the one-based column of a number's last digit. For 39, substr(32, 7) yields
  // 1536000; all three numbers have seven digits, so they are compared whole.
  for (std::size_t end : {39u, 56u, 74u}) {
    EXPECT_EQ(bytes.substr(end - 7, 7), row.substr(end - 7, 7)) << "column " << end;
  }
}

struct MegabytesCase {
  std::uint64_t total;
  const char* value;
};

// A megabyte here is 1,024,000 bytes, so a tenth is 102,400 and the rounding limit 51,200. The 999
// case adds 0.95, and 999.95 carries over to 1000.0.
TEST(StatTable, MegabytesLineRoundsToOneDecimal) {
  const MegabytesCase cases[] = {
      {0, "0.0"},
      {2'560'000, "2.5"},
      {51'199, "0.0"},     // just below half a tenth
      {51'200, "0.1"},     // an exact half rounds up
      {2'304'000, "2.3"},  // 2.25 exactly
      {1'024'000ull * 999 + 972'800, "1000.0"},
      {5'000'000'000ull, "4882.8"},  // beyond 32 bits
  };
  for (const MegabytesCase& c : cases) {
    const std::string line = MegabytesLine(c.total);
    EXPECT_EQ(line.size(), 74u) << c.total;
    EXPECT_TRUE(line.starts_with(" Megabytes ")) << line;
    // The leading space makes the match cover the whole number; without it 12.5 would pass for
    // 2.5.
    EXPECT_TRUE(line.ends_with(std::string(" ") + c.value)) << line;
  }
  EXPECT_EQ(MegabytesLine(2'560'000),
            " Megabytes                                                             2.5");
}

// The date fills the high 16 bits, with years counted from 1980 (46 is 2026), and the time the low
// 16 with seconds halved, so 1 second is stored as 0.
TEST(StatTable, TitleCarriesTheDayAndThePackedDateAndTime) {
  // 5 March 2026, 22:10:01: the packed form keeps even seconds only.
  const std::uint32_t packed = (46u * 512 + 3 * 32 + 5) << 16 | (22u * 2048 + 10 * 32 + 0);
  EXPECT_EQ(TitleLine("064", packed), " Tolvanix statistic day 064 - 03-05-26 22:10:00");
}

struct DayCase {
  platform::LocalTime today;
  const char* day;
};

// 16 March is 31 + 28 + 16 = 75, or 76 in a leap year. 2000 and 1900 check the century rule: only
// the one divisible by 400 has 366 days.
TEST(StatTable, DayOfTheYear) {
  const DayCase cases[] = {
      {{2026, 1, 1, 0, 0, 0, 4}, "001"},   {{2026, 3, 16, 0, 0, 0, 1}, "075"},
      {{2024, 3, 16, 0, 0, 0, 6}, "076"},  {{2024, 12, 31, 0, 0, 0, 2}, "366"},
      {{2026, 12, 31, 0, 0, 0, 4}, "365"}, {{2000, 12, 31, 0, 0, 0, 0}, "366"},
      {{1900, 12, 31, 0, 0, 0, 1}, "365"},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(DayOfYearText(c.today), c.day) << c.today.year << "-" << c.today.month;
  }
}

struct NameCase {
  const char* configured;
  const char* name;
};

TEST(StatTable, StatisticsFileName) {
  const NameCase cases[] = {
      {"C:\\FD\\STATIST", "C:\\FD\\STATIST.075"},
      {"STAT.TXT", "STAT.TXT"},
      {"C:\\FD.DIR\\STATIST", "C:\\FD.DIR\\STATIST"},  // a dot anywhere keeps the name
      {"STATIST.", "STATIST."},
      {"", ".075"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(StatisticsFileName(c.configured, "075"), c.name) << c.configured;
  }
}

}  // namespace
}  // namespace tvx::stat
