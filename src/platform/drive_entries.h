// The entries of a drive map text ("C=/srv/fido;D=/mnt/backup" on Linux, "C=D:\FIDO" on
// Windows), split the same way for every host; each host decides which folders it takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::platform {

/// One entry between the ";" of a drive map text, blanks around it and around its parts
/// trimmed. `letter` and `folder` are empty when the entry has no "=".
struct DriveEntry {
  std::string_view text;    // the whole entry
  std::string_view letter;  // before the "="
  std::string_view folder;  // after the "="
};

/// The non-empty entries of `text`, in their order.
std::vector<DriveEntry> SplitDriveEntries(std::string_view text);

/// The entries of a drive map text (TOLVANIX_DRIVES) that this host's drive map does not
/// take and skips, each as it was written: not one letter, "=", and an absolute folder.
std::vector<std::string> RejectedDriveEntries(std::string_view text);

}  // namespace tvx::platform
