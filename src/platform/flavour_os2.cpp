// The OS/2 program: "V0.26 OS/2", numbered temporary names, the "." directory test, and the
// hold attribute on messages.
#include "platform/flavour.h"

namespace tvx::platform {

const Flavour& ProgramFlavour() {
  return kOs2Flavour;
}

}  // namespace tvx::platform
