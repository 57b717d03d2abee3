// The stored-message layout: dates, month names and the small text rules of the kludge lines.
#include "msgbase/msg_format.h"

#include "util/number.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tvx::msgbase {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// A number as two digits with a leading "0" below 10; larger numbers stay whole.
std::string TwoDigits(unsigned value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 1, '0');
  return text;
}

/// The number of a text, 0 when it is no valid number.
unsigned ValueOrZero(std::string_view text) {
  std::uint16_t value = 0;
  return util::KludgeNumber(text, value) ? value : 0u;
}

bool IsWordSeparator(char c) {
  return c == ' ' || c == '\t' || c == ';';
}

}  // namespace

std::string LittleEndianBytes(std::uint32_t value, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return "???";
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

int MonthNumber(std::string_view name) {
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (util::EqualsIgnoringCase(name, kMonthNames[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::uint32_t PackDateTime(int year, int month, int day, int hour, int minute, int second) {
  // Plain 16-bit sums: an out-of-range part carries into the next one, as the format does it.
  const auto time_word = static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
  const auto date_word = static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
  return static_cast<std::uint32_t>(time_word) | (static_cast<std::uint32_t>(date_word) << 16);
}

// Built in two small arrays, without a text per piece: every message of a search is read.
bool ParseHeaderDate(std::string_view header_text, std::string& date_text, std::string& time_text) {
  static_assert(kDateTextMax >= 19, "every layout's pieces lie within the date text");
  std::array<char, kDateTextMax> text{};
  text.fill(' ');
  header_text = header_text.substr(0, kDateTextMax);
  std::copy(header_text.begin(), header_text.end(), text.begin());
  const std::string_view all(text.data(), text.size());
  std::array<char, 8> date{};
  std::size_t time_at = 0;
  // Month number (two digits), "-", two characters, "-", two characters.
  const auto month_date = [&](std::size_t month_at, std::size_t day_at, std::size_t year_at) {
    const int month = MonthNumber(all.substr(month_at, 3));
    date = {static_cast<char>('0' + month / 10),
            static_cast<char>('0' + month % 10),
            '-',
            text[day_at],
            text[day_at + 1],
            '-',
            text[year_at],
            text[year_at + 1]};
  };
  if (text[2] == ' ') {
    // "DD Mon YY  HH:MM:SS", the time one column earlier when a single blank precedes it.
    time_at = text[10] == ' ' ? 11 : 10;
    month_date(3, 0, 7);
  } else if (text[3] == ' ') {
    // "Www DD Mon YY HH:MM".
    time_at = 14;
    month_date(7, 4, 11);
  } else if (text[2] == '-') {
    // "DD-MM-YYYY HH:MM": the month and day pieces keep their hyphens.
    time_at = 11;
    date = {text[3], text[4], text[5], text[0], text[1], text[2], text[8], text[9]};
  } else {
    return false;
  }
  std::array<char, 5> time{};
  std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(time_at), time.size(), time.begin());
  // The lengths are always right; the digits are not checked.
  for (char& c : date) c = c == ' ' ? '0' : c;
  for (char& c : time) c = c == ' ' ? '0' : c;
  date_text.assign(date.data(), date.size());
  time_text.assign(time.data(), time.size());
  return true;
}

std::string HeaderDatePart(std::string_view date_text) {
  std::string month(MonthName(static_cast<int>(ValueOrZero(util::Substring(date_text, 0, 2)))));
  std::string day(util::Substring(date_text, 3, 2));
  std::string year(util::Substring(date_text, 6, 2));
  // A short date text still keeps the layout: its missing characters are blanks.
  day.resize(2, ' ');
  year.resize(2, ' ');
  return day + " " + month + " " + year + "  ";
}

std::string HeaderTimePart(std::string_view time_text) {
  return (std::string(time_text.substr(0, 5)) + ":00").substr(0, 8);
}

std::uint32_t PackTexts(std::string_view date_text, std::string_view time_text) {
  const unsigned two_digit_year = ValueOrZero(util::Substring(date_text, 6, 2));
  const int year = static_cast<int>(two_digit_year) + (two_digit_year > 79 ? 1900 : 2000);
  return PackDateTime(year, static_cast<int>(ValueOrZero(util::Substring(date_text, 0, 2))),
                      static_cast<int>(ValueOrZero(util::Substring(date_text, 3, 2))),
                      static_cast<int>(ValueOrZero(util::Substring(time_text, 0, 2))),
                      static_cast<int>(ValueOrZero(util::Substring(time_text, 3, 2))), 0);
}

std::uint32_t NowPacked(platform::Platform& platform) {
  const platform::LocalTime now = platform.Now();
  return PackDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

std::string DateTextOf(std::uint32_t packed) {
  const auto date_word = static_cast<unsigned>(packed >> 16);
  const unsigned year = (date_word >> 9) + 1980;
  return TwoDigits((date_word >> 5) & 15) + "-" + TwoDigits(date_word & 31) + "-" +
         TwoDigits(year % 100);
}

std::string TimeTextOf(std::uint32_t packed) {
  const auto time_word = static_cast<unsigned>(packed & 0xFFFF);
  return TwoDigits(time_word >> 11) + ":" + TwoDigits((time_word >> 5) & 63) + ":" +
         TwoDigits((time_word & 31) * 2);
}

std::string IntlAddressText(const NetAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node);
}

std::string WordOf(std::string_view text, int n) {
  std::size_t i = 0;
  for (int word = 1;; ++word) {
    const std::size_t separators_from = i;
    while (i < text.size() && IsWordSeparator(text[i])) ++i;
    if (i >= text.size()) return {};
    const bool after_semicolon = i > separators_from && text[i - 1] == ';';
    const std::size_t start = i;
    while (i < text.size() && !IsWordSeparator(text[i])) ++i;
    if (word == n) {
      // A semicolon right before the word stays with it, so that it never reads as a number.
      std::string found;
      if (after_semicolon) found.push_back(';');
      found.append(text.substr(start, i - start));
      return found;
    }
  }
}

}  // namespace tvx::msgbase
