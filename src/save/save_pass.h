#pragma once

namespace tvx::driver {
struct RunContext;
}

namespace tvx::save {

/// The work of the command word.
void SavePass(driver::RunContext& ctx);

}  // namespace tvx::save
