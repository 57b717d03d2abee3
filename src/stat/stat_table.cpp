/*
 * Lays out the lines of the statistics table as text and fetches the two byte sums that a row
 * shows. CountNode reads one node's queue, and its result is what TableRow prints; BytesLine and
 * MegabytesLine take totals that the caller has added up. Nothing is kept here between calls. The
 * width constants depend on one another, because the numbers line up only while rows and totals
 * end in the same columns.
 */
#include "stat/stat_table.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/text.h"
#include "msgbase/msg_format.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "stat/queue.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::stat {

namespace {

constexpr std::size_t kRuleWidth = 75;
constexpr std::size_t kAddressWidth = 18;
constexpr std::size_t kCountWidth = 11;
constexpr std::size_t kSumWidth = 12;
// The totals end where the numbers of a row end: 6 + 33 = 39 is 1 + 18 + 9 + 11, then 17 is 6 + 11
// and 18 is 6 + 12, 74 in all. A change to the row has to be matched here.
constexpr std::size_t kBytesOutboundWidth = 33;
constexpr std::size_t kBytesSavedWidth = 17;
constexpr std::size_t kBytesTotalWidth = 18;
constexpr std::size_t kMegabytesWidth = 64;

std::string RightAligned(std::uint64_t value, std::size_t width) {
  // The qualified name is needed: inside the unnamed namespace a plain call would find only this
  // overload for numbers.
  return stat::RightAligned(std::to_string(value), width);
}

/// " (" + the limit as three digits + ")".
std::string LimitText(std::uint16_t limit) {
  return " (" + base::ZeroPad(limit, 3) + ")";
}

}  // namespace

std::string RightAligned(std::string text, std::size_t width) {
  // The test also keeps the unsigned subtraction from wrapping for a text longer than `width`.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string DayOfYearText(const platform::LocalTime& today) {
  const auto year = static_cast<std::uint16_t>(today.year);
  // 1 January differs from itself by 0 days, hence the + 1.
  const std::int32_t day = base::DayNumber(year, static_cast<std::uint16_t>(today.month),
                                           static_cast<std::uint16_t>(today.day)) -
                           base::DayNumber(year, 1, 1) + 1;
  return base::ZeroPad(day, 3);
}

std::string StatisticsFileName(std::string_view configured, std::string_view day) {
  std::string name(configured);
  // A name returned from here holds a ".", so passing it in again adds no second day.
  if (name.find('.') == std::string::npos) name += "." + std::string(day);
  return name;
}

std::string RuleLine() {
  return std::string(kRuleWidth, '-');
}

std::string TitleLine(std::string_view day, std::uint32_t packed) {
  return " Tolvanix statistic day " + std::string(day) + " - " + msgbase::DateTextOf(packed) + " " +
         msgbase::TimeTextOf(packed);
}

std::string TableRow(const base::NodeEntry& node, const NodeCounts& counts) {
  std::string address = base::AddressText(node.address);
  // Only a shorter address is resized, since resizing a longer one would cut it.
  if (address.size() < kAddressWidth) address.resize(kAddressWidth, ' ');
  return " " + address + base::ZeroPad(node.from_hour, 2) + base::ZeroPad(node.from_minute, 2) +
         "-" + base::ZeroPad(node.until_hour, 2) + base::ZeroPad(node.until_minute, 2) +
         RightAligned(counts.outbound, kCountWidth) + LimitText(node.max_restore) +
         RightAligned(counts.saved, kCountWidth) + LimitText(node.max_save) +
         RightAligned(counts.outbound + counts.saved, kSumWidth);
}

std::string BytesLine(std::uint64_t outbound_total, std::uint64_t saved_total) {
  return " Bytes" + RightAligned(outbound_total, kBytesOutboundWidth) +
         RightAligned(saved_total, kBytesSavedWidth) +
         RightAligned(outbound_total + saved_total, kBytesTotalWidth);
}

std::string MegabytesLine(std::uint64_t grand_total) {
  // Tenths of a megabyte in whole numbers, rounded half up: the same for every total on every
  // host, where a real number's formatting would round exact halves to even.
  const std::uint64_t tenths = (grand_total * 10 + kMegabyte / 2) / kMegabyte;
  // 51,200 bytes come to 1,024,000 / 1,024,000 = 1 tenth and print "0.1"; 51,199 bytes fall just
  // short and print "0.0".
  const std::string value = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return " Megabytes" + RightAligned(value, kMegabytesWidth);
}

NodeCounts CountNode(base::RunContext& ctx, const base::NodeEntry& node, ListedFolders& listed,
                     save::OutboundFolder& outbound) {
  const base::NodeQueue queue = ReadNodeQueue(ctx, node, listed, outbound);
  return {queue.WaitingBytes(), queue.HeldBytes()};
}

}  // namespace tvx::stat
