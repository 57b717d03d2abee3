// The robot speaks to two kinds of address: the configuration's (driver) and the message
// library's (msgbase). Both hold the same four unsigned 16-bit parts.
#pragma once

#include "driver/text.h"
#include "msgbase/msg_format.h"

namespace tvx::robot {

/// The configuration's form of a message library address.
driver::NetAddress ToDriverAddress(const msgbase::NetAddress& address);
/// The message library's form of a configuration address.
msgbase::NetAddress ToMessageAddress(const driver::NetAddress& address);

}  // namespace tvx::robot
