// floor_save [--durable] hold|restore ROOT: the least that the save pass's moves cost on the
// generated outbound, every line held back (hold) or given back (restore):
//   per moved line: the size query of its attach (file attach lines); a TIC line's TIC file is
//                   moved by one rename (given back from where the hold put it: the TIC folder
//                   and its folders are listed once at the start);
//   plain:          per moved line one open-append-close of the target list; per list read one
//                   read, then one replace of what stays (a temporary file renamed over it) or
//                   its deletion when nothing does; nothing is flushed;
//   --durable:      per list read, first the TIC files renamed and their folder flushed once,
//                   then the target list written whole to a temporary file, flushed, renamed
//                   over and its folder flushed; then the list read replaced the same way, or
//                   removed and its folder flushed: what a move costs that survives a power cut.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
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

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

/// Replaces a file whole and durably: temporary file, flush, rename over, flush of the folder.
void ReplaceDurably(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".floor";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::fsync(fd);
  ::close(fd);
  ::rename(temporary.c_str(), path.c_str());
  SyncFolder(FolderOf(path));
}

/// Where the TIC files held back stand: every regular name in the TIC folder and in its
/// folders one level down (ours keeps one per node), by name; one listing of each folder.
std::map<std::string, std::string> HeldTicFiles(const std::string& tic_dir) {
  std::map<std::string, std::string> held;
  std::vector<std::string> folders{tic_dir};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    DIR* dir = ::opendir(folders[i].c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folders[i] + "/" + name;
      if (entry->d_type == DT_DIR && i == 0) {
        folders.push_back(path);
      } else if (entry->d_type == DT_REG) {
        held.emplace(name, path);
      }
    }
    ::closedir(dir);
  }
  return held;
}

/// Moves the lines of `from` that are not outbound lines to `to`; the outbound lines stay.
/// Answers the number of lines moved; adds the sizes of their attaches to `sum`.
std::size_t MoveLines(const std::string& root, const std::string& from, const std::string& to,
                      bool holding, bool durable, const std::map<std::string, std::string>& held,
                      std::uint64_t& sum) {
  std::string bytes;
  if (!tvx::bench::ReadWhole(from, bytes)) return 0;
  std::string kept;
  std::string moved_text;
  std::size_t moved = 0;
  std::set<std::string> tic_folders;
  const std::string tic_dir = root + "/fido/save/tic/";
  for (const std::string& line : tvx::bench::LinesOf(bytes)) {
    if (tvx::bench::IsOutboundLine(line)) {
      kept += line + "\r\n";
      continue;
    }
    const bool tic = tvx::bench::IsTicLine(line);
    if (!tic) sum += tvx::bench::SizeOf(tvx::bench::HostPath(root, line));
    if (durable) {
      moved_text += line + "\r\n";
    } else {
      tvx::bench::AppendLine(to, line);
    }
    if (tic) {
      const std::string outside = tvx::bench::HostPath(root, line);
      const auto found = held.find(TicName(line));
      const std::string inside =
          holding || found == held.end() ? tic_dir + TicName(line) : found->second;
      if (holding) {
        ::rename(outside.c_str(), inside.c_str());
      } else {
        ::rename(inside.c_str(), outside.c_str());
      }
      tic_folders.insert(FolderOf(holding ? inside : outside));
    }
    ++moved;
  }
  if (durable) {
    for (const std::string& folder : tic_folders) SyncFolder(folder);
    std::string target;
    tvx::bench::ReadWhole(to, target);
    ReplaceDurably(to, target + moved_text);
  }
  if (kept.empty()) {
    ::unlink(from.c_str());
    if (durable) SyncFolder(FolderOf(from));
  } else if (durable) {
    ReplaceDurably(from, kept);
  } else {
    tvx::bench::ReplaceFile(from, kept);
  }
  return moved;
}

}  // namespace

int main(int argc, char** argv) {
  const bool durable = argc == 4 && std::string_view(argv[1]) == "--durable";
  const int first = durable ? 2 : 1;
  const std::string_view mode = argc == first + 2 ? argv[first] : "";
  if (mode != "hold" && mode != "restore") {
    std::fprintf(stderr, "usage: floor_save [--durable] hold|restore ROOT\n");
    return 2;
  }
  const std::string root = argv[first + 1];
  std::size_t moved = 0;
  std::uint64_t sum = 0;
  const std::map<std::string, std::string> held = mode == "restore"
                                                      ? HeldTicFiles(root + "/fido/save/tic")
                                                      : std::map<std::string, std::string>{};
  for (const FloorNode& node : tvx::bench::ReadManifest(root)) {
    const std::string flow_base = root + "/" + node.outbound_dir + "/" + node.base + ".";
    const std::string backup_list = root + "/" + node.backup_dir + "/" + node.base + ".tmp";
    if (mode == "hold") {
      for (const char* type : tvx::bench::kFlowTypes) {
        moved += MoveLines(root, flow_base + type, backup_list, true, durable, held, sum);
      }
    } else {
      moved += MoveLines(root, backup_list, flow_base + node.flow_type, false, durable, held, sum);
    }
  }
  std::printf("%zu lines moved, %llu attach bytes\n", moved, static_cast<unsigned long long>(sum));
  return 0;
}
