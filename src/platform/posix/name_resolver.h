// Program paths resolved to host paths, every component found without regard to letter case,
// at the cost the host platform promises: one status call per spelling tried (the exact one,
// all-lower, all-upper), a directory listing only when all three miss. A listing is kept to
// answer later lookups in its directory while the directory is unchanged, and the spellings
// of directory components already found are remembered.
//
// Sections: value types, the resolver (resolution, lookup, keeping the cache true to the
// platform's own changes, counters).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/name_table.h"
#include "platform/posix/posix_calls.h"

namespace tvx::platform {

// ---- Value types ---------------------------------------------------------------------------

/// `directory` joined with `name` by "/"; "" stands for the current directory.
std::string JoinHost(std::string_view directory, std::string_view name);

/// The text for a system call on a host path: "." (the current directory) when it is empty.
std::string ForCall(const std::string& host);

/// The last name of a host path.
std::string LastName(const std::string& host);

/// What the host platform has cost so far.
struct HostCounters {
  std::uint64_t listings = 0;  // directory listings: lookups that missed, directory searches
  std::uint64_t stats = 0;     // status calls on names
};

/// What the status calls of one name found.
struct NameStatus {
  posix::FileStatus info;        // of the name's target (symbolic links followed)
  bool link = false;             // the name itself is a symbolic link
  std::uint32_t link_owner = 0;  // the user who owns that link
  // Found in a cached listing that gave it as a regular file, and not asked the host since:
  // `info` holds that kind and nothing else (no size, no mode, no identity).
  bool listed = false;
};

/// What a path resolved to.
struct Resolved {
  Status status = kOk;  // kPathNotFound: unmapped drive or missing/non-directory parent
  bool mapped = true;
  std::string host;    // the host path ("" = the current directory)
  std::string parent;  // the host directory that holds the last component
  bool exists = false;
  bool device = false;  // the NUL device
  posix::FileStatus info;
  bool link = false;  // the last component is a symbolic link to `info`'s target
  std::uint32_t link_owner = 0;
  bool listed = false;  // the last component as NameStatus::listed: no status call made

  bool IsFile() const { return exists && info.IsRegular(); }
  bool IsDirectory() const { return exists && info.IsDirectory(); }
};

// ---- The resolver --------------------------------------------------------------------------

class NameResolver {
 public:
  explicit NameResolver(const DriveMap& drives) : m_drives(drives) {}
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  /// Resolves a program path to a host path. "C:\A\B" and "C:/A/B" go through the drive map;
  /// "C:A" (a drive without a separator) is taken relative to the drive's host directory, as
  /// the layer keeps no current directory per drive; "/A" is a host path; "\A" is the root of
  /// the drive that holds the current directory (the host root when none holds it); anything
  /// else is relative to the current directory. Missing components are named in lower case.
  /// `listing_enough`: a last component that a cached listing gives as a regular file is
  /// taken as that without a status call (`Resolved::listed`), for an open that refuses a
  /// link and checks the rest itself.
  Resolved Resolve(std::string_view path, bool listing_enough = false);
  /// The host directory that the memory of earlier walks spells for the absolute program
  /// directory `directory`, with no status call; nullopt when a component is not remembered.
  /// A guess for an operation whose own answer tells whether the directory is there.
  std::optional<std::string> RememberedHostDirectory(std::string_view directory) {
    const std::string* host = RememberedDirectory(directory);
    return host != nullptr ? std::optional<std::string>(*host) : std::nullopt;
  }

  /// Finds `name` in the host directory `directory` without regard to case and answers its
  /// spelling (its status in `found`), or nullopt when it is missing. The exact spelling
  /// wins; then all-lower and all-upper, one status call each; only when all three miss is
  /// the directory listed. A cached listing answers first (its answer checked by one status
  /// call) and, while the directory is unchanged, tells that a name is missing.
  /// `may_list` false: a missing name is not looked for in a listing (generated names, whose
  /// other spellings nobody makes). `listing_enough`: as for Resolve.
  std::optional<std::string> LookUp(const std::string& directory, std::string_view name,
                                    NameStatus& found, bool may_list = true,
                                    bool listing_enough = false);
  /// Drops the cached listing of `directory` (a name it gave has gone).
  void ForgetListing(const std::string& directory) { m_listing_cache.erase(directory); }

