/*
 * Finds the text of a status by scanning a small table of the library's own codes; a code without
 * a pair there is handed to the platform's text function.
 */
#include "msgbase/status.h"

#include <array>
#include <type_traits>
#include <utility>

namespace tvx::msgbase {

// Neither kind of status turns into the other unasked.
static_assert(!std::is_convertible_v<Status, platform::Status>);
static_assert(!std::is_convertible_v<platform::Status, Status>);

namespace {

// A new library code needs its pair here and a larger array size; without the pair its number
// would be read as a system status.
constexpr std::array<std::pair<Status, std::string_view>, 8> kOwnTexts = {{
    {kStatusNoMemory, "no memory for a buffer"},
    {kStatusMessageMissing, "message file missing"},
    {kStatusAreaMissing, "area directory missing"},
    {kStatusCannotOpen, "message file cannot be opened"},
    {kStatusNoTempName, "no free temporary name"},
    {kStatusTempNotOpened, "temporary file cannot be opened"},
    {kStatusNotWritten, "message not written whole"},
    {kStatusFileToReadMissing, "file to read missing"},
}};

}  // namespace

std::string_view StatusText(Status status) {
  for (const auto& [code, text] : kOwnTexts) {
    if (code == status) return text;
  }
  // Success comes here too, since 0 has no pair.
  return platform::StatusText(status.value);  // the system's status of the failing step
}

}  // namespace tvx::msgbase
