// The real host: DOS-form paths mapped through the drive map, every component found without
// regard to letter case, DOS status codes. The system calls themselves are in posix_calls.cpp.
//
// Sections: the drive map, path text, the host platform (name lookup and its cache, path
// resolution, files by handle, names, directory search, directories, clock and system), the
// factories and test hooks.
#include "platform/host_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "platform/posix_calls.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
/// An absolute host directory without doubled or trailing slashes ("/" stays "/").
std::string NormalHostDirectory(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result.push_back(c);
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

/// `directory` joined with `name`; "" stands for the current directory.
std::string Join(std::string_view directory, std::string_view name) {
  std::string result(directory);
  if (!result.empty() && result.back() != '/') result.push_back('/');
  result.append(name);
  return result;
}

/// The text for a system call: the current directory when `host` is empty.
std::string ForCall(const std::string& host) {
  return host.empty() ? std::string(".") : host;
}

/// Whether `path` is `prefix` or lies below it (on a component boundary).
bool IsInside(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix) return false;
  return path.size() == prefix.size() || prefix == "/" || path[prefix.size()] == '/';
}

/// DOS wildcard match without regard to case: `*` any run of characters, `?` one character.
bool Glob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || util::AsciiUpper(pattern[p]) == util::AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

/// A DOS name pattern: as `Glob`, and a pattern ending in ".*" or "." also matches a name
/// without a dot ("*.*" matches every name, "*." the names without an extension).
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (Glob(pattern, name)) return true;
  if (name.find('.') != std::string_view::npos) return false;
  if (pattern.ends_with(".*")) return Glob(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.ends_with(".")) return Glob(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool IsNulDevice(std::string_view name) {
  return util::EqualsIgnoringCase(name, "NUL");
}

}  // namespace

// ---- The drive map -------------------------------------------------------------------------

// Entries that are not LETTER=ABSOLUTE-DIRECTORY are skipped; a letter given twice takes the
// later directory; a text without any valid entry gives the map C=/.
std::vector<DriveMapping> ParseDriveMap(std::string_view text) {
  std::vector<DriveMapping> drives;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    const std::string_view entry = util::TrimWhitespace(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view letter = util::TrimWhitespace(entry.substr(0, equals));
    const std::string_view directory = util::TrimWhitespace(entry.substr(equals + 1));
    if (letter.size() != 1 || !IsAsciiLetter(letter[0])) continue;
    if (directory.empty() || directory.front() != '/') continue;
    const char drive = util::AsciiUpper(letter[0]);
    std::erase_if(drives, [drive](const DriveMapping& d) { return d.letter == drive; });
    drives.push_back({drive, NormalHostDirectory(directory)});
  }
  if (drives.empty()) drives.push_back({'C', "/"});
  return drives;
}

// ---- The host platform ---------------------------------------------------------------------

namespace {

/// What a path resolved to.
struct Resolved {
  Status status = kOk;  // kPathNotFound: unmapped drive or missing/non-directory parent
  bool mapped = true;
  std::string host;    // the host path ("" = the current directory)
  std::string parent;  // the host directory that holds the last component
  bool exists = false;
  bool device = false;  // the NUL device
  struct stat info {};
};

/// A listing of one directory kept to answer later lookups there.
struct DirectoryCache {
  timespec modified{};
  std::uint64_t last_used = 0;  // when a lookup last went to it, for choosing which to drop
  std::unordered_map<std::string, std::vector<std::string>> by_upper;
};

class HostPlatform final : public Platform {
 public:
  explicit HostPlatform(const HostOptions& options) : m_name_state(posix::Entropy()) {
    const std::vector<DriveMapping> drives =
        options.drives.empty() ? ParseDriveMap("") : options.drives;
    for (const DriveMapping& drive : drives) {
      Drive mapped{util::AsciiUpper(drive.letter), NormalHostDirectory(drive.host_directory), {}};
      // The host's current directory is reported without symbolic links; compare against the
      // drive's real directory too, so that C=/tmp/x works when /tmp is a link.
      mapped.real_directory = posix::RealPath(mapped.directory).value_or(mapped.directory);
      m_drives.push_back(std::move(mapped));
    }
  }

  ~HostPlatform() override {
    for (const auto& [fd, path] : m_handles) std::ignore = posix::Close(fd);
  }

  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  std::uint64_t listings() const { return m_listings; }
  std::uint64_t stats() const { return m_stats; }

