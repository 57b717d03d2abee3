// The drive map: which host directory each DOS drive letter stands for, and the DOS form of a
// host directory (the current directory as the program reports it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_platform.h"

namespace tvx::platform {

/// Parses a drive map text ("C=/srv/fido;D=/mnt/backup", letters in either case). An unset
/// or empty text gives the map C=/.
std::vector<DriveMapping> ParseDriveMap(std::string_view text);

/// An absolute host directory without doubled or trailing slashes ("/" stays "/").
std::string NormalHostDirectory(std::string_view text);

/// Whether `c` is an ASCII letter (a drive letter).
bool IsAsciiLetter(char c);

class DriveMap {
 public:
  /// The map of `drives`; an empty list maps C=/.
  explicit DriveMap(const std::vector<DriveMapping>& drives);

  /// The host directory of drive `letter` (either case), or nullptr when it is not mapped.
  const std::string* DirectoryOf(char letter) const;
  /// The host directory of the drive that holds the host path `host` (the longest mapped
  /// directory wins), or nullptr when none holds it.
  const std::string* DirectoryHolding(std::string_view host) const;
  /// "C:\NET" for /srv/fido/net when C=/srv/fido (components upper case, as DOS reports them;
  /// lookups ignore case, so the text leads back to the same directory); "C:" for the drive's
  /// own directory; the host path itself when no drive holds it.
  std::string DosFormOf(const std::string& host) const;

 private:
  struct Drive {
    char letter;
    std::string directory;
    std::string real_directory;  // `directory` without symbolic links
  };

  /// The drive holding `host` and the length of its directory's text in `host`.
  std::pair<const Drive*, std::size_t> Holding(std::string_view host) const;

  std::vector<Drive> m_drives;
};

}  // namespace tvx::platform
