// The shared text, time and name functions.
#include "base/text.h"

#include <gtest/gtest.h>

#include "platform/fault_platform.h"
#include "support/scratch.h"

namespace tvx::base {
namespace {

// The width is a minimum: 1234 at width 3 stays "1234", since cutting digits would give different
// numbers the same text.
TEST(ZeroPad, PadsToWidthAndKeepsLongerNumbersWhole) {
  struct Case {
    int value, width;
    const char* text;
  };
  for (const Case& c : {Case{5, 2, "05"}, Case{30, 3, "030"}, Case{1234, 3, "1234"},
                        Case{0, 2, "00"}, Case{999, 3, "999"}, Case{7, 0, "7"}}) {
    EXPECT_EQ(ZeroPad(c.value, c.width), c.text) << c.value << " width " << c.width;
  }
}

// Zones keep only three hex digits, so 4660, which is 0x1234, becomes "234" and shares it with
// zone 564. Net and node take four digits each. A point other than 0 moves into a .PNT directory
// named after its node, with eight digits of its own.
TEST(HexNames, ZonesNodesAndPoints) {
  EXPECT_EQ(ZoneExtension(2), "002");
  EXPECT_EQ(ZoneExtension(16), "010");
  EXPECT_EQ(ZoneExtension(255), "0FF");
  EXPECT_EQ(ZoneExtension(4660), "234");  // modulo 4096
  EXPECT_EQ(OutboundBaseName(1, 1, 0), "00010001");
  EXPECT_EQ(OutboundBaseName(999, 4660, 0), "03E71234");
  EXPECT_EQ(OutboundBaseName(999, 4660, 1), "03E71234.PNT\\00000001");
  EXPECT_EQ(OutboundBaseName(242, 1, 5), "00F20001.PNT\\00000005");
  EXPECT_EQ(AddressText({9, 999, 4660, 0}), "9:999/4660.0");
  EXPECT_EQ(AddressText({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

TEST(DayNumber, DifferencesAreDaysBetweenDates) {
  EXPECT_EQ(DayNumber(1996, 3, 1) - DayNumber(1996, 2, 28), 2);  // leap year
  EXPECT_EQ(DayNumber(1997, 1, 1) - DayNumber(1996, 1, 1), 366);
  EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 1);  // not a leap year
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);  // a leap year
  // The difference to 1 January plus one is the day of the year, 366 for the last day of a leap
  // year.
  EXPECT_EQ(DayNumber(2024, 12, 31) - DayNumber(2024, 1, 1) + 1, 366);
  // Every day of several years follows its predecessor by exactly one.
  for (const std::uint16_t year :
       {std::uint16_t{1999}, std::uint16_t{2000}, std::uint16_t{2023}, std::uint16_t{2024}}) {
    // Dividing by 4 is enough for these four years; 2000 is the only century year among them and
    // is a leap year.
    const int month_days[] = {31, (year % 4 == 0) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30,
                              31};
    // Starting from the day before 1 January lets the first date pass through the same check as
    // the others.
    std::int32_t previous = DayNumber(year, 1, 1) - 1;
    for (std::uint16_t month = 1; month <= 12; ++month) {
      for (int day = 1; day <= month_days[month - 1]; ++day) {
        const std::int32_t n = DayNumber(year, month, static_cast<std::uint16_t>(day));
        ASSERT_EQ(n, previous + 1) << year << "-" << month << "-" << day;
        previous = n;
      }
    }
  }
}

TEST(ClockSerial, SecondsSince1970InLowerCaseHex) {
  test::Scratch scratch({1970, 1, 1, 0, 0, 0, 4});
  EXPECT_EQ(SerialText(ClockSerial(scratch.fake())), "0");  // 1 January 1970 00:00:00
  // One day and 19 hours are 86400 + 68400 = 154800 seconds, 25cb0 in hex. The text has no leading
  // zeros, so its length varies.
  scratch.fake().SetClock({1970, 1, 2, 19, 0, 0, 5});
  EXPECT_EQ(SerialText(ClockSerial(scratch.fake())), "25cb0");  // 2 January 1970 19:00:00
  scratch.fake().AdvanceClock(1);
  EXPECT_EQ(ClockSerial(scratch.fake()), 154801u);
}

TEST(CurrentDirectory, DriveRootHasNoSeparator) {
  test::Scratch scratch;
  EXPECT_EQ(CurrentDirectory(scratch.fake()), "C:");
  scratch.MakeDirs("fido/net");
  ASSERT_EQ(scratch.fake().ChangeDirectory("C:\\FIDO\\NET"), platform::kOk);
  EXPECT_EQ(CurrentDirectory(scratch.fake()), "C:\\FIDO\\NET");
  // A failing platform reports "A:".
  scratch.fake().ResetFaults();
  // Operation 1 is the reading of the current directory in the next line. The caller gets a drive
  // text even then, not an error.
  scratch.fake().FailOperation(1, platform::kAccessDenied);
  EXPECT_EQ(CurrentDirectory(scratch.fake()), "A:");
}

}  // namespace
}  // namespace tvx::base