  /// stat(2) of a host path (links followed), counted.
  [[nodiscard]] Status StatCounted(const std::string& path, posix::FileStatus& info);
  /// lstat(2) of a host path, counted.
  [[nodiscard]] Status LinkStatusCounted(const std::string& path, posix::FileStatus& info);

  /// Lists `directory` and keeps the listing for later lookups; answers it (valid until the
  /// resolver's next call), or nullptr when the directory cannot be listed.
  [[nodiscard]] const NameTable* List(const std::string& directory);
  /// Lists `directory` and keeps the listing, unless a current one is kept already.
  void KeepListing(const std::string& directory);
  /// Every name in `directory` that ends in `kTemporaryEnd`: from its cached listing while
  /// that is current, else from a new one (kept). False when the directory cannot be listed.
  [[nodiscard]] bool TemporariesIn(const std::string& directory, std::vector<std::string>& names);

  // Keeping the cache true to the platform's own changes: `BeforeChange` before an entry of a
  // directory is made, removed or renamed, `AfterChange` with the outcome.

  /// One operation of the platform (a rename, a new temporary file): while it lasts, a cached
  /// listing found current is taken as current for the rest of it without asking again. Its
  /// look-ups and its change follow each other at once; asking between them would only
  /// narrow a window that the change itself leaves open.
  class Operation {
   public:
    explicit Operation(NameResolver& resolver) : m_resolver(resolver) {
      ++m_resolver.m_operation;
      m_resolver.m_in_operation = true;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation() { m_resolver.m_in_operation = false; }

   private:
    NameResolver& m_resolver;
  };

  /// A batch of the platform's changes that follow each other at once (a node's TIC files
  /// renamed one after another): while it lasts, a cached listing found current, or brought up
  /// to date by a change of the batch, is taken as current without asking again; the time
  /// stamps of the folders it changed are taken once, at its end. As within one operation,
  /// asking between the changes would only narrow a window that each change leaves open.
  void BeginBatch();
  void EndBatch();

  /// Whether a cached listing of `directory` is current (false when there is none).
  bool BeforeChange(const std::string& directory);
  /// After this platform's own change in `directory` (`added` made, `removed` gone): a
  /// listing that was current before is brought up to date, with the directory's new time
  /// stamp, so that it still tells which names are missing; any other listing is dropped.
  /// Without this, every new name in a large folder (a temporary file, a journal, a TIC file)
  /// would list it again.
  /// `added_kind`: what `added` is, when the change tells it (a file the platform made).
  void AfterChange(const std::string& directory, bool was_current, bool ok, std::string_view added,
                   std::string_view removed,
                   posix::FileKind added_kind = posix::FileKind::kUnknown);

  /// Whether the cached listings of a move's two directories are current before it.
  struct MoveCaches {
    bool source_current;
    bool target_current;
  };
  MoveCaches BeforeMove(const Resolved& source, const Resolved& target);
  void AfterMove(const Resolved& source, const Resolved& target, const MoveCaches& caches, bool ok);

  /// Forgets the remembered directory spellings (a rename may have moved a directory).
  void ForgetDirectories() { ClearMemo(); }
  /// Forgets every listing and spelling (relative names meant the old current directory).
  void ForgetAll();

  const HostCounters& Counters() const { return m_counters; }

 private:
  /// A listing of one directory kept to answer later lookups there.
  struct DirectoryCache {
    posix::TimeStamp modified;
    std::uint64_t current_in = 0;        // the operation in which it was last found current
    std::uint64_t current_in_batch = 0;  // the batch in which it was last found current
    bool stamp_pending = false;          // changed in the batch: its time stamp is old
    std::uint64_t last_used = 0;  // when a lookup last went to it, for choosing which to drop
    NameTable names;
  };

