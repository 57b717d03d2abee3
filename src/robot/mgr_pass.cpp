// The robot pass: search, check, answer, and only then let the request go.
//
// The order of one answered request keeps its command from being lost: the commands change the
// node in memory; when they changed anything the configuration is rewritten at once; the reply
// is saved, saying whether the change could be kept; only when the reply is saved and the
// change is on the disk is the request deleted. A request whose change could not be kept, or
// whose reply could not be saved, stays in the area for the next run, and the node keeps the
// settings that are on the disk.
#include "robot/mgr_pass.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

#include "base/context.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "msgbase/netmail_message.h"
#include "robot/commands.h"
#include "robot/refusals.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::robot {

namespace {

using base::LogKind;

/// The number of the last FMPT line of the body ("?FMPT n", the first character not looked
/// at), by the number rule over the whole rest of the line; nothing when there is none.
std::optional<std::int32_t> FmptValue(msgbase::NetmailReader& message) {
  std::optional<std::int32_t> value;
  message.RewindText();
  do {
    const std::string line = message.ReadLine(kRobotLineWidth);
    if (line.size() >= 5 && std::string_view(line).substr(1, 4) == "FMPT") {
      value = util::ConfigNumber(line.size() > 6 ? std::string_view(line).substr(6) : "");
    }
  } while (!message.AtEndOfText());
  return value;
}

/// Whether a password can authenticate anyone: an empty one, or one of blanks only, is no
/// secret (anyone can write the node's address and such a subject).
bool IsSecret(std::string_view password) {
  return !util::Trim(password).empty();
}

/// Reads the message the search stands on and checks it: the sender a node of today, the
/// subject that node's password, the destination an own address in the sender's zone. The
/// message is read once; the body is left at its end (ApplyCommands rewinds it).
PollRequest ExamineRequest(base::RunContext& ctx, msgbase::NetmailReader& message,
                           std::uint16_t default_zone) {
  PollRequest request;
  message.SetFallbackZone(default_zone);
  message.ReadMessage();
  request.origin = message.GetOrigAddress();
  // An FMPT value outside 0..65535 names no point that a NODE line can hold, so such a request
  // matches no node rather than a point its value would wrap around to.
  if (const auto point = FmptValue(message)) {
    request.point_fits = *point >= 0 && *point <= std::numeric_limits<std::uint16_t>::max();
    if (request.point_fits) request.origin.point = static_cast<std::uint16_t>(*point);
  }
  request.readable = message.MessageStatus() == msgbase::kStatusOk;

  const auto& nodes = ctx.config.nodes;
  for (std::size_t i = 0; request.point_fits && i < nodes.size() && !request.node_found; ++i) {
    if (nodes[i].address == request.origin) {
      request.node_found = true;
      request.node_index = i;
    }
  }
  if (!request.node_found) return request;

  // Only the first entry with the sender's address is tried.
  const base::NodeEntry& node = nodes[request.node_index];
  request.from_name = message.GetFromName();
  request.destination = message.GetDestAddress();
  const std::string subject = message.GetSubject();
  const std::string given = util::UpperCase(
      std::string_view(subject).substr(0, std::min(subject.size(), kPasswordLength)));
  request.password_valid = IsSecret(node.password) && given == node.password;

  const auto& own = ctx.config.own_addresses;
  if (request.origin.zone == request.destination.zone) {
    for (std::size_t i = 0; i < own.size() && !request.address_valid; ++i) {
      if (own[i] == request.destination) {
        request.address_valid = true;
        request.own_address_index = i;
      }
    }
  }
  return request;
}

/// Why a message to the robot is not an authenticated request, in words for the log (never
/// the password that was given).
std::string RefusalReason(const base::RunContext& ctx, const PollRequest& request) {
  if (!request.point_fits) return "its FMPT point is out of range";
  if (!request.node_found) return "not a node of today";
  if (!request.password_valid) {
    return IsSecret(ctx.config.nodes.at(request.node_index).password)
               ? "wrong password"
               : "the node has no password for the robot";
  }
  return "not sent to an own address in its zone";
}

bool IsOwnAddress(const base::RunContext& ctx, const msgbase::NetAddress& address) {
  const auto& own = ctx.config.own_addresses;
  return std::find(own.begin(), own.end(), address) != own.end();
}

/// "12.MSG" of the message the search stands on, in the area as given.
std::string MessageName(msgbase::NetmailReader& message) {
  return std::to_string(message.GetMessageNumber()) + ".MSG";
}

/// Tells that the message `number` could not be read, with the platform's reason when it gave
/// one ("access denied"); the message stays for the next run.
void ReportUnreadable(base::RunContext& ctx, std::string_view what, std::int32_t number,
                      platform::Status reason) {
  std::string text = "cannot read the " + std::string(what) + " " +
                     base::PathForMessage(ctx, util::JoinPath(ctx.settings().netmail_path,
                                                              std::to_string(number) + ".MSG"));
  if (reason != platform::kOk) text += ": " + std::string(platform::StatusText(reason));
  base::ReportProblem(ctx, text + "; left for the next run");
}

struct PassTally {
  int answered = 0;        // replies saved
  int list_only = 0;       // of them, requests for %LIST alone, which change no setting
  bool rewritten = false;  // the configuration has been written in this run
};

/// Carries out one authenticated request in the order the file's opening comment gives. The
/// request is read and the reply written through the one object: saving the reply moves its
/// current number, which the bookmark puts back.
void AnswerRequest(base::RunContext& ctx, msgbase::NetmailMessage& message,
                   const PollRequest& request, const base::QueueReader& read_queue,
                   PassTally& tally) {
  base::NodeEntry& node = ctx.config.nodes.at(request.node_index);
  const base::NodeEntry before = node;
  CommandOutcome outcome = ApplyCommands(ctx, message, request);
  const bool changed = !SameSettings(before, node);
  if (changed) {
    tally.rewritten = true;
    if (!base::WriteConfiguration(ctx)) {
      node = before;  // what is not on the disk is not in force either
      outcome.not_kept = true;
    }
  }
  const std::string processing =
      "Processing DaveVad request from " + base::AddressText(node.address);
  base::LogLine(ctx, LogKind::kNormal, processing);
  ctx.console.WriteLine("");
  ctx.console.WriteLine(processing);

  const std::string request_name = MessageName(message);
  // Saving the reply moves the current number to it; the search goes on from the request's
  // number, so that the reply itself is never taken for a request.
  const std::int32_t bookmark = message.GetBookmark();
  const bool reply_saved = WriteReply(ctx, message, request, outcome, read_queue);
  message.SetBookmark(bookmark);
  if (!reply_saved) return;  // reported by WriteReply; the request is tried again next run
  ++tally.answered;
  if (outcome.ListOnly()) ++tally.list_only;
  if (outcome.not_kept) return;  // the request stays until its change can be kept

  message.DeleteMessage();
  if (!message.IsDeleted()) {
    base::ReportProblem(
        ctx,
        "cannot delete the answered request " +
            base::PathForMessage(ctx, util::JoinPath(ctx.settings().netmail_path, request_name)) +
            "; it will be answered again");
  }
}

}  // namespace

