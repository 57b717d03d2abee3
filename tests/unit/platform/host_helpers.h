// Helpers of the platform's own tests, beside the scratch folder they share with every suite
// (C: mapped onto it; the tests look at the disk with std::filesystem, past the layer, to see
// what really happened): whole files through the platform, the environment and the current
// directory put back after a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/platform.h"
#include "platform/posix/posix_platform.h"
#include "support/scratch_folder.h"

namespace tvx::platform::test {

namespace fs = std::filesystem;
using tvx::test::ScratchFolder;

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

/// The POSIX host over a scratch folder, owned here as that host itself so that the tests of
/// the cost of lookups can read its counters.
class HostPlatformTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  std::unique_ptr<PosixPlatform> owned =
      std::make_unique<PosixPlatform>(HostOptions{{DriveMapping{'C', scratch.Root().string()}}});
  Platform& host = *owned;
  const HostCounters& Counters() const { return owned->Counters(); }
};

}  // namespace tvx::platform::test
