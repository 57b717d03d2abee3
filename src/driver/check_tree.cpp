// --check on what the outbound holds: flow lines that name the outbound's bundles in another
// form than OUTBOUND is written in.
#include <string>
#include <vector>

#include "base/dirs.h"
#include "driver/run.h"
#include "platform/files.h"
#include "save/attaches.h"

namespace tvx::driver {

std::vector<std::string> FlowFormProblems(RunContext& ctx) {
  std::vector<std::string> problems;
  const base::Settings& settings = ctx.config.settings;
  save::OutboundFolder outbound(ctx.platform, settings.outbound_path);
  for (const base::NodeEntry& node : ctx.config.nodes) {
    const std::string folder = base::NodeOutboundDir(settings, node);
    for (const std::string_view type : base::kFlowTypes) {
      const std::string path = save::FlowFilePath(folder, node, type);
      std::string text;
      if (platform::ReadWholeFile(ctx.platform, path, text) != platform::kOk) continue;
      // One text a flow file, naming its first such line.
      for (const std::string& line : platform::SplitAllTextLines(text)) {
        const std::string_view named = save::FlowLinePath(line);
        if (save::IsSentLine(line) || outbound.SameForm(named) || !outbound.HoldsResolved(named)) {
          continue;
        }
        problems.push_back("flow file " + path + " names " + std::string(named) +
                           " of the outbound, which OUTBOUND writes " + settings.outbound_path +
                           ": write both as DOS paths or both as host paths");
        break;
      }
    }
  }
  return problems;
}

}  // namespace tvx::driver
