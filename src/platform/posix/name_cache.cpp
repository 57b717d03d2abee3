// The name resolver's listing cache: the listings it keeps while their folder is unchanged, the
// batch of changes that asks after each folder once, and keeping the listings true to the
// platform's own changes. The resolution of names is in name_resolver.cpp.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/posix/name_resolver.h"

namespace tvx::platform {

// ---- The listing cache ---------------------------------------------------------------------

const NameTable* NameResolver::List(const std::string& directory) {
  const DirectoryCache* cache = ListIntoCache(directory);
  return cache == nullptr ? nullptr : &cache->names;
}

void NameResolver::KeepListing(const std::string& directory) {
  const auto cached = m_listing_cache.find(directory);
  if (cached != m_listing_cache.end() && CacheIsCurrent(directory, cached->second)) return;
  std::ignore = ListIntoCache(directory);
}

bool NameResolver::TemporariesIn(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  auto cached = m_listing_cache.find(directory);
  const DirectoryCache* cache = nullptr;
  if (cached != m_listing_cache.end() && CacheIsCurrent(directory, cached->second)) {
    cached->second.last_used = ++m_cache_clock;
    cache = &cached->second;
  } else {
    cache = ListIntoCache(directory);
  }
  if (cache == nullptr) return false;
  cache->names.ForEachTemporary(
      [&](const NameTable::Found& entry) { names.emplace_back(entry.name); });
  return true;
}

NameResolver::DirectoryCache* NameResolver::ListIntoCache(const std::string& directory) {
  m_listing_cache.erase(directory);
  posix::FileStatus dir_info;
  if (StatCounted(ForCall(directory), dir_info) != kOk) return nullptr;
  NameTable names;
  // The directory's size (on most file systems some bytes per entry) gives the table a first
  // size, so that it seldom grows.
  names.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(dir_info.size / 16, 1U << 16)));
  ++m_counters.listings;
  if (posix::ListDirectory(ForCall(directory), [&](std::string_view name, posix::FileKind kind) {
        names.Add(name, kind);
      }) != kOk) {
    return nullptr;
  }
  if (m_listing_cache.size() >= kMaxCachedListings) {
    // The listing used least recently makes room: the folders a pass keeps coming back to
    // (the TIC folder, the backup tree) stay.
    const auto oldest = std::min_element(
        m_listing_cache.begin(), m_listing_cache.end(),
        [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
    m_listing_cache.erase(oldest);
  }
  DirectoryCache& cache = m_listing_cache[directory];
  cache.modified = dir_info.modified;
  cache.current_in = m_in_operation ? m_operation : 0;
  cache.last_used = ++m_cache_clock;
  cache.names = std::move(names);
  return &cache;
}

/// Whether the directory is unchanged since `cache` was listed (so that the listing can
/// tell that a name is missing).
bool NameResolver::CacheIsCurrent(const std::string& directory, DirectoryCache& cache) {
  if (m_in_operation && cache.current_in == m_operation) return true;
  if (m_in_batch && cache.current_in_batch == m_batch) return true;
  posix::FileStatus dir_info;
  if (StatCounted(ForCall(directory), dir_info) != kOk) return false;
  const bool current = dir_info.modified == cache.modified;
  if (current && m_in_operation) cache.current_in = m_operation;
  if (current && m_in_batch) cache.current_in_batch = m_batch;
  return current;
}

void NameResolver::BeginBatch() {
  if (m_batch_depth++ == 0) ++m_batch;
  m_in_batch = true;
}

void NameResolver::EndBatch() {
  if (m_batch_depth == 0 || --m_batch_depth > 0) return;  // a batch within a batch ends with it
  m_in_batch = false;
  for (auto it = m_listing_cache.begin(); it != m_listing_cache.end();) {
    DirectoryCache& cache = it->second;
    posix::FileStatus dir_info;
    if (!cache.stamp_pending) {
      ++it;
    } else if (StatCounted(ForCall(it->first), dir_info) != kOk) {
      it = m_listing_cache.erase(it);
    } else {
      cache.modified = dir_info.modified;
      cache.stamp_pending = false;
      ++it;
    }
  }
}

void NameResolver::ForgetAll() {
  m_listing_cache.clear();
  ClearMemo();
}

void NameResolver::ClearMemo() {
  m_directory_memo.clear();
  ++m_memo_generation;
}

// ---- Keeping the cache true to the platform's own changes -----------------------------------

bool NameResolver::BeforeChange(const std::string& directory) {
  const auto cached = m_listing_cache.find(directory);
  return cached != m_listing_cache.end() && CacheIsCurrent(directory, cached->second);
}

void NameResolver::AfterChange(const std::string& directory, bool was_current, bool ok,
                               std::string_view added, std::string_view removed,
                               posix::FileKind added_kind) {
  const auto cached = m_listing_cache.find(directory);
  if (cached == m_listing_cache.end()) return;
  if (!was_current) {
    m_listing_cache.erase(cached);
    return;
  }
  DirectoryCache& cache = cached->second;
  if (m_in_batch) {
    // The new time stamp is taken at the batch's end.
    cache.stamp_pending = true;
    cache.current_in_batch = m_batch;
  } else {
    posix::FileStatus dir_info;
    if (StatCounted(ForCall(directory), dir_info) != kOk) {
      m_listing_cache.erase(cached);
      return;
    }
    cache.modified = dir_info.modified;
  }
  if (m_in_operation) cache.current_in = m_operation;
  if (!ok) return;
  if (!removed.empty()) cache.names.Remove(removed);
  // A new name of unknown kind (a file or a directory renamed in) is asked of the host at its
  // lookup.
  if (!added.empty()) cache.names.Add(added, added_kind);
}

NameResolver::MoveCaches NameResolver::BeforeMove(const Resolved& source, const Resolved& target) {
  const bool source_current = BeforeChange(source.parent);
  const bool target_current =
      target.parent == source.parent ? source_current : BeforeChange(target.parent);
  return {source_current, target_current};
}

void NameResolver::AfterMove(const Resolved& source, const Resolved& target,
                             const MoveCaches& caches, bool ok) {
  const std::string added = target.exists ? std::string() : LastName(target.host);
  // The moved name is what the source was: a regular file stays one; a link is of no kind
  // that a listing lets a lookup take without asking.
  const posix::FileKind kind = !source.link && source.info.IsRegular() ? posix::FileKind::kRegular
                                                                       : posix::FileKind::kUnknown;
  if (source.parent == target.parent) {
    AfterChange(source.parent, caches.source_current, ok, added, LastName(source.host), kind);
    return;
  }
  AfterChange(source.parent, caches.source_current, ok, {}, LastName(source.host));
  AfterChange(target.parent, caches.target_current, ok, added, {}, kind);
}

}  // namespace tvx::platform
