/*
 * Reads number text from left to right in one pass, without allocating or throwing. ConfigNumber
 * answers bad text with 0, which its caller cannot tell from a real 0, while KludgeNumber reports
 * it through its result.
 */
#include "util/number.h"

namespace tvx::util {

std::int32_t ConfigNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0) return 0;
    // The limit below is checked after each digit, so the value multiplied here never exceeds 32
    // bits and the 64-bit product cannot overflow.
    value = value * base + digit;
    // Decimal numbers must fit a signed 32-bit value; "$" numbers may use all 32 bits.
    if (value > (base == 16 ? 0xFFFFFFFFLL : 0x7FFFFFFFLL + (negative ? 1 : 0))) return 0;
  }
  if (negative) value = -value;
  // The low 32 bits become the result: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFLL));
}

bool KludgeNumber(std::string_view text, std::uint16_t& value) {
  value = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return false;
  // Collected apart from `value`, which stays 0 when a bad character follows good digits.
  std::uint16_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // Only the low 16 bits are kept, so the sum may wrap.
    result = static_cast<std::uint16_t>(result * 10u + static_cast<unsigned>(c - '0'));
  }
  value = result;
  return true;
}

}  // namespace tvx::util
