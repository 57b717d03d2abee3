#pragma once

namespace tvx::driver {
struct RunContext;
}

namespace tvx::robot {

/// The work of the command word.
void MgrPass(driver::RunContext& ctx);

}  // namespace tvx::robot
