/*
 * Cuts a drive map text at each ";" into trimmed views of the caller's characters, which must
 * outlive the result.
 */
#include "platform/drive_entries.h"

#include <algorithm>

#include "util/text.h"

namespace tvx::platform {

std::vector<DriveEntry> SplitDriveEntries(std::string_view text) {
  std::vector<DriveEntry> entries;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    const std::string_view entry = util::TrimWhitespace(text.substr(0, end));
    // The last entry has no ";" behind it, so the step is capped at what remains.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (entry.empty()) continue;
    DriveEntry split{entry, {}, {}};
    // Only the first "=" divides: "C=/a=b" gives folder "/a=b".
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
      split.letter = util::TrimWhitespace(entry.substr(0, equals));
      split.folder = util::TrimWhitespace(entry.substr(equals + 1));
    }
    entries.push_back(split);
  }
  return entries;
}

}  // namespace tvx::platform
