// The stored-message format: the date texts understood and written, the DOS packed date-time
// and the small text rules of the kludge lines.
#include <gtest/gtest.h>

#include "msgbase/msg_format.h"
#include "platform/fault_platform.h"
#include "support/scratch_folder.h"

namespace tvx::msgbase {
namespace {

TEST(HeaderDate, TheThreeLayoutsAndTheFailingForms) {
  struct Case {
    std::string_view header;
    bool parses;
    std::string_view date;
    std::string_view time;
  };
  const Case cases[] = {
      {"01 Jan 86  02:34:56", true, "01-01-86", "02:34"},
      {"01 Jan 86 02:34:56", true, "01-01-86", "02:34"},   // one blank before the time
      {"24 dec 96  23:59:00", true, "12-24-96", "23:59"},  // month in any case
      {"Mon  1 Jan 86 02:34", true, "01-01-86", "02:34"},  // weekday layout
      {"06-09-1996 19:16", true, "09-06-96", "19:16"},     // DD-MM-YYYY
      {"01 Xyz 86  02:34:56", true, "00-01-86", "02:34"},  // unknown month: 00
      {"", true, "00-00-00", "00000"},                     // lengths are checked, not digits
      {"1 Jan 86 02:34:56", false, "", ""},                // one-digit day without blank
      {"19860101T023456", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header));
    std::string date = "unchanged";
    std::string time = "unchanged";
    ASSERT_EQ(ParseHeaderDate(c.header, date, time), c.parses);
    EXPECT_EQ(date, c.parses ? c.date : "unchanged");
    EXPECT_EQ(time, c.parses ? c.time : "unchanged");
  }
}

TEST(HeaderDate, WrittenFromTheDateAndTimeTexts) {
  EXPECT_EQ(HeaderDatePart("12-24-96") + HeaderTimePart("23:59"), "24 Dec 96  23:59:00");
  EXPECT_EQ(HeaderDatePart("13-01-96"), "01 ??? 96  ");
  EXPECT_EQ(HeaderDatePart("00-01-96"), "01 ??? 96  ");
  EXPECT_EQ(HeaderTimePart("23:59:58"), "23:59:00");
  EXPECT_EQ(HeaderDatePart("1-2").size(), 11u);  // a short text keeps the layout
}

TEST(PackedDate, CenturyRuleAndPlainSums) {
  const auto date_word = [](std::string_view date) { return PackTexts(date, "00:00") >> 16; };
  EXPECT_EQ(date_word("02-29-96"), (1996u - 1980) * 512 + 2 * 32 + 29);  // 8285
  EXPECT_EQ(date_word("12-31-79") >> 9, 2079u - 1980);
  EXPECT_EQ(date_word("01-01-80") >> 9, 0u);
  EXPECT_EQ(date_word("xx-yy-zz"), (2000u - 1980) * 512);  // invalid parts count as 0
  EXPECT_EQ(PackTexts("01-01-80", "23:59") & 0xFFFF, 23u * 2048 + 59 * 32);
  // An out-of-range part carries into the next one instead of being masked.
  EXPECT_EQ(PackDateTime(1980, 1, 32, 0, 0, 0) >> 16, 1u * 32 + 32);
}

TEST(PackedDate, NowAndItsTexts) {
  test::ScratchFolder scratch({2026, 3, 5, 22, 10, 1, 4});
  const std::uint32_t now = NowPacked(scratch.fake());
  EXPECT_EQ(DateTextOf(now), "03-05-26");
  EXPECT_EQ(TimeTextOf(now), "22:10:00");  // two-second resolution
  EXPECT_EQ(TimeTextOf(PackDateTime(2000, 1, 1, 7, 5, 9)), "07:05:08");
  EXPECT_EQ(DateTextOf(PackDateTime(1999, 12, 31, 0, 0, 0)), "12-31-99");
}

TEST(KludgeText, WordOf) {
  struct Case {
    std::string_view text;
    int n;
    std::string_view word;
  };
  const Case cases[] = {
      {"INTL 9:240/5 8:1/2", 2, "9:240/5"},
      {"INTL 9:240/5 8:1/2", 3, "8:1/2"},
      {"INTL 9:240/5", 3, ""},
      {"  a\t\tb ", 2, "b"},
      {"a;b", 2, ";b"},
      {"a ;b", 2, ";b"},
      {"a; b", 2, "b"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordOf(c.text, c.n), c.word) << c.text << " #" << c.n;
  }
}

TEST(KludgeText, IntlAddressText) {
  EXPECT_EQ(IntlAddressText({2, 240, 5, 1}), "2:240/5");
}

}  // namespace
}  // namespace tvx::msgbase
