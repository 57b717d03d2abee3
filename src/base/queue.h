// What waits for one node: the file attach lines of its flow files in the outbound and of its
// backup list, each with the size of the file it names, and when its backup window opens and
// closes next. The statistics count it, --status shows it and the robot's %LIST tells it to
// the node's sysop; all of them read it through one reader (stat::ReadNodeQueue), so that
// their figures are the same.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"
#include "platform/platform.h"

namespace tvx::base {

/// One unit of a node's limits MaxSave and MaxRestore: 1000 x 1024 bytes.
inline constexpr std::uint64_t kLimitUnit = 1'024'000;

/// One file attach line that waits, as it stands in its list (text of the mailer's and the
/// users' writing: show it escaped), and the size of the file it names.
struct QueuedAttach {
  std::string line;
  std::uint64_t size = 0;
};

/// The node's backup window seen from one moment.
struct WindowState {
  bool open = false;  // SAVE holds the node's attaches back now
  // The next minute at which the window opens and at which it closes, local time; none when
  // that never happens (a window of equal ends never opens, one of 00:00-24:00 never closes).
  std::optional<platform::LocalTime> next_open;
  std::optional<platform::LocalTime> next_close;
};

/// What waits for one node at one moment.
struct NodeQueue {
  // The file attach lines of the flow files, in the order of `kFlowTypes` (FLO, HLO, DLO, CLO).
  std::array<std::vector<QueuedAttach>, 4> waiting;
  // The file attach lines of the backup list.
  std::vector<QueuedAttach> held;
  // The backup list's last change (seconds since 1970 UTC), when it exists and the host tells.
  std::optional<std::int64_t> held_list_changed;
  // A list that exists but cannot be read: its lines are not counted.
  bool unreadable = false;
  WindowState window;

  std::uint64_t WaitingBytes() const {
    std::uint64_t sum = 0;
    for (const auto& list : waiting) {
      for (const QueuedAttach& attach : list) sum += attach.size;
    }
    return sum;
  }
  std::size_t WaitingLines() const {
    std::size_t count = 0;
    for (const auto& list : waiting) count += list.size();
    return count;
  }
  std::uint64_t HeldBytes() const {
    std::uint64_t sum = 0;
    for (const QueuedAttach& attach : held) sum += attach.size;
    return sum;
  }
};

/// Reads what waits for a node now; the robot is handed one by the driver.
using QueueReader = std::function<NodeQueue(const NodeEntry&)>;

}  // namespace tvx::base
