// The status that the message library answers: 0 for success, one of the library's own codes
// below, or any other value, which is the system's status of the failing file operation
// (platform::Status: 2 file not found, 5 access denied, ...). It is a type of its own, so that
// a library code never reaches a caller that reads it as the platform's: `FromPlatform` is
// where a platform status enters the library, `StatusText` tells both kinds apart.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace tvx::msgbase {

struct Status {
  constexpr Status() = default;
  constexpr explicit Status(std::uint16_t code) : value(code) {}
  friend constexpr bool operator==(Status, Status) = default;

  std::uint16_t value = 0;
};

inline constexpr Status kStatusOk{0};
// The library's own codes.
inline constexpr Status kStatusNoMemory{10};             // no memory for a buffer
inline constexpr Status kStatusMessageMissing{200};      // the message file is not present
inline constexpr Status kStatusAreaMissing{500};         // the area directory is missing
inline constexpr Status kStatusCannotOpen{1000};         // the message file cannot be opened
inline constexpr Status kStatusNoTempName{1001};         // no free temporary name
inline constexpr Status kStatusTempNotOpened{1002};      // the temporary file cannot be opened
inline constexpr Status kStatusNotWritten{1003};         // the new message was not written whole
inline constexpr Status kStatusFileToReadMissing{8888};  // ReadFileAt: no such file

/// The library's status for what a platform operation answered.
constexpr Status FromPlatform(platform::Status status) {
  return Status(status);
}

/// Short English text of a status, for diagnostics: the library's own text for its codes, the
/// platform's (platform::StatusText) for the system's.
std::string_view StatusText(Status status);

}  // namespace tvx::msgbase
