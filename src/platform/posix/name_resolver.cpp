// Sections: path text, resolution, lookup. The listing cache, and keeping it true to the
// platform's own changes, are in name_cache.cpp.
#include "platform/posix/name_resolver.h"

#include <algorithm>
#include <tuple>

#include "platform/name_match.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

// ---- Path text -----------------------------------------------------------------------------

std::string JoinHost(std::string_view directory, std::string_view name) {
  const bool separator = !directory.empty() && directory.back() != '/';
  std::string result;
  result.reserve(directory.size() + (separator ? 1 : 0) + name.size());
  result.append(directory);
  if (separator) result.push_back('/');
  result.append(name);
  return result;
}

std::string ForCall(const std::string& host) {
  return host.empty() ? std::string(".") : host;
}

std::string LastName(const std::string& host) {
  return std::string(util::LastComponent(host));
}

// ---- Resolution ----------------------------------------------------------------------------

Resolved NameResolver::Resolve(std::string_view path, bool listing_enough) {
  if (std::optional<Resolved> quick = ResolveByMemory(path, listing_enough)) {
    return std::move(*quick);
  }
  Walk walk;
  Resolved r = ResolveOnce(path, listing_enough, walk);
  if (!walk.used_memo || r.device) return r;
  // A remembered directory spelling may have gone stale: when the walk ends on a missing name
  // or folder in a directory that the memory spelled, check that directory, and walk again
  // without the memory when it is gone. A directory the walk looked up itself stands.
  bool stale = false;
  if (r.status != kOk) {
    stale = walk.missed_in.empty() || (walk.missed_by_memo && !DirectoryStands(walk.missed_in));
  } else if (!r.exists) {
    stale = walk.parent_by_memo && !DirectoryStands(r.parent);
  }
  if (stale) {
    ClearMemo();
    Walk again;
    again.use_memo = false;
    r = ResolveOnce(path, listing_enough, again);
  }
  return r;
}

bool NameResolver::DirectoryStands(const std::string& host) {
  posix::FileStatus info;
  return StatCounted(ForCall(host), info) == kOk && info.IsDirectory();
}

Resolved NameResolver::ResolveOnce(std::string_view path, bool listing_enough, Walk& walk) {
  Resolved r;
  walk.listing_enough = listing_enough;
  if (!StartOfPath(path, walk.current)) {
    r.status = kPathNotFound;
    r.mapped = false;
    return r;
  }
  const std::vector<std::string_view> components = Components(path);
  r.parent = walk.current;
  if (components.empty()) {
    r.host = walk.current;
    r.exists = StatCounted(ForCall(walk.current), r.info) == kOk;
    return r;
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    r.parent = walk.current;
    walk.parent_by_memo = walk.current_by_memo;
    Step(walk, components[i], i + 1 == components.size(), r);
  }
  r.host = std::move(walk.current);
  return r;
}

std::optional<Resolved> NameResolver::ResolveByMemory(std::string_view path, bool listing_enough) {
  const std::size_t cut = util::LastSeparator(path);
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view name = path.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || IsNulDevice(name)) return std::nullopt;
  const std::string* directory = RememberedDirectory(path.substr(0, cut + 1));
  if (directory == nullptr) return std::nullopt;
  const auto cached = m_listing_cache.find(*directory);
  if (cached == m_listing_cache.end()) return std::nullopt;
  NameTable::Found entry;
  cached->second.last_used = ++m_cache_clock;
  Resolved r;
  r.parent = *directory;
  if (!cached->second.names.Find(name, entry)) {
    // Not in the listing: missing while the directory is unchanged (the walk would try the
    // spellings first and then ask the same), named in lower case as the walk names it.
    if (!CacheIsCurrent(*directory, cached->second)) return std::nullopt;
    r.host = JoinHost(*directory, util::AsciiLowerCase(name));
    return r;
  }
  r.host = JoinHost(*directory, entry.name);
  r.exists = true;
  if (listing_enough && entry.kind == posix::FileKind::kRegular) {
    r.info.kind = posix::FileKind::kRegular;
    r.listed = true;
    return r;
  }
  NameStatus found;
  if (!StatName(r.host, found)) {
    m_listing_cache.erase(cached);  // vanished since the listing: the walk asks the host
    return std::nullopt;
  }
  r.info = found.info;
  r.link = found.link;
  r.link_owner = found.link_owner;
  return r;
}

