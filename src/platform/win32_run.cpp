// The Win32 host's calls for one run beside the others: the temporary files that replace a
// file, the run lock, and the process services (win32_process.h).
#include "platform/win32_calls.h"  // first: it brings <windows.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "platform/win32_platform.h"
#include "platform/win32_process.h"

namespace tvx::platform {

Status Win32Platform::CreateTemporaryFile(std::string_view target, std::uint32_t, std::string& name,
                                          FileHandle& handle) {
  handle = kNoHandle;
  name.clear();
  // "<target>.<process id>-<8 hex>.$$$" beside the target, made only when the name is free
  // (CREATE_NEW) and never through a link. The new file takes its folder's access list, and
  // ReplaceFile gives the target's own list to it when the target keeps one of its own.
  return CreateFirstFree(
      [&] {
        return std::string(target) + "." + std::to_string(ProcessId()) + "-" + NextUniqueName() +
               ".$$$";
      },
      name, handle);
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