  // ---- Files by handle ----

  Status OpenFile(std::string_view path, Access access, FileHandle& handle) override {
    handle = kNoHandle;
    const Resolved r = Resolve(path);
    if (r.status != kOk) return r.status;
    const int flags = access == Access::kReadOnly ? O_RDONLY : O_RDWR;
    if (r.device) return OpenHost("/dev/null", flags, handle);
    if (!r.exists) return kFileNotFound;
    if (!S_ISREG(r.info.st_mode)) return kAccessDenied;
    return OpenHost(r.host, flags, handle);
  }

  Status CreateFile(std::string_view path, FileHandle& handle) override {
    return CreateWith(path, O_RDWR | O_CREAT | O_TRUNC, handle);
  }

  Status CreateNewFile(std::string_view path, FileHandle& handle) override {
    handle = kNoHandle;
    const Resolved r = Resolve(path);
    if (r.status != kOk) return r.status;
    if (r.exists || r.device) return kFileExists;
    return CreateResolved(r, O_RDWR | O_CREAT | O_EXCL, handle);
  }

  Status OpenAppend(std::string_view path, FileHandle& handle) override {
    return CreateWith(path, O_WRONLY | O_CREAT | O_APPEND, handle);
  }

  Status CreateUniqueFile(std::string_view directory, std::string& name,
                          FileHandle& handle) override {
    handle = kNoHandle;
    name.clear();
    const Resolved r = Resolve(directory);
    if (r.status != kOk) return r.status;
    if (!r.exists || !S_ISDIR(r.info.st_mode)) return kPathNotFound;
    // Eight hexadecimal digits, lower case as everything the program creates, retried while
    // the name is taken in any spelling.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string candidate = NextUniqueName();
      struct stat ignored {};
      if (LookUp(r.host, candidate, ignored, false)) continue;
      const bool current = CacheCurrentBeforeChange(r.host);
      const Status status = posix::Open(Join(r.host, candidate), O_RDWR | O_CREAT | O_EXCL, handle);
      AfterChange(r.host, current, status == kOk, candidate, {});
      if (status == kFileExists) continue;
      if (status != kOk) return status;
      m_handles.emplace(handle, Join(r.host, candidate));
      name.assign(directory);
      if (!name.empty() && !util::IsSeparator(name.back())) {
        const bool host_form = name.find('/') != name.npos && name.find('\\') == name.npos;
        name.push_back(host_form ? '/' : '\\');
      }
      name.append(candidate);
      return kOk;
    }
    return kFileExists;
  }

  Status Read(FileHandle handle, std::span<char> buffer, std::size_t& count) override {
    count = 0;
    if (!m_handles.contains(handle)) return kInvalidHandle;
    return posix::Read(handle, buffer, count);
  }

  Status Write(FileHandle handle, std::span<const char> data) override {
    if (!m_handles.contains(handle)) return kInvalidHandle;
    return posix::Write(handle, data);
  }

  Status Seek(FileHandle handle, std::uint64_t offset) override {
    if (!m_handles.contains(handle)) return kInvalidHandle;
    return posix::Seek(handle, offset);
  }

  Status Size(FileHandle handle, std::uint64_t& size) override {
    size = 0;
    if (!m_handles.contains(handle)) return kInvalidHandle;
    struct stat info {};
    const Status status = posix::FileStat(handle, info);
    if (status == kOk) size = static_cast<std::uint64_t>(info.st_size);
    return status;
  }

  Status Sync(FileHandle handle) override {
    if (!m_handles.contains(handle)) return kInvalidHandle;
    return posix::Sync(handle);
  }

  Status Close(FileHandle handle) override {
    if (m_handles.erase(handle) == 0) return kInvalidHandle;
    return posix::Close(handle);
  }

  // ---- Names ----

  Status Stat(std::string_view path, EntryInfo& info) override {
    info = {};
    const Resolved r = Resolve(path);
    if (r.status != kOk) return r.status;
    if (r.device) {
      info.kind = EntryKind::kDevice;
      return kOk;
    }
    if (!r.exists) return kFileNotFound;
    info.mode = static_cast<std::uint32_t>(r.info.st_mode & 07777);
    if (S_ISREG(r.info.st_mode)) {
      info.kind = EntryKind::kFile;
      info.size = static_cast<std::uint64_t>(r.info.st_size);
    } else if (S_ISDIR(r.info.st_mode)) {
      info.kind = EntryKind::kDirectory;
    } else {
      info.kind = EntryKind::kOther;
    }
    return kOk;
  }

