// What a flow line is, the limits it is measured against and the names of a node's files: the
// part of the save pass that the statistics share. A flow line names a file the mailer sends;
// the save pass holds some of them back in the node's backup list (attaches.h), and the
// statistics count what waits and what is held.
//
// Sections: flow lines, limits, TIC files, names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/queue.h"
#include "platform/platform.h"

namespace tvx::save {

// ---- Flow lines ----------------------------------------------------------------------------

/// What a flow line is. A line that is neither an outbound line nor a TIC line is a file attach
/// line; only those are measured against the limits.
struct FlowLineClass {
  bool outbound = false;  // names a file inside the outbound (a mail bundle): never held back
  bool tic = false;       // its file's name ends in ".TIC" (any case): the file moves with it
  /// Whether the line is a file attach line.
  bool IsFileAttach() const { return !outbound && !tic; }
  friend bool operator==(const FlowLineClass&, const FlowLineClass&) = default;
};

/// The mark a mailer puts in front of a line whose file it has sent ("~", as binkd writes it).
inline constexpr char kSentMark = '~';

/// Whether the mailer has marked the line as sent. Such a line stays in the list where it
/// stands: it is never held back or given back and counts toward no limit.
bool IsSentLine(std::string_view line);

/// The path a flow line names. A line whose path begins with "/" (directly or behind one flag
/// character such as "^") names a host path starting at that "/"; otherwise the path starts one
/// character before the first ":" (a drive letter), or at the first character when the line has
/// no ":" or starts with it. What stands before the path is a flag of the mailer.
std::string_view FlowLinePath(std::string_view line);

/// Classifies a flow line in any letter case: an outbound line when its path, without regard to
/// case and to the kind of separator, begins with `outbound_path` followed by a separator or by
/// "." (a zone outbound such as OUTBOUND.001); a TIC line when the last component of its path
/// ends in ".TIC", in any case.
FlowLineClass ClassifyFlowLine(std::string_view line, std::string_view outbound_path);

/// The outbound folder of a pass, as written and as the host resolves it: a mailer on the host
/// writes its bundles' lines with host paths ("/srv/fido/outbound/..."), a DOS-form OUTBOUND
/// reaches the same folder through the drive map, and either names the bundles of the other.
class OutboundFolder {
 public:
  OutboundFolder(platform::Platform& platform, std::string path)
      : m_platform(platform), m_path(std::move(path)) {}
  const std::string& path() const { return m_path; }
  /// Whether `path`, resolved as the host resolves it (a DOS path through the drive map, a host
  /// path as it stands, a relative path from the current folder), names something inside the
  /// folder or inside a zone outbound beside it, whatever its spelling ("." and ".."
  /// components, doubled separators, letter case).
  bool HoldsResolved(std::string_view path);
  /// Whether `path` is written in the folder's form: both DOS paths, or both host paths.
  bool SameForm(std::string_view path) const;

 private:
  /// The host path of `path` in the comparable form (upper case, "/" between components,
  /// none at the end); nothing when its drive is not mapped.
  std::optional<std::string> ComparableHostPath(std::string_view path);

  platform::Platform& m_platform;
  std::string m_path;
  std::optional<std::optional<std::string>> m_host;     // the folder's, once asked
  std::array<std::optional<std::string>, 26> m_drives;  // each drive's host folder, as asked
  std::optional<std::string> m_current;                 // the current folder's host path
};

/// Classifies a flow line as above; its line is also an outbound line when its path, resolved
/// as the host resolves it, lies in `outbound`.
FlowLineClass ClassifyFlowLine(std::string_view line, OutboundFolder& outbound);

/// Size in bytes of the regular file the line names, whatever its permission bits; 0 when it is
/// missing or not a regular file.
std::uint64_t AttachSize(platform::Platform& platform, std::string_view line);

/// The folders (upper-cased, each ending with its separator) that a pass has had the host
/// list, so that each is listed once.
using ListedFolders = std::set<std::string>;

/// Has the host list each folder that the `lists` of lines name at least four files in, unless
/// `listed` holds it already (it is added then). The names of flow lines are often spelled in
/// another letter case than on the disk, so that without a listing each file costs a status call
/// for every spelling tried; with the listing the host has just made, which spelling exists is
/// known, and each file costs one status call of that name. A folder that cannot be listed
/// goes without.
void ListFoldersOfLines(platform::Platform& platform,
                        std::span<const std::vector<std::string>> lists, ListedFolders& listed);

// ---- Limits --------------------------------------------------------------------------------

/// One unit of `MaxSave` and `MaxRestore` (1000 x 1024 bytes), as the queue of a node counts it.
using base::kLimitUnit;

/// Whether `sum` + `size`, counted in units of 1,024,000 bytes with their fraction, is at most
/// `limit`.
bool WithinLimit(std::uint64_t sum, std::uint64_t size, std::uint16_t limit);

// ---- TIC files -----------------------------------------------------------------------------

/// The name under which a line's TIC file waits in the node's TIC folder: the last component
/// of the line's path (empty when that is "." or "..": then no TIC file moves with the line).
std::string_view TicNamePart(std::string_view line);
/// The name of the TIC file that moves with a line of kind `kind`: its `TicNamePart` when the
/// line names a TIC file, else empty.
std::string_view TicFileOfLine(const FlowLineClass& kind, std::string_view line);

/// The folder of the TIC backup directory that holds the node's TIC files: its address with
/// dots between the numbers ("2.242.1.0"). Each node has its own, so that TIC files of the
/// same name held for two nodes never meet; an earlier version kept them all in the TIC
/// directory itself, where a restore still finds them.
std::string NodeTicFolderName(const base::NodeEntry& node);
/// The TIC backup directory followed by `NodeTicFolderName`.
std::string NodeTicDirectory(const base::Settings& settings, const base::NodeEntry& node);

// ---- Names ---------------------------------------------------------------------------------

/// The node's flow file of `flow_type` in `outbound_dir` (its name in lower case; an existing
/// file is found in any case).
std::string FlowFilePath(std::string_view outbound_dir, const base::NodeEntry& node,
                         std::string_view flow_type);
/// The node's backup list ".tmp" in `backup_dir`.
std::string BackupListPath(std::string_view backup_dir, const base::NodeEntry& node);
/// The node's move journal ".jnl" in `backup_dir`, which stands while a move is under way.
std::string MoveJournalPath(std::string_view backup_dir, const base::NodeEntry& node);
/// `directory`, a separator, the node's `BaseName` + "." + `extension`, in lower case.
std::string NodeFilePath(std::string_view directory, const base::NodeEntry& node,
                         std::string_view extension);

}  // namespace tvx::save
