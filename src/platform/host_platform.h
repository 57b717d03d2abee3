// The host platform, made the same way on every system: the build compiles one host beside
// the interface, the POSIX host (posix/) or the Win32 host (win32/), and that host defines
// the functions declared here. Code above src/platform/ makes its host here and knows it only
// as a `Platform`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform {

/// One mapped drive: a letter (upper case) and the host directory it stands for.
struct DriveMapping {
  char letter = 'C';
  std::string host_directory;  // POSIX: absolute, without a trailing '/' unless it is "/"
};

struct HostOptions {
  /// POSIX: empty maps C=/. Windows: empty is no remap, a DOS path is the host path.
  std::vector<DriveMapping> drives;
};

/// Builds the host platform with the drive map of the environment (TOLVANIX_DRIVES).
std::unique_ptr<Platform> MakeHostPlatform();
/// Builds the host platform with the given options (tests map a drive onto a scratch folder).
std::unique_ptr<Platform> MakeHostPlatform(const HostOptions& options);

/// The words of the program's command line after its name. The POSIX host takes the bytes of
/// `argv` as they are. The Win32 host reads them, in code page 437 as every other text of the
/// program, from the wide command line (GetCommandLineW), since `argv` holds them in the ANSI
/// code page, which spells the bytes above 127 otherwise ("ä" is 0x84 here, 0xE4 there) and
/// cannot spell some at all; `argc` and `argv` are not used there.
std::vector<std::string> CommandWords(int argc, char** argv);

}  // namespace tvx::platform
