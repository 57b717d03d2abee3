// What the three floor programs share: the generated system's manifest, flow-line classes and
// the host path of a flow line. The floors call the C library's file functions directly, so
// that every system call they make is one that the work itself needs and nothing else.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::bench {

/// One node of the generated outbound, as bench_gen lists it in bench.manifest.
struct FloorNode {
  std::string outbound_dir;  // relative to the root
  std::string backup_dir;
  std::string base;       // "139c0080" or "139c0080.pnt/00000001"
  std::string flow_type;  // "flo", "hlo", "dlo" or "clo"
};

inline constexpr const char* kFlowTypes[] = {"flo", "hlo", "dlo", "clo"};
/// The first 11 characters of the generated OUTBOUND path: the outbound-line test.
inline constexpr std::string_view kOutboundPrefix = "C:\\FIDO\\OUT";

/// Reads ROOT/bench.manifest; the manifest is the harness's input, not part of the work.
inline std::vector<FloorNode> ReadManifest(const std::string& root) {
  std::vector<FloorNode> nodes;
  std::ifstream in(root + "/bench.manifest");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    FloorNode node;
    if (words >> kind && kind == "node" &&
        words >> node.outbound_dir >> node.backup_dir >> node.base >> node.flow_type) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

/// The whole file at `path` in one read per 64 KB; false when it cannot be opened.
inline bool ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // A short read of a regular file is its end: no second read to learn it.
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  ::close(fd);
  return true;
}

/// The lines of a list file (CR LF, LF or CR ends).
inline std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

/// The path part of a flow line: from one character before its first ":".
inline std::string_view PathOf(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return line;
  return line.substr(colon - 1);
}

inline bool IsOutboundLine(std::string_view line) {
  return PathOf(line).substr(0, kOutboundPrefix.size()) == kOutboundPrefix;
}
inline bool IsTicLine(std::string_view line) {
  return line.find(".TIC") != std::string_view::npos;
}

/// The host file a generated flow line names: ROOT + the path after "C:", lower case, "/".
inline std::string HostPath(const std::string& root, std::string_view line) {
  std::string_view path = PathOf(line);
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::string host = root;
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    host += c;
  }
  return host;
}

/// The size of a file by one status call; 0 when it is missing.
inline std::uint64_t SizeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

/// Appends one line: open for appending, write, close.
inline void AppendLine(const std::string& path, std::string_view line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text(line);
  text += "\r\n";
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

/// Replaces a file whole: write a temporary file beside it, rename it over the file.
inline void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".floor";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  ::rename(temporary.c_str(), path.c_str());
}

}  // namespace tvx::bench
