// The robot's commands and its reply: what one authenticated request changes in its node's
// entry, and the netmail from "DaveVad" that reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/queue.h"
#include "base/text.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::msgbase {
class NetmailReader;
class NetmailWriter;
}  // namespace tvx::msgbase

namespace tvx::robot {

inline constexpr std::size_t kRobotLineWidth = 78;
inline constexpr std::size_t kPasswordLength = 8;
inline constexpr std::string_view kHelpFileName = "tolvanix.hlp";
inline constexpr std::string_view kReplySubject = "Tolvanix change requests";
/// The most attaches a %LIST block names; a line tells how many more there are.
inline constexpr std::size_t kListLineMax = 200;

/// One message under examination, as the robot pass fills it.
struct PollRequest {
  base::NetAddress origin;            // header net/node, zone from INTL, point from FMPT
  base::NetAddress destination;       // as the message object reads it
  std::string from_name;              // as it stands; the reply goes to this name
  std::size_t node_index = 0;         // into the node table (from 0)
  std::size_t own_address_index = 0;  // into the own address table (from 0)
  bool node_found = false;
  bool password_valid = false;
  bool address_valid = false;
  bool point_fits = true;  // an FMPT value outside 0..65535 names no node's point
  bool readable = true;    // the message was read whole

  /// Whether all three checks hold.

  /// Whether all three checks hold.
  bool Authenticated() const { return node_found && password_valid && address_valid; }
};

/// A node's backup window: from and until, hour and minute each.
struct BackupWindow {
  std::uint16_t from_hour = 0;
  std::uint16_t from_minute = 0;
  std::uint16_t until_hour = 0;
  std::uint16_t until_minute = 0;
};

/// What the commands of one request did, and the node's values before them.
struct CommandOutcome {
  bool help = false;
  bool status = false;  // %STATUS, or any change
  bool list = false;    // %LIST: what waits for the node
  bool time_changed = false;
  bool password_changed = false;
  bool max_save_changed = false;
  bool max_restore_changed = false;
  bool password_refused = false;  // a %PWD value with a character a password may not hold
  bool not_kept = false;          // the changes could not be written to the configuration
  BackupWindow old_window;
  std::string old_password;
  std::uint16_t old_max_save = 0;
  std::uint16_t old_max_restore = 0;

  /// Whether the request asked for %LIST and nothing else: it changes no setting.
  bool ListOnly() const {
    return list && !help && !status && !time_changed && !password_changed && !max_save_changed &&
           !max_restore_changed && !password_refused;
  }
};

/// One block of the reply: the text logged before it and its body lines.
struct ReplyBlock {
  std::string log_text;
  std::vector<std::string> lines;
};

/// A fresh outcome for `node`: no flags, the node's present values as the old ones.
CommandOutcome StartOutcome(const base::NodeEntry& node);

/// Carries out one body line, already upper-cased, on `node`: the line holds a command when
/// it begins with the command word. `settings` gives the upper bounds of the two limits.
void ApplyCommandLine(const base::Settings& settings, std::string_view upper_line,
                      base::NodeEntry& node, CommandOutcome& outcome);

/// Reads the body of the request just read (from its start) and carries out every command
/// line on the requesting node's entry; answers what was done.
CommandOutcome ApplyCommands(base::RunContext& ctx, msgbase::NetmailReader& message,
                             const PollRequest& request);

/// The blocks of the reply for `node` after the commands, in their order; `help_lines` are the
/// help file's lines, or nothing when it cannot be read.
std::vector<ReplyBlock> ReplyBlocks(const base::NodeEntry& node, const CommandOutcome& outcome,
                                    const std::optional<std::vector<std::string>>& help_lines);

/// The %LIST block for `node`: each held and each waiting attach (by its file name, control
/// bytes escaped) with its size, at most `kListLineMax` of them and then a line telling how
/// many more; the totals against the node's limits; when its window next closes.
ReplyBlock ListBlock(const base::NodeEntry& node, const base::NodeQueue& queue);

/// The lines of the help file "tolvanix.hlp" in the configuration's directory, each cut to
/// 255 characters; nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadHelpFile(base::RunContext& ctx);

/// Whether a `%PWD` value may become a password: only the characters "!" to "~" other than
/// "=" (a blank, a control byte, "=" or a byte above 126 could change what the NODE line says
/// when it is written), or nothing at all (the password is emptied).
bool IsValidPasswordValue(std::string_view value);

/// Whether the robot's settings of two entries are the same (window, limits, password).
bool SameSettings(const base::NodeEntry& a, const base::NodeEntry& b);

/// Writes and saves the answer netmail of `request` through `message`; the message object's
/// current number is then the reply's. `read_queue` tells what waits for the node, for a
/// %LIST block. Answers whether the reply was saved (a failure is reported).
[[nodiscard]] bool WriteReply(base::RunContext& ctx, msgbase::NetmailWriter& message,
                              const PollRequest& request, const CommandOutcome& outcome,
                              const base::QueueReader& read_queue = {});

}  // namespace tvx::robot
