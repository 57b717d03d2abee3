// mkdtemp for the Windows build of the test support (posix_shims.h).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>

#include "posix_shims.h"

// Fills the six X characters in place with letters and digits drawn from a generator seeded by
// tick count and process id, then tries to create the folder. A name already taken leads to
// another draw, up to 100; a different error ends at once with null.
extern "C" char* mkdtemp(char* name_template) {
  const std::size_t length = std::strlen(name_template);
  if (length < 6 || std::strcmp(name_template + length - 6, "XXXXXX") != 0) return nullptr;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long state = ::GetTickCount64() ^ (::GetCurrentProcessId() * 2654435761ULL);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t k = length - 6; k < length; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      name_template[k] = kLetters[(state >> 33U) % (sizeof(kLetters) - 1)];
    }
    if (::CreateDirectoryA(name_template, nullptr) != 0) return name_template;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}
