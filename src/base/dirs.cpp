#include "base/dirs.h"

#include <tuple>
#include <unordered_set>

#include "base/context.h"
#include "base/log.h"
#include "base/report.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::base {

namespace {

constexpr std::uint64_t kMinimumFreeBytes = 1024;

/// "." + ZoneHex for a node outside the main zone, else nothing.
std::string ZoneSuffix(const Settings& settings, const NodeEntry& node) {
  return node.zone_hex != settings.main_zone_hex ? "." + node.zone_hex : std::string();
}

}  // namespace

std::string NodeOutboundDir(const Settings& settings, const NodeEntry& node) {
  return settings.outbound_path + ZoneSuffix(settings, node);
}

std::string NodeBackupDir(const Settings& settings, const NodeEntry& node) {
  const std::string_view outbound = settings.outbound_path;
  const std::string_view below_drive = outbound.substr(util::DrivePart(outbound).size());
  return util::JoinPath(settings.backup_path, below_drive) + ZoneSuffix(settings, node);
}

std::string TicDirectory(const Settings& settings) {
  return util::JoinPath(settings.backup_path, "TIC");
}

namespace {

/// EnsureDirectory, where the levels in `known` are there already: each level that is found
/// or made is added to it. A level is tested by one status call; whether its drive has room
/// (DirectoryExists) would change nothing here, as a level that is there cannot be made.
void EnsureLevels(RunContext& ctx, std::string_view path, std::unordered_set<std::string>& known) {
  // The levels are tested by their status, so the current directory is never changed and
  // needs no restoring. Every level below the drive part is tried, whole: a name cut to
  // DOS length would be another directory on the host.
  const std::size_t root = util::DrivePart(path).size();
  std::size_t end = root;
  while (end < path.size()) {
    std::size_t next = end;
    while (next < path.size() && !util::IsSeparator(path[next])) ++next;
    if (next > end) {
      std::string so_far(path.substr(0, next));
      platform::EntryInfo info;
      if (known.contains(so_far)) {
        // Found or made for an earlier node of the same run.
      } else if (ctx.platform.Stat(so_far, info) == platform::kOk &&
                 info.kind == platform::EntryKind::kDirectory) {
        known.insert(std::move(so_far));
      } else if (ctx.platform.MakeDirectory(so_far) == platform::kOk) {
        LogLine(ctx, LogKind::kWarning,
                "Directory " + PathForLog(ctx, so_far) + " not found, creating ...");
        known.insert(std::move(so_far));
      }
    }
    end = next + 1;  // past the separator; doubled separators give no level of their own
  }
}

}  // namespace

void EnsureDirectory(RunContext& ctx, std::string_view path) {
  std::unordered_set<std::string> known;
  EnsureLevels(ctx, path, known);
}

// The nodes' backup directories share their upper levels (and most nodes their whole backup
// directory): each level is tested once.
void PrepareNodeDirectories(RunContext& ctx) {
  std::unordered_set<std::string> known;
  for (const NodeEntry& node : ctx.config.nodes) {
    const std::string backup = NodeBackupDir(ctx.settings(), node);
    EnsureLevels(ctx, backup, known);
    if (node.base_name.find(".PNT") != std::string::npos) {
      const std::string_view base = node.base_name;
      EnsureLevels(ctx, util::JoinPath(backup, base.substr(0, base.find('\\'))), known);
    }
  }
}

bool DirectoryExists(RunContext& ctx, std::string_view path) {
  const std::string_view trimmed = util::Trim(path);
  if (trimmed.empty()) return false;
  platform::EntryInfo info;
  if (ctx.platform.Stat(trimmed, info) != platform::kOk ||
      info.kind != platform::EntryKind::kDirectory) {
    return false;
  }
  // A directory on a drive without room counts as missing, as it always has.
  std::uint64_t free_bytes = 0;
  return ctx.platform.FreeSpace(trimmed, free_bytes) == platform::kOk &&
         free_bytes >= kMinimumFreeBytes;
}

bool FileExists(RunContext& ctx, std::string_view path) {
  if (path.empty()) return false;
  // Presence comes from the file's status: a regular file counts whatever its permission
  // bits, a directory never does.
  platform::EntryInfo info;
  return ctx.platform.Stat(path, info) == platform::kOk && info.kind == platform::EntryKind::kFile;
}

void RenameIfFree(RunContext& ctx, std::string_view from, std::string_view to) {
  if (!FileExists(ctx, from) || FileExists(ctx, to)) return;
  std::ignore = ctx.platform.RenameFile(from, to);  // a failed rename is silent
}

}  // namespace tvx::base
