// floor_stat ROOT: the least that the statistics cost. Every flow file and backup list of the
// generated outbound read once, the size of every file attach they name queried once.
#include <cstdio>
#include <string>

#include "floor.h"

namespace {

std::uint64_t AttachBytes(const std::string& root, const std::string& list) {
  std::string bytes;
  if (!tvx::bench::ReadWhole(list, bytes)) return 0;
  std::uint64_t sum = 0;
  for (const std::string& line : tvx::bench::LinesOf(bytes)) {
    if (tvx::bench::IsOutboundLine(line) || tvx::bench::IsTicLine(line)) continue;
    sum += tvx::bench::SizeOf(tvx::bench::HostPath(root, line));
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_stat ROOT\n");
    return 2;
  }
  const std::string root = argv[1];
  std::uint64_t outbound = 0;
  std::uint64_t saved = 0;
  for (const tvx::bench::FloorNode& node : tvx::bench::ReadManifest(root)) {
    const std::string base = root + "/" + node.outbound_dir + "/" + node.base + ".";
    for (const char* type : tvx::bench::kFlowTypes) outbound += AttachBytes(root, base + type);
    saved += AttachBytes(root, root + "/" + node.backup_dir + "/" + node.base + ".tmp");
  }
  std::printf("outbound %llu, saved %llu\n", static_cast<unsigned long long>(outbound),
              static_cast<unsigned long long>(saved));
  return 0;
}
