// The program: the command-line words in, the exit code out. Everything else is the run.
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/flavour.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto platform = tvx::platform::MakeHostPlatform();
  return tvx::driver::Run(*platform, tvx::platform::ProgramFlavour(), words);
}
