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
#include "util/path.h"
#include "util/text.h"

namespace tvx::stat {

namespace {

constexpr std::size_t kRuleWidth = 75;
constexpr std::size_t kAddressWidth = 18;
constexpr std::size_t kCountWidth = 11;
constexpr std::size_t kSumWidth = 12;
constexpr std::size_t kBytesOutboundWidth = 33;
constexpr std::size_t kBytesSavedWidth = 17;
constexpr std::size_t kBytesTotalWidth = 18;
constexpr std::size_t kMegabytesWidth = 64;

/// `text` with blanks in front up to `width`; a longer text stays whole.
std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string RightAligned(std::uint64_t value, std::size_t width) {
  return RightAligned(std::to_string(value), width);
}

/// " (" + the limit as three digits + ")".
std::string LimitText(std::uint16_t limit) {
  return " (" + base::ZeroPad(limit, 3) + ")";
}

/// The file attach lines of one list file that still wait, as written; none when it cannot be
/// read. Every byte of the file belongs to its lines, as the save pass reads them (a Ctrl-Z
/// too), and a line the mailer has marked as sent waits no more.
std::vector<std::string> AttachLines(platform::Platform& platform, std::string_view path,
                                     save::OutboundFolder& outbound) {
  std::string text;
  if (platform::ReadWholeFile(platform, path, text) != platform::kOk) return {};
  std::vector<std::string> lines = platform::SplitAllTextLines(text);
  // The classification ignores letter case, and the size is taken of the line as written:
  // an upper-cased copy would no longer name the file on a case-sensitive host.
  std::erase_if(lines, [&](const std::string& line) {
    return save::IsSentLine(line) || !save::ClassifyFlowLine(line, outbound).IsFileAttach();
  });
  return lines;
}

std::uint64_t SumOfSizes(platform::Platform& platform, const std::vector<std::string>& lines) {
  std::uint64_t sum = 0;
  for (const std::string& line : lines) sum += save::AttachSize(platform, line);
  return sum;
}

}  // namespace

std::string DayOfYearText(const platform::LocalTime& today) {
  const auto year = static_cast<std::uint16_t>(today.year);
  const std::int32_t day = base::DayNumber(year, static_cast<std::uint16_t>(today.month),
                                           static_cast<std::uint16_t>(today.day)) -
                           base::DayNumber(year, 1, 1) + 1;
  return base::ZeroPad(day, 3);
}

std::string StatisticsFileName(std::string_view configured, std::string_view day) {
  std::string name(configured);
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
  const std::string value = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return " Megabytes" + RightAligned(value, kMegabytesWidth);
}

NodeCounts CountNode(base::RunContext& ctx, const base::NodeEntry& node, ListedFolders& listed,
                     save::OutboundFolder& outbound) {
  const base::Settings& settings = ctx.config.settings;
  const std::string outbound_dir = base::NodeOutboundDir(settings, node);
  const std::string backup_dir = base::NodeBackupDir(settings, node);
  // The folders of the lists, which most nodes share, are listed once a pass: each list is
  // then opened without a status call first, and a missing one costs the folder's.
  for (const std::string& folder : {outbound_dir, backup_dir}) {
    const std::string pattern = util::JoinPath(folder, "*");
    if (!listed.insert(util::AsciiUpperCase(pattern.substr(0, pattern.size() - 1))).second) {
      continue;
    }
    ctx.platform.PrepareLookups(pattern.substr(0, pattern.size() - 1));
  }
  // The four flow files, then the backup list.
  std::array<std::vector<std::string>, 5> lists;
  // Every flow type is counted, whatever the node's own.
  for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
    lists[i] = AttachLines(ctx.platform,
                           save::FlowFilePath(outbound_dir, node, base::kFlowTypes[i]), outbound);
  }
  lists[4] = AttachLines(ctx.platform, save::BackupListPath(backup_dir, node), outbound);
  save::ListFoldersOfLines(ctx.platform, lists, listed);
  NodeCounts counts;
  for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
    counts.outbound += SumOfSizes(ctx.platform, lists[i]);
  }
  counts.saved = SumOfSizes(ctx.platform, lists[4]);
  return counts;
}

}  // namespace tvx::stat
