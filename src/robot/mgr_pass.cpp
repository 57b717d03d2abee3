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
#include "util/number.h"
#include "util/text.h"

namespace tvx::robot {

namespace {

using base::LogKind;

/// The number of the last FMPT line of the body ("?FMPT n", the first character not looked
/// at), by the number rule over the whole rest of the line; nothing when there is none.
std::optional<std::int32_t> FmptValue(msgbase::NetmailMessage& message) {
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

/// Reads the message the search stands on and checks it: the sender a node of today, the
/// subject that node's password, the destination an own address in the sender's zone.
PollRequest ExamineRequest(base::RunContext& ctx, msgbase::NetmailMessage& message,
                           std::uint16_t default_zone) {
  PollRequest request;
  message.SetFallbackZone(default_zone);
  message.ReadMessage();
  request.origin = message.GetOrigAddress();
  // An FMPT value outside 0..65535 names no point that a NODE line can hold, so such a request
  // matches no node rather than a point its value would wrap around to.
  bool point_fits = true;
  if (const auto point = FmptValue(message)) {
    point_fits = *point >= 0 && *point <= std::numeric_limits<std::uint16_t>::max();
    if (point_fits) request.origin.point = static_cast<std::uint16_t>(*point);
  }
  message.ReadMessage();  // back to the start of the body

  const auto& nodes = ctx.config.nodes;
  for (std::size_t i = 0; point_fits && i < nodes.size() && !request.node_found; ++i) {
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
  // An empty password is no secret: anyone could write the node's address and an empty
  // subject. A node without a password is therefore never reached through the robot.
  request.password_valid = !node.password.empty() && given == node.password;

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

}  // namespace

void MgrPass(base::RunContext& ctx) {
  // A message without an INTL line counts as sent from and to the main address's zone.
  const std::uint16_t default_zone =
      ctx.config.own_addresses.empty() ? 0 : ctx.config.own_addresses.front().zone;
  int answered = 0;

  auto message = msgbase::NetmailMessage::Create(ctx.platform, ctx.flavour);
  if (message) {
    message->SetAreaPath(ctx.settings().netmail_path);
    std::ignore = message->OpenArea();  // a missing area simply holds no request
  }
  ctx.console.WriteLine("Looking for DaveVad requests ... ");
  base::LogBegin(ctx, "MGR");

  if (message) {
    message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ");
    while (message->FoundAddressed()) {
      const PollRequest request = ExamineRequest(ctx, *message, default_zone);
      // Anything else stays in the area untouched and unlogged, and is examined again by
      // every later run.
      if (request.Authenticated()) {
        ++answered;
        const CommandOutcome outcome = ApplyCommands(ctx, *message, request);
        const std::string processing =
            "Processing DaveVad request from " +
            base::AddressText(ctx.config.nodes.at(request.node_index).address);
        base::LogLine(ctx, LogKind::kNormal, processing);
        ctx.console.WriteLine("");
        ctx.console.WriteLine(processing);
        // The request goes before its reply is written, so it is answered at most once.
        message->DeleteMessage();
        // Saving the reply moves the current number to it; the search goes on from the
        // request's number, so that the reply itself is never taken for a request.
        const std::int32_t bookmark = message->GetBookmark();
        WriteReply(ctx, *message, request, outcome);
        message->SetBookmark(bookmark);
      }
      message->FindNextAddressedTo();
    }
    std::ignore = message->CloseArea();
    message.reset();
  }

  // The changes reach the file only here; a rewrite that fails leaves the old file in force.
  if (answered > 0) std::ignore = base::WriteConfiguration(ctx);
  ctx.console.WriteLine("");
  ctx.console.WriteLine("DaveVad: " + std::to_string(answered) + " messages processed.");
  if (answered > 0) {
    ctx.exit_code = base::kExitAnswered;
  } else {
    base::LogLine(ctx, LogKind::kSummary, "Nothing to do !");
  }
  base::LogEnd(ctx);
}

}  // namespace tvx::robot
