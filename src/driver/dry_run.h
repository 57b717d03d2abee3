// What a dry run tells: the changes a real run would have made, read off the dry-run
// platform's overlay after the passes ran on it.
#pragma once

#include <string>
#include <vector>

#include "platform/dry_run_platform.h"

namespace tvx::driver {

/// The report's lines (code page 437 text; no line ends): one heading, then per file what a
/// real run would have done to it, with the lines it would have taken out of a text file
/// ("- ") and put into it ("+ "), and a stored message in a few words.
std::vector<std::string> DryRunReport(const std::vector<platform::DryRunPlatform::Change>& changes);

}  // namespace tvx::driver
