// A small FidoNet system for the save pass's tests: a scratch drive C: with an outbound
// C:\FD\OUT (and C:\FD\OUT.001 for zone 1), a backup tree C:\SAVE, attached files in C:\FILES,
// a log at level 3, and the nodes a test adds. Files are looked at on the host directly, never
// through the platform, so that the fault double's faults do not touch what a test checks.
//
// Also the conservation checker: where every flow line and every TIC file of the system is.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "support/scratch.h"

namespace tvx::save::test {

/// 23:00 on Thursday 5 March 2026, inside a 22:00-06:00 window; 12:00 outside it.
inline constexpr platform::LocalTime kNight{2026, 3, 5, 23, 0, 0, 4};
inline constexpr platform::LocalTime kNoon{2026, 3, 6, 12, 0, 0, 5};

struct NodeSpec {
  base::NetAddress address;
  std::string window = "2200-0600";
  std::uint16_t max_save = 30;
  std::uint16_t max_restore = 30;
  std::string flow_type = "FLO";
};

class SaveWorld {
 public:
  explicit SaveWorld(platform::LocalTime now = kNight);

  tvx::test::Scratch& scratch() { return m_scratch; }
  platform::FaultPlatform& fake() { return m_scratch.fake(); }
  base::RunContext& ctx() { return m_scratch.ctx(); }

  /// Adds a node to the table (and makes its directories, point directories included); the
  /// reference stays valid while further nodes are added.
  base::NodeEntry& AddNode(const NodeSpec& wanted);
  base::NodeEntry& Node(std::size_t index) { return ctx().config.nodes.at(index); }

  /// Runs the pass once.
  void Run();
  void SetTime(const platform::LocalTime& now) { fake().SetClock(now); }

  // Host paths below the scratch root, relative ("fd/out/00f20001.flo").
  std::string OutboundDir(const base::NodeEntry& node) const;
  std::string BackupDir(const base::NodeEntry& node) const;
  std::string FlowFile(const base::NodeEntry& node, std::string_view type) const;
  std::string BackupList(const base::NodeEntry& node) const;
  std::string BusyFlag(const base::NodeEntry& node) const;
  std::string Journal(const base::NodeEntry& node) const;

  void WriteFile(std::string_view relative, std::string_view content) const {
    m_scratch.WriteFile(relative, content);
  }
  void MakeDirs(std::string_view relative) const { m_scratch.MakeDirs(relative); }
  /// Writes a file of `lines`, each ended by CR LF.
  void WriteLines(std::string_view relative, const std::vector<std::string>& lines) const;
  /// A file of `size` bytes (their content does not matter).
  void WriteSized(std::string_view relative, std::size_t size) const;
  /// The lines of every file that matches `relative` without regard to case, a Ctrl-Z an
  /// ordinary byte (one file normally;
  /// two would be a fault). No file gives no line.
  std::vector<std::string> Lines(std::string_view relative) const;
  /// How many files match `relative` without regard to case.
  int CountFiles(std::string_view relative) const;
  /// The bytes of the one file matching `relative` without regard to case; nullopt when none.
  std::optional<std::string> Content(std::string_view relative) const;

  /// Leaves the node as a run leaves it that stopped in a save of the last of `flow`'s lines
  /// (the node's FLO file) after writing the backup list, before replacing the flow file: the
  /// flow file, the backup list holding that line, and the move journal.
  void LeaveInterruptedSave(const base::NodeEntry& node, const std::vector<std::string>& flow);

  /// The log's lines of the pass as mark + text ("! Busy flag ..."), date and time left out.
  std::vector<std::string> LogLines() const;
  /// The screen rows written so far, trailing blanks removed.
  std::vector<std::string> ScreenLines();

  /// The host folder of C:\ as a host path, for flow lines that name host paths.
  std::string HostRoot() const { return m_scratch.Root().string(); }
  /// The host path of a path below C:\ as the program names it in messages.
  std::string HostPath(std::string_view relative) const {
    return m_scratch.Host(relative).string();
  }

 private:
  tvx::test::Scratch m_scratch;
};

/// How often each line stands in one place.
using LineCounts = std::map<std::string, int>;

/// Every flow line of a node: in its four flow files together, and in its backup list.
struct NodeLines {
  LineCounts in_flow;
  LineCounts in_backup;
};

/// A TIC file and its two places.
struct TicPlaces {
  std::string outbound_side;  // relative host path the line names
  std::string backup_side;    // relative host path in the TIC backup directory
  std::string content;
  std::string line;  // the flow line that names it: the file must be on its line's side
};

/// The conservation checker: takes the lines of every node and the TIC files at the start,
/// and tells afterwards, in readable words, where the system breaks the rules.
class Conservation {
 public:
  /// Records what the world holds now as the lines that must never be lost.
  Conservation(SaveWorld& world, std::vector<TicPlaces> tics);

  /// Lines in at least one place each (as often as at the start, in each place at most that
  /// often), no line that was not there, every TIC file whole in at least one place. Empty
  /// when all holds, else one text per broken rule.
  std::vector<std::string> AtLeastOnce(SaveWorld& world) const;
  /// Every line exactly as often as at the start, across both places; every TIC file whole in
  /// exactly one place: beside a line in a flow file, for a held line in the TIC folder or
  /// beside the line's place; no move journal left.
  std::vector<std::string> ExactlyOnce(SaveWorld& world) const;

 private:
  std::vector<NodeLines> Snapshot(SaveWorld& world) const;
  std::vector<std::string> CheckTics(SaveWorld& world, bool exactly) const;
  std::vector<std::string> CheckLines(SaveWorld& world, bool exactly) const;

  std::vector<LineCounts> m_start;  // per node: flow and backup together
  std::vector<TicPlaces> m_tics;
};

}  // namespace tvx::save::test
