// A fresh little world for a unit test of the layers from the base up: a scratch folder
// mapped as drive C: (the host platform over it and the fault double around that), a console
// that renders plainly into a string, and a run context for the passes on the fault double.
// C:\ is made the current directory.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "console/console.h"
#include "platform/flavour.h"
#include "support/scratch_folder.h"
#include "support/string_sink.h"

namespace tvx::test {

class Scratch : public ScratchFolder {
 public:
  /// Maps C: onto a new scratch folder and makes C:\ the current directory.
  explicit Scratch(platform::LocalTime now = {2026, 3, 5, 22, 10, 1, 4},
                   const platform::Flavour& flavour = platform::kDosFlavour);
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  console::Console& console() { return *m_console; }
  base::RunContext& ctx() { return *m_ctx; }
  /// The console's rows written so far (the plain rendering, after a `Finish`).
  std::string ScreenText();

 private:
  // In this order, so that the run context goes before the console and the console before
  // its sink (the folder's platforms go last, with the base class).
  StringSink m_sink;
  std::unique_ptr<console::Console> m_console;
  std::unique_ptr<base::RunContext> m_ctx;
};

}  // namespace tvx::test
