// The tests' side of file_holder.exe: starts it on a file and tells it to let go.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tvx::test {

/// The holder program beside the running test program.
inline std::filesystem::path HolderProgram() {
  std::wstring own(MAX_PATH, L'\0');
  own.resize(::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
  return std::filesystem::path(own).parent_path() / "file_holder.exe";
}

/// Another program that holds `file` open for reading with `sharing` (see file_holder.cpp)
/// until `LetGo`, or until it is destroyed.
class Holder {
 public:
  Holder(const std::filesystem::path& file, const char* sharing,
         const std::filesystem::path& signals)
      : m_ready(signals / (file.filename().string() + ".ready")),
        m_release(signals / (file.filename().string() + ".release")) {
    std::filesystem::create_directories(signals);
    std::filesystem::remove(m_ready);
    std::filesystem::remove(m_release);
    std::wstring command = L"\"" + HolderProgram().wstring() + L"\" \"" + file.wstring() + L"\" " +
                           std::filesystem::path(sharing).wstring() + L" \"" + m_ready.wstring() +
                           L"\" \"" + m_release.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process) == 0) {
      return;
    }
    ::CloseHandle(process.hThread);
    m_process = process.hProcess;
    m_pid = process.dwProcessId;
    // Until it holds the file, or has ended without (bounded: two minutes).
    for (int polls = 0; polls < 12000 && !std::filesystem::exists(m_ready); ++polls) {
      if (::WaitForSingleObject(m_process, 10) == WAIT_OBJECT_0) break;
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    LetGo();
    if (m_process != nullptr) ::CloseHandle(m_process);
  }

  bool Holding() const { return std::filesystem::exists(m_ready); }
  std::uint32_t Pid() const { return m_pid; }
  /// Tells the holder to let go and waits until it has ended.
  void LetGo() {
    if (m_process == nullptr || m_gone) return;
    std::ofstream(m_release) << "";
    ::WaitForSingleObject(m_process, 120000);
    m_gone = true;
  }

 private:
  std::filesystem::path m_ready;
  std::filesystem::path m_release;
  HANDLE m_process = nullptr;
  std::uint32_t m_pid = 0;
  bool m_gone = false;
};

}  // namespace tvx::test
