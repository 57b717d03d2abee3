#include "stat/stat_pass.h"

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/log.h"
#include "base/msgid.h"
#include "base/report.h"
#include "base/text.h"
#include "msgbase/msg_format.h"
#include "msgbase/netmail_message.h"
#include "platform/files.h"
#include "stat/stat_table.h"
#include "util/path.h"

namespace tvx::stat {

namespace {

using base::LogKind;

constexpr std::string_view kDefaultSysop = "SysOp";
constexpr std::string_view kSubject = "Tolvanix statistic";

/// Creates the netmail object and writes the header and the MSGID and PID lines of the
/// statistics netmail to the sysop at the main address.
std::unique_ptr<msgbase::NetmailMessage> StartNetmail(base::RunContext& ctx) {
  const base::Settings& settings = ctx.config.settings;
  // The reader ends the run when no own address is configured; a default keeps this safe.
  const base::NetAddress main_address =
      ctx.config.own_addresses.empty() ? base::NetAddress{} : ctx.config.own_addresses.front();

  auto message = msgbase::NetmailMessage::Create(ctx.platform, ctx.flavour);
  message->SetAreaPath(settings.netmail_path);
  std::ignore = message->OpenArea();  // a missing area shows when the message is saved
  message->SetMailKind(msgbase::kNetmailKind);
  message->StartNewMessage();
  message->SetFromName(base::kRobotName);
  message->SetAddresses(main_address, main_address);
  message->SetToName(settings.sysop_name.empty() ? kDefaultSysop
                                                 : std::string_view(settings.sysop_name));
  message->SetSubject(kSubject);
  // One reading of the clock for both, so that date and time belong together at midnight.
  const std::uint32_t now = msgbase::NowPacked(ctx.platform);
  message->SetDateText(msgbase::DateTextOf(now));
  message->SetTimeText(msgbase::TimeTextOf(now));
  message->SetAttrLocal(true);
  message->SetAttrPrivate(true);
  message->SetReplyTo(0);
  message->WriteKludgeLine(std::string(1, msgbase::kControlA) + "MSGID: " +
                           base::AddressText(main_address) + " " + base::NextMsgIdSerial(ctx));
  message->WriteKludgeLine(std::string(1, msgbase::kControlA) + "PID: Tolvanix " +
                           std::string(ctx.VersionText()));
  return message;
}

/// Writes one line to the netmail body when there is a netmail.
void MailLine(msgbase::NetmailWriter* message, std::string_view line) {
  if (message != nullptr) message->WriteLine(line);
}

/// Ends the netmail body, saves the message and logs its file name.
void FinishNetmail(base::RunContext& ctx, msgbase::NetmailWriter& message) {
  // A carriage return on a line of its own: with the one WriteLine adds, two empty lines.
  message.WriteLine(std::string(1, msgbase::kCarriageReturn));
  message.WriteLine(kTearLine);
  const msgbase::Status status = message.SaveMessage();
  const std::string path = util::JoinPath(ctx.config.settings.netmail_path,
                                          std::to_string(message.GetMessageNumber()) + ".MSG");
  // The log names the file only when it was made: a missing area, a temporary file that could
  // not be made or a failed rename leave no message, whatever number the object gives.
  platform::EntryInfo info;
  const bool saved =
      status == msgbase::kStatusOk && message.MessageStatus() == msgbase::kStatusOk &&
      ctx.platform.Stat(path, info) == platform::kOk && info.kind == platform::EntryKind::kFile;
  if (saved) {
    base::LogLine(ctx, LogKind::kNormal, "Creating " + base::PathForLog(ctx, path));
  } else {
    base::LogLine(ctx, LogKind::kWarning, "Cannot create " + base::PathForLog(ctx, path));
  }
}

}  // namespace

void StatPass(base::RunContext& ctx) {
  base::LogBegin(ctx, "STAT");

  std::unique_ptr<msgbase::NetmailMessage> netmail;
  if (ctx.config.settings.stat_mail) netmail = StartNetmail(ctx);
  msgbase::NetmailWriter* mail = netmail.get();

  const std::string day = DayOfYearText(ctx.platform.Now());
  std::string& file_name = ctx.config.settings.statistics_file;
  // The name with its day stands for the rest of the run.
  file_name = StatisticsFileName(file_name, day);

  const std::string rule = RuleLine();
  const std::string title = TitleLine(day, msgbase::NowPacked(ctx.platform));
  for (std::string_view line :
       {std::string_view(), std::string_view(rule), std::string_view(title), std::string_view(rule),
        std::string_view(), kHeaderLine, std::string_view(rule)}) {
    MailLine(mail, line);
  }
  // The file is written as a whole at the end, so that a failed write leaves an earlier
  // statistics file of the same name as it was.
  std::vector<std::string> file_lines = {rule, title, rule, "", std::string(kHeaderLine), rule};

  base::LogLine(ctx, LogKind::kNormal, "Creating statistics for day " + day + ".");
  ctx.console.WriteLine("Creating statistic for day " + day + " - please wait !");
  ctx.console.WriteLine("");

  NodeCounts totals;
  ListedFolders listed;
  save::OutboundFolder outbound(ctx.platform, ctx.config.settings.outbound_path);
  for (const base::NodeEntry& node : ctx.config.nodes) {
    ctx.console.Write(".");
    const NodeCounts counts = CountNode(ctx, node, listed, outbound);
    if (counts.AnyCounted()) {
      std::string row = TableRow(node, counts);
      MailLine(mail, row);
      file_lines.push_back(std::move(row));
    }
    totals.outbound += counts.outbound;
    totals.saved += counts.saved;
  }
  ctx.console.EndLine();

  const std::string bytes = BytesLine(totals.outbound, totals.saved);
  const std::string megabytes = MegabytesLine(totals.outbound + totals.saved);
  for (const std::string& line : {rule, bytes, megabytes, rule}) {
    MailLine(mail, line);
    file_lines.push_back(line);
  }
  // A file that cannot be written is reported (the run ends with 3); the netmail is made all
  // the same.
  const platform::Status written =
      platform::ReplaceFileContent(ctx.platform, file_name, platform::JoinTextLines(file_lines));
  if (written != platform::kOk) {
    base::ReportFailure(ctx, "cannot write the statistics file", file_name, written);
  }

  // The netmail object ends with the pass; one that could not be saved throws its temporary
  // file away then.
  if (netmail) FinishNetmail(ctx, *netmail);
  base::LogEnd(ctx);
}

}  // namespace tvx::stat
