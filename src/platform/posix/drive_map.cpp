#include "platform/posix/drive_map.h"

#include <algorithm>

#include "platform/drive_entries.h"
#include "platform/posix/posix_calls.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

/// Whether `path` is `prefix` or lies below it (on a component boundary).
bool IsInside(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix) return false;
  return path.size() == prefix.size() || prefix == "/" || path[prefix.size()] == '/';
}

}  // namespace

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string NormalHostDirectory(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result.push_back(c);
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

namespace {

/// Whether the drive map takes an entry: one letter, "=", an absolute host directory.
bool IsTaken(const DriveEntry& entry) {
  return entry.letter.size() == 1 && IsAsciiLetter(entry.letter[0]) && !entry.folder.empty() &&
         entry.folder.front() == '/';
}

}  // namespace

// Entries that are not LETTER=ABSOLUTE-DIRECTORY are skipped; a letter given twice takes the
// later directory; a text without any valid entry gives the map C=/.
std::vector<DriveMapping> ParseDriveMap(std::string_view text) {
  std::vector<DriveMapping> drives;
  for (const DriveEntry& entry : SplitDriveEntries(text)) {
    if (!IsTaken(entry)) continue;
    const char drive = util::AsciiUpper(entry.letter[0]);
    std::erase_if(drives, [drive](const DriveMapping& d) { return d.letter == drive; });
    drives.push_back({drive, NormalHostDirectory(entry.folder)});
  }
  if (drives.empty()) drives.push_back({'C', "/"});
  return drives;
}

std::vector<std::string> RejectedDriveEntries(std::string_view text) {
  std::vector<std::string> rejected;
  for (const DriveEntry& entry : SplitDriveEntries(text)) {
    if (!IsTaken(entry)) rejected.emplace_back(entry.text);
  }
  return rejected;
}

DriveMap::DriveMap(const std::vector<DriveMapping>& drives) {
  for (const DriveMapping& drive : drives.empty() ? ParseDriveMap("") : drives) {
    Drive mapped{util::AsciiUpper(drive.letter), NormalHostDirectory(drive.host_directory), {}};
    // The host's current directory is reported without symbolic links; compare against the
    // drive's real directory too, so that C=/tmp/x works when /tmp is a link.
    mapped.real_directory = posix::RealPath(mapped.directory).value_or(mapped.directory);
    m_drives.push_back(std::move(mapped));
  }
}

const std::string* DriveMap::DirectoryOf(char letter) const {
  for (const Drive& drive : m_drives) {
    if (drive.letter == util::AsciiUpper(letter)) return &drive.directory;
  }
  return nullptr;
}

const std::string* DriveMap::DirectoryHolding(std::string_view host) const {
  const Drive* drive = Holding(host).first;
  return drive == nullptr ? nullptr : &drive->directory;
}

std::pair<const DriveMap::Drive*, std::size_t> DriveMap::Holding(std::string_view host) const {
  const Drive* best = nullptr;
  std::size_t best_length = 0;
  for (const Drive& drive : m_drives) {
    for (const std::string* dir : {&drive.directory, &drive.real_directory}) {
      if (IsInside(host, *dir) && (best == nullptr || dir->size() > best_length)) {
        best = &drive;
        best_length = dir->size();
      }
    }
  }
  return {best, best_length};
}

std::string DriveMap::DosFormOf(const std::string& host) const {
  const auto [drive, length] = Holding(host);
  if (drive == nullptr) return host;
  std::string result{drive->letter, ':'};
  std::string_view rest = std::string_view(host).substr(length);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return result;
  result.push_back('\\');
  for (const char c : rest) result.push_back(c == '/' ? '\\' : util::AsciiUpper(c));
  return result;
}

}  // namespace tvx::platform
