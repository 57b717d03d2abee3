// The map of message numbers.
#include "msgbase/number_map.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace tvx::msgbase {

namespace {

/// The number of a directory entry's name (the part before its first dot), when it is a
/// decimal number; large numbers are kept as large, so that they are out of range.
std::int32_t EntryNumber(std::string_view name) {
  // Only the part before the first dot counts, so "12.msg" and "12.a.b" both give 12; find's npos
  // makes substr take a name without a dot whole.
  const std::string_view stem = name.substr(0, name.find('.'));
  if (stem.empty()) return 0;
  std::int32_t number = 0;
  for (const char c : stem) {
    if (c < '0' || c > '9') return 0;
    // Capping after each digit keeps the product small, so a long digit string cannot overflow:
    // "99999" reaches 9999, then stops at 32000, which Rebuild rejects.
    number = std::min<std::int32_t>(number * 10 + (c - '0'), kHighestMessageNumber + 1);
  }
  return number;
}

}  // namespace

void NumberMap::Rebuild(const std::vector<std::string>& names) {
  m_bits.fill(0);
  for (const std::string& name : names) {
    const std::int32_t number = EntryNumber(name);
    if (number >= 1 && number <= kHighestMessageNumber) Set(number);
  }
}

void NumberMap::Set(std::int32_t number) {
  // The sign is tested first because division rounds toward zero: -1 / 8 is 0 and would pass the
  // size test.
  if (number < 0 || static_cast<std::size_t>(number / 8) >= m_bits.size()) return;
  m_bits[static_cast<std::size_t>(number / 8)] |= static_cast<std::uint8_t>(1u << (number % 8));
}

void NumberMap::Clear(std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number / 8) >= m_bits.size()) return;
  m_bits[static_cast<std::size_t>(number / 8)] &= static_cast<std::uint8_t>(~(1u << (number % 8)));
}

bool NumberMap::Contains(std::int32_t number) const {
  // Narrower than the range Set accepts: 0 and 32000 to 32007 can have bits that Highest and Count
  // see but this denies.
  if (number < 1 || number > kHighestMessageNumber) return false;
  return (m_bits[static_cast<std::size_t>(number / 8)] & (1u << (number % 8))) != 0;
}

std::int32_t NumberMap::Highest() const {
  for (std::size_t byte = m_bits.size(); byte-- > 0;) {
    if (m_bits[byte] != 0) {
      // With bits 2 and 4 set in byte 2, three leading zeros give bit 4, hence number 20.
      const int bit = 7 - std::countl_zero(m_bits[byte]);
      return static_cast<std::int32_t>(byte * 8) + bit;
    }
  }
  return 0;
}

std::int32_t NumberMap::Count() const {
  std::int32_t count = 0;
  for (const std::uint8_t byte : m_bits) count += std::popcount(byte);
  return count;
}

std::int32_t NumberMap::Next(std::int32_t number) const {
  if (number >= kHighestMessageNumber) return 0;
  // A negative start is raised to 0, so the search begins at 1.
  for (std::int32_t n = std::max<std::int32_t>(number, 0) + 1; n <= kHighestMessageNumber; ++n) {
    if (Contains(n)) return n;
  }
  return 0;
}

std::int32_t NumberMap::Previous(std::int32_t number) const {
  if (number <= 1) return 0;
  // A start above the range is lowered to 32000, so the search begins at 31999.
  for (std::int32_t n = std::min<std::int32_t>(number, kHighestMessageNumber + 1) - 1; n >= 1;
       --n) {
    if (Contains(n)) return n;
  }
  return 0;
}

}  // namespace tvx::msgbase