  /// The state of one walk along a path's components.
  struct Walk {
    std::string current;  // the host path reached so far
    bool use_memo = true;
    bool used_memo = false;
    bool parent_missing = false;
    bool listing_enough = false;
    bool current_by_memo = false;  // `current` is the memory's spelling, not looked up
    bool parent_by_memo = false;   // so was the directory of the last component
    std::string missed_in;         // the directory in which a folder of the path was missed
    bool missed_by_memo = false;   // and whether the memory spelled that directory
  };

  /// Keeps the number of cached listings and directory lookups bounded.
  static constexpr std::size_t kMaxCachedListings = 64;
  static constexpr std::size_t kMaxMemoEntries = 4096;

  // Resolution, in steps.
  /// Resolve of the common case, at the cost of a few comparisons and the status call of the
  /// name (none with `listing_enough` for a regular file): a path whose folders the memory
  /// spells (the same folder as the last such path, mostly) and whose last component a cached
  /// listing spells, or does not hold while the directory is unchanged (a missing name, at the
  /// cost of the directory's status call). The answer is the one the walk gives then; nullopt
  /// for any other path, which the walk resolves.
  std::optional<Resolved> ResolveByMemory(std::string_view path, bool listing_enough);
  /// The host directory that the memory spells for the program directory `directory` (an
  /// absolute one: a mapped drive and a separator, or a host path), or nullptr.
  const std::string* RememberedDirectory(std::string_view directory);
  /// Remembers that `name` in the host directory `parent` is the directory `spelling`.
  void RememberDirectory(const std::string& parent, std::string_view name,
                         const std::string& spelling);
  void ClearMemo();
  Resolved ResolveOnce(std::string_view path, bool listing_enough, Walk& walk);
  /// Whether the host directory `host` stands (one status call).
  bool DirectoryStands(const std::string& host);
  bool StartOfPath(std::string_view& path, std::string& start) const;
  static std::vector<std::string_view> Components(std::string_view path);
  void Step(Walk& walk, std::string_view name, bool last, Resolved& r);
  void StepToDevice(Walk& walk, std::string_view name, Resolved& r);
  void StepToDots(Walk& walk, std::string_view name, bool last, Resolved& r);
  bool StepByMemo(Walk& walk, std::string_view name);
  void StepByLookUp(Walk& walk, std::string_view name, bool last, Resolved& r);

  // Lookup, in steps.
  /// One name's status: lstat, and stat of its target when it is a link (so that a name that
  /// is no link costs one call). False when the name or its target is missing.
  bool StatName(const std::string& path, NameStatus& found);
  std::optional<std::string> LookUpInCache(const std::string& directory, std::string_view name,
                                           NameStatus& found, bool listing_enough);
  std::optional<std::string> LookUpBySpellings(const std::string& directory, std::string_view name,
                                               NameStatus& found);
  std::optional<std::string> LookUpByListing(const std::string& directory, std::string_view name,
                                             NameStatus& found);
  DirectoryCache* ListIntoCache(const std::string& directory);
  bool CacheIsCurrent(const std::string& directory, DirectoryCache& cache);

  const DriveMap& m_drives;
  std::unordered_map<std::string, DirectoryCache> m_listing_cache;
  // Directory components already found: "host dir/asked name" -> spelling on the host.
  std::unordered_map<std::string, std::string> m_directory_memo;
  std::uint64_t m_memo_generation = 0;  // counts the changes of the memory
  // The last program directories that RememberedDirectory spelled, their host directories,
  // and the memory's generation then: a pass goes to and fro between a few folders.
  struct Shortcut {
    std::string program;
    std::string host;
    std::uint64_t generation = ~std::uint64_t{0};
  };
  static constexpr std::size_t kShortcuts = 8;
  std::array<Shortcut, kShortcuts> m_shortcuts;
  std::size_t m_next_shortcut = 0;  // the one replaced next
  std::uint64_t m_cache_clock = 0;
  std::uint64_t m_operation = 0;  // counts the operations begun
  bool m_in_operation = false;
  std::uint64_t m_batch = 0;  // counts the batches begun
  unsigned m_batch_depth = 0;
  bool m_in_batch = false;
  HostCounters m_counters;
};

}  // namespace tvx::platform
