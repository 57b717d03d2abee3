#include "driver/run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/config.h"
#include "base/dirs.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "console/options.h"
#include "driver/dry_run.h"
#include "platform/dry_run_platform.h"
#include "platform/host_platform.h"
#include "robot/mgr_pass.h"
#include "save/save_pass.h"
#include "stat/queue.h"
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

constexpr std::string_view kLockFileName = "tolvanix.lck";

/// Seconds a run waits for another run of the same configuration: TOLVANIX_LOCK_WAIT, else
/// two minutes (more than any normal run takes).
int LockWaitSeconds(RunContext& ctx) {
  constexpr int kDefaultWait = 120;
  constexpr int kLongestWait = 3600;
  const auto text = ctx.platform.Environment("TOLVANIX_LOCK_WAIT");
  if (!text || text->empty() || text->size() > 4 ||
      text->find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultWait;
  }
  return std::min(std::stoi(*text), kLongestWait);
}

/// The run's lock on the lock file beside the configuration, held until the end of the run
/// (and let go by the system if the run dies).
class RunLock {
 public:
  explicit RunLock(RunContext& ctx) : m_platform(ctx.platform) {
    const std::string path = base::BesideConfiguration(ctx.config.source, kLockFileName);
    const int wait = LockWaitSeconds(ctx);
    const platform::Status status = m_platform.LockFile(path, wait, m_handle);
    if (status == platform::kOk) return;
    m_handle = platform::kNoHandle;
    if (status == platform::kLocked) {
      // Told on standard error and, as a warning, in the log: a scheduler's run that gives up
      // leaves its trace where the sysop reads the runs.
      const std::string text = "another run holds " + base::PathForMessage(ctx, path) +
                               "; waited " + std::to_string(wait) + " s for it, nothing done";
      base::TellStderr(ctx, text);
      base::LogLine(ctx, LogKind::kWarning, text);
      ctx.part_failed = true;
      m_refused = true;
      return;
    }
    // Without a lock file the run goes on, as runs did before there was one; it is told.
    base::ReportFailure(ctx, "cannot lock", path, status);
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() {
    if (m_handle != platform::kNoHandle) std::ignore = m_platform.Close(m_handle);
  }
  bool Held() const { return !m_refused; }

 private:
  platform::Platform& m_platform;
  platform::FileHandle m_handle = platform::kNoHandle;
  bool m_refused = false;
};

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
    // A configuration that is missing or cannot be read (a folder of that name, no access)
    // ends with 1; one without ADDRESS with 5.
    ctx.exit_code = config == base::ConfigResult::kNoAddress ? base::kExitNoAddress
                                                             : base::kExitConfigUnreadable;
    ctx.console.Finish();
    return ctx.exit_code;
  }

  const CommandLine command = ParseCommandLine(ctx, words);
  if (command.page != Page::kBanner) {
    ShowPage(ctx, command.page);
    ctx.console.Finish();
    return ctx.exit_code;
  }

  // One run at a time for this configuration: a second run waits for the first, then goes on,
  // or gives up having done nothing.
  RunLock lock(ctx);
  if (!lock.Held()) {
    ctx.console.Finish();
    return base::ExitCodeOf(ctx);
  }

  ctx.continue_run = true;
  ShowPage(ctx, Page::kBanner);
  // A drive that is not mapped makes every path on it "not found": told once here, so that
  // the passes' silence about that drive is not taken for "nothing to do".
  for (const std::string& problem : DriveProblems(ctx)) base::ReportProblem(ctx, problem);
  // What --check would point out in the configuration is logged once a run, as a warning: a
  // slip that reads as another value is seen in the log, not only by whoever runs --check.
  for (const std::string& note : ConfigurationNotes(ctx)) {
    base::LogLine(
        ctx, LogKind::kWarning,
        "Configuration " + base::PathForLog(ctx, ctx.config.source.file_path) + " " + note);
  }
  CheckFlagFiles(ctx);

  if (ctx.continue_run) {
    base::EnsureDirectory(ctx, base::TicDirectory(ctx.settings()));
    if (ctx.run_mgr) {
      // The replies to %LIST read what waits for a node as the statistics count it.
      save::ListedFolders listed;
      save::OutboundFolder outbound(ctx.platform, ctx.config.settings.outbound_path);
      robot::MgrPass(ctx, [&](const base::NodeEntry& node) {
        return stat::ReadNodeQueue(ctx, node, listed, outbound, stat::QueueDetail::kWithTimes);
      });
    }
    base::PrepareNodeDirectories(ctx);
    if (ctx.run_save) save::SavePass(ctx);
    if (ctx.run_stat) stat::StatPass(ctx);
  }

  std::ignore = ctx.platform.ChangeDirectory(ctx.start_directory);  // a failure is ignored
  SignOff(ctx);
  ctx.console.Finish();
  return base::ExitCodeOf(ctx);
}

namespace {

/// Started as root, the program does its work as the user and group that own its
/// configuration file, taken on before it opens anything else, and for good: whoever can write
/// the FidoNet folders gets no more from it than that user has. With a configuration of root's
/// own it stays root. Answers an exit code when the user cannot be taken on (nothing is done).
std::optional<int> TakeOnConfigOwner(RunContext& ctx) {
  platform::Platform& platform = ctx.platform;
  if (platform.RunUser() != 0) return std::nullopt;
  const std::string path = base::ConfigFilePath(ctx, base::CurrentDirectory(platform));
  platform::EntryInfo info;
  if (platform.Stat(path, info) != platform::kOk || info.kind != platform::EntryKind::kFile ||
      info.owner == 0 || info.owner == platform::kNoOwner) {
    return std::nullopt;  // root's own, or none: a missing file is told by the reading
  }
  const platform::Status status = platform.TakeOnUser(info.owner, info.group);
  if (status == platform::kOk) return std::nullopt;
  base::TellStderr(ctx, "cannot run as " + platform.UserName(info.owner) + ", who owns " +
                            base::PathForMessage(ctx, path) + ": " +
                            std::string(platform::StatusText(status)) + "; nothing done");
  return base::kExitPartFailed;
}

/// A run with its options read: the console, the run's state, then --check or the run.
int RunWith(platform::Platform& platform, const platform::Flavour& flavour,
            const Options& options) {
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
  if (const std::optional<int> refused = TakeOnConfigOwner(ctx)) return *refused;
  if (options.check) return RunCheck(ctx);
  if (options.status) return RunStatus(ctx, options.json);
  return Run(ctx, options.words);
}

/// --dry-run: the run on an overlay in memory over the real files, which are only read; then
/// the report of what a real run would have changed.
int DryRun(platform::Platform& platform, const platform::Flavour& flavour, const Options& options) {
  platform::DryRunPlatform dry(platform);
  const int code = RunWith(dry, flavour, options);
  if (!options.quiet) {
    std::string text = "\n";
    for (const std::string& line : DryRunReport(dry.Changes())) {
      text += console::ToUtf8(line) + "\n";
    }
    platform.WriteStdout(text);
  }
  return code;
}

}  // namespace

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
  if (options.dry_run && !options.check && !options.status)
    return DryRun(platform, flavour, options);
  return RunWith(platform, flavour, options);
}

int Main(int argc, char** argv, const platform::Flavour& flavour) {
  const std::vector<std::string> words = platform::CommandWords(argc, argv);
  const auto platform = platform::MakeHostPlatform();
  return Run(*platform, flavour, words);
}

}  // namespace tvx::driver
