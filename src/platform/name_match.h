// Names as DOS matches them: wildcards without regard to case, and the NUL device.
#pragma once

#include <string_view>

namespace tvx::platform {

/// DOS wildcard match without regard to case: `*` any run of characters, `?` one character.
bool Glob(std::string_view pattern, std::string_view name);

/// A DOS name pattern: as `Glob`, and a pattern ending in ".*" or "." also matches a name
/// without a dot ("*.*" matches every name, "*." the names without an extension).
bool MatchesPattern(std::string_view pattern, std::string_view name);

/// Whether a name holds a wildcard (`*` or `?`).
bool HasWildcards(std::string_view name);

/// Whether a last component names the DOS device NUL (any case).
bool IsNulDevice(std::string_view name);

}  // namespace tvx::platform