  Status DeleteFile(std::string_view path) override {
    Resolved r;
    if (const Status status = ResolveExisting(path, r); status != kOk) return status;
    if (S_ISDIR(r.info.st_mode)) return kAccessDenied;
    const bool current = CacheCurrentBeforeChange(r.parent);
    const Status status = posix::Unlink(r.host);
    AfterChange(r.parent, current, status == kOk, {}, LastName(r.host));
    return status;
  }

  Status RenameFile(std::string_view from, std::string_view to) override {
    Resolved source;
    Resolved target;
    if (const Status status = ResolveMove(from, to, source, target); status != kOk) return status;
    // DOS never replaces: a target in any spelling (the source itself too) is access denied.
    if (target.exists) return kAccessDenied;
    const MoveCaches caches = BeforeMove(source, target);
    Status status = posix::RenameNoReplace(source.host, target.host);
    if (status == kFileExists) status = kAccessDenied;
    AfterMove(source, target, caches, status == kOk);
    m_directory_memo.clear();  // a directory may have been renamed
    return status;
  }

  Status ReplaceFile(std::string_view from, std::string_view to, NewName new_name) override {
    Resolved source;
    Resolved target;
    if (const Status status = ResolveMove(from, to, source, target); status != kOk) return status;
    if (target.exists && S_ISDIR(target.info.st_mode)) return kAccessDenied;
    if (!target.exists && new_name == NewName::kAsGiven) {
      target.host = Join(target.parent, std::string(util::LastComponent(to)));
    }
    const MoveCaches caches = BeforeMove(source, target);
    const Status status = posix::RenameReplace(source.host, target.host);
    AfterMove(source, target, caches, status == kOk);
    return status;
  }

  Status SetPermissions(std::string_view path, std::uint32_t mode) override {
    Resolved r;
    if (const Status status = ResolveExisting(path, r); status != kOk) return status;
    return posix::Chmod(r.host, mode);
  }

  Status SyncDirectory(std::string_view directory) override {
    const Resolved r = Resolve(directory);
    if (r.status != kOk) return r.status;
    if (!r.exists || !S_ISDIR(r.info.st_mode)) return kPathNotFound;
    return posix::SyncDirectory(ForCall(r.host));
  }

  // ---- Directory search ----

  Status FindFiles(std::string_view pattern, std::uint8_t attribute_mask,
                   std::vector<DirEntry>& found) override {
    return Find(pattern, attribute_mask, true, found);
  }

  Status FindNames(std::string_view pattern, std::uint8_t attribute_mask,
                   std::vector<std::string>& names) override {
    names.clear();
    std::vector<DirEntry> found;
    const Status status = Find(pattern, attribute_mask, false, found);
    for (DirEntry& entry : found) names.push_back(std::move(entry.name));
    return status;
  }

  /// FindFiles; without `details` the entries that the listing shows as ordinary files or
  /// directories get no status call, and so no size and no read-only bit.
  Status Find(std::string_view pattern, std::uint8_t attribute_mask, bool details,
              std::vector<DirEntry>& found);

  // ---- Directories ----

  Status MakeDirectory(std::string_view path) override {
    const Resolved r = Resolve(path);
    if (r.status != kOk) return r.status;
    if (r.device) return kAccessDenied;
    if (r.exists) return kFileExists;
    const bool current = CacheCurrentBeforeChange(r.parent);
    const Status status = posix::MakeDirectory(r.host);
    AfterChange(r.parent, current, status == kOk, LastName(r.host), {});
    return status;
  }

  Status ChangeDirectory(std::string_view path) override {
    const Resolved r = Resolve(path);
    if (r.status != kOk) return r.status;
    if (!r.exists || !S_ISDIR(r.info.st_mode)) return kPathNotFound;
    const Status status = posix::ChangeDirectory(ForCall(r.host));
    // Cached listings and lookups of relative paths meant the old directory.
    m_listing_cache.clear();
    m_directory_memo.clear();
    return status;
  }

  Status GetCurrentDirectory(std::string& directory) override {
    directory.clear();
    std::string host;
    if (const Status status = posix::GetCurrentDirectory(host); status != kOk) return status;
    directory = DosFormOf(host);
    return kOk;
  }

