// The Win32 host's calls for one run beside the others: the temporary files that replace a
// file, the run lock, and the process services (win32_process.h).
#include "platform/win32/win32_calls.h"  // first: it brings <windows.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_process.h"

namespace tvx::platform {

Status Win32Platform::CreateTemporaryFile(std::string_view target, std::uint32_t, std::string& name,
                                          FileHandle& handle) {
  handle = kNoHandle;
  name.clear();
  // "<target>.<process id>-<8 hex>.$$$" beside the target, made only when the name is free
  // (CREATE_NEW) and never through a link. The new file takes its folder's access list, and
  // ReplaceFile gives the target's own list to it when the target keeps one of its own. The
  // process id tells a later run whether the file's run has ended: the temporaries of ended
  // runs go first (a configuration's holds every node's password).
  RemoveDeadTemporaries(target);
  return CreateFirstFree(
      [&] {
        return std::string(target) + "." + std::to_string(ProcessId()) + "-" + NextUniqueName() +
               ".$$$";
      },
      name, handle);
}

// One search for "<target>.*.$$$" in the target's folder. A temporary that cannot be removed
// (read-only, held by another program) waits for a later run.
void Win32Platform::RemoveDeadTemporaries(std::string_view target) {
  const win32::SplitName parts = win32::SplitLast(target);
  if (parts.name.empty()) return;
  const std::wstring directory = Wide(parts.directory);
  const std::wstring query =
      win32::InDirectory(directory, win32::WidenCp437(parts.name) + L".*.$$$");
  WIN32_FIND_DATAW data{};
  const HANDLE search =
      ::FindFirstFileExW(query.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::uint32_t own = ProcessId();
  do {
    std::string found;
    // A folder or a link of the name is left alone (the name is matched long, not 8.3).
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !win32::NarrowCp437(data.cFileName, found)) {
      continue;
    }
    const std::uint32_t pid = win32::TemporaryOwner(found, parts.name);
    if (pid == 0 || pid == own || ProcessAlive(pid)) continue;
    ::DeleteFileW(win32::InDirectory(directory, data.cFileName).c_str());
  } while (::FindNextFileW(search, &data) != 0);
  ::FindClose(search);
}

Status Win32Platform::LockFile(std::string_view path, int wait_seconds, FileHandle& handle) {
  handle = kNoHandle;
  if (const Status status = OpenOrCreate(path, false, false, handle); status != kOk) {
    return status;
  }
  void* system = Find(handle)->system;
  // Ten tries a second for as long as the caller waits; the lock goes with the handle, and
  // with the process when it ends without closing it.
  for (int tries = wait_seconds * 10;; --tries) {
    const Status status = win32::LockExclusive(system);
    if (status == kOk) return kOk;
    if (status != kLocked || tries <= 0) {
      std::ignore = Close(handle);
      handle = kNoHandle;
      return status;
    }
    ::Sleep(100);
  }
}

std::uint32_t Win32Platform::ProcessId() {
  return win32::ProcessId();
}

bool Win32Platform::ProcessAlive(std::uint32_t pid) {
  return win32::ProcessAlive(pid);
}

std::uint64_t Win32Platform::ProcessStartStamp(std::uint32_t pid) {
  return win32::ProcessStartStamp(pid);
}

std::string Win32Platform::HostName() {
  return win32::HostName();
}

}  // namespace tvx::platform
