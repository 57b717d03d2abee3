// floor_read_area DIR: the least that reading a netmail area costs. One listing of the
// directory, then every *.msg file opened, read whole and closed, once.
#include <dirent.h>

#include <cstdio>
#include <string>

#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_read_area DIR\n");
    return 2;
  }
  const std::string area = argv[1];
  DIR* dir = ::opendir(area.c_str());
  if (dir == nullptr) return 1;
  std::size_t files = 0;
  std::uint64_t bytes_read = 0;
  std::string bytes;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < 5) continue;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = static_cast<char>(c | 0x20);
    if (extension != ".msg") continue;
    if (tvx::bench::ReadWhole(area + "/" + std::string(name), bytes)) {
      ++files;
      bytes_read += bytes.size();
    }
  }
  ::closedir(dir);
  std::printf("%zu files, %llu bytes\n", files, static_cast<unsigned long long>(bytes_read));
  return 0;
}
