// The run from start to exit: console, start directory, configuration, command words,
// banner, flag files, the passes in their fixed order, back to the start directory, sign-off.
#pragma once

#include <span>
#include <string>

#include "base/context.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::driver {

using base::RunContext;

/// The command words' result: run the passes, or show page 1 to 4 and end.
struct CommandLine {
  int page = 0;  // 0: run; 1: usage page; 2 to 4: help page of SAVE, MGR, STAT
};

/// Reads the command words (any case, any order) and sets `run_save`, `run_mgr` and
/// `run_stat`; gives the page to show instead when the words ask for one.
CommandLine ParseCommandLine(RunContext& ctx, std::span<const std::string> words);

/// Shows page 0 (the banner) to 4 (the help page of STAT): clears the screen and writes the
/// page's rows at their columns in their colours.
void ShowPage(RunContext& ctx, int page);

/// Runs the program once with the given command words on the given platform; answers the
/// exit code.
int Run(platform::Platform& platform, const platform::Flavour& flavour,
        std::span<const std::string> words);

/// The whole program on the host: the command-line words of `argv` in, the exit code out.
int Main(int argc, char** argv, const platform::Flavour& flavour);

/// Runs the program with a console of the caller's (tests look at its screen).
int Run(RunContext& ctx, std::span<const std::string> words);

}  // namespace tvx::driver
