// The host's process, clock and system calls (the rest of posix_calls.h; the names are in
// posix_calls.cpp, the descriptors in posix_descriptors.cpp). Ordinary C library calls
// throughout, so that libfaketime can set the clock.
//
// Sections: process, clock and system.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>  // umask
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/posix_call_support.h"
#include "platform/posix/posix_calls.h"

namespace tvx::platform::posix {

// ---- Process -------------------------------------------------------------------------------

std::uint32_t ProcessId() {
  return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t EffectiveUserId() {
  return static_cast<std::uint32_t>(::geteuid());
}

bool ProcessAlive(std::uint32_t pid) {
  // kill(0, ...) and negative ids would name process groups, not a process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno != ESRCH;
}

std::uint64_t ProcessStartStamp(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return 0;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = Retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return 0;
  std::string text(4096, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t count =
        Retried([&] { return ::read(fd, text.data() + length, text.size() - length); });
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
  }
  ::close(fd);
  text.resize(length);
  // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields are
  // counted from the last ')'; the start time is field 22, the 20th after the name.
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::size_t at = name_end + 1;
  for (int field = 3; field < 22; ++field) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) return 0;
    at = text.find(' ', at);
    if (at == std::string::npos) return 0;
  }
  at = text.find_first_not_of(' ', at);
  if (at == std::string::npos) return 0;
  std::uint64_t ticks = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    ticks = ticks * 10 + static_cast<std::uint64_t>(text[at] - '0');
  }
  return ticks;
}

std::string UserName(std::uint32_t user) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_name == nullptr) {
    return {};
  }
  return found->pw_name;
}

Status TakeOnUser(std::uint32_t user, std::uint32_t group) {
  const std::string name = UserName(user);
  const auto gid = static_cast<gid_t>(group);
  const int groups = name.empty() ? ::setgroups(1, &gid) : ::initgroups(name.c_str(), gid);
  if (groups != 0 || ::setgid(gid) != 0 || ::setuid(static_cast<uid_t>(user)) != 0) {
    return StatusFromErrno(errno);
  }
  // For good: root cannot be had back.
  if (user != 0 && ::setuid(0) == 0) return kAccessDenied;
  return kOk;
}

std::string HostName() {
  std::string name(256, '\0');
  if (::gethostname(name.data(), name.size() - 1) != 0) return "localhost";
  name.resize(std::char_traits<char>::length(name.c_str()));
  return name.empty() ? std::string("localhost") : name;
}

std::uint32_t ReadUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<std::uint32_t>(mask);
}

// ---- Clock and system ----------------------------------------------------------------------

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  return LocalTime{
      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
      parts.tm_min,         parts.tm_sec,     parts.tm_wday, static_cast<int>(parts.tm_gmtoff)};
}

void SleepOneSecond() {
  SleepMilliseconds(1000);
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wanted{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  timespec left{};
  while (::nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

OsVersion KernelVersion() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  OsVersion version;
  const char* text = names.release;
  char* end = nullptr;
  version.major = static_cast<int>(std::strtol(text, &end, 10));
  if (end != nullptr && *end == '.')
    version.minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  return version;
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

namespace {

/// Writes all bytes to `fd`, without the trace (a failed write to the trace's own stream
/// would trace itself).
void WriteAll(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = Retried([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (put <= 0) return;  // nothing to do when the stream is gone
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

}  // namespace

void WriteStandardOutput(std::span<const char> bytes) {
  WriteAll(STDOUT_FILENO, bytes);
}

void WriteStandardError(std::span<const char> bytes) {
  WriteAll(STDERR_FILENO, bytes);
}

std::uint64_t Entropy() {
  std::uint64_t bits = static_cast<std::uint64_t>(std::time(nullptr));
  bits ^= static_cast<std::uint64_t>(::getpid()) << 32U;
  std::random_device device;
  bits ^= (static_cast<std::uint64_t>(device()) << 16U) ^ device();
  return bits;
}

}  // namespace tvx::platform::posix
