// The status of every node: reading it and the table of 80 columns (the JSON document is in
// status_json.cpp).
#include "stat/status_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/text.h"
#include "save/attaches.h"
#include "stat/queue.h"
#include "stat/stat_table.h"

namespace tvx::stat {

namespace {

constexpr std::size_t kTableWidth = 80;
constexpr std::size_t kAddressWidth = 18;
// Just wide enough for "closes 01-04 06:00": 7 + 5 + 1 + 5 characters.
constexpr std::size_t kNextWidth = 18;
constexpr std::size_t kBytesWidth = 11;

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Two(int value) {
  return base::ZeroPad(value, 2);
}

std::string FlagName(std::size_t index) {
  return "." + std::string(kMailerFlags[index]);
}

std::int64_t AgeSince(std::int64_t now, std::int64_t then) {
  // A file stamped later than `now`, as after a clock change, counts as 0 seconds old and not as a
  // negative age.
  return std::max<std::int64_t>(now - then, 0);
}

/// What needs attention in one node's row.
std::vector<std::string> AttentionOf(const NodeStatus& status) {
  std::vector<std::string> texts;
  if (status.journal) {
    texts.emplace_back("a move was left unfinished (its journal stands): SAVE settles it first");
  }
  if (status.queue.unreadable) texts.emplace_back("a flow file or the backup list cannot be read");
  // The indexes 0 and 1 rest on the order of kMailerFlags; a new flag put in front would shift
  // them.
  for (std::size_t i = 0; i < 2; ++i) {  // .bsy and .csy hold SAVE off the node
    const MailerFlag& flag = status.flags[i];
    // A flag of unknown age raises nothing, nor does one that is exactly 12 hours old.
    if (flag.present && flag.age && *flag.age > kStaleFlagSeconds) {
      texts.push_back(FlagName(i) + " flag stands for " + AgeText(*flag.age) +
                      ": SAVE leaves the node alone while it stands");
    }
  }
  return texts;
}

/// "closes 01-04 06:00", "opens  01-04 22:00" or "never changes".
std::string NextChangeText(const base::WindowState& window) {
  // An open window can only close next and a closed one only open, so one of the two times is
  // picked. Without a time the window has no change ahead.
  const auto& next = window.open ? window.next_close : window.next_open;
  if (!next) return window.open ? "never closes" : "never opens";
  // "opens" carries a second blank so that the dates stand below one another whichever word is
  // used.
  return std::string(window.open ? "closes " : "opens  ") + Two(next->month) + "-" +
         Two(next->day) + " " + Two(next->hour) + ":" + Two(next->minute);
}

/// Appends `words` to `lines`, starting a new indented line where the last would pass 80.
void Flow(std::vector<std::string>& lines, const std::vector<std::string>& words) {
  constexpr std::string_view kIndent = "    ";
  std::string line(kIndent);
  for (const std::string& word : words) {
    // The first test keeps a long word from leaving a line of blanks only in front of it. With 40
    // characters on the line, a word of 38 still fits (40 + 2 + 38 = 80) and one of 39 moves to
    // the next line.
    if (line.size() > kIndent.size() && line.size() + 2 + word.size() > kTableWidth) {
      lines.push_back(line);
      line = kIndent;
    }
    if (line.size() > kIndent.size()) line += "  ";
    line += word;
  }
  // The last line is still open when the loop ends; without this push its words would be lost.
  lines.push_back(line);
}

}  // namespace

std::size_t StatusReport::AttentionCount() const {
  // The missing outbound folder belongs to no node, so it is counted here and not in a node's
  // attention list.
  std::size_t count = outbound_present ? 0 : 1;
  for (const NodeStatus& status : nodes) count += status.attention.size();
  return count;
}

StatusReport ReadStatus(base::RunContext& ctx) {
  StatusReport report;
  report.now = ctx.platform.Now();
  // One reading of the clock serves all nodes, so their ages can be compared with each other.
  const std::int64_t now = platform::EpochSecondsOf(report.now);
  const base::Settings& settings = ctx.config.settings;
  platform::EntryInfo info;
  // A plain file under that name counts as missing too. `info` is looked at only after Stat has
  // succeeded.
  report.outbound_present = ctx.platform.Stat(settings.outbound_path, info) == platform::kOk &&
                            info.kind == platform::EntryKind::kDirectory;
  // Both are made once, outside the loop, and handed to each node's read so that what was listed
  // for one node can serve the next.
  save::ListedFolders listed;
  save::OutboundFolder outbound(ctx.platform, settings.outbound_path);
  for (const base::NodeEntry& node : ctx.config.nodes) {
    NodeStatus status;
    status.node = node;
    status.queue = ReadNodeQueue(ctx, node, listed, outbound, QueueDetail::kWithTimes);
    // Without a time for the list, held_age stays empty, which differs from an age of 0.
    if (status.queue.held_list_changed) {
      status.held_age = AgeSince(now, *status.queue.held_list_changed);
    }
    const std::string outbound_dir = base::NodeOutboundDir(settings, node);
    for (std::size_t i = 0; i < kMailerFlags.size(); ++i) {
      const std::string path = save::NodeFilePath(outbound_dir, node, kMailerFlags[i]);
      // Any failure of Stat counts as no flag, and so does a folder that happens to bear the
      // flag's name.
      if (ctx.platform.Stat(path, info) != platform::kOk ||
          info.kind != platform::EntryKind::kFile) {
        continue;
      }
      status.flags[i].present = true;
      // A time of 0 is taken as unknown: the flag is present without an age, shown as "?" in the
      // table and null in the JSON document.
      if (info.modified != 0) status.flags[i].age = AgeSince(now, info.modified);
    }
    status.journal = save::MovePending(ctx, node, base::NodeBackupDir(settings, node));
    // This has to follow the queue, the flags and the journal, because AttentionOf reads all three
    // from `status`.
    status.attention = AttentionOf(status);
    report.nodes.push_back(std::move(status));
  }
  return report;
}

// Gives the two largest units at most and drops the rest without rounding: 11,100 seconds are 3
// hours and 300 seconds, so "3h05m", and 183,600 seconds are "2d03h" and stay so for the next 59
// minutes.
std::string AgeText(std::int64_t seconds) {
  constexpr std::int64_t kMinute = 60;
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kDay = 86400;
  const auto two = [](std::int64_t value) { return base::ZeroPad(static_cast<int>(value), 2); };
  if (seconds < kMinute) return std::to_string(seconds) + "s";
  if (seconds < kHour) return std::to_string(seconds / kMinute) + "m";
  if (seconds < kDay)
    return std::to_string(seconds / kHour) + "h" + two(seconds % kHour / kMinute) + "m";
  return std::to_string(seconds / kDay) + "d" + two(seconds % kDay / kHour) + "h";
}

std::vector<std::string> StatusTable(const StatusReport& report) {
  std::vector<std::string> lines;
  lines.push_back("Tolvanix status " + base::IsoTime(report.now));
  // One more than the address width, for the blank that each row starts with.
  lines.push_back(Padded(" System", kAddressWidth + 1) +
                  " Window    Now    Next change            Waiting        Held");
  lines.push_back(std::string(kTableWidth - 1, '-'));
  if (!report.outbound_present) lines.emplace_back("  ! the outbound folder is missing");
  std::uint64_t waiting_bytes = 0;
  std::uint64_t held_bytes = 0;
  std::size_t waiting_lines = 0;
  std::size_t held_lines = 0;
  for (const NodeStatus& status : report.nodes) {
    const base::NodeQueue& queue = status.queue;
    const base::NodeEntry& node = status.node;
    std::string address = base::AddressText(node.address);
    if (address.size() > kAddressWidth) {
      // A long address stands on a line of its own, so that the row keeps its columns.
      lines.push_back(" " + address);
      // The row below then starts with blanks where the address would stand.
      address.clear();
    }
    // The fields and their blanks come to 1 + 18 + 1 + 9 + 1 + 6 + 1 + 18 + 1 + 11 + 1 + 11 = 79
    // characters, the length of the rule lines. A byte count of more than 11 digits pushes the row
    // wider.
    lines.push_back(" " + Padded(address, kAddressWidth) + " " +
                    Padded(base::WindowField(node), 9) + " " +
                    Padded(queue.window.open ? "open" : "closed", 6) + " " +
                    Padded(NextChangeText(queue.window), kNextWidth) + " " +
                    RightAligned(std::to_string(queue.WaitingBytes()), kBytesWidth) + " " +
                    RightAligned(std::to_string(queue.HeldBytes()), kBytesWidth));
    std::string waiting = "waiting";
    for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
      waiting +=
          " " + std::string(base::kFlowTypes[i]) + " " + std::to_string(queue.waiting[i].size());
    }
    std::vector<std::string> words = {
        "MR " + base::ZeroPad(node.max_restore, 3) + " MS " + base::ZeroPad(node.max_save, 3),
        waiting, "held " + std::to_string(queue.held.size())};
    // The sign is ">=" because the age is that of the whole list, the least time that each of its
    // lines has been held. An empty list has no line to say this of.
    if (status.held_age && !queue.held.empty()) {
      words.push_back("held >= " + AgeText(*status.held_age));
    }
    for (std::size_t i = 0; i < kMailerFlags.size(); ++i) {
      if (!status.flags[i].present) continue;
      words.push_back(FlagName(i) + " " +
                      (status.flags[i].age ? AgeText(*status.flags[i].age) : std::string("?")));
    }
    if (status.journal) words.emplace_back("journal unsettled");
    Flow(lines, words);
    // Each text is passed as a single word, so it starts on a line of its own.
    for (const std::string& text : status.attention) Flow(lines, {"! " + text});
    waiting_bytes += queue.WaitingBytes();
    held_bytes += queue.HeldBytes();
    waiting_lines += queue.WaitingLines();
    held_lines += queue.held.size();
  }
  lines.push_back(std::string(kTableWidth - 1, '-'));
  const std::string nodes = std::to_string(report.nodes.size());
  // The label takes 80 - 2 * 12 - 1 = 55 characters, as much as a row has in front of its two
  // sums, so the totals stand below them.
  lines.push_back(Padded(" Total, " + nodes + (report.nodes.size() == 1 ? " node" : " nodes"),
                         kTableWidth - 2 * (kBytesWidth + 1) - 1) +
                  " " + RightAligned(std::to_string(waiting_bytes), kBytesWidth) + " " +
                  RightAligned(std::to_string(held_bytes), kBytesWidth));
  const std::size_t attention = report.AttentionCount();
  // Two words, so a line break can fall only between the sums and the verdict on attention.
  Flow(lines,
       {"lines waiting " + std::to_string(waiting_lines) + ", held " + std::to_string(held_lines) +
            ", bytes in all " + std::to_string(waiting_bytes + held_bytes),
        attention == 0 ? std::string("nothing needs attention")
                       : std::to_string(attention) +
                             (attention == 1 ? " thing needs" : " things need") + " attention"});
  return lines;
}

}  // namespace tvx::stat
