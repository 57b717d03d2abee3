// The run from start to exit: console, start directory, configuration, command words,
// banner, flag files, the passes in their fixed order, back to the start directory, sign-off.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::driver {

using base::RunContext;

/// The screen pages: the banner of a run, the usage page, the help page of each command word.
enum class Page { kBanner, kUsage, kSaveHelp, kMgrHelp, kStatHelp };

/// The command words' result: run the passes (after the banner), or show a page and end.
struct CommandLine {
  Page page = Page::kBanner;
};

/// The options of the command line; the words that are no options are the command words.
struct Options {
  bool help = false;               // -h, --help
  bool version = false;            // -V, --version
  bool quiet = false;              // -q, --quiet
  bool check = false;              // --check
  bool dry_run = false;            // --dry-run
  bool status = false;             // --status
  bool json = false;               // --json (with --status)
  std::string config_path;         // -c FILE, --config FILE, --config=FILE
  std::string error;               // an unknown option or one without its file: usage, exit 2
  std::vector<std::string> words;  // the command words, in their order
};

/// Takes the options out of the words of the command line, wherever they stand.
Options ParseOptions(std::span<const std::string> words);

/// The text of --help, also written on standard error after a bad option.
std::string UsageText(const platform::Flavour& flavour);

/// The line of --version: "Tolvanix V0.26 DOS".
std::string VersionLine(const platform::Flavour& flavour);

/// --check: reads the configuration and looks at its folders without changing anything, and
/// reports on the console; answers 0 when nothing needs attention, 3 when something does, 1
/// when the configuration cannot be read.
int RunCheck(RunContext& ctx);

/// --status: reads the configuration and what waits for each node of today without changing
/// anything, and writes the table (or with `json` the JSON document) on standard output;
/// answers 0 when nothing needs attention, 3 when something does, 1 when the configuration
/// cannot be read.
int RunStatus(RunContext& ctx, bool json);

/// Drive letters and drive map entries that cannot work: an entry of TOLVANIX_DRIVES that is
/// no LETTER=/DIRECTORY, and a drive of a configured path that is not mapped. One text each.
std::vector<std::string> DriveProblems(RunContext& ctx);

/// The lines of the configuration that are read otherwise than they look ("line 3: MAXSAVE
/// ... is read as 0"), and text after a Ctrl-Z: one text each, as --check tells them.
std::vector<std::string> ConfigurationNotes(const RunContext& ctx);

/// Flow files of the configured nodes that name the outbound's bundles in another form than
/// OUTBOUND (a host path against a DOS path, or the other way round): one text each.
std::vector<std::string> FlowFormProblems(RunContext& ctx);

/// Reads the command words (any case, any order) and sets `run_save`, `run_mgr` and
/// `run_stat`; gives the page to show instead when the words ask for one.
CommandLine ParseCommandLine(RunContext& ctx, std::span<const std::string> words);

/// Shows a page: clears the screen and writes the page's rows at their columns in their
/// colours.
void ShowPage(RunContext& ctx, Page page);

/// Runs the program once with the given command-line words (options and command words) on
/// the given platform; answers the exit code.
int Run(platform::Platform& platform, const platform::Flavour& flavour,
        std::span<const std::string> words);

/// The whole program on the host: the command-line words in (the host's `CommandWords`),
/// the exit code out.
int Main(int argc, char** argv, const platform::Flavour& flavour);

/// Runs the program with a console of the caller's (tests look at its screen).
int Run(RunContext& ctx, std::span<const std::string> words);

}  // namespace tvx::driver