const std::string* NameResolver::RememberedDirectory(std::string_view directory) {
  for (const Shortcut& shortcut : m_shortcuts) {
    if (shortcut.generation == m_memo_generation && shortcut.program == directory) {
      return &shortcut.host;
    }
  }
  // Only an absolute directory: one relative to the current directory (or to the root of its
  // drive) is the walk's to resolve.
  std::string_view rest = directory;
  const bool absolute = (rest.size() >= 3 && IsAsciiLetter(rest[0]) && rest[1] == ':' &&
                         util::IsSeparator(rest[2])) ||
                        (!rest.empty() && rest.front() == '/');
  std::string current;
  if (!absolute || !StartOfPath(rest, current)) return nullptr;
  for (const std::string_view component : Components(rest)) {
    if (component == "." || component == "..") return nullptr;
    const auto memo = m_directory_memo.find(JoinHost(current, component));
    if (memo == m_directory_memo.end()) return nullptr;
    current = JoinHost(current, memo->second);
  }
  Shortcut& shortcut = m_shortcuts[m_next_shortcut];
  m_next_shortcut = (m_next_shortcut + 1) % kShortcuts;
  shortcut.program.assign(directory);
  shortcut.host = std::move(current);
  shortcut.generation = m_memo_generation;
  return &shortcut.host;
}

/// Takes the start of `path` off it and answers the host directory the rest is relative to
/// ("" for the current directory); false for a drive that is not mapped.
bool NameResolver::StartOfPath(std::string_view& path, std::string& start) const {
  start.clear();
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    const std::string* directory = m_drives.DirectoryOf(path[0]);
    if (directory == nullptr) return false;
    start = *directory;
    path.remove_prefix(2);
  } else if (!path.empty() && path.front() == '/') {
    start.assign(1, '/');
  } else if (!path.empty() && path.front() == '\\') {
    start.assign(1, '/');
    std::string cwd;
    if (posix::GetCurrentDirectory(cwd) == kOk) {
      if (const std::string* directory = m_drives.DirectoryHolding(cwd)) start = *directory;
    }
  }
  return true;
}

std::vector<std::string_view> NameResolver::Components(std::string_view path) {
  std::vector<std::string_view> components;
  while (!path.empty()) {
    while (!path.empty() && util::IsSeparator(path.front())) path.remove_prefix(1);
    std::size_t end = 0;
    while (end < path.size() && !util::IsSeparator(path[end])) ++end;
    if (end > 0) components.push_back(path.substr(0, end));
    path.remove_prefix(end);
  }
  return components;
}

/// Walks one component: below a missing directory every name is missing (and lower case);
/// NUL, "." and ".." are what they are; other names are found by memory or by lookup.
void NameResolver::Step(Walk& walk, std::string_view name, bool last, Resolved& r) {
  if (walk.parent_missing) {
    walk.current = JoinHost(walk.current, util::AsciiLowerCase(name));
    return;
  }
  if (last && IsNulDevice(name)) return StepToDevice(walk, name, r);
  if (name == "." || name == "..") return StepToDots(walk, name, last, r);
  if (!last && walk.use_memo && StepByMemo(walk, name)) return;
  StepByLookUp(walk, name, last, r);
}

void NameResolver::StepToDevice(Walk& walk, std::string_view name, Resolved& r) {
  posix::FileStatus dir_info;
  const bool directory_there =
      StatCounted(ForCall(walk.current), dir_info) == kOk && dir_info.IsDirectory();
  if (!directory_there) r.status = kPathNotFound;
  r.device = directory_there;
  walk.current = JoinHost(walk.current, name);
}

void NameResolver::StepToDots(Walk& walk, std::string_view name, bool last, Resolved& r) {
  walk.current = JoinHost(walk.current, name);
  walk.current_by_memo = false;
  if (StatCounted(ForCall(walk.current), r.info) != kOk || !r.info.IsDirectory()) {
    walk.parent_missing = !last;
    if (!last) r.status = kPathNotFound;
  } else {
    r.exists = last;
  }
}

bool NameResolver::StepByMemo(Walk& walk, std::string_view name) {
  const auto memo = m_directory_memo.find(JoinHost(walk.current, name));
  if (memo == m_directory_memo.end()) return false;
  walk.used_memo = true;
  walk.current_by_memo = true;
  walk.current = JoinHost(walk.current, memo->second);
  return true;
}

void NameResolver::StepByLookUp(Walk& walk, std::string_view name, bool last, Resolved& r) {
  NameStatus found;
  const std::optional<std::string> spelling =
      LookUp(walk.current, name, found, true, last && walk.listing_enough);
  const auto folder_missed = [&] {
    walk.missed_in = walk.current;
    walk.missed_by_memo = walk.current_by_memo;
    walk.parent_missing = true;
    r.status = kPathNotFound;
  };
  if (!spelling) {
    if (!last) folder_missed();
    walk.current = JoinHost(walk.current, util::AsciiLowerCase(name));
    return;
  }
  // A directory is remembered at the end of a path too (a folder searched or made durable),
  // so that the walks to its files that follow spell it without asking again.
  if (found.info.IsDirectory()) RememberDirectory(walk.current, name, *spelling);
  if (!last) {
    if (!found.info.IsDirectory()) folder_missed();
  } else {
    r.exists = true;
    r.info = found.info;
    r.link = found.link;
    r.link_owner = found.link_owner;
    r.listed = found.listed;
  }
  walk.current = JoinHost(walk.current, *spelling);
  walk.current_by_memo = false;
}

