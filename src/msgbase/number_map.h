// The map of the message numbers present in an area: one bit per number, rebuilt from the
// names of the area's directory entries and kept current by the saves and deletes of the
// message object, so that existence and the next and previous numbers are answered without
// touching the directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/msg_format.h"

namespace tvx::msgbase {

class NumberMap {
 public:
  /// The map of the entries named `names`: every name whose part before its first dot is a
  /// decimal number from 1 to 31999 (compared as a whole number, however large) sets its bit.
  void Rebuild(const std::vector<std::string>& names);
  /// Sets the bit of `number`; numbers outside the map's bytes (below 0, above 32007) are
  /// ignored. A number above 31999 is kept, so that the next number goes on above it.
  void Set(std::int32_t number);
  /// Clears the bit of `number` (outside the map's bytes: ignored).
  void Clear(std::int32_t number);
  /// Whether `number` is a message number (1 to 31999) whose bit is set.
  bool Contains(std::int32_t number) const;
  /// The highest number whose bit is set, 0 when none.
  std::int32_t Highest() const;
  /// How many bits are set.
  std::int32_t Count() const;
  /// The lowest message number above `number` that the map contains, 0 when none.
  std::int32_t Next(std::int32_t number) const;
  /// The highest message number below `number` that the map contains, 0 when none.
  std::int32_t Previous(std::int32_t number) const;

 private:
  // Bit k of byte j stands for number 8 j + k.
  std::array<std::uint8_t, kNumberMapBytes> m_bits{};
};

}  // namespace tvx::msgbase