  Status FreeSpace(std::string_view path, std::uint64_t& bytes) override {
    bytes = 0;
    const Resolved r = Resolve(path);
    if (r.status != kOk) return r.status;
    if (!r.exists) return kPathNotFound;
    return posix::FreeSpace(ForCall(r.host), bytes);
  }

  std::string HostPath(std::string_view path) override {
    const Resolved r = Resolve(path);
    if (!r.mapped) return {};
    if (!r.host.empty() && r.host.front() == '/') return r.host;
    std::string cwd;
    if (posix::GetCurrentDirectory(cwd) != kOk) return r.host;
    return r.host.empty() ? cwd : Join(cwd, r.host);
  }

  // ---- Clock and system ----

  LocalTime Now() override { return posix::LocalNow(); }
  void WaitOneSecond() override { posix::SleepOneSecond(); }
  OsVersion HostOsVersion() override { return posix::KernelVersion(); }
  std::optional<std::string> Environment(std::string_view name) override {
    return posix::GetEnvironment(std::string(name));
  }
  bool StdoutIsTerminal() override {
    if (!posix::IsTerminal(STDOUT_FILENO)) return false;
    const std::optional<std::string> term = posix::GetEnvironment("TERM");
    return term.has_value() && !term->empty() && *term != "dumb";
  }
  void WriteStdout(std::string_view bytes) override { posix::WriteStandardOutput(bytes); }
  void WriteStderr(std::string_view bytes) override { posix::WriteStandardError(bytes); }

 private:
  struct Drive {
    char letter;
    std::string directory;
    std::string real_directory;
  };

  /// Keeps the number of cached listings and directory lookups bounded.
  static constexpr std::size_t kMaxCachedListings = 64;
  static constexpr std::size_t kMaxMemoEntries = 4096;

  const Drive* FindDrive(char letter) const {
    for (const Drive& drive : m_drives) {
      if (drive.letter == util::AsciiUpper(letter)) return &drive;
    }
    return nullptr;
  }

