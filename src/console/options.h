// Which backend the programs' console uses: standard output's kind and what the user asked
// for (the environment and the quiet option) decide it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/platform.h"

namespace tvx::console {

/// The environment variable that chooses how the screen is shown on a terminal: "full" (in
/// any letter case) draws the whole screen in place, cleared, backgrounds painted, the cursor
/// placed; unset or any other value (such as "lines") writes the screen's rows as lines. It
/// has no effect when standard output is not a terminal.
inline constexpr std::string_view kScreenVariable = "TOLVANIX_SCREEN";
/// Set and not empty, it turns colour off.
inline constexpr std::string_view kNoColourVariable = "NO_COLOR";

/// What the choice of backend depends on.
struct OutputChoice {
  bool stdout_is_terminal = false;       // a terminal whose TERM is set and not "dumb"
  std::optional<std::string> no_colour;  // the value of NO_COLOR
  std::optional<std::string> screen;     // the value of TOLVANIX_SCREEN
  bool quiet = false;                    // the quiet option: nothing on standard output
};

/// Quiet: the silent backend. Not a terminal: the plain rows, whatever the environment says.
/// A terminal: the rows as coloured lines, or the full screen when TOLVANIX_SCREEN asks for
/// it; NO_COLOR (set and not empty) turns the colour off in both.
ConsoleOptions ChooseOptions(const OutputChoice& choice);

/// `ChooseOptions` for this host: its standard output and its environment.
ConsoleOptions OptionsFor(platform::Platform& platform, bool quiet);

}  // namespace tvx::console
