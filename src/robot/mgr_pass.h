// The netmail robot, the work of the MGR command word: it answers the requests of today's
// nodes addressed to DaveVad (or VoViriz) at one of the own addresses, and has the
// configuration rewritten when it answered one.
#pragma once

#include "base/queue.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::robot {

/// The work of the command word: every authenticated request of the netmail area is carried
/// out, deleted and answered; the exit code becomes 10 when at least one was. `read_queue`
/// tells what waits for a node, for the replies to %LIST.
void MgrPass(base::RunContext& ctx, const base::QueueReader& read_queue = {});

}  // namespace tvx::robot
