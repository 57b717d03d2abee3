#include "base/text.h"

#include <cstdio>

namespace tvx::base {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

std::string HexDigits(unsigned value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kHexUpper[value & 0xFu];
    value >>= 4;
  }
  return text;
}

}  // namespace

std::string ZeroPad(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  }
  return text;
}

std::string IsoTime(const platform::LocalTime& time) {
  const int offset = time.utc_offset < 0 ? -time.utc_offset : time.utc_offset;
  return std::to_string(time.year) + "-" + ZeroPad(time.month, 2) + "-" + ZeroPad(time.day, 2) +
         "T" + ZeroPad(time.hour, 2) + ":" + ZeroPad(time.minute, 2) + ":" +
         ZeroPad(time.second, 2) + (time.utc_offset < 0 ? "-" : "+") + ZeroPad(offset / 3600, 2) +
         ":" + ZeroPad(offset / 60 % 60, 2);
}

std::string AddressText(const NetAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node) + "." + std::to_string(address.point);
}

std::string ZoneExtension(std::uint16_t zone) {
  return HexDigits(zone % 4096u, 3);
}

std::string OutboundBaseName(std::uint16_t net, std::uint16_t node, std::uint16_t point) {
  std::string name = HexDigits(net, 4) + HexDigits(node, 4);
  if (point != 0) name += ".PNT\\0000" + HexDigits(point, 4);
  return name;
}

std::string CurrentDirectory(platform::Platform& platform) {
  std::string directory;
  if (platform.GetCurrentDirectory(directory) != platform::kOk || directory.empty()) return "A:";
  // The platform gives a drive's root as "C:"; any other directory has no trailing separator.
  while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
         !(directory.size() == 3 && directory[1] == ':')) {
    directory.pop_back();
  }
  if (directory.size() == 3 && directory[1] == ':') directory.pop_back();
  return directory;
}

std::int32_t DayNumber(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  std::int32_t y = year;
  const std::int32_t m = month;
  std::int32_t n = 365 * y + day + 31 * (m - 1);
  if (m > 2) {
    // trunc(0.4 * month + 2.3) in whole numbers: (4 * month + 23) / 10.
    n -= (4 * m + 23) / 10;
  } else {
    y -= 1;
  }
  // trunc(0.75 * ((year div 100) + 1)) in whole numbers; the year is never negative here
  // except for year 0 in January or February, where both truncations go towards zero.
  const std::int32_t centuries = y / 100 + 1;
  n += y / 4 - (3 * centuries) / 4;
  return n;
}

std::uint32_t ClockSerial(platform::Platform& platform) {
  const platform::LocalTime now = platform.Now();
  const std::int32_t days =
      DayNumber(static_cast<std::uint16_t>(now.year), static_cast<std::uint16_t>(now.month),
                static_cast<std::uint16_t>(now.day)) -
      DayNumber(1970, 1, 1);
  // 32-bit arithmetic as the serial has always been made; it wraps in 2106.
  return static_cast<std::uint32_t>(days) * 86400u +
         static_cast<std::uint32_t>(now.hour * 3600 + now.minute * 60 + now.second);
}

std::string SerialText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", serial);
  return text;
}

}  // namespace tvx::base
