#include "robot/mgr_pass.h"

namespace tvx::robot {

void MgrPass(driver::RunContext& /*ctx*/) {}

}  // namespace tvx::robot
