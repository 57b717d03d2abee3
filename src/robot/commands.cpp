#include "robot/commands.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

#include "base/context.h"
#include "base/dirs.h"
#include "base/log.h"
#include "base/msgid.h"
#include "base/report.h"
#include "msgbase/msg_format.h"
#include "msgbase/netmail_access.h"
#include "platform/files.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::robot {

namespace {

using base::LogKind;
using base::NodeEntry;
using base::ZeroPad;

constexpr std::size_t kHelpLineMax = 255;
constexpr std::string_view kTearLine = "--- Tolvanix+";
constexpr std::string_view kHelpMissing = "Help not available !";

/// The %TIME argument "HHMM-HHMM" as a window, when it has that form. A field that reads as a
/// negative number ("-1") does not fit a window field, and a clock time such as 00:-1 means
/// nothing a sysop could have wanted, so such a line is ignored like any other malformed one.
std::optional<BackupWindow> TimeArgument(std::string_view argument) {
  constexpr std::size_t kLength = 9;
  constexpr std::size_t kDashPosition = 4;
  if (argument.size() != kLength || argument[kDashPosition] != '-') return std::nullopt;
  std::array<std::uint16_t, 4> fields{};
  constexpr std::array<std::size_t, 4> kStarts = {0, 2, 5, 7};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::int32_t value = util::ConfigNumber(argument.substr(kStarts[i], 2));
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    fields[i] = static_cast<std::uint16_t>(value);
  }
  return BackupWindow{fields[0], fields[1], fields[2], fields[3]};
}

/// A requested limit bounded to 0 .. `global_max`. A negative global maximum cannot bound an
/// unsigned limit; it is taken as 0, so the node then can only lower its limits to 0.
std::uint16_t ClampedLimit(std::string_view argument, std::int16_t global_max) {
  const std::int32_t upper = std::max<std::int32_t>(global_max, 0);
  return static_cast<std::uint16_t>(std::clamp(util::ConfigNumber(argument), 0, upper));
}

std::string Hhmm(std::uint16_t hour, std::uint16_t minute) {
  return ZeroPad(hour, 2) + ZeroPad(minute, 2);
}

std::string Nnn(std::uint16_t value) {
  return ZeroPad(value, 3);
}

std::string WindowText(std::uint16_t from_hour, std::uint16_t from_minute, std::uint16_t until_hour,
                       std::uint16_t until_minute) {
  return "from " + Hhmm(from_hour, from_minute) + " until " + Hhmm(until_hour, until_minute) + ".";
}

/// A block's opening: an empty line, the title underlined with "=", an empty line.
std::vector<std::string> Heading(const std::string& title) {
  return {"", title, std::string(title.size(), '='), ""};
}

}  // namespace

CommandOutcome StartOutcome(const NodeEntry& node) {
  CommandOutcome outcome;
  outcome.old_window = {node.from_hour, node.from_minute, node.until_hour, node.until_minute};
  outcome.old_password = node.password;
  outcome.old_max_save = node.max_save;
  outcome.old_max_restore = node.max_restore;
  return outcome;
}

void ApplyCommandLine(const base::Settings& settings, std::string_view upper_line, NodeEntry& node,
                      CommandOutcome& outcome) {
  // The word must stand at the very start of the line; the one character after it is not
  // looked at, and each argument comes from fixed positions.
  if (upper_line.starts_with("%HELP")) outcome.help = true;
  if (upper_line.starts_with("%STATUS")) outcome.status = true;
  if (upper_line.starts_with("%LIST")) outcome.list = true;
  if (upper_line.starts_with("%TIME")) {
    if (const auto window = TimeArgument(util::Substring(upper_line, 6))) {
      node.from_hour = window->from_hour;
      node.from_minute = window->from_minute;
      node.until_hour = window->until_hour;
      node.until_minute = window->until_minute;
      outcome.time_changed = outcome.status = true;
    }
  }
  if (upper_line.starts_with("%MAXSAVE")) {
    node.max_save = ClampedLimit(util::Substring(upper_line, 9, 3), settings.global_max_save);
    outcome.max_save_changed = outcome.status = true;
  }
  if (upper_line.starts_with("%MAXREST")) {
    node.max_restore = ClampedLimit(util::Substring(upper_line, 9, 3), settings.global_max_restore);
    outcome.max_restore_changed = outcome.status = true;
  }
  if (upper_line.starts_with("%PWD")) {
    // An empty argument is taken too: the node then locks itself out of the robot, since an
    // empty password never authenticates, until the sysop of this system gives it a new one.
    // Only the first 8 characters are kept, and blanks behind them are not part of the value.
    const std::string_view value =
        util::TrimEnd(util::Substring(upper_line, 5).substr(0, kPasswordLength));
    if (IsValidPasswordValue(value)) {
      node.password = std::string(value);
      outcome.password_changed = true;
      outcome.password_refused = false;
    } else {
      outcome.password_refused = true;
    }
    outcome.status = true;
  }
}

