// The DOS program: "V0.26 DOS", unique names from the system, the NUL-device directory test.
#include "platform/flavour.h"

namespace tvx::platform {

const Flavour& ProgramFlavour() {
  return kDosFlavour;
}

}  // namespace tvx::platform
