// The one reader of what waits for a node (base::NodeQueue): the statistics table, --status
// and the robot's %LIST all count through it.
#pragma once

#include "base/config.h"
#include "base/queue.h"
#include "platform/platform.h"
#include "save/attaches.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::stat {

/// What a reading takes besides the lines and their sizes.
enum class QueueDetail {
  kCounts,     // the lines and sizes alone (the statistics table)
  kWithTimes,  // also the backup list's time stamp and the window's next changes
};

/// Reads the file attach lines of the node's four flow files (all four, whatever its own flow
/// type) and of its backup list, each with the size of the file it names; outbound lines (mail
/// bundles), TIC lines, lines the mailer has marked as sent and lists that are missing count
/// nothing; a bundle is told by where its path resolves, in whatever form `outbound` (the
/// pass's outbound folder) tells it. The folders of the lists, and a folder that the lists
/// name several attaches in, are listed first (once a pass, kept in `listed`), so that each
/// list is opened without a status call and each size costs one. Reads only; changes nothing.
base::NodeQueue ReadNodeQueue(base::RunContext& ctx, const base::NodeEntry& node,
                              save::ListedFolders& listed, save::OutboundFolder& outbound,
                              QueueDetail detail = QueueDetail::kCounts);

/// The node's backup window at `now`: whether SAVE holds its attaches back, and the next
/// minutes at which that changes, by the rule SAVE decides with.
base::WindowState WindowStateAt(const base::NodeEntry& node, const platform::LocalTime& now);

}  // namespace tvx::stat
