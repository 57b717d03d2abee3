#include "stat/queue.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "platform/files.h"
#include "save/save_pass.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::stat {

namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 1440;

/// The file attach lines of one list file that still wait, as written; none when it is missing
/// or cannot be read (`unreadable` is set then). Every byte of the file belongs to its lines,
/// as the save pass reads them (a Ctrl-Z too), and a line the mailer has marked as sent waits
/// no more.
std::vector<std::string> AttachLines(platform::Platform& platform, std::string_view path,
                                     save::OutboundFolder& outbound, bool& unreadable) {
  std::string text;
  const platform::Status status = platform::ReadWholeFile(platform, path, text);
  if (status != platform::kOk) {
    if (status != platform::kFileNotFound && status != platform::kPathNotFound) unreadable = true;
    return {};
  }
  std::vector<std::string> lines = platform::SplitAllTextLines(text);
  // The classification ignores letter case, and the size is taken of the line as written:
  // an upper-cased copy would no longer name the file on a case-sensitive host.
  std::erase_if(lines, [&](const std::string& line) {
    return save::IsSentLine(line) || !save::ClassifyFlowLine(line, outbound).IsFileAttach();
  });
  return lines;
}

std::vector<base::QueuedAttach> Sized(platform::Platform& platform,
                                      const std::vector<std::string>& lines) {
  std::vector<base::QueuedAttach> attaches;
  attaches.reserve(lines.size());
  for (const std::string& line : lines)
    attaches.push_back({line, save::AttachSize(platform, line)});
  return attaches;
}

}  // namespace

base::WindowState WindowStateAt(const base::NodeEntry& node, const platform::LocalTime& now) {
  const auto from = static_cast<std::int16_t>(node.from_hour * kMinutesPerHour + node.from_minute);
  const auto until =
      static_cast<std::int16_t>(node.until_hour * kMinutesPerHour + node.until_minute);
  const int minute = now.hour * kMinutesPerHour + now.minute;
  const auto open_at = [&](int minutes_ahead) {
    return save::InBackupWindow(
        from, until, static_cast<std::int16_t>((minute + minutes_ahead) % kMinutesPerDay));
  };
  base::WindowState state;
  state.open = open_at(0);
  // The rule repeats every day, so two days ahead hold the next opening and closing if any.
  platform::LocalTime this_minute = now;
  this_minute.second = 0;
  const std::int64_t start = platform::EpochSecondsOf(this_minute);
  bool previous = state.open;
  for (int ahead = 1; ahead <= 2 * kMinutesPerDay; ++ahead) {
    const bool open = open_at(ahead);
    if (open != previous) {
      auto& next = open ? state.next_open : state.next_close;
      if (!next) next = platform::LocalTimeOf(start + ahead * 60, now.utc_offset);
    }
    if (state.next_open && state.next_close) break;
    previous = open;
  }
  return state;
}

base::NodeQueue ReadNodeQueue(base::RunContext& ctx, const base::NodeEntry& node,
                              save::ListedFolders& listed, save::OutboundFolder& outbound,
                              QueueDetail detail) {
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
  base::NodeQueue queue;
  // The four flow files, then the backup list.
  std::array<std::vector<std::string>, 5> lists;
  for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
    lists[i] =
        AttachLines(ctx.platform, save::FlowFilePath(outbound_dir, node, base::kFlowTypes[i]),
                    outbound, queue.unreadable);
  }
  const std::string backup_list = save::BackupListPath(backup_dir, node);
  lists[4] = AttachLines(ctx.platform, backup_list, outbound, queue.unreadable);
  save::ListFoldersOfLines(ctx.platform, lists, listed);
  for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
    queue.waiting[i] = Sized(ctx.platform, lists[i]);
  }
  queue.held = Sized(ctx.platform, lists[4]);
  if (detail == QueueDetail::kWithTimes) {
    platform::EntryInfo info;
    if (ctx.platform.Stat(backup_list, info) == platform::kOk &&
        info.kind == platform::EntryKind::kFile && info.modified != 0) {
      queue.held_list_changed = info.modified;
    }
    queue.window = WindowStateAt(node, ctx.platform.Now());
  }
  return queue;
}

}  // namespace tvx::stat
