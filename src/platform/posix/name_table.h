// The names of one directory listing, kept to answer lookups without regard to letter case:
// every name once in one block of text, a hash table whose hash and comparison fold ASCII
// letters, and the kind of each entry as the listing told it. A lookup makes no copy of the
// name it is asked for and builds no other spelling of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_calls.h"

namespace tvx::platform {

/// The ending of the platform's temporary files: "<target>.<pid>.$$$", with "-<8 hex digits>"
/// after the process id when that name was taken. A table keeps its
/// names of that ending apart as well, so that the search for dead temporaries, made at every
/// new one, looks at them alone and not at a folder of thousands of names.
inline constexpr std::string_view kTemporaryEnd = ".$$$";

class NameTable {
 public:
  /// One name of the table and its kind.
  struct Found {
    std::string_view name;
    posix::FileKind kind = posix::FileKind::kUnknown;
  };

  /// Makes room for `count` names.
  void Reserve(std::size_t count);
  /// Adds `name` (nothing when that spelling is there already).
  void Add(std::string_view name, posix::FileKind kind);
  /// Removes the spelling `name` (exactly that one).
  void Remove(std::string_view name);
  /// The spelling that stands for `name`: the exact one, else the all-lower one, else the
  /// all-upper one, else the first that equals it without regard to case; false when none.
  [[nodiscard]] bool Find(std::string_view name, Found& found) const;
  /// Every name of the table, in the order they were added.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Entry& entry : m_entries) {
      if (entry.live) visit(Found{Text(entry), entry.kind});
    }
  }
  /// Every name of the table that ends in `kTemporaryEnd`, in the order they were added.
  template <typename Visit>
  void ForEachTemporary(Visit visit) const {
    for (const std::uint32_t index : m_temporaries) {
      const Entry& entry = m_entries[index];
      visit(Found{Text(entry), entry.kind});
    }
  }
  std::size_t Size() const { return m_live; }

 private:
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    std::uint32_t next = 0;  // the next entry of its bucket, or kNone
    posix::FileKind kind = posix::FileKind::kUnknown;
    bool live = true;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFU;

  static std::uint32_t FoldedHash(std::string_view name);
  std::string_view Text(const Entry& entry) const {
    return std::string_view(m_text).substr(entry.offset, entry.size);
  }
  void Rehash(std::size_t buckets);

  std::string m_text;                        // every name, one after the other
  std::vector<Entry> m_entries;              // in the order they were added
  std::vector<std::uint32_t> m_buckets;      // first entry of each bucket, or kNone
  std::vector<std::uint32_t> m_temporaries;  // the live entries named as temporaries, in order
  std::size_t m_live = 0;
};

}  // namespace tvx::platform
