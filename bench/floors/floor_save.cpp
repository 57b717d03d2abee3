// floor_save hold|restore ROOT: the least that the save pass's moves cost on the generated
// outbound, every line held back (hold) or given back (restore):
//   per moved line: the size query of its attach (file attach lines) and one open-append-close
//                   of the target list; a TIC line's TIC file is moved by one rename;
//   per list read:  one read, then one replace of what stays (or its deletion when nothing does).
#include <cstdio>
#include <string>
#include <string_view>

#include "floor.h"

namespace {

using tvx::bench::FloorNode;

std::string TicName(std::string_view line) {
  const std::size_t slash = line.find_last_of('\\');
  std::string name(line.substr(slash == std::string_view::npos ? 0 : slash + 1));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

/// Moves the lines of `from` that are not outbound lines to `to`; the outbound lines stay.
/// Answers the number of lines moved; adds the sizes of their attaches to `sum`.
std::size_t MoveLines(const std::string& root, const std::string& from, const std::string& to,
                      bool holding, std::uint64_t& sum) {
  std::string bytes;
  if (!tvx::bench::ReadWhole(from, bytes)) return 0;
  std::string kept;
  std::size_t moved = 0;
  const std::string tic_dir = root + "/fido/save/tic/";
  for (const std::string& line : tvx::bench::LinesOf(bytes)) {
    if (tvx::bench::IsOutboundLine(line)) {
      kept += line + "\r\n";
      continue;
    }
    const bool tic = tvx::bench::IsTicLine(line);
    if (!tic) sum += tvx::bench::SizeOf(tvx::bench::HostPath(root, line));
    tvx::bench::AppendLine(to, line);
    if (tic) {
      const std::string outside = tvx::bench::HostPath(root, line);
      const std::string inside = tic_dir + TicName(line);
      if (holding) {
        ::rename(outside.c_str(), inside.c_str());
      } else {
        ::rename(inside.c_str(), outside.c_str());
      }
    }
    ++moved;
  }
  if (kept.empty()) {
    ::unlink(from.c_str());
  } else {
    tvx::bench::ReplaceFile(from, kept);
  }
  return moved;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "hold" && mode != "restore") {
    std::fprintf(stderr, "usage: floor_save hold|restore ROOT\n");
    return 2;
  }
  const std::string root = argv[2];
  std::size_t moved = 0;
  std::uint64_t sum = 0;
  for (const FloorNode& node : tvx::bench::ReadManifest(root)) {
    const std::string flow_base = root + "/" + node.outbound_dir + "/" + node.base + ".";
    const std::string backup_list = root + "/" + node.backup_dir + "/" + node.base + ".tmp";
    if (mode == "hold") {
      for (const char* type : tvx::bench::kFlowTypes) {
        moved += MoveLines(root, flow_base + type, backup_list, true, sum);
      }
    } else {
      moved += MoveLines(root, backup_list, flow_base + node.flow_type, false, sum);
    }
  }
  std::printf("%zu lines moved, %llu attach bytes\n", moved, static_cast<unsigned long long>(sum));
  return 0;
}
