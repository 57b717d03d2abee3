#include "stat/stat_pass.h"

namespace tvx::stat {

void StatPass(driver::RunContext& /*ctx*/) {}

}  // namespace tvx::stat
