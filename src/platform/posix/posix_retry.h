// The retry of an interrupted system call, shared by the two files that make the host's system
// calls (posix_calls.cpp, posix_system.cpp) and included by nothing else.
#pragma once

#include <cerrno>

namespace tvx::platform::posix {

/// Calls `call` again while it fails with EINTR; answers its last result.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace tvx::platform::posix