CommandOutcome ApplyCommands(base::RunContext& ctx, msgbase::NetmailReader& message,
                             const PollRequest& request) {
  NodeEntry& node = ctx.config.nodes.at(request.node_index);
  CommandOutcome outcome = StartOutcome(node);
  // Every body line counts, kludge lines included; the line read at the end is no line.
  message.RewindText();
  std::string line = util::UpperCase(message.ReadLine(kRobotLineWidth));
  while (!message.AtEndOfText()) {
    ApplyCommandLine(ctx.settings(), line, node, outcome);
    line = util::UpperCase(message.ReadLine(kRobotLineWidth));
  }
  return outcome;
}

bool IsValidPasswordValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c >= '!' && c <= '~' && c != '='; });
}

bool SameSettings(const NodeEntry& a, const NodeEntry& b) {
  return a.from_hour == b.from_hour && a.from_minute == b.from_minute &&
         a.until_hour == b.until_hour && a.until_minute == b.until_minute &&
         a.max_save == b.max_save && a.max_restore == b.max_restore && a.password == b.password;
}

std::vector<ReplyBlock> ReplyBlocks(const NodeEntry& node, const CommandOutcome& outcome,
                                    const std::optional<std::vector<std::string>>& help_lines) {
  std::vector<ReplyBlock> blocks;
  // Changes that could not be kept are not told as made: the reply says so instead, and the
  // status block shows the setup that stands.
  const bool kept = !outcome.not_kept;
  if (kept && outcome.time_changed) {
    ReplyBlock block{"Changing backup time", Heading("Changing backup time")};
    const BackupWindow& old = outcome.old_window;
    block.lines.push_back("Old backup time : " + WindowText(old.from_hour, old.from_minute,
                                                            old.until_hour, old.until_minute));
    block.lines.push_back("New backup time : " + WindowText(node.from_hour, node.from_minute,
                                                            node.until_hour, node.until_minute));
    block.lines.emplace_back();
    blocks.push_back(std::move(block));
  }
  if (kept && outcome.password_changed) {
    // The old and the new password go to the node's own sysop, who asked for the change; they
    // are never logged.
    ReplyBlock block{"Changing user password", Heading("Changing user password")};
    block.lines.push_back("Old password : " + outcome.old_password);
    block.lines.push_back("New password : " + node.password);
    block.lines.emplace_back();
    blocks.push_back(std::move(block));
  }
  if (outcome.password_refused) {
    ReplyBlock block{"Refusing password change", Heading("Password not changed")};
    block.lines.emplace_back("A password may hold only the characters ! to ~ other than =,");
    block.lines.emplace_back("at most 8 of them; the value asked for holds another one.");
    block.lines.emplace_back("The password stays as it was.");
    block.lines.emplace_back();
    blocks.push_back(std::move(block));
  }
  if (kept && (outcome.max_save_changed || outcome.max_restore_changed)) {
    ReplyBlock block{"Changing MaxSave/MaxRestore", Heading("Changing MaxSave/MaxRestore")};
    block.lines.push_back("MaxSave    - old : " + Nnn(outcome.old_max_save) +
                          " new : " + Nnn(node.max_save));
    block.lines.push_back("MaxRestore - old : " + Nnn(outcome.old_max_restore) +
                          " new : " + Nnn(node.max_restore));
    block.lines.emplace_back();
    blocks.push_back(std::move(block));
  }
  if (outcome.not_kept) {
    ReplyBlock block{"Changes not kept", Heading("Changes not kept")};
    block.lines.emplace_back("The changes could not be saved on this system and are not in force:");
    block.lines.emplace_back("the setup below is the one that stands. Your request stays here and");
    block.lines.emplace_back("is tried again on the next run.");
    block.lines.emplace_back();
    blocks.push_back(std::move(block));
  }
  if (outcome.status) {
    ReplyBlock block{"Sending status", Heading("Setup for " + base::AddressText(node.address))};
    block.lines.push_back("Backup      : " + WindowText(node.from_hour, node.from_minute,
                                                        node.until_hour, node.until_minute));
    block.lines.push_back("MaxSave     : " + Nnn(node.max_save));
    block.lines.push_back("MaxRestore  : " + Nnn(node.max_restore));
    block.lines.push_back("Attach-Type : " + node.flow_type);
    block.lines.push_back("Password    : " + node.password);
    blocks.push_back(std::move(block));
  }
  if (outcome.help) {
    ReplyBlock block{"Sending help", {""}};
    if (help_lines) {
      block.lines.insert(block.lines.end(), help_lines->begin(), help_lines->end());
    } else {
      block.lines.emplace_back(kHelpMissing);
    }
    block.lines.emplace_back();
    blocks.push_back(std::move(block));
  }
  return blocks;
}

