// A fresh little world for a unit test: a scratch folder mapped as drive C:, the host
// platform over it, the fault double around that (clock, faults, captured output), a console
// that renders plainly into a string, and a run context for the passes. The folder is removed
// when the test passed and kept (its path printed) when it failed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "console/console.h"
#include "platform/fault_platform.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::test {

class StringSink final : public console::OutputSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

class Scratch {
 public:
  /// Maps C: onto a new scratch folder and makes C:\ the current directory.
  explicit Scratch(platform::LocalTime now = {2026, 3, 5, 22, 10, 1, 4},
                   const platform::Flavour& flavour = platform::kDosFlavour);
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();

  /// The host folder that stands for C:\.
  const std::filesystem::path& Root() const { return m_root; }
  /// The host path of a path relative to the root ("FIDO/OUT/x.flo").
  std::filesystem::path Host(std::string_view relative) const;

  /// Writes a file below the root (folders made as needed); content is written as it is.
  void WriteFile(std::string_view relative, std::string_view content) const;
  /// A file's content, or nullopt when it does not exist.
  std::optional<std::string> ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDirs(std::string_view relative) const;

  platform::Platform& host() { return *m_host; }
  platform::FaultPlatform& fake() { return *m_fake; }
  console::Console& console() { return *m_console; }
  base::RunContext& ctx() { return *m_ctx; }
  /// The console's rows written so far (the plain rendering, after a `Finish`).
  std::string ScreenText();

 private:
  std::filesystem::path m_root;
  std::unique_ptr<platform::Platform> m_host;
  std::unique_ptr<platform::FaultPlatform> m_fake;
  StringSink m_sink;
  std::unique_ptr<console::Console> m_console;
  std::unique_ptr<base::RunContext> m_ctx;
};

}  // namespace tvx::test
