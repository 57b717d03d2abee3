// tolvanix: the DOS program ("V0.26 DOS").
#include "driver/run.h"
#include "platform/flavour.h"

int main(int argc, char** argv) {
  return tvx::driver::Main(argc, argv, tvx::platform::kDosFlavour);
}
