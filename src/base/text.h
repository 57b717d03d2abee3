// Small text, time and name functions that every pass shares: zero-padded numbers, the text form of
// an address, the outbound's hex names, the current directory, day numbers and the MSGID serial.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/net_address.h"
#include "platform/platform.h"

namespace tvx::base {

/// A FidoNet address; each part an unsigned 16-bit number.
using NetAddress = msgbase::NetAddress;

/// The decimal text of `value` with leading zeros up to `width`; a longer text stays whole.
std::string ZeroPad(int value, int width);

/// `time` in ISO 8601 with its offset from UTC: "2026-03-05T22:10:00+01:00".
std::string IsoTime(const platform::LocalTime& time);
/// zone:net/node.point, the point always written.
std::string AddressText(const NetAddress& address);
/// The zone as exactly three upper-case hex digits (modulo 4096).
std::string ZoneExtension(std::uint16_t zone);
/// Net and node as eight hex digits; a point adds ".PNT\0000" and four hex digits.
std::string OutboundBaseName(std::uint16_t net, std::uint16_t node, std::uint16_t point);
/// The current directory without a trailing backslash ("C:" for a drive's root); "A:" when
/// the platform cannot report it.
std::string CurrentDirectory(platform::Platform& platform);
/// A serial day number: the difference of two is the number of days between the dates.
std::int32_t DayNumber(std::uint16_t year, std::uint16_t month, std::uint16_t day);

/// The clock's seconds since 1970 (local time), as MSGID serials count them.
std::uint32_t ClockSerial(platform::Platform& platform);
/// A serial as the MSGID line writes it: lower-case hexadecimal.
std::string SerialText(std::uint32_t serial);

}  // namespace tvx::base