ReplyBlock ListBlock(const NodeEntry& node, const base::NodeQueue& queue) {
  ReplyBlock block{"Sending list", Heading("Waiting for " + base::AddressText(node.address))};
  std::size_t shown = 0;
  std::size_t total = queue.held.size();
  // Only the file's own name is told: the folders it lies in are this system's business.
  const auto add = [&](std::string_view what, const base::QueuedAttach& attach,
                       std::string_view flavour) {
    if (shown == kListLineMax) return;
    ++shown;
    std::string size = std::to_string(attach.size);
    if (size.size() < 11) size.insert(0, 11 - size.size(), ' ');
    std::string line =
        std::string(what) + size + "  " + util::EscapedText(util::LastComponent(attach.line));
    if (!flavour.empty()) line += " (" + std::string(flavour) + ")";
    block.lines.push_back(std::move(line));
  };
  for (const base::QueuedAttach& attach : queue.held) add("Held   ", attach, "");
  for (std::size_t i = 0; i < queue.waiting.size(); ++i) {
    total += queue.waiting[i].size();
    for (const base::QueuedAttach& attach : queue.waiting[i]) {
      add("Waiting", attach, base::kFlowTypes[i]);
    }
  }
  if (total == 0) block.lines.emplace_back("Nothing waits for you here.");
  if (total > shown) {
    block.lines.push_back("... and " + std::to_string(total - shown) + " more not listed");
  }
  const auto files = [](std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
  };
  block.lines.emplace_back();
  block.lines.push_back("Held back   : " + std::to_string(queue.HeldBytes()) + " bytes in " +
                        files(queue.held.size()) + ", MaxSave " + Nnn(node.max_save) + " = " +
                        std::to_string(node.max_save * base::kLimitUnit) + " bytes");
  block.lines.push_back("Waiting     : " + std::to_string(queue.WaitingBytes()) + " bytes in " +
                        files(queue.WaitingLines()) + ", MaxRestore " + Nnn(node.max_restore) +
                        " = " + std::to_string(node.max_restore * base::kLimitUnit) + " bytes");
  block.lines.push_back(
      "Window      : " +
      WindowText(node.from_hour, node.from_minute, node.until_hour, node.until_minute) +
      (queue.window.open ? " Open now." : " Closed now."));
  block.lines.push_back("Closes next : " + (queue.window.next_close
                                                ? base::IsoTime(*queue.window.next_close) +
                                                      ", when held attaches come back"
                                                : std::string("never")));
  block.lines.emplace_back();
  return block;
}

std::optional<std::vector<std::string>> ReadHelpFile(base::RunContext& ctx) {
  // The help file lies beside the configuration, in the directory the program started in.
  const std::string path = base::BesideConfiguration(ctx.config.source, kHelpFileName);
  std::vector<std::string> lines;
  if (platform::ReadTextLines(ctx.platform, path, lines) != platform::kOk) return std::nullopt;
  lines = platform::AtLeastOneLine(std::move(lines));
  for (std::string& line : lines) {
    if (line.size() > kHelpLineMax) line.resize(kHelpLineMax);
  }
  return lines;
}

bool WriteReply(base::RunContext& ctx, msgbase::NetmailWriter& message, const PollRequest& request,
                const CommandOutcome& outcome, const base::QueueReader& read_queue) {
  const NodeEntry& node = ctx.config.nodes.at(request.node_index);
  const base::NetAddress& own = ctx.config.own_addresses.at(request.own_address_index);
  platform::Platform& platform = ctx.platform;

  message.SetMailKind(msgbase::kNetmailKind);
  message.StartNewMessage();
  message.SetFromName(base::kRobotName);
  // Destination first, then origin: the second setter writes the INTL line, exactly once.
  message.SetAddresses(node.address, own);
  message.SetToName(request.from_name);
  message.SetSubject(kReplySubject);
  message.SetDateText(msgbase::DateTextOf(msgbase::NowPacked(platform)));
  message.SetTimeText(msgbase::TimeTextOf(msgbase::NowPacked(platform)));
  message.SetAttrLocal(true);
  message.SetAttrPrivate(true);
  message.SetAttrKillSent(true);
  message.SetReplyTo(0);
  const std::string control_a(1, msgbase::kControlA);
  message.WriteKludgeLine(control_a + "MSGID: " + base::AddressText(own) + " " +
                          base::NextMsgIdSerial(ctx));
  message.WriteKludgeLine(control_a + "PID: Tolvanix " + std::string(ctx.VersionText()));

  const auto help_lines = outcome.help ? ReadHelpFile(ctx) : std::nullopt;
  std::vector<ReplyBlock> blocks = ReplyBlocks(node, outcome, help_lines);
  if (outcome.list) {
    // After the status block, before the help.
    const auto help = outcome.help ? blocks.end() - 1 : blocks.end();
    blocks.insert(help, read_queue ? ListBlock(node, read_queue(node))
                                   : ReplyBlock{"Sending list", {"", "List not available !", ""}});
  }
  for (const ReplyBlock& block : blocks) {
    base::LogLine(ctx, LogKind::kAction, block.log_text);
    for (const std::string& line : block.lines) message.WriteLine(line);
  }
  message.WriteLine("");
  message.WriteLine(kTearLine);
  const msgbase::Status status = message.SaveMessage();
  if (status == msgbase::kStatusOk && message.MessageStatus() == msgbase::kStatusOk) return true;
  // The request stays in the area and is answered by a later run.
  base::ReportFailure(ctx, "cannot save the reply in", ctx.settings().netmail_path,
                      status != msgbase::kStatusOk ? status : message.MessageStatus());
  return false;
}

}  // namespace tvx::robot
