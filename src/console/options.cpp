/*
 * Picks the console backend and colour flag: OptionsFor reads the platform's state into an
 * OutputChoice, and ChooseOptions decides from that alone.
 */
#include "console/options.h"

#include "util/text.h"

namespace tvx::console {

ConsoleOptions ChooseOptions(const OutputChoice& choice) {
  ConsoleOptions options;
  // An empty value counts as unset; the plain and silent backends ignore this flag.
  options.colour = !(choice.no_colour.has_value() && !choice.no_colour->empty());
  // First match wins: "full" with piped output stops at plain, so no escape sequences reach the
  // pipe.
  if (choice.quiet) {
    options.backend = Backend::kSilent;
  } else if (!choice.stdout_is_terminal) {
    options.backend = Backend::kPlain;
  } else if (choice.screen.has_value() && util::EqualsIgnoringCase(*choice.screen, "full")) {
    options.backend = Backend::kFullScreen;
  } else {
    options.backend = Backend::kTerminal;
  }
  return options;
}

ConsoleOptions OptionsFor(platform::Platform& platform, bool quiet) {
  OutputChoice choice;
  choice.quiet = quiet;
  choice.stdout_is_terminal = platform.StdoutIsTerminal();
  choice.no_colour = platform.Environment(kNoColourVariable);
  choice.screen = platform.Environment(kScreenVariable);
  return ChooseOptions(choice);
}

}  // namespace tvx::console
