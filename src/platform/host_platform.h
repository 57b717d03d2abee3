// The real host: POSIX calls, each made in one place, retried on EINTR, errno mapped through
// one table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform {

/// One mapped drive: a letter (upper case) and the host directory it stands for.
struct DriveMapping {
  char letter = 'C';
  std::string host_directory;  // absolute, without a trailing '/' unless it is "/"
};

/// Parses a drive map text ("C=/srv/fido;D=/mnt/backup", letters in either case). An unset
/// or empty text gives the map C=/.
std::vector<DriveMapping> ParseDriveMap(std::string_view text);

struct HostOptions {
  std::vector<DriveMapping> drives;  // empty: C=/
};

/// Builds the host platform with the drive map of the environment (TOLVANIX_DRIVES).
std::unique_ptr<Platform> MakeHostPlatform();
/// Builds the host platform with the given options (tests map a drive onto a scratch folder).
std::unique_ptr<Platform> MakeHostPlatform(const HostOptions& options);

// Test hooks: what the host platform has cost so far (0 for a platform that is not the host).
/// Directory listings made by `platform` (name lookups that missed, and directory searches).
std::uint64_t HostListingCount(Platform& platform);
/// Status calls on names made by `platform`.
std::uint64_t HostStatCount(Platform& platform);

}  // namespace tvx::platform
