// --status: what waits for each node of today, read as STAT counts it, and what of it needs
// the sysop; as a table or (with --json) as one JSON document. It reads the configuration with
// the reader of every run and changes nothing: no lock, no busy flag, no log line, no file.
#include <string>

#include "base/report.h"
#include "console/console.h"
#include "driver/run.h"
#include "stat/status_view.h"

namespace tvx::driver {

int RunStatus(RunContext& ctx, bool json) {
  ctx.console.Start();
  const base::ConfigResult result = base::ReadConfiguration(ctx);
  ctx.console.Finish();
  if (result == base::ConfigResult::kNotFound || result == base::ConfigResult::kUnreadable) {
    return base::kExitConfigUnreadable;
  }
  const stat::StatusReport report = stat::ReadStatus(ctx);
  if (!ctx.quiet) {
    if (json) {
      ctx.platform.WriteStdout(stat::StatusJson(report, ctx.VersionText()));
    } else {
      std::string text;
      for (const std::string& line : stat::StatusTable(report)) {
        text += console::ToUtf8(line) + "\n";
      }
      ctx.platform.WriteStdout(text);
    }
  }
  return report.AttentionCount() == 0 ? base::kExitOk : base::kExitPartFailed;
}

}  // namespace tvx::driver
