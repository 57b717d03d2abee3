#include "save/save_pass.h"

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/held_words.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "save/attaches.h"
#include "save/busy_flags.h"
#include "save/orphans.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::save {

namespace {

using base::LogKind;
using base::NodeEntry;

constexpr int kMinutesPerHour = 60;

/// A node of a batch: its work, and its busy flag on its way.
struct BatchNode {
  NodeWork work;
  bool save_mode = false;
  bool ready = false;  // its outbound folder is there (or made): it gets a busy flag
  FlagClaim claim;
};

std::string WindowText(const NodeEntry& node);
std::int16_t MinuteOfDay(int hour, int minute);
bool NodeFolderReady(base::RunContext& ctx, const NodeEntry& node, bool save_mode,
                     std::string_view backup_dir, std::string_view flag);
void BeginNode(base::RunContext& ctx, BatchNode& entry);
void ProcessBatch(base::RunContext& ctx, MoveState& state, std::span<const NodeEntry* const> nodes);
std::vector<std::vector<const NodeEntry*>> Batches(base::RunContext& ctx);
bool OutboundPresent(base::RunContext& ctx);

}  // namespace

void SavePass(base::RunContext& ctx) {
  base::LogBegin(ctx, "SAVE");
  // Held attaches that no node of the configuration gives back any more are told once a day.
  LogOrphansOnceADay(ctx);
  base::ScreenLine(ctx, "");
  MoveState state{.within_limit = false,
                  .something_moved = false,
                  .listed_folders = {},
                  .outbound = OutboundFolder(ctx.platform, ctx.config.settings.outbound_path)};
  const bool failed_before = ctx.part_failed;
  ctx.part_failed = false;
  // Without nodes there is nothing to look for in the outbound, present or not.
  if (!ctx.config.nodes.empty() && OutboundPresent(ctx)) {
    for (const auto& batch : Batches(ctx)) ProcessBatch(ctx, state, batch);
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

namespace {

std::string WindowText(const NodeEntry& node) {
  return " (backup time " + base::ZeroPad(node.from_hour, 2) + base::ZeroPad(node.from_minute, 2) +
         "-" + base::ZeroPad(node.until_hour, 2) + base::ZeroPad(node.until_minute, 2) + ")";
}

std::int16_t MinuteOfDay(int hour, int minute) {
  return static_cast<std::int16_t>(hour * kMinutesPerHour + minute);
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

/// The first step of a node: its heading, its window, its folders, its busy flag written.
void BeginNode(base::RunContext& ctx, BatchNode& entry) {
  const NodeEntry& node = *entry.work.node;
  const base::HoldWords hold(ctx, entry.work.words);
  const std::string processing =
      "Processing node " + base::AddressText(node.address) + WindowText(node);
  base::ScreenLine(ctx, processing);
  base::LogLine(ctx, LogKind::kDetail, processing);
  // The time is read once per node; seconds do not count.
  const platform::LocalTime now = ctx.platform.Now();
  entry.save_mode = InBackupWindow(MinuteOfDay(node.from_hour, node.from_minute),
                                   MinuteOfDay(node.until_hour, node.until_minute),
                                   MinuteOfDay(now.hour, now.minute));
  const base::Settings& settings = ctx.config.settings;
  entry.work.outbound_dir = base::NodeOutboundDir(settings, node);
  entry.work.backup_dir = base::NodeBackupDir(settings, node);
  const std::string flag = NodeFilePath(entry.work.outbound_dir, node, "bsy");
  entry.ready = NodeFolderReady(ctx, node, entry.save_mode, entry.work.backup_dir, flag);
  // A node left alone (a busy or call flag stands, or no flag can be made, when the outbound
  // takes no flow file either) gets neither step: the mailer could be at its files meanwhile.
  if (entry.ready) entry.claim = PrepareBusyFlag(ctx, node, flag);
}

/// Works on a batch of nodes together: their busy flags are taken with one flush, their moves
/// planned one after another and made together (`CommitBatch`), then each node's words come out
/// in turn, and the flags go.
void ProcessBatch(base::RunContext& ctx, MoveState& state,
                  std::span<const NodeEntry* const> nodes) {
  std::vector<BatchNode> entries(nodes.size());
  std::vector<FlagClaim*> claims;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    entries[i].work.node = nodes[i];
    BeginNode(ctx, entries[i]);
    if (entries[i].ready) claims.push_back(&entries[i].claim);
  }
  FlushBusyFlags(ctx, claims);
  std::vector<NodeWork*> owned;
  for (BatchNode& entry : entries) {
    if (!entry.ready) continue;
    const base::HoldWords hold(ctx, entry.work.words);
    if (PlaceBusyFlag(ctx, *entry.work.node, entry.claim) != FlagHold::kOwned) continue;
    if (entry.save_mode) {
      PlanHold(ctx, state, entry.work);
    } else {
      PlanRestore(ctx, state, entry.work);
    }
    owned.push_back(&entry.work);
  }
  CommitBatch(ctx, state, owned);
  for (BatchNode& entry : entries) {
    base::ReleaseWords(ctx, entry.work.words);
    base::ScreenLine(ctx, "");
    // Only a flag the pass holds is ever deleted.
    if (entry.ready && entry.claim.hold == FlagHold::kOwned) {
      ReleaseBusyFlag(ctx, *entry.work.node, entry.claim.flag);
    }
  }
}

/// The nodes in batches: every node of the table in one, but that a node whose busy flag is
/// one that the batch holds already (the same node listed twice) starts the next one.
std::vector<std::vector<const NodeEntry*>> Batches(base::RunContext& ctx) {
  std::vector<std::vector<const NodeEntry*>> batches(1);
  std::set<std::string> flags;
  for (const NodeEntry& node : ctx.config.nodes) {
    const std::string flag = util::AsciiUpperCase(
        NodeFilePath(base::NodeOutboundDir(ctx.config.settings, node), node, "bsy"));
    if (!flags.insert(flag).second) {
      batches.emplace_back();
      flags = {flag};
    }
    batches.back().push_back(&node);
  }
  return batches;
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

}  // namespace tvx::save
