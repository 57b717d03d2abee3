// tolvanx2: the OS/2 program ("V0.26 OS/2"): numbered temporary names, the "." directory test
// and the hold attribute on messages.
#include "driver/run.h"
#include "platform/flavour.h"

int main(int argc, char** argv) {
  return tvx::driver::Main(argc, argv, tvx::platform::kOs2Flavour);
}
