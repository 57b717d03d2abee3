#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/host_platform.h"

namespace tvx::test {

namespace {

std::filesystem::path MakeScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tvx-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder";
    return {};
  }
  return std::filesystem::path(made);
}

}  // namespace

Scratch::Scratch(platform::LocalTime now, const platform::Flavour& flavour)
    : m_root(MakeScratchFolder()) {
  platform::HostOptions options;
  options.drives.push_back({'C', m_root.string()});
  m_host = platform::MakeHostPlatform(options);
  m_fake = std::make_unique<platform::FaultPlatform>(*m_host, now);
  m_console = std::make_unique<console::Console>(m_sink, console::ConsoleOptions{});
  m_ctx = std::make_unique<base::RunContext>(*m_fake, *m_console, flavour);
  (void)m_host->ChangeDirectory("C:\\");
}

Scratch::~Scratch() {
  m_ctx.reset();
  m_console.reset();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const bool failed = info != nullptr && info->result() != nullptr && info->result()->Failed();
  if (failed) {
    std::cerr << "scratch folder kept: " << m_root << "\n";
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
}

std::filesystem::path Scratch::Host(std::string_view relative) const {
  return m_root / std::filesystem::path(std::string(relative)).relative_path();
}

void Scratch::WriteFile(std::string_view relative, std::string_view content) const {
  const auto path = Host(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> Scratch::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Scratch::Exists(std::string_view relative) const {
  return std::filesystem::exists(Host(relative));
}

void Scratch::MakeDirs(std::string_view relative) const {
  std::filesystem::create_directories(Host(relative));
}

std::string Scratch::ScreenText() {
  m_console->Finish();
  return m_sink.text;
}

}  // namespace tvx::test
