// Fuzz target: any bytes as a node's flow file and its backup list (split at the first two NUL
// bytes in a row), then the save pass inside the node's window and again outside it. After
// each pass every line stands in exactly one of its two places, as often as it stood before:
// the flow files and the backup list together hold the same lines, and no move journal is
// left. Nothing may crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/text.h"
#include "platform/files.h"
#include "save/save_pass.h"
#include "save_node.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

using tvx::fuzz::kNight;
using tvx::fuzz::kNoon;

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The non-empty lines of every flow file of the node and of its backup list, sorted. (An
/// empty flow file counts as one empty line, so empty lines are not counted.)
std::vector<std::string> AllLines(const tvx::test::Scratch& scratch) {
  std::vector<std::string> lines;
  for (const char* relative : {"out", "save/out"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scratch.Host(relative), error)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".jnl")) {
        std::fprintf(stderr, "broken: a move journal is left: %s\n", name.c_str());
        std::abort();
      }
      if (!entry.is_regular_file() || !name.starts_with("00f20001.")) continue;
      for (std::string& line : tvx::platform::SplitAllTextLines(ReadHost(entry.path()))) {
        if (!line.empty()) lines.push_back(std::move(line));
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

void Check(const std::vector<std::string>& before, const tvx::test::Scratch& scratch,
           const char* when) {
  if (AllLines(scratch) == before) return;
  std::fprintf(stderr, "broken: the lines after the pass %s are not the lines before\n", when);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find(std::string_view("\0\0", 2));
  const std::string_view flow = bytes.substr(0, split);
  const std::string_view backup =
      split == std::string_view::npos ? std::string_view{} : bytes.substr(split + 2);

  tvx::test::Scratch scratch(kNight);
  tvx::base::RunContext& ctx = scratch.ctx();
  tvx::fuzz::ConfigureSaveNode(ctx);
  scratch.MakeDirs("out");
  scratch.MakeDirs("save/out");
  scratch.MakeDirs("save/tic");
  scratch.MakeDirs("files");
  scratch.WriteFile("out/00f20001.flo", flow);
  if (!backup.empty()) scratch.WriteFile("save/out/00f20001.tmp", backup);
  const std::vector<std::string> before = AllLines(scratch);

  tvx::save::SavePass(ctx);
  Check(before, scratch, "inside the window");
  scratch.fake().SetClock(kNoon);
  tvx::save::SavePass(ctx);
  Check(before, scratch, "outside the window");
  return 0;
}
