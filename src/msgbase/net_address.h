// A FidoNet address: zone, net, node and point, each an unsigned 16-bit number. The one
// address type of the program: the configuration, the passes and the message library share it.
#pragma once

#include <cstdint>

namespace tvx::msgbase {

struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

}  // namespace tvx::msgbase
