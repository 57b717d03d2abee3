// The program's two number rules. They differ on purpose: the configuration and the robot's
// requests read signed and "$"-hexadecimal numbers and take anything else as 0; the kludge
// lines of a stored message take plain decimal digits only and tell a bad number apart.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::util {

/// The number rule of the configuration and of robot requests: leading blanks skipped, an
/// optional sign, then "$" and hex digits or decimal digits up to the end of the text. Any
/// other character (a trailing blank included), an empty text or a value beyond 32 bits
/// gives 0.
std::int32_t ConfigNumber(std::string_view text);

/// The number rule of the kludge lines (TOPT, FMPT, INTL zones): leading blanks skipped, the
/// rest decimal digits up to the end. True and the low 16 bits of the number in `value`; any
/// other text is no valid number (false, `value` 0).
[[nodiscard]] bool KludgeNumber(std::string_view text, std::uint16_t& value);

}  // namespace tvx::util
