#include "save/save_pass.h"

namespace tvx::save {

void SavePass(driver::RunContext& /*ctx*/) {}

}  // namespace tvx::save
