// The POSIX host's directory search: FindFiles and FindNames by one listing of the directory
// (kept for the lookups that follow) or, for a name without wildcards, by a lookup alone, and
// the attributes DOS shows for what they find.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/name_match.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_platform.h"
#include "util/path.h"

namespace tvx::platform {

Status PosixPlatform::FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                                std::vector<DirEntry>& found) {
  return Find(pattern, attribute_mask, true, found);
}

Status PosixPlatform::FindNames(std::string_view pattern, std::uint8_t attribute_mask,
                                std::vector<std::string>& names) {
  names.clear();
  std::vector<DirEntry> found;
  const Status status = Find(pattern, attribute_mask, false, found);
  for (DirEntry& entry : found) names.push_back(std::move(entry.name));
  return status;
}

void PosixPlatform::PrepareLookups(std::string_view directory) {
  const Resolved dir = m_resolver.Resolve(directory);
  if (dir.status == kOk && dir.IsDirectory()) m_resolver.KeepListing(dir.host);
}

// A search lists the directory once (and keeps the listing for the lookups that follow, the
// netmail area's rescan say); a name without wildcards is looked up without a listing.
// Results come "." and ".." first, then sorted by name (with `details`; without, in the
// listing's order).
Status PosixPlatform::Find(std::string_view pattern, std::uint8_t attribute_mask, bool details,
                           std::vector<DirEntry>& found) {
  found.clear();
  const std::string_view directory = util::DirectoryPart(pattern);
  const std::string_view name = pattern.substr(directory.size());

  const Resolved dir = m_resolver.Resolve(directory);
  if (dir.status != kOk) return dir.status;
  if (!dir.IsDirectory()) return kPathNotFound;
  if (name.empty()) return kOk;
  if (IsNulDevice(name)) {
    found.push_back({"NUL", 0, 0});
    return kOk;
  }
  if ((attribute_mask & kAttrDirectory) != 0) {
    for (const char* dots : {".", ".."}) {
      if (!MatchesPattern(name, dots)) continue;
      posix::FileStatus info;
      if (m_resolver.StatCounted(JoinHost(ForCall(dir.host), dots), info) == kOk) {
        AddFound(dots, info, attribute_mask, found);
      }
    }
  }
  if (HasWildcards(name)) return FindInListing(dir.host, name, attribute_mask, details, found);
  if (name == "." || name == "..") return kOk;
  NameStatus entry;
  if (const std::optional<std::string> spelling = m_resolver.LookUp(dir.host, name, entry)) {
    AddFound(*spelling, entry.info, attribute_mask, found);
  }
  return kOk;
}

// Attributes: a directory is kAttrDirectory, a regular file kAttrArchive, plus kAttrReadOnly
// when its owner cannot write it, plus kAttrHidden when its name starts with "." (the Unix
// convention for hidden names). Entries that are neither files nor directories are skipped.
void PosixPlatform::AddFound(std::string name, const posix::FileStatus& info,
                             std::uint8_t attribute_mask, std::vector<DirEntry>& found) {
  constexpr std::uint8_t kSelective = kAttrHidden | kAttrSystem | kAttrDirectory;
  constexpr std::uint32_t kOwnerWrite = 0200;
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  if (info.IsDirectory()) {
    attributes = kAttrDirectory;
  } else if (info.IsRegular()) {
    attributes = kAttrArchive;
    size = info.size;
  } else {
    return;
  }
  if ((info.mode & kOwnerWrite) == 0) attributes |= kAttrReadOnly;
  if (name.size() > 1 && name.front() == '.' && name != "..") attributes |= kAttrHidden;
  if ((attributes & kSelective & ~attribute_mask) != 0) return;
  found.push_back({std::move(name), size, attributes});
}

Status PosixPlatform::FindInListing(const std::string& directory, std::string_view name,
                                    std::uint8_t attribute_mask, bool details,
                                    std::vector<DirEntry>& found) {
  const NameTable* table = m_resolver.List(directory);
  if (table == nullptr) return kPathNotFound;
  std::vector<posix::ListedEntry> entries;
  table->ForEach([&](const NameTable::Found& entry) {
    if (MatchesPattern(name, entry.name)) entries.push_back({std::string(entry.name), entry.kind});
  });
  // A search gives its names sorted; the names alone come in the listing's order, for callers
  // that need none (the sort of a netmail area's 32,000 names costs more than its listing).
  if (details) {
    std::sort(
        entries.begin(), entries.end(),
        [](const posix::ListedEntry& a, const posix::ListedEntry& b) { return a.name < b.name; });
  }
  for (posix::ListedEntry& entry : entries) {
    posix::FileStatus info;
    const bool kind_told =
        entry.kind == posix::FileKind::kRegular || entry.kind == posix::FileKind::kDirectory;
    if (!details && kind_told) {
      // The kind is all that selects an entry here (the read-only bit never excludes one).
      info.kind = entry.kind;
      info.mode = 0200;
      AddFound(std::move(entry.name), info, attribute_mask, found);
    } else if (m_resolver.StatCounted(JoinHost(directory, entry.name), info) == kOk) {
      AddFound(std::move(entry.name), info, attribute_mask, found);
    }
  }
  return kOk;
}

}  // namespace tvx::platform
