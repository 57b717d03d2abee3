#include "driver/run.h"

#include <tuple>
#include <vector>

#include "base/dirs.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "console/options.h"
#include "platform/host_platform.h"
#include "robot/mgr_pass.h"
#include "save/save_pass.h"
#include "stat/stat_pass.h"

namespace tvx::driver {

namespace {

using base::LogKind;

/// Sends the console's output to the platform's standard output.
class StdoutSink final : public console::OutputSink {
 public:
  explicit StdoutSink(platform::Platform& platform) : m_platform(platform) {}
  void Write(std::string_view bytes) override { m_platform.WriteStdout(bytes); }

 private:
  platform::Platform& m_platform;
};

/// Any flag file present stops the run; each one present is reported on screen and in the log.
void CheckFlagFiles(RunContext& ctx) {
  for (const std::string& name : ctx.config.flag_files) {
    if (!base::FileExists(ctx, name)) continue;
    ctx.continue_run = false;
    ctx.exit_code = base::kExitFlagFile;
    ctx.console.WriteLine("Flagfile " + name + " found, program aborted !");
    base::LogLine(ctx, LogKind::kWarning, "Flagfile " + name + " found, program aborted !");
    ctx.console.WriteLine("");
  }
}

void SignOff(RunContext& ctx) {
  ctx.console.SetTextColour(14);
  ctx.console.EndLine();
  ctx.console.WriteLine("M\x84h !");
  ctx.console.SetTextColour(7);
}

}  // namespace

int Run(RunContext& ctx, std::span<const std::string> words) {
  ctx.console.Start();
  ctx.run_mgr = ctx.run_save = ctx.run_stat = false;

  // A drive's root is kept with its separator, so that going back to it lands in the root
  // rather than in whatever directory the drive has current.
  ctx.start_directory = base::CurrentDirectory(ctx.platform);
  if (!ctx.start_directory.empty() && ctx.start_directory.back() == ':') {
    ctx.start_directory += '\\';
  }
  ctx.exit_code = 0;

  const base::ConfigResult config = base::ReadConfiguration(ctx);
  if (config != base::ConfigResult::kLoaded) {
    ctx.exit_code = config == base::ConfigResult::kNotFound ? base::kExitConfigUnreadable
                                                            : base::kExitNoAddress;
    ctx.console.Finish();
    return ctx.exit_code;
  }

  const CommandLine command = ParseCommandLine(ctx, words);
  if (command.page != 0) {
    ShowPage(ctx, command.page);
    ctx.console.Finish();
    return ctx.exit_code;
  }

  ctx.continue_run = true;
  ShowPage(ctx, 0);
  // A drive that is not mapped makes every path on it "not found": told once here, so that
  // the passes' silence about that drive is not taken for "nothing to do".
  for (const std::string& problem : DriveProblems(ctx)) base::ReportProblem(ctx, problem);
  CheckFlagFiles(ctx);

  if (ctx.continue_run) {
    base::EnsureDirectory(ctx, base::TicDirectory(ctx.settings()));
    if (ctx.run_mgr) robot::MgrPass(ctx);
    base::PrepareNodeDirectories(ctx);
    if (ctx.run_save) save::SavePass(ctx);
    if (ctx.run_stat) stat::StatPass(ctx);
  }

  std::ignore = ctx.platform.ChangeDirectory(ctx.start_directory);  // a failure is ignored
  SignOff(ctx);
  ctx.kept_until_end.reset();
  ctx.console.Finish();
  return base::ExitCodeOf(ctx);
}

int Run(platform::Platform& platform, const platform::Flavour& flavour,
        std::span<const std::string> words) {
  const Options options = ParseOptions(words);
  if (!options.error.empty()) {
    // Nothing is done: the usage goes where errors go, and the exit code tells the batch file.
    platform.WriteStderr(std::string(flavour.program_name) + ": " + options.error + "\n" +
                         UsageText(flavour));
    return base::kExitUsage;
  }
  if (options.help) {
    platform.WriteStdout(UsageText(flavour));
    return base::kExitOk;
  }
  if (options.version) {
    platform.WriteStdout(VersionLine(flavour));
    return base::kExitOk;
  }
  StdoutSink sink(platform);
  console::Console screen(sink, console::OptionsFor(platform, options.quiet));
  RunContext ctx(platform, screen, flavour);
  ctx.quiet = options.quiet;
  ctx.config_path = options.config_path;
  if (ctx.config_path.empty()) {
    if (auto named = platform.Environment("TOLVANIX_CONFIG"); named && !named->empty()) {
      ctx.config_path = std::move(*named);
    }
  }
  if (options.check) return RunCheck(ctx);
  return Run(ctx, options.words);
}

int Main(int argc, char** argv, const platform::Flavour& flavour) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto platform = platform::MakeHostPlatform();
  return Run(*platform, flavour, words);
}

}  // namespace tvx::driver
