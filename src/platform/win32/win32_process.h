// The Win32 host's process and system services beside the file calls: the process id,
// whether another process is alive and when it started, the host name, and an exclusive lock on
// an open file.
// They answer the run lock and the unique names of a run (the program's own id, a lock file
// whose writer may have died) as the POSIX host's getpid, kill(pid, 0), gethostname and
// flock do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform::win32 {

/// GetCurrentProcessId.
std::uint32_t ProcessId();
/// Whether a process of that id runs: one the system will not show this user (access denied)
/// counts as running; id 0 (the idle process) and a process that has ended do not.
bool ProcessAlive(std::uint32_t pid);
/// The creation time of the process of that id (GetProcessTimes, 100-nanosecond steps since
/// 1601): the same for the whole life of the process. 0 when the process cannot be opened.
std::uint64_t ProcessStartStamp(std::uint32_t pid);
/// The DNS host name of the machine (GetComputerNameExW) in code page 437; "localhost" when
/// it cannot be had.
std::string HostName();
/// LockFileEx on the whole of an open file (`system` is its HANDLE), without waiting: kOk when
/// the lock is had, kLocked when another handle holds it. The lock lasts until the handle is
/// closed, also when the process ends without closing it.
Status LockExclusive(void* system);

/// The words of a wide command line after the program's name, split as CommandLineToArgvW
/// splits them (blanks between words, "..." around a word with blanks), each in code page 437
/// ("?" for a character it lacks).
std::vector<std::string> WordsOfCommandLine(const wchar_t* command_line);

}  // namespace tvx::platform::win32
