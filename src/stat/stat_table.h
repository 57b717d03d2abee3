// The statistics table: what the statistics file and the statistics netmail hold, line by
// line, and how the figures of one node are counted from the outbound and the backup tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/config.h"
#include "platform/platform.h"
#include "save/attaches.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::stat {

/// One megabyte of the megabytes line: 1000 x 1024 bytes, as the save limits count.
inline constexpr std::uint64_t kMegabyte = 1'024'000;

/// The column titles over the rows, 74 characters.
inline constexpr std::string_view kHeaderLine =
    " System            Backup    Outbound   ( MR) +   Saved ( MS) =      Total";

/// The closing line of the netmail.
inline constexpr std::string_view kTearLine = "--- Tolvanix+";

/// The bytes of file attaches waiting for one node.
struct NodeCounts {
  std::uint64_t outbound = 0;  // named by the node's four flow files
  std::uint64_t saved = 0;     // named by the node's backup list
  /// Whether the node gets a row of the table.
  bool AnyCounted() const { return outbound != 0 || saved != 0; }
};

/// `text` with blanks in front up to `width`; a longer text stays whole.
std::string RightAligned(std::string text, std::size_t width);

/// The day of the year of `today` as three digits: "001" on 1 January.
std::string DayOfYearText(const platform::LocalTime& today);

/// The name the statistics file gets: `configured` with "." + `day` appended when it holds
/// no "." at all (an empty name gives "." + `day`), otherwise `configured` as it stands.
std::string StatisticsFileName(std::string_view configured, std::string_view day);

/// 75 "-" characters.
std::string RuleLine();

/// " Tolvanix statistic day " + `day` + " - " + the date MM-DD-YY and time HH:MM:SS of the
/// DOS packed date-time `packed`.
std::string TitleLine(std::string_view day, std::uint32_t packed);

/// The node's row: address, backup window, outbound count with MaxRestore, saved count with
/// MaxSave, and their sum; 74 characters unless the address text is longer than 18.
std::string TableRow(const base::NodeEntry& node, const NodeCounts& counts);

/// " Bytes" and the three totals, ending in the columns of the rows' numbers.
std::string BytesLine(std::uint64_t outbound_total, std::uint64_t saved_total);

/// " Megabytes" and `grand_total` in units of 1,024,000 bytes with one decimal (rounded half
/// up), ending in column 74.
std::string MegabytesLine(std::uint64_t grand_total);

/// The folders (of lists and of attaches) that a pass has had the host list (upper-cased, each
/// ending with its separator), so that each is listed once.
using ListedFolders = save::ListedFolders;

/// Counts the attach bytes of the node's four flow files and of its backup list; outbound
/// lines (mail bundles, in whatever form `outbound` tells them), TIC lines, missing files and lists
/// that cannot be read count nothing. The folders of the lists, and a folder that the lists name
/// several attaches in, are listed first (once a pass, kept in `listed`), so that each list is
/// opened without a status call and each size costs one.
NodeCounts CountNode(base::RunContext& ctx, const base::NodeEntry& node, ListedFolders& listed,
                     save::OutboundFolder& outbound);

}  // namespace tvx::stat
