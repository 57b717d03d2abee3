// Fuzz target: any bytes as a node's move journal, planted in the backup tree beside its flow
// file, backup list and a held TIC file, then the save pass inside the node's window and again
// outside it. Whatever the journal says, every file outside the node's own (its flow files,
// backup list, journal and TIC folder) stays whole where it stood: the files an attacker would
// aim at, a TIC file of the node's lines and the configuration. Nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/text.h"
#include "save/save_pass.h"
#include "save_node.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

using tvx::fuzz::kNight;
using tvx::fuzz::kNoon;

/// The files outside the node's own, with their bytes.
const std::map<std::string, std::string> kOutside = {
    {"root/victim.txt", "root's own\r\n"},
    {"root/victim.tic", "root's own TIC\r\n"},
    {"files/ab000001.tic", "Area TEST\r\n"},
    {"files/a.zip", "zip"},
    {"tolvanix.cfg", "config"},
};

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Check(const tvx::test::Scratch& scratch, const char* when) {
  for (const auto& [relative, bytes] : kOutside) {
    const fs::path path = scratch.Host(relative);
    if (fs::is_regular_file(fs::symlink_status(path)) && ReadHost(path) == bytes) continue;
    std::fprintf(stderr, "broken: %s changed by the pass %s\n", relative.c_str(), when);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view journal(reinterpret_cast<const char*>(data), size);

  tvx::test::Scratch scratch(kNight);
  tvx::base::RunContext& ctx = scratch.ctx();
  tvx::fuzz::ConfigureSaveNode(ctx);
  for (const char* folder : {"out", "save/out", "save/tic/2.242.1.0", "files", "root"}) {
    scratch.MakeDirs(folder);
  }
  for (const auto& [relative, bytes] : kOutside) scratch.WriteFile(relative, bytes);
  scratch.WriteFile("out/00f20001.flo", "^C:\\FILES\\A.ZIP\r\n");
  scratch.WriteFile("save/out/00f20001.tmp", "^C:\\FILES\\B.ZIP\r\n^C:\\ROOT\\VICTIM.TIC\r\n");
  scratch.WriteFile("save/tic/2.242.1.0/victim.tic", "held\r\n");
  scratch.WriteFile("save/out/00f20001.jnl", journal);

  tvx::save::SavePass(ctx);
  Check(scratch, "inside the window");
  scratch.fake().SetClock(kNoon);
  tvx::save::SavePass(ctx);
  Check(scratch, "outside the window");
  return 0;
}
