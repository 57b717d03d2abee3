// What the files that make the host's system calls share (posix_calls.cpp,
// posix_descriptors.cpp, posix_system.cpp), included by nothing else: the retry of an
// interrupted call, the trace of a failed one, and the neutral status of a `struct stat`.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/posix_calls.h"

namespace tvx::platform::posix {

/// Calls `call` again while it fails with EINTR; answers its last result.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

/// Traces the failure of `call` on `path` (errno as the call left it) and answers its status.
Status Failed(std::string_view call, std::string_view path, Side side = Side::kOther);

/// A status call's failure: a missing name is an answer and goes untraced.
Status StatFailed(std::string_view call, std::string_view path);

/// The host's status of a name in the neutral type.
FileStatus FromStat(const struct stat& info);

}  // namespace tvx::platform::posix
