// The stored-message layout (one *.MSG file per message): header offsets, attribute bits,
// the DOS packed date-time, the header date text written and the three layouts understood,
// the small text rules of the kludge lines, and the date helpers that callers use to stamp a
// new message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/net_address.h"
#include "platform/platform.h"

namespace tvx::msgbase {

// ---- Header layout -------------------------------------------------------------------------
inline constexpr std::uint32_t kHeaderSize = 190;  // the body starts here
inline constexpr std::uint32_t kFromNameOffset = 0;
inline constexpr std::uint32_t kToNameOffset = 36;
inline constexpr std::uint32_t kSubjectOffset = 72;
inline constexpr std::uint32_t kDateTextOffset = 144;
inline constexpr std::uint32_t kTimeTextOffset = 155;  // the time part of the date text
inline constexpr std::uint32_t kTimesReadOffset = 164;
inline constexpr std::uint32_t kDestNodeOffset = 166;
inline constexpr std::uint32_t kOrigNodeOffset = 168;
inline constexpr std::uint32_t kCostOffset = 170;
inline constexpr std::uint32_t kOrigNetOffset = 172;
inline constexpr std::uint32_t kDestNetOffset = 174;
inline constexpr std::uint32_t kDateWrittenOffset = 176;
inline constexpr std::uint32_t kDateArrivedOffset = 180;
inline constexpr std::uint32_t kReplyToOffset = 184;
inline constexpr std::uint32_t kAttributeOffset = 186;
inline constexpr std::uint32_t kNextReplyOffset = 188;
inline constexpr std::size_t kNameMax = 35;
inline constexpr std::size_t kSubjectMax = 71;
inline constexpr std::size_t kDateTextMax = 20;

// ---- Attribute word ------------------------------------------------------------------------
inline constexpr std::uint16_t kAttrPrivate = 0x0001;
inline constexpr std::uint16_t kAttrCrash = 0x0002;
inline constexpr std::uint16_t kAttrReceived = 0x0004;
inline constexpr std::uint16_t kAttrSent = 0x0008;
inline constexpr std::uint16_t kAttrFileAttached = 0x0010;
inline constexpr std::uint16_t kAttrInTransit = 0x0020;
inline constexpr std::uint16_t kAttrOrphan = 0x0040;
inline constexpr std::uint16_t kAttrKillSent = 0x0080;
inline constexpr std::uint16_t kAttrLocal = 0x0100;
inline constexpr std::uint16_t kAttrHold = 0x0200;
inline constexpr std::uint16_t kAttrFileRequest = 0x0800;
inline constexpr std::uint16_t kAttrReturnReceiptRequest = 0x1000;
inline constexpr std::uint16_t kAttrIsReturnReceipt = 0x2000;
inline constexpr std::uint16_t kAttrAuditRequest = 0x4000;
inline constexpr std::uint16_t kAttrFileUpdateRequest = 0x8000;

/// The mail kind (SetMailKind) of netmail: the address setters write the TOPT, FMPT and INTL
/// lines.
inline constexpr std::uint8_t kNetmailKind = 2;

// ---- Message numbers -----------------------------------------------------------------------
inline constexpr std::int32_t kHighestMessageNumber = 31999;
/// Bytes of the number map: bit k of byte j stands for message 8 j + k.
inline constexpr std::size_t kNumberMapBytes = 4001;
/// The lowest number a new message gets: tossers keep 1.MSG as their high-water mark and never
/// send it, so a message saved as 1 would never leave the system.
inline constexpr std::int32_t kLowestNewNumber = 2;

// ---- Message file names ------------------------------------------------------------------
// A message file is its number in decimal and an extension, spelled ".MSG" when the area is
// scanned, when the current message's presence is tested and when it is deleted, and ".Msg"
// when a message is opened for reading, a new number is checked and a new message is renamed
// to its number (the file systems compare names without regard to case).
inline constexpr std::string_view kScanExtension = ".MSG";
inline constexpr std::string_view kOpenExtension = ".Msg";

inline constexpr char kControlA = 1;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kLineFeed = 10;
inline constexpr char kSoftCarriageReturn = static_cast<char>(141);

/// The `count` low bytes of `value`, the lowest first (the header's byte order).
std::string LittleEndianBytes(std::uint32_t value, std::size_t count);

// ---- Date texts ----------------------------------------------------------------------------

/// "Jan" ... "Dec" for 1 to 12, "???" for any other number.
std::string_view MonthName(int month);
/// The number 1 to 12 of a month name compared without regard to case, 0 for any other text.
int MonthNumber(std::string_view name);
/// The DOS packed date-time: time word (hour 2048 + minute 32 + second / 2) in the low half,
/// date word ((year - 1980) 512 + month 32 + day) in the high half; each computed in 16 bits
/// by plain addition, so an out-of-range part carries into the next one.
std::uint32_t PackDateTime(int year, int month, int day, int hour, int minute, int second);
/// Parses a header date text (up to 20 characters) into `date_text` MM-DD-YY and `time_text`
/// HH:MM; answers whether one of the three layouts matched with the right lengths. On failure
/// the two texts are left as they were.
bool ParseHeaderDate(std::string_view header_text, std::string& date_text, std::string& time_text);
/// The first 11 characters of the header date text built from a `DateText` MM-DD-YY:
/// "DD Mon YY  ".
std::string HeaderDatePart(std::string_view date_text);
/// The 8 characters written after them: the first 5 of `time_text` and ":00", cut to 8.
std::string HeaderTimePart(std::string_view time_text);
/// The packed date-time of a `DateText` and `TimeText` (seconds 0), with the century rule:
/// a two-digit year above 79 is 19xx, else 20xx.
std::uint32_t PackTexts(std::string_view date_text, std::string_view time_text);

/// The current date and time of the platform's clock as a DOS packed date-time.
std::uint32_t NowPacked(platform::Platform& platform);
/// MM-DD-YY of a DOS packed date-time (8 characters, two digits each).
std::string DateTextOf(std::uint32_t packed);
/// HH:MM:SS of a DOS packed date-time (8 characters, two digits each).
std::string TimeTextOf(std::uint32_t packed);

// ---- Texts of the kludge lines -------------------------------------------------------------

/// zone:net/node in unsigned decimal; the point is not written.
std::string IntlAddressText(const NetAddress& address);
/// The `n`-th word (from 1) of `text`; words are separated by runs of spaces, tabs and
/// semicolons, and a semicolon right before a word stays in front of it. Empty when fewer.
std::string WordOf(std::string_view text, int n);

}  // namespace tvx::msgbase
