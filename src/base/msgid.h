// The netmail that the program writes (the robot's replies, the statistics): the name it comes
// from, and the serial numbers of its MSGID lines.
#pragma once

#include <string>
#include <string_view>

namespace tvx::base {

struct RunContext;

/// The from-name of every netmail the program writes.
inline constexpr std::string_view kRobotName = "DaveVad";

/// The name of the file beside the configuration that keeps the last serial handed out.
inline constexpr const char* kSerialFileName = "tolvanix.mid";

/// The next MSGID serial of this run, in lower-case hexadecimal.
///
/// A serial is never handed out twice, also across runs: it is one above the last one given
/// (by this run, or by an earlier run as kept in the serial file beside the configuration), and
/// never below the clock's seconds since 1970. Only the first serial of a run that has no
/// serial file to count on waits one second for the clock (so that two such runs in the same
/// second still differ); every later one is counted on at once. The serial file is rewritten
/// after each serial; when that fails it is told once, and the run counts on in memory.
std::string NextMsgIdSerial(RunContext& ctx);

}  // namespace tvx::base
