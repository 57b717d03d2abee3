// The save and restore pass, the work of the SAVE command word: for every node of today, in
// table order, hold its attaches back while its backup window is open and give them back
// outside it, honouring the mailer's busy flags.
#pragma once

#include <cstdint>

namespace tvx::base {
struct RunContext;
}

namespace tvx::save {

/// The work of the command word.
void SavePass(base::RunContext& ctx);

/// Whether a node whose backup window runs from `from` to `until` (minutes of the day, until
/// 1440 for 24:00) is to be saved at `now`, rather than restored. The window holds its first
/// minute and not its last; it may run across midnight; equal ends make it empty.
bool InBackupWindow(std::int16_t from, std::int16_t until, std::int16_t now);

}  // namespace tvx::save
