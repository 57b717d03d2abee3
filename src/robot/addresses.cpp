/*
 * Copies the four parts by position, so both types must take them as zone, net, node, point.
 */
#include "robot/addresses.h"

namespace tvx::robot {

driver::NetAddress ToDriverAddress(const msgbase::NetAddress& address) {
  return {address.zone, address.net, address.node, address.point};
}

msgbase::NetAddress ToMessageAddress(const driver::NetAddress& address) {
  return {address.zone, address.net, address.node, address.point};
}

}  // namespace tvx::robot