void NameResolver::RememberDirectory(const std::string& parent, std::string_view name,
                                     const std::string& spelling) {
  if (m_directory_memo.size() >= kMaxMemoEntries) ClearMemo();
  // A new entry leaves every directory spelled from the memory as it was; only a changed one
  // may not.
  const auto [memo, added] = m_directory_memo.try_emplace(JoinHost(parent, name), spelling);
  if (!added && memo->second != spelling) {
    memo->second = spelling;
    ++m_memo_generation;
  }
}

// ---- Lookup --------------------------------------------------------------------------------

Status NameResolver::StatCounted(const std::string& path, posix::FileStatus& info) {
  ++m_counters.stats;
  return posix::StatPath(path, info);
}

Status NameResolver::LinkStatusCounted(const std::string& path, posix::FileStatus& info) {
  ++m_counters.stats;
  return posix::LinkStatus(path, info);
}

bool NameResolver::StatName(const std::string& path, NameStatus& found) {
  found = {};
  if (LinkStatusCounted(path, found.info) != kOk) return false;
  if (!found.info.IsSymlink()) return true;
  found.link = true;
  found.link_owner = found.info.owner;
  return StatCounted(path, found.info) == kOk;
}

std::optional<std::string> NameResolver::LookUp(const std::string& directory, std::string_view name,
                                                NameStatus& found, bool may_list,
                                                bool listing_enough) {
  if (std::optional<std::string> spelling = LookUpInCache(directory, name, found, listing_enough)) {
    return spelling;
  }
  if (std::optional<std::string> spelling = LookUpBySpellings(directory, name, found)) {
    return spelling;
  }
  if (!may_list) return std::nullopt;
  return LookUpByListing(directory, name, found);
}

/// A cached listing's spelling, when the name it gives is still there (or, `listing_enough`,
/// when the listing gave it as a regular file: the open that follows is the test).
std::optional<std::string> NameResolver::LookUpInCache(const std::string& directory,
                                                       std::string_view name, NameStatus& found,
                                                       bool listing_enough) {
  const auto cached = m_listing_cache.find(directory);
  if (cached == m_listing_cache.end()) return std::nullopt;
  cached->second.last_used = ++m_cache_clock;
  NameTable::Found entry;
  if (!cached->second.names.Find(name, entry)) return std::nullopt;
  std::string spelling(entry.name);
  if (listing_enough && entry.kind == posix::FileKind::kRegular) {
    found = {};
    found.info.kind = posix::FileKind::kRegular;
    found.listed = true;
    return spelling;
  }
  if (StatName(JoinHost(directory, spelling), found)) return spelling;
  m_listing_cache.erase(cached);  // vanished since the listing: ask the host
  return std::nullopt;
}

/// The exact spelling, then all-lower, then all-upper: one status call each.
std::optional<std::string> NameResolver::LookUpBySpellings(const std::string& directory,
                                                           std::string_view name,
                                                           NameStatus& found) {
  const std::string exact(name);
  const std::string lower = util::AsciiLowerCase(name);
  const std::string upper = util::AsciiUpperCase(name);
  for (const std::string* spelling : {&exact, &lower, &upper}) {
    if (spelling != &exact && *spelling == exact) continue;
    if (spelling == &upper && upper == lower) continue;
    if (StatName(JoinHost(directory, *spelling), found)) return *spelling;
  }
  return std::nullopt;
}

/// Any other spelling, from a listing: a current cached one tells that the name is missing,
/// otherwise the directory is listed (again).
std::optional<std::string> NameResolver::LookUpByListing(const std::string& directory,
                                                         std::string_view name, NameStatus& found) {
  const auto still = m_listing_cache.find(directory);
  NameTable::Found entry;
  if (still != m_listing_cache.end() && CacheIsCurrent(directory, still->second)) {
    if (!still->second.names.Find(name, entry)) return std::nullopt;
  }
  const DirectoryCache* cache = ListIntoCache(directory);
  if (cache == nullptr) return std::nullopt;
  if (!cache->names.Find(name, entry)) return std::nullopt;
  std::string result(entry.name);
  if (!StatName(JoinHost(directory, result), found)) return std::nullopt;
  return result;
}

}  // namespace tvx::platform
