#include "base/report.h"

#include "base/context.h"
#include "base/held_words.h"
#include "base/log.h"
#include "util/path.h"

namespace tvx::base {

std::string PathForMessage(RunContext& ctx, std::string_view path) {
  std::string host = ctx.platform.HostPath(path);
  return host.empty() ? std::string(path) : host;
}

std::string PathForLog(RunContext& ctx, std::string_view path) {
  // The empty test must come first, as front() on an empty view is undefined.
  if (path.empty() || path.front() != '/') return std::string(path);
  return PathForMessage(ctx, path);
}

void TellStderr(RunContext& ctx, std::string_view text) {
  if (ctx.held_words != nullptr) {
    ctx.held_words->push_back({HeldWord::Where::kStderr, LogKind::kNormal, std::string(text)});
    return;
  }
  std::string line(ctx.flavour.program_name);
  line.append(": ").append(text).append("\n");
  ctx.platform.WriteStderr(line);
}

void ReportProblem(RunContext& ctx, std::string_view text) {
  ctx.part_failed = true;
  TellStderr(ctx, text);
  // Comes after standard error, so the problem is told before any complaint LogLine makes about an
  // unwritable log.
  LogLine(ctx, LogKind::kWarning, text);
}

namespace {

/// Reports that `action` failed on `path` for `reason` (see ReportFailure).
void ReportFailureBecause(RunContext& ctx, std::string_view action, std::string_view path,
                          std::string_view reason) {
  std::string text(action);
  const std::string host = ctx.platform.HostPath(path);
  text.append(" ").append(host.empty() ? path : std::string_view(host));
  const std::string_view drive = util::DrivePart(path);
  if (host.empty() && drive.size() >= 2 && drive[1] == ':') {
    // "path not found" would send the sysop looking for a folder: the drive map is the cause.
    text.append(": drive ").append(drive.substr(0, 2)).append(" is not mapped (TOLVANIX_DRIVES)");
  } else {
    text.append(": ").append(reason);
  }
  ReportProblem(ctx, text);
}

}  // namespace

void ReportFailure(RunContext& ctx, std::string_view action, std::string_view path,
                   platform::Status status) {
  ReportFailureBecause(ctx, action, path, platform::StatusText(status));
}

void ReportFailure(RunContext& ctx, std::string_view action, std::string_view path,
                   msgbase::Status status) {
  ReportFailureBecause(ctx, action, path, msgbase::StatusText(status));
}

std::uint16_t ExitCodeOf(const RunContext& ctx) {
  // With exit_code 10 and part_failed set, the result is 10, not 3.
  if (ctx.exit_code != kExitOk) return ctx.exit_code;
  return ctx.part_failed ? kExitPartFailed : kExitOk;
}

}  // namespace tvx::base
