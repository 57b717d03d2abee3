#pragma once

namespace tvx::driver {
struct RunContext;
}

namespace tvx::stat {

/// The work of the command word.
void StatPass(driver::RunContext& ctx);

}  // namespace tvx::stat
