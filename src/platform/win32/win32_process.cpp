// Process and system services of the Win32 host (win32_process.h).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After <windows.h>: CommandLineToArgvW.
#include <shellapi.h>

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_process.h"

namespace tvx::platform::win32 {

std::uint32_t ProcessId() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

bool ProcessAlive(std::uint32_t pid) {
  if (pid == 0) return false;
  // SYNCHRONIZE is there for the wait below: without it the wait fails, a live process counts as
  // ended, and RemoveDeadTemporaries would delete its files.
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                       static_cast<DWORD>(pid));
  // Access denied still proves that the id is in use; any other failure counts as ended.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // An ended process stays openable while someone holds a handle to it: it has signalled.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

std::uint64_t ProcessStartStamp(std::uint32_t pid) {
  if (pid == 0) return 0;
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return 0;
  // GetProcessTimes needs all four outputs, though only the creation time is used.
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  const bool read = ::GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
  ::CloseHandle(process);
  if (!read) return 0;
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 5
  // give 4294967301.
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32U) | created.dwLowDateTime;
}

std::string HostName() {
  // The first call only asks for the size, which counts the ending null; the second returns the
  // length without it. For "HOST" that is 5, then 4, so the resize drops the null.
  DWORD length = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
  if (length == 0) return "localhost";
  std::wstring name(length, L'\0');
  if (::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length) == 0 || length == 0) {
    return "localhost";
  }
  name.resize(length);
  return NarrowCp437Lossy(name);
}

Status LockExclusive(void* system) {
  // The zeroed offset starts the range at byte 0; it may reach past the end, so an empty file can
  // be locked too.
  OVERLAPPED start{};
  if (::LockFileEx(static_cast<HANDLE>(system), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, MAXDWORD, MAXDWORD, &start) != 0) {
    return kOk;
  }
  const DWORD error = ::GetLastError();
  // Only kLocked makes LockFile try again; any other status ends its wait at once.
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return kLocked;
  return StatusFromWin32Error(error);
}

std::vector<std::string> WordsOfCommandLine(const wchar_t* command_line) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** const split = ::CommandLineToArgvW(command_line, &count);
  if (split == nullptr) return words;
  // The split words share one block, so each is copied before LocalFree releases it.
  for (int i = 1; i < count; ++i) words.push_back(NarrowCp437Lossy(split[i]));
  ::LocalFree(split);
  return words;
}

}  // namespace tvx::platform::win32