  /// The mapped drive holding the host directory `host` (longest host directory wins), and the
  /// length of its directory's text in `host`.
  std::pair<const Drive*, std::size_t> DriveHolding(std::string_view host) const {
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

  /// "C:\NET" for /srv/fido/net when C=/srv/fido (components upper case, as DOS reports them;
  /// lookups ignore case, so the text leads back to the same directory); the host path itself
  /// when no drive holds it.
  std::string DosFormOf(const std::string& host) const {
    const auto [drive, length] = DriveHolding(host);
    if (drive == nullptr) return host;
    std::string result{drive->letter, ':'};
    std::string_view rest = std::string_view(host).substr(length);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return result;
    result.push_back('\\');
    for (const char c : rest) result.push_back(c == '/' ? '\\' : util::AsciiUpper(c));
    return result;
  }

  // ---- Name lookup ----

  Status StatCounted(const std::string& path, struct stat& info) {
    ++m_stats;
    return posix::StatPath(path, info);
  }

  /// Lists `directory` into the cache; answers the cached listing, or nullptr when it cannot
  /// be listed.
  DirectoryCache* ListIntoCache(const std::string& directory,
                                std::vector<posix::ListedEntry>* entries_out = nullptr) {
    m_listing_cache.erase(directory);
    struct stat dir_info {};
    if (StatCounted(ForCall(directory), dir_info) != kOk) return nullptr;
    std::vector<posix::ListedEntry> entries;
    ++m_listings;
    if (posix::ListDirectory(ForCall(directory), entries) != kOk) return nullptr;
    if (m_listing_cache.size() >= kMaxCachedListings) {
      // The listing used least recently makes room: the folders a pass keeps coming back to
      // (the TIC folder, the backup tree) stay.
      const auto oldest = std::min_element(
          m_listing_cache.begin(), m_listing_cache.end(),
          [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
      m_listing_cache.erase(oldest);
    }
    DirectoryCache& cache = m_listing_cache[directory];
    cache.modified = dir_info.st_mtim;
    cache.last_used = ++m_cache_clock;
    cache.by_upper.reserve(entries.size());
    for (const posix::ListedEntry& entry : entries) {
      cache.by_upper[util::AsciiUpperCase(entry.name)].push_back(entry.name);
    }
    if (entries_out != nullptr) *entries_out = std::move(entries);
    return &cache;
  }

  /// The spelling a cached listing gives for `name`: the exact one, else all-lower, else
  /// all-upper, else the first that equals it upper-cased.
  static const std::string* CachedSpelling(const DirectoryCache& cache, std::string_view name) {
    const auto found = cache.by_upper.find(util::AsciiUpperCase(name));
    if (found == cache.by_upper.end()) return nullptr;
    const std::vector<std::string>& spellings = found->second;
    for (const std::string& wanted :
         {std::string(name), util::AsciiLowerCase(name), util::AsciiUpperCase(name)}) {
      for (const std::string& spelling : spellings) {
        if (spelling == wanted) return &spelling;
      }
    }
    return &spellings.front();
  }

  /// Whether the directory is unchanged since `cache` was listed (so that the listing can
  /// tell that a name is missing).
  bool CacheIsCurrent(const std::string& directory, const DirectoryCache& cache) {
    struct stat dir_info {};
    if (StatCounted(ForCall(directory), dir_info) != kOk) return false;
    return dir_info.st_mtim.tv_sec == cache.modified.tv_sec &&
           dir_info.st_mtim.tv_nsec == cache.modified.tv_nsec;
  }

  /// Finds `name` in the host directory `directory` without regard to case and answers its
  /// spelling (with its status in `info`), or nullopt when it is missing. The exact spelling
  /// wins; then all-lower and all-upper, one status call each; only when all three miss is
  /// the directory listed. A cached listing answers first (its answer checked by one status
  /// call) and, while the directory is unchanged, tells that a name is missing.
  /// `may_list` false: a missing name is not looked for in a listing (generated names, whose
  /// other spellings nobody makes).
  std::optional<std::string> LookUp(const std::string& directory, std::string_view name,
                                    struct stat& info, bool may_list = true) {
    const auto cached = m_listing_cache.find(directory);
    if (cached != m_listing_cache.end()) {
      cached->second.last_used = ++m_cache_clock;
      if (const std::string* spelling = CachedSpelling(cached->second, name)) {
        if (StatCounted(Join(directory, *spelling), info) == kOk) return *spelling;
        m_listing_cache.erase(cached);  // vanished since the listing: ask the host
      }
    }
    const std::string exact(name);
    const std::string lower = util::AsciiLowerCase(name);
    const std::string upper = util::AsciiUpperCase(name);
    for (const std::string* spelling : {&exact, &lower, &upper}) {
      if (spelling != &exact && *spelling == exact) continue;
      if (spelling == &upper && upper == lower) continue;
      if (StatCounted(Join(directory, *spelling), info) == kOk) return *spelling;
    }
    if (!may_list) return std::nullopt;
    const auto still = m_listing_cache.find(directory);
    if (still != m_listing_cache.end() && CacheIsCurrent(directory, still->second)) {
      if (CachedSpelling(still->second, name) == nullptr) return std::nullopt;
    }
    const DirectoryCache* cache = ListIntoCache(directory);
    if (cache == nullptr) return std::nullopt;
    const std::string* spelling = CachedSpelling(*cache, name);
    if (spelling == nullptr) return std::nullopt;
    std::string result = *spelling;
    if (StatCounted(Join(directory, result), info) != kOk) return std::nullopt;
    return result;
  }

  /// Before this platform changes an entry of `directory`: whether a cached listing of it is
  /// current (false when there is none).
  bool CacheCurrentBeforeChange(const std::string& directory) {
    const auto cached = m_listing_cache.find(directory);
    return cached != m_listing_cache.end() && CacheIsCurrent(directory, cached->second);
  }

  /// After this platform's own change in `directory` (`added` made, `removed` gone): a listing
  /// that was current before is brought up to date, with the directory's new time stamp, so
  /// that it still tells which names are missing; any other listing is dropped. Without this,
  /// every new name in a large folder (a temporary file, a journal, a TIC file) would list it
  /// again.
  void AfterChange(const std::string& directory, bool was_current, bool ok, std::string_view added,
                   std::string_view removed) {
    const auto cached = m_listing_cache.find(directory);
    if (cached == m_listing_cache.end()) return;
    struct stat dir_info {};
    if (!was_current || StatCounted(ForCall(directory), dir_info) != kOk) {
      m_listing_cache.erase(cached);
      return;
    }
    DirectoryCache& cache = cached->second;
    cache.modified = dir_info.st_mtim;
    if (!ok) return;
    if (!removed.empty()) {
      const auto entry = cache.by_upper.find(util::AsciiUpperCase(removed));
      if (entry != cache.by_upper.end()) {
        std::erase(entry->second, std::string(removed));
        if (entry->second.empty()) cache.by_upper.erase(entry);
      }
    }
    if (!added.empty()) {
      std::vector<std::string>& spellings = cache.by_upper[util::AsciiUpperCase(added)];
      if (std::find(spellings.begin(), spellings.end(), added) == spellings.end()) {
        spellings.emplace_back(added);
      }
    }
  }

  static std::string LastName(const std::string& host) {
    return std::string(util::LastComponent(host));
  }

  // ---- Path resolution ----

  /// Resolves a program path to a host path. "C:\A\B" and "C:/A/B" go through the drive map;
  /// "C:A" (a drive without a separator) is taken relative to the drive's host directory, as
  /// the layer keeps no current directory per drive; "/A" is a host path; "\A" is the root of
  /// the drive that holds the current directory (the host root when none holds it); anything
  /// else is relative to the current directory.
  Resolved Resolve(std::string_view path) {
    bool used_memo = false;
    Resolved r = ResolveOnce(path, true, used_memo);
    if (!used_memo || r.device) return r;
    // A remembered directory spelling may have gone stale: when the walk ends on a missing
    // name, check the parent it reached, and walk again without the memory when that is gone.
    bool stale = r.status != kOk;
    if (!stale && !r.exists) {
      struct stat parent_info {};
      stale = StatCounted(ForCall(r.parent), parent_info) != kOk || !S_ISDIR(parent_info.st_mode);
    }
    if (stale) {
      m_directory_memo.clear();
      r = ResolveOnce(path, false, used_memo);
    }
    return r;
  }

  Resolved ResolveOnce(std::string_view path, bool use_memo, bool& used_memo) {
    used_memo = false;
    Resolved r;
    std::string current;
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
      const Drive* drive = FindDrive(path[0]);
      if (drive == nullptr) {
        r.status = kPathNotFound;
        r.mapped = false;
        return r;
      }
      current = drive->directory;
      path.remove_prefix(2);
    } else if (!path.empty() && path.front() == '/') {
      current = "/";
    } else if (!path.empty() && path.front() == '\\') {
      current = "/";
      std::string cwd;
      if (posix::GetCurrentDirectory(cwd) == kOk) {
        if (const Drive* drive = DriveHolding(cwd).first) current = drive->directory;
      }
    }

    std::vector<std::string_view> components;
    while (!path.empty()) {
      while (!path.empty() && util::IsSeparator(path.front())) path.remove_prefix(1);
      std::size_t end = 0;
      while (end < path.size() && !util::IsSeparator(path[end])) ++end;
      if (end > 0) components.push_back(path.substr(0, end));
      path.remove_prefix(end);
    }

    r.parent = current;
    if (components.empty()) {
      r.host = current;
      r.exists = StatCounted(ForCall(current), r.info) == kOk;
      return r;
    }
    bool parent_missing = false;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const std::string_view name = components[i];
      const bool last = i + 1 == components.size();
      r.parent = current;
      if (parent_missing) {
        current = Join(current, util::AsciiLowerCase(name));
        continue;
      }
      if (last && IsNulDevice(name)) {
        struct stat dir_info {};
        const bool directory_there =
            StatCounted(ForCall(current), dir_info) == kOk && S_ISDIR(dir_info.st_mode);
        if (!directory_there) r.status = kPathNotFound;
        r.device = directory_there;
        current = Join(current, name);
        continue;
      }
      if (name == "." || name == "..") {
        current = Join(current, name);
        if (StatCounted(ForCall(current), r.info) != kOk || !S_ISDIR(r.info.st_mode)) {
          parent_missing = !last;
          if (!last) r.status = kPathNotFound;
        } else {
          r.exists = last;
        }
        continue;
      }
      if (!last && use_memo) {
        const auto memo = m_directory_memo.find(Join(current, name));
        if (memo != m_directory_memo.end()) {
          used_memo = true;
          current = Join(current, memo->second);
          continue;
        }
      }
      struct stat info {};
      const std::optional<std::string> spelling = LookUp(current, name, info);
      if (!spelling) {
        current = Join(current, util::AsciiLowerCase(name));
        if (!last) {
          parent_missing = true;
          r.status = kPathNotFound;
        }
        continue;
      }
      if (!last) {
        if (!S_ISDIR(info.st_mode)) {
          parent_missing = true;
          r.status = kPathNotFound;
        } else {
          if (m_directory_memo.size() >= kMaxMemoEntries) m_directory_memo.clear();
          m_directory_memo[Join(current, name)] = *spelling;
        }
      } else {
        r.exists = true;
        r.info = info;
      }
      current = Join(current, *spelling);
    }
    r.host = current;
    return r;
  }

  /// Resolves a name that must exist (and not be the NUL device) for a change of its entry.
  Status ResolveExisting(std::string_view path, Resolved& r) {
    r = Resolve(path);
    if (r.status != kOk) return r.status;
    if (r.device) return kAccessDenied;
    return r.exists ? kOk : kFileNotFound;
  }

  /// Resolves the two names of a rename: the source must exist, neither may be the device.
  Status ResolveMove(std::string_view from, std::string_view to, Resolved& source,
                     Resolved& target) {
    if (const Status status = ResolveExisting(from, source); status != kOk) return status;
    target = Resolve(to);
    if (target.status != kOk) return target.status;
    return target.device ? kAccessDenied : kOk;
  }

  /// Whether the cached listings of a move's two directories are current before it.
  struct MoveCaches {
    bool source_current;
    bool target_current;
  };

  MoveCaches BeforeMove(const Resolved& source, const Resolved& target) {
    const bool source_current = CacheCurrentBeforeChange(source.parent);
    const bool target_current =
        target.parent == source.parent ? source_current : CacheCurrentBeforeChange(target.parent);
    return {source_current, target_current};
  }

  void AfterMove(const Resolved& source, const Resolved& target, const MoveCaches& caches,
                 bool ok) {
    const std::string added = target.exists ? std::string() : LastName(target.host);
    if (source.parent == target.parent) {
      AfterChange(source.parent, caches.source_current, ok, added, LastName(source.host));
      return;
    }
    AfterChange(source.parent, caches.source_current, ok, {}, LastName(source.host));
    AfterChange(target.parent, caches.target_current, ok, added, {});
  }

  // ---- Opening ----

  Status OpenHost(const std::string& host, int flags, FileHandle& handle) {
    const Status status = posix::Open(host, flags, handle);
    if (status != kOk) {
      handle = kNoHandle;
      return status;
    }
    m_handles.emplace(handle, host);
    return kOk;
  }

  /// Opens with O_CREAT: an existing file keeps its spelling, a new one gets a lower-case name.
  Status CreateWith(std::string_view path, int flags, FileHandle& handle) {
    handle = kNoHandle;
    return CreateResolved(Resolve(path), flags, handle);
  }

  /// CreateWith for a path already resolved.
  Status CreateResolved(const Resolved& r, int flags, FileHandle& handle) {
    if (r.status != kOk) return r.status;
    if (r.device) return OpenHost("/dev/null", flags & ~(O_CREAT | O_EXCL | O_TRUNC), handle);
    if (r.exists && !S_ISREG(r.info.st_mode)) return kAccessDenied;
    if (r.exists) return OpenHost(r.host, flags, handle);
    const bool current = CacheCurrentBeforeChange(r.parent);
    const Status status = OpenHost(r.host, flags, handle);
    AfterChange(r.parent, current, status == kOk, LastName(r.host), {});
    return status;
  }

  std::string NextUniqueName() {
    // splitmix64: a fresh, well-spread value per call from the seeded state.
    m_name_state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = m_name_state;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    z ^= z >> 31U;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name(8, '0');
    for (std::size_t i = 0; i < name.size(); ++i) name[i] = kDigits[(z >> (4U * i)) & 0xFU];
    return name;
  }

  std::vector<Drive> m_drives;
  std::unordered_map<FileHandle, std::string> m_handles;  // open descriptors and their paths
  std::unordered_map<std::string, DirectoryCache> m_listing_cache;
  // Directory components already found: "host dir/asked name" -> spelling on the host.
  std::unordered_map<std::string, std::string> m_directory_memo;
  std::uint64_t m_name_state;
  std::uint64_t m_cache_clock = 0;
  std::uint64_t m_listings = 0;
  std::uint64_t m_stats = 0;
};

// A search lists the directory once (and keeps the listing for the lookups that follow, the
// netmail area's rescan say); a name without wildcards is looked up without a listing.
// Attributes: a directory is kAttrDirectory, a regular file kAttrArchive, plus kAttrReadOnly
// when its owner cannot write it, plus kAttrHidden when its name starts with "." (the Unix
// convention for hidden names). Entries that are neither files nor directories are skipped.
// Results come sorted by name, "." and ".." first.
Status HostPlatform::Find(std::string_view pattern, std::uint8_t attribute_mask, bool details,
                          std::vector<DirEntry>& found) {
  found.clear();
  std::size_t split = pattern.find_last_of("\\/");
  if (split == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  const std::string_view directory =
      split == std::string_view::npos ? std::string_view{} : pattern.substr(0, split + 1);
  const std::string_view name =
      split == std::string_view::npos ? pattern : pattern.substr(split + 1);

  const Resolved dir = Resolve(directory);
  if (dir.status != kOk) return dir.status;
  if (!dir.exists || !S_ISDIR(dir.info.st_mode)) return kPathNotFound;
  if (name.empty()) return kOk;
  if (IsNulDevice(name)) {
    found.push_back({"NUL", 0, 0});
    return kOk;
  }

  constexpr std::uint8_t kSelective = kAttrHidden | kAttrSystem | kAttrDirectory;
  const auto add = [&](std::string entry_name, const struct stat& info) {
    std::uint8_t attributes = 0;
    std::uint64_t size = 0;
    if (S_ISDIR(info.st_mode)) {
      attributes = kAttrDirectory;
    } else if (S_ISREG(info.st_mode)) {
      attributes = kAttrArchive;
      size = static_cast<std::uint64_t>(info.st_size);
    } else {
      return;
    }
    if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    if (entry_name.size() > 1 && entry_name.front() == '.' && entry_name != "..") {
      attributes |= kAttrHidden;
    }
    if ((attributes & kSelective & ~attribute_mask) != 0) return;
    found.push_back({std::move(entry_name), size, attributes});
  };

  if ((attribute_mask & kAttrDirectory) != 0) {
    for (const char* dots : {".", ".."}) {
      if (!MatchesPattern(name, dots)) continue;
      struct stat info {};
      if (StatCounted(Join(ForCall(dir.host), dots), info) == kOk) add(dots, info);
    }
  }
  if (!HasWildcards(name)) {
    if (name == "." || name == "..") return kOk;
    struct stat info {};
    if (const std::optional<std::string> spelling = LookUp(dir.host, name, info)) {
      add(*spelling, info);
    }
    return kOk;
  }

  std::vector<posix::ListedEntry> entries;
  if (ListIntoCache(dir.host, &entries) == nullptr) return kPathNotFound;
  std::erase_if(entries,
                [&](const posix::ListedEntry& entry) { return !MatchesPattern(name, entry.name); });
  std::sort(
      entries.begin(), entries.end(),
      [](const posix::ListedEntry& a, const posix::ListedEntry& b) { return a.name < b.name; });
  for (posix::ListedEntry& entry : entries) {
    struct stat info {};
    if (!details && (entry.type == DT_REG || entry.type == DT_DIR)) {
      // The kind is all that selects an entry here (the read-only bit never excludes one).
      info.st_mode = (entry.type == DT_REG ? S_IFREG : S_IFDIR) | S_IWUSR;
      add(std::move(entry.name), info);
    } else if (StatCounted(Join(dir.host, entry.name), info) == kOk) {
      add(std::move(entry.name), info);
    }
  }
  return kOk;
}

}  // namespace

// ---- Factories and test hooks --------------------------------------------------------------

std::unique_ptr<Platform> MakeHostPlatform() {
  HostOptions options;
  options.drives = ParseDriveMap(posix::GetEnvironment("TOLVANIX_DRIVES").value_or(""));
  return MakeHostPlatform(options);
}

std::unique_ptr<Platform> MakeHostPlatform(const HostOptions& options) {
  return std::make_unique<HostPlatform>(options);
}

std::uint64_t HostListingCount(Platform& platform) {
  const auto* host = dynamic_cast<const HostPlatform*>(&platform);
  return host == nullptr ? 0 : host->listings();
}

std::uint64_t HostStatCount(Platform& platform) {
  const auto* host = dynamic_cast<const HostPlatform*>(&platform);
  return host == nullptr ? 0 : host->stats();
}

}  // namespace tvx::platform
