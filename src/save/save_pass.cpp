#include "save/save_pass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "save/orphans.h"
#include "util/path.h"

namespace tvx::save {

namespace {

using base::LogKind;
using base::NodeEntry;

constexpr int kMinutesPerHour = 60;

enum class FlagHold {
  kBusy,        // another program's flag: the node is left alone
  kOwned,       // the pass holds the flag and deletes it when the node is done
  kNotCreated,  // no flag could be made: the outbound cannot be written, the node is skipped
};

std::string WindowText(const NodeEntry& node) {
  return " (backup time " + base::ZeroPad(node.from_hour, 2) + base::ZeroPad(node.from_minute, 2) +
         "-" + base::ZeroPad(node.until_hour, 2) + base::ZeroPad(node.until_minute, 2) + ")";
}

std::int16_t MinuteOfDay(int hour, int minute) {
  return static_cast<std::int16_t>(hour * kMinutesPerHour + minute);
}

// The busy flag the pass makes holds the line "#" (all that flags of earlier versions held)
// and, on a second line, who made it: "tolvanix <process id> <host name>". A flag of a run of
// this program that died is then told from one of a run still working.
constexpr std::string_view kFlagOwnerWord = "tolvanix";

std::string BusyFlagText(platform::Platform& platform) {
  return "#\r\n" + std::string(kFlagOwnerWord) + " " + std::to_string(platform.ProcessId()) + " " +
         platform.HostName() + "\r\n";
}

/// Why a standing flag may be taken over, in words for the log; nothing when it may not.
std::optional<std::string> TakeOverReason(base::RunContext& ctx, const NodeEntry& node,
                                          std::string_view backup_dir, std::string_view flag) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(ctx.platform, flag, lines) != platform::kOk) return std::nullopt;
  if (lines.size() == 2 && lines[0] == "#") {
    // "tolvanix <pid> <host>": taken over only when that process is gone from this host.
    const std::string& owner = lines[1];
    const std::size_t first = owner.find(' ');
    const std::size_t second = owner.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos ||
        owner.substr(0, first) != kFlagOwnerWord ||
        owner.substr(second + 1) != ctx.platform.HostName()) {
      return std::nullopt;
    }
    const std::string pid_text = owner.substr(first + 1, second - first - 1);
    if (pid_text.empty() || pid_text.size() > 10 ||
        pid_text.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const auto pid = static_cast<std::uint32_t>(std::stoull(pid_text));
    if (ctx.platform.ProcessAlive(pid)) return std::nullopt;
    return "left by a run that ended (process " + pid_text + ")";
  }
  // A flag of an earlier version holds "#" alone; it is ours only while the node's move
  // journal stands (the journal lives only while a pass holds the flag).
  if (lines == std::vector<std::string>{"#"} && MovePending(ctx, node, backup_dir)) {
    return std::string("left by an interrupted run");
  }
  return std::nullopt;
}

/// Makes the node's busy flag whole in one step (written under a temporary name, then renamed
/// to the flag's name, which never replaces a file), so that no moment exists where the flag
/// stands without its owner; a flag that stands already is the mailer's or another run's,
/// unless it is one of this program's that its run left behind.
FlagHold TakeBusyFlag(base::RunContext& ctx, const NodeEntry& node, std::string_view backup_dir,
                      std::string_view flag) {
  platform::Platform& platform = ctx.platform;
  const std::string text = BusyFlagText(platform);
  const auto cannot = [&](platform::Status status) {
    base::ReportFailure(
        ctx,
        base::AddressText(node.address) +
            ": node skipped, its outbound cannot be written: cannot create busy flag",
        flag, status);
    return FlagHold::kNotCreated;
  };
  if (base::FileExists(ctx, flag)) {
    const auto reason = TakeOverReason(ctx, node, backup_dir, flag);
    if (!reason) return FlagHold::kBusy;
    if (const platform::Status status = platform::ReplaceFileContent(platform, flag, text);
        status != platform::kOk) {
      return cannot(status);
    }
    base::LogLine(ctx, LogKind::kWarning,
                  "Busy flag " + node.base_name + " " + *reason + ", taking it over");
    return FlagHold::kOwned;
  }
  std::string temporary;
  platform::FileHandle handle = platform::kNoHandle;
  platform::Status status =
      platform.CreateTemporaryFile(flag, platform::kSharedFileMode, temporary, handle);
  if (status != platform::kOk) return cannot(status);
  {
    // Flushed before its rename: a flag whose name outlived a power cut without its owner
    // line would read as the mailer's, and hold the node back for good.
    platform::File file(platform, handle);
    status = platform.Write(handle, text);
    if (status == platform::kOk) status = platform.Sync(handle);
    const platform::Status closed = file.Close();
    if (status == platform::kOk) status = closed;
  }
  if (status == platform::kOk) status = platform.RenameFile(temporary, flag);
  if (status == platform::kOk) return FlagHold::kOwned;
  std::ignore = platform.DeleteFile(temporary);
  // The rename never replaces: a flag that appeared meanwhile is the mailer's.
  if (base::FileExists(ctx, flag)) return FlagHold::kBusy;
  return cannot(status);
}

