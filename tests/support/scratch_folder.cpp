/*
 * Gives each test a temporary folder mapped as drive C:, with the fault double wrapped around the
 * host platform. The file helpers go straight to the host's file system, so they do not pass
 * through the fault double. The destructor compares failure counts to decide whether the folder
 * stays on disk.
 */
#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/host_platform.h"

namespace tvx::test {

namespace fs = std::filesystem;

namespace {

fs::path MakeScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "tvx-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder";
    return {};
  }
  return fs::path(pattern);
}

}  // namespace

int FailuresSoFar() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test, as in a fuzz target, the count stays 0 and the folder is therefore
  // removed.
  if (info == nullptr || info->result() == nullptr) return 0;
  const ::testing::TestResult& result = *info->result();
  int failures = 0;
  for (int i = 0; i < result.total_part_count(); ++i) {
    if (result.GetTestPartResult(i).failed()) ++failures;
  }
  return failures;
}

ScratchFolder::ScratchFolder(platform::LocalTime now)
    : m_root(MakeScratchFolder()), m_failures_before(FailuresSoFar()) {
  platform::HostOptions options;
  options.drives.push_back({'C', m_root.string()});
  m_host = platform::MakeHostPlatform(options);
  m_fake = std::make_unique<platform::FaultPlatform>(*m_host, now);
}

ScratchFolder::~ScratchFolder() {
  // The fault double refers to the host platform, so it must go first.
  m_fake.reset();
  m_host.reset();
  // Only a failure while this folder stood is a reason to keep it: a loop of many worlds in
  // one test keeps the one that broke, not every one after it.
  if (FailuresSoFar() > m_failures_before) {
    std::cerr << "scratch folder kept: " << m_root << "\n";
    return;
  }
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(m_root, ignored);
}

// Dropping the root from `relative` matters because joining an absolute path would replace
// `m_root`: "/out" still lands inside the folder.
fs::path ScratchFolder::Host(std::string_view relative) const {
  // In the host's own separators, as the host platform names the path in messages.
  return (m_root / fs::path(std::string(relative)).relative_path()).make_preferred();
}

void ScratchFolder::WriteFile(std::string_view relative, std::string_view content) const {
  const fs::path path = Host(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> ScratchFolder::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  // A file that cannot be opened gives nullopt, an empty one an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchFolder::Exists(std::string_view relative) const {
  return fs::exists(Host(relative));
}

void ScratchFolder::MakeDirs(std::string_view relative) const {
  fs::create_directories(Host(relative));
}

std::vector<std::string> ScratchFolder::Names(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(Host(relative), error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tvx::test
