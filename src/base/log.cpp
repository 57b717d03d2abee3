#include "base/log.h"

#include <array>
#include <string>
#include <tuple>

#include "base/context.h"
#include "base/held_words.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"

namespace tvx::base {

namespace {

constexpr std::string_view kProgramId = "TVANX  ";
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view MarkOf(LogKind kind) {
  switch (kind) {
    case LogKind::kNormal:
    case LogKind::kDetail:
      return "* ";
    case LogKind::kMinor:
      return "- ";
    case LogKind::kImportant:
      return "+ ";
    case LogKind::kAction:
      return "# ";
    case LogKind::kWarning:
      return "! ";
    case LogKind::kSummary:
      return "% ";
    case LogKind::kBlank:
      break;
  }
  return "";
}

/// The level rule: 3 writes every kind, 2 all but the details, 1 the important lines and
/// the warnings.
bool Wanted(LogKind kind, int level) {
  if (level >= 3) return true;
  if (level == 2) return kind != LogKind::kDetail;
  return kind == LogKind::kImportant || kind == LogKind::kWarning;
}

/// mark, "05 Mar 22:10:01 ", the program id and the text.
std::string Stamped(std::string_view mark, const platform::LocalTime& now, std::string_view text) {
  const auto month =
      static_cast<std::size_t>(now.month >= 1 && now.month <= 12 ? now.month - 1 : 0);
  std::string line(mark);
  line += ZeroPad(now.day, 2) + " " + std::string(kMonths[month]) + " " + ZeroPad(now.hour, 2) +
          ":" + ZeroPad(now.minute, 2) + ":" + ZeroPad(now.second, 2) + " ";
  line += kProgramId;
  line += text;
  return line;
}

/// Tells once per run that the log cannot be written (the line itself is lost; the work goes
/// on). Not through ReportFailure, which would try the log again.
void LogUnwritable(RunContext& ctx, const std::string& path, platform::Status status) {
  ctx.part_failed = true;
  if (ctx.log_failure_told) return;
  ctx.log_failure_told = true;
  TellStderr(ctx, "cannot write log " + PathForMessage(ctx, path) + ": " +
                      std::string(platform::StatusText(status)));
}

/// Makes the missing log file with its first line and an empty line, then `line`. The file
/// is made exclusively, so a log that appeared meanwhile is appended to, never emptied.
platform::Status CreateLog(RunContext& ctx, const std::string& path, const platform::LocalTime& now,
                           const std::string& line) {
  platform::FileHandle handle = platform::kNoHandle;
  const platform::Status created = ctx.platform.CreateNewFile(path, handle);
  if (created == platform::kFileExists) return platform::AppendLine(ctx.platform, path, line);
  if (created != platform::kOk) return created;
  platform::File file(ctx.platform, handle);
  const std::string first =
      Stamped(MarkOf(LogKind::kImportant), now,
              "TOLVANIX " + std::string(ctx.VersionText()) + " - Vasko-Software");
  const std::string text = first + "\r\n\r\n" + line + "\r\n";
  const platform::Status written = ctx.platform.Write(file.Handle(), text);
  const platform::Status closed = file.Close();
  return written != platform::kOk ? written : closed;
}

}  // namespace

void LogLine(RunContext& ctx, LogKind kind, std::string_view text) {
  if (ctx.held_words != nullptr) {
    ctx.held_words->push_back({HeldWord::Where::kLog, kind, std::string(text)});
    return;
  }
  const Settings& settings = ctx.settings();
  if (settings.log_level <= 0 || settings.log_file_name.size() <= 3) return;
  if (!Wanted(kind, settings.log_level)) return;

  // One reading of the clock serves the line and, for a new file, its first line.
  const platform::LocalTime now = ctx.platform.Now();
  const std::string line =
      kind == LogKind::kBlank ? std::string() : Stamped(MarkOf(kind), now, text);

  // Only a log that is not there is made anew. One that exists but cannot be appended to
  // (or whose status cannot be read) loses this line and keeps everything it holds.
  const std::string& path = settings.log_file_name;
  platform::EntryInfo info;
  platform::Status status = ctx.platform.Stat(path, info);
  if (status == platform::kOk) {
    status = info.kind == platform::EntryKind::kFile
                 ? platform::AppendLine(ctx.platform, path, line)
                 : platform::kAccessDenied;
  } else if (status == platform::kFileNotFound || status == platform::kPathNotFound) {
    status = CreateLog(ctx, path, now, line);
  }
  if (status != platform::kOk) LogUnwritable(ctx, path, status);
}

void LogBegin(RunContext& ctx, std::string_view command_word) {
  LogLine(ctx, LogKind::kImportant,
          "Begin, TolVanix " + std::string(ctx.VersionText()) + "; " + std::string(command_word));
}

void LogEnd(RunContext& ctx) {
  LogLine(ctx, LogKind::kImportant, "End, TolVanix " + std::string(ctx.VersionText()));
  LogLine(ctx, LogKind::kBlank, "");
}

}  // namespace tvx::base
