/*
 * Stacks a console on the string sink, then a run context on that console and the fault double, so
 * construction order matters.
 */
#include "support/scratch.h"

namespace tvx::test {

Scratch::Scratch(platform::LocalTime now, const platform::Flavour& flavour) : ScratchFolder(now) {
  m_console = std::make_unique<console::Console>(m_sink, console::ConsoleOptions{});
  m_ctx = std::make_unique<base::RunContext>(fake(), *m_console, flavour);
  (void)host().ChangeDirectory("C:\\");
}

std::string Scratch::ScreenText() {
  m_console->Finish();
  return m_sink.text;
}

}  // namespace tvx::test
