// A scratch folder for a test: a new host folder mapped as drive C: of a fresh host platform,
// and the fault double around that platform (clock, faults, captured output). The folder is
// removed when the test had no failure while it stood, and kept (its path printed) when it
// had one. The file helpers look at the disk with std::filesystem, past the platform, so that
// the double's faults never touch what a test checks.
//
// Only the platform layer is used here, so that every suite can stand on it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/platform.h"

namespace tvx::test {

/// How many failures the running test has recorded so far (0 outside a test).
int FailuresSoFar();

class ScratchFolder {
 public:
  /// Makes the folder and maps C: onto it; the fault double's clock starts at `now`.
  explicit ScratchFolder(platform::LocalTime now = {2026, 3, 5, 22, 10, 1, 4});
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  /// The host folder that stands for C:\.
  const std::filesystem::path& Root() const { return m_root; }
  /// The host path of a path relative to the root ("FIDO/OUT/x.flo"), in the host's own
  /// separators (backslashes on Windows), as the host platform names it in messages.
  std::filesystem::path Host(std::string_view relative) const;

  /// Writes a file below the root (folders made as needed); content is written as it is.
  void WriteFile(std::string_view relative, std::string_view content) const;
  /// A file's content, or nullopt when it does not exist.
  std::optional<std::string> ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDirs(std::string_view relative) const;
  /// The names in a folder below the root, sorted; none when it does not exist.
  std::vector<std::string> Names(std::string_view relative = "") const;

  /// The host platform with C: mapped onto the folder.
  platform::Platform& host() { return *m_host; }
  /// The fault double around the host platform.
  platform::FaultPlatform& fake() { return *m_fake; }

 private:
  std::filesystem::path m_root;
  int m_failures_before;
  std::unique_ptr<platform::Platform> m_host;
  std::unique_ptr<platform::FaultPlatform> m_fake;
};

}  // namespace tvx::test
