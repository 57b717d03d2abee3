// The run's state: what the run shares between the driver and the passes, in one object
// created by `Run` and handed to each pass. Tests build one directly with a fake platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"
#include "console/console.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::base {

struct HeldWord;

struct RunContext {
  RunContext(platform::Platform& platform_ref, console::Console& console_ref,
             const platform::Flavour& flavour_ref)
      : platform(platform_ref), console(console_ref), flavour(flavour_ref) {}

  platform::Platform& platform;
  console::Console& console;
  const platform::Flavour& flavour;

  Configuration config;

  bool run_mgr = false;
  bool run_save = false;
  bool run_stat = false;
  bool continue_run = false;
  std::uint16_t exit_code = 0;
  /// Set when part of the work failed (reported on standard error); the run then ends with 3
  /// unless another code applies.
  bool part_failed = false;
  /// Set once the log has been found unwritable, so that this is told once per run.
  bool log_failure_told = false;
  std::string start_directory;
  /// The configuration file named on the command line or by TOLVANIX_CONFIG; empty for
  /// "tolvanix.cfg" in the current directory.
  std::string config_path;
  /// -q: nothing on standard output (errors still go to standard error).
  bool quiet = false;

  /// The last MSGID serial this run handed out, and whether the serial file was found
  /// unwritable (told once).
  std::optional<std::uint32_t> last_msgid_serial;
  bool serial_failure_told = false;

  /// While set, the screen rows, log lines and standard-error texts of the run wait here in
  /// their order instead of going out (held_words.h).
  std::vector<HeldWord>* held_words = nullptr;

  std::string_view VersionText() const { return flavour.version_text; }
  Settings& settings() { return config.settings; }
};

}  // namespace tvx::base