void MgrPass(base::RunContext& ctx, const base::QueueReader& read_queue) {
  // A message without an INTL line counts as sent from and to the main address's zone.
  const std::uint16_t default_zone =
      ctx.config.own_addresses.empty() ? 0 : ctx.config.own_addresses.front().zone;
  PassTally tally;

  auto message = msgbase::NetmailMessage::Create(ctx.platform, ctx.flavour);
  message->SetAreaPath(ctx.settings().netmail_path);
  // TOLVANIX_READ_AHEAD=0 makes the search read one message after another, as a check of the
  // read-ahead or where threads are not wanted; it finds the same messages either way.
  message->SetReadAhead(ctx.platform.Environment("TOLVANIX_READ_AHEAD").value_or("") != "0");
  if (message->OpenArea() != msgbase::kStatusOk) {
    base::ReportFailure(ctx, "cannot read the netmail area", ctx.settings().netmail_path,
                        platform::kPathNotFound);
  }
  ctx.console.WriteLine("Looking for DaveVad requests ... ");
  base::LogBegin(ctx, "MGR");

  RefusalMemory refusals(ctx);
  message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ");
  while (message->FoundAddressed()) {
    const PollRequest request = ExamineRequest(ctx, *message, default_zone);
    const std::string name = MessageName(*message);
    const std::string sender = base::AddressText(request.origin);
    if (request.readable && !IsOwnAddress(ctx, request.origin) && refusals.PassedOver(sender)) {
      // Refused too often today: whatever it holds, it waits for tomorrow, untouched.
    } else if (!request.readable) {
      // A request that cannot be read whole is not acted on: its commands would be lost.
      ReportUnreadable(ctx, "request", message->GetMessageNumber(), message->ReadFailure());
    } else if (request.Authenticated()) {
      AnswerRequest(ctx, *message, request, read_queue, tally);
    } else if (!IsOwnAddress(ctx, request.origin)) {
      // Left in the area untouched, and examined again by every later run, but logged once.
      // Messages from an own address (the robot's own replies to a sysop of that name) are no
      // request at all.
      if (refusals.Refused(
              sender, RefusalMemory::KeyOf(message->GetMessageNumber(), message->GetDateText()))) {
        base::LogLine(ctx, LogKind::kWarning,
                      "Refused DaveVad request " + name + " from " + sender + ": " +
                          RefusalReason(ctx, request));
      }
    }
    message->FindNextAddressedTo();
  }
  // Messages the search could not read may be requests: they stay, and the sysop hears of
  // them on every run until they can be read.
  const std::vector<std::int32_t>& unreadable = message->UnreadableFound();
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    ReportUnreadable(ctx, "message", unreadable[i], message->UnreadableReasons()[i]);
  }
  std::ignore = message->CloseArea();
  message.reset();
  refusals.Save();

  // Every answered run leaves the file as written by this run, its header dated now, also when
  // no command changed anything; but requests that only asked what waits (%LIST) leave it be.
  if (tally.answered > tally.list_only && !tally.rewritten) {
    std::ignore = base::WriteConfiguration(ctx);
  }
  ctx.console.WriteLine("");
  ctx.console.WriteLine("DaveVad: " + std::to_string(tally.answered) + " messages processed.");
  if (tally.answered > 0) {
    ctx.exit_code = base::kExitAnswered;
  } else {
    base::LogLine(ctx, LogKind::kSummary, "Nothing to do !");
  }
  base::LogEnd(ctx);
}

}  // namespace tvx::robot
