// A scratch folder for the platform's own tests, mapped as drive C: of a fresh host platform.
// The folder is removed when the test passed and kept (its path printed) when it failed. The
// tests look at the disk with std::filesystem, past the layer, to see what really happened.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_platform.h"
#include "platform/platform.h"

namespace tvx::platform::test {

namespace fs = std::filesystem;

class HostScratch {
 public:
  HostScratch() {
    std::string pattern = (fs::temp_directory_path() / "tvx-platform-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
    m_root = pattern;
    HostOptions options;
    options.drives.push_back({'C', m_root.string()});
    m_platform = MakeHostPlatform(options);
  }
  HostScratch(const HostScratch&) = delete;
  HostScratch& operator=(const HostScratch&) = delete;
  ~HostScratch() {
    m_platform.reset();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr && info->result() != nullptr && info->result()->Failed()) {
      std::cerr << "scratch folder kept: " << m_root << "\n";
      return;
    }
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  Platform& platform() { return *m_platform; }
  const fs::path& Root() const { return m_root; }
  fs::path Host(std::string_view relative) const { return m_root / fs::path(relative); }

  void Write(std::string_view relative, std::string_view content) const {
    const fs::path path = Host(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::optional<std::string> Read(std::string_view relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void MakeDirs(std::string_view relative) const { fs::create_directories(Host(relative)); }
  /// The names in a folder below the root, sorted.
  std::vector<std::string> Names(std::string_view relative = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path m_root;
  std::unique_ptr<Platform> m_platform;
};

/// The process's value of an environment variable (to put it back after a test).
inline std::optional<std::string> HostScratchEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

/// Puts the process's current directory back when a test that changes it ends.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard() : m_saved(fs::current_path()) {}
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  ~CurrentDirectoryGuard() {
    std::error_code ignored;
    fs::current_path(m_saved, ignored);
  }

 private:
  fs::path m_saved;
};

/// Writes `content` through the platform into a new or emptied file.
inline Status WriteThrough(Platform& platform, std::string_view path, std::string_view content) {
  FileHandle handle = kNoHandle;
  if (const Status status = platform.CreateFile(path, handle); status != kOk) return status;
  const Status written = platform.Write(handle, content);
  const Status closed = platform.Close(handle);
  return written != kOk ? written : closed;
}

/// Reads a whole file through the platform; nullopt when it cannot be opened.
inline std::optional<std::string> ReadThrough(Platform& platform, std::string_view path) {
  FileHandle handle = kNoHandle;
  if (platform.OpenFile(path, Access::kReadOnly, handle) != kOk) return std::nullopt;
  std::string content;
  std::string chunk(4096, '\0');
  std::size_t count = 0;
  while (platform.Read(handle, chunk, count) == kOk && count > 0) content.append(chunk, 0, count);
  std::ignore = platform.Close(handle);
  return content;
}

}  // namespace tvx::platform::test
