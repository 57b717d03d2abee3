// The status of every node of today, for --status: what waits and is held (read as the
// statistics count it), the window, the mailer's flags and an unsettled move; as a table of
// 80 columns or as one JSON document.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/queue.h"
#include "platform/platform.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::stat {

/// The mailer's flags of a node that the status shows, by their extension.
inline constexpr std::array<std::string_view, 4> kMailerFlags = {"bsy", "csy", "hld", "try"};

/// A busy (.bsy) or call (.csy) flag older than this is taken for one a dead mailer left: SAVE
/// leaves the node alone as long as it stands.
inline constexpr std::int64_t kStaleFlagSeconds = 12 * 3600;

/// One mailer flag of a node.
struct MailerFlag {
  bool present = false;
  std::optional<std::int64_t> age;  // seconds since it was last changed, when the host tells
};

/// One node's row.
struct NodeStatus {
  base::NodeEntry node;
  base::NodeQueue queue;
  // Seconds since the backup list was last written. Lines carry no time of their own, and
  // every move rewrites the list whole, so each line it holds has been held at least so long.
  std::optional<std::int64_t> held_age;
  std::array<MailerFlag, kMailerFlags.size()> flags;  // in the order of kMailerFlags
  bool journal = false;                               // a move journal stands (unsettled)
  std::vector<std::string> attention;                 // what needs the sysop, one text each
};

/// The status of the system at one moment.
struct StatusReport {
  platform::LocalTime now;
  bool outbound_present = true;
  std::vector<NodeStatus> nodes;
  /// How many things need attention (the exit code is 3 when any does).
  std::size_t AttentionCount() const;
};

/// Reads the status of every node of today's table; reads only, changes nothing.
StatusReport ReadStatus(base::RunContext& ctx);

/// The table, one text a line, each at most 80 characters: a header, two lines a node (more
/// when many flags stand), a line per thing that needs attention, and the totals.
std::vector<std::string> StatusTable(const StatusReport& report);

/// The report as one JSON document (UTF-8), as the man page gives its schema.
std::string StatusJson(const StatusReport& report, std::string_view version_text);

/// An age in words of the table: "45s", "12m", "3h05m", "2d03h".
std::string AgeText(std::int64_t seconds);

}  // namespace tvx::stat