/// Whether the node has work in a folder of the outbound (a zone outbound, a point folder)
/// that the mailer has not made: a node without one has no flow files to hold back, and is
/// left without a busy flag, unless it has held lines to give back (or a move to settle);
/// then the folder is made.
bool NodeFolderReady(base::RunContext& ctx, const NodeEntry& node, bool save_mode,
                     std::string_view backup_dir, std::string_view flag) {
  const std::string_view folder = util::DirectoryOf(flag);
  platform::EntryInfo info;
  const platform::Status status = ctx.platform.Stat(folder, info);
  if (status != platform::kFileNotFound && status != platform::kPathNotFound) {
    return true;  // there, or a trouble that taking the flag reports
  }
  const bool work = MovePending(ctx, node, backup_dir) ||
                    (!save_mode && base::FileExists(ctx, BackupListPath(backup_dir, node)));
  if (work) base::EnsureDirectory(ctx, folder);
  return work;
}

void ProcessNode(base::RunContext& ctx, MoveState& state, const NodeEntry& node) {
  const std::string address = base::AddressText(node.address);
  const std::string processing = "Processing node " + address + WindowText(node);
  ctx.console.WriteLine(processing);
  base::LogLine(ctx, LogKind::kDetail, processing);

  // The time is read once per node; seconds do not count.
  const platform::LocalTime now = ctx.platform.Now();
  const bool save_mode = InBackupWindow(MinuteOfDay(node.from_hour, node.from_minute),
                                        MinuteOfDay(node.until_hour, node.until_minute),
                                        MinuteOfDay(now.hour, now.minute));

  const base::Settings& settings = ctx.config.settings;
  const std::string outbound_dir = base::NodeOutboundDir(settings, node);
  const std::string backup_dir = base::NodeBackupDir(settings, node);
  const std::string flag = NodeFilePath(outbound_dir, node, "bsy");
  if (!NodeFolderReady(ctx, node, save_mode, backup_dir, flag)) {
    ctx.console.WriteLine("");
    return;
  }
  const FlagHold hold = TakeBusyFlag(ctx, node, backup_dir, flag);
  if (hold == FlagHold::kBusy) {
    const std::string busy = "Busy flag " + node.base_name + " found, skipping node " + address;
    ctx.console.WriteLine(busy);
    base::LogLine(ctx, LogKind::kWarning, busy);
  } else if (hold == FlagHold::kNotCreated) {
    // Without its flag the mailer could be at the node's files meanwhile; and an outbound in
    // which no flag can be made takes no flow file either.
  } else if (save_mode) {
    SaveFlowFiles(ctx, state, node, outbound_dir, backup_dir);
  } else {
    RestoreBackupList(ctx, state, node, outbound_dir, backup_dir);
  }
  ctx.console.WriteLine("");
  // Only a flag the pass holds is ever deleted.
  if (hold == FlagHold::kOwned) std::ignore = ctx.platform.DeleteFile(flag);
}

/// Whether the outbound folder is there; reports it when it is not.
bool OutboundPresent(base::RunContext& ctx) {
  const std::string& outbound = ctx.config.settings.outbound_path;
  platform::EntryInfo info;
  platform::Status status = ctx.platform.Stat(outbound, info);
  if (status == platform::kOk && info.kind == platform::EntryKind::kDirectory) return true;
  if (status == platform::kOk) status = platform::kPathNotFound;  // a file of that name
  base::ReportFailure(ctx, "nothing saved or restored, no outbound folder", outbound, status);
  return false;
}

}  // namespace

void SavePass(base::RunContext& ctx) {
  base::LogBegin(ctx, "SAVE");
  // Held attaches that no node of the configuration gives back any more are told once a day.
  LogOrphansOnceADay(ctx);
  ctx.console.WriteLine("");
  MoveState state{.within_limit = false,
                  .something_moved = false,
                  .listed_folders = {},
                  .outbound = OutboundFolder(ctx.platform, ctx.config.settings.outbound_path)};
  const bool failed_before = ctx.part_failed;
  ctx.part_failed = false;
  // Without nodes there is nothing to look for in the outbound, present or not.
  if (!ctx.config.nodes.empty() && OutboundPresent(ctx)) {
    for (const NodeEntry& node : ctx.config.nodes) ProcessNode(ctx, state, node);
  }
  // A pass that failed in part has said so; "Nothing to do !" would hide it.
  if (!state.something_moved && !ctx.part_failed) {
    base::LogLine(ctx, LogKind::kSummary, "Nothing to do !");
  }
  ctx.part_failed = ctx.part_failed || failed_before;
  base::LogEnd(ctx);
}

bool InBackupWindow(std::int16_t from, std::int16_t until, std::int16_t now) {
  constexpr std::int16_t kMinutesPerDay = 1440;
  if (until < from) return (now >= 0 && now < until) || (now >= from && now < kMinutesPerDay);
  if (from < until) return now >= from && now < until;
  return false;  // equal ends: never saved, always restored
}

}  // namespace tvx::save
