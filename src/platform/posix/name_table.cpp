/*
 * Stores a directory's names as indexed entries over one block of text and finds them through hash
 * chains that ignore ASCII case. Adding and removing match the exact spelling, so spellings
 * differing only in case share a chain, and a lookup ranks them against the name asked. Chains
 * link entries by index, so a removed entry is only unlinked and marked dead, keeping its slot and
 * text.
 */
#include "platform/posix/name_table.h"

#include <bit>

#include "util/text.h"

namespace tvx::platform {

namespace {

/// How well a spelling of the table stands for the name asked: 0 the exact one, 1 all-lower,
/// 2 all-upper, 3 another; 4 when it is no spelling of that name at all.
int Rank(std::string_view spelling, std::string_view name) {
  // Folding works byte by byte, so names of different length can never match. Asked for "Readme",
  // "readme" ranks 1, "README" 2 and "ReadMe" 3.
  if (spelling.size() != name.size()) return 4;
  if (spelling == name) return 0;
  bool exact = true;
  bool lower = true;
  bool upper = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char s = spelling[i];
    const char n = name[i];
    if (util::AsciiUpper(s) != util::AsciiUpper(n)) return 4;
    exact = exact && s == n;
    lower = lower && s == util::AsciiLower(n);
    upper = upper && s == util::AsciiUpper(n);
  }
  return exact ? 0 : lower ? 1 : upper ? 2 : 3;
}

}  // namespace

std::uint32_t NameTable::FoldedHash(std::string_view name) {
  std::uint32_t hash = 2166136261U;  // FNV-1a over the upper-cased bytes
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(util::AsciiUpper(c));
    hash *= 16777619U;
  }
  return hash;
}

void NameTable::Reserve(std::size_t count) {
  m_entries.reserve(count);
  m_text.reserve(count * 12);
  // The bucket count must be a power of two, since the hash is masked with the count minus one:
  // 100 names get 128 buckets.
  if (m_buckets.size() < count) Rehash(std::bit_ceil(count < 16 ? 16 : count));
}

void NameTable::Rehash(std::size_t buckets) {
  m_buckets.assign(buckets, kNone);
  const std::size_t mask = buckets - 1;
  // Going in order of adding and pushing at the head keeps each chain newest first, which Find
  // relies on for ties.
  for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
    Entry& entry = m_entries[i];
    if (!entry.live) continue;
    std::uint32_t& head = m_buckets[entry.hash & mask];
    entry.next = head;
    head = i;
  }
}

void NameTable::Add(std::string_view name, posix::FileKind kind) {
  // Growth comes before the chain head is referenced, as Rehash may reallocate the buckets. The
  // 17th live name turns 16 buckets into 32.
  if (m_buckets.empty() || m_live + 1 > m_buckets.size()) {
    Rehash(m_buckets.empty() ? 16 : m_buckets.size() * 2);
  }
  const std::uint32_t hash = FoldedHash(name);
  std::uint32_t& head = m_buckets[hash & (m_buckets.size() - 1)];
  for (std::uint32_t i = head; i != kNone; i = m_entries[i].next) {
    if (m_entries[i].hash == hash && Text(m_entries[i]) == name) return;
  }
  Entry entry;
  entry.offset = static_cast<std::uint32_t>(m_text.size());
  entry.size = static_cast<std::uint32_t>(name.size());
  entry.hash = hash;
  entry.next = head;
  entry.kind = kind;
  m_text.append(name);
  head = static_cast<std::uint32_t>(m_entries.size());
  if (name.ends_with(kTemporaryEnd)) m_temporaries.push_back(head);
  m_entries.push_back(entry);
  ++m_live;
}

void NameTable::Remove(std::string_view name) {
  if (m_buckets.empty()) return;
  const std::uint32_t hash = FoldedHash(name);
  std::uint32_t* link = &m_buckets[hash & (m_buckets.size() - 1)];
  while (*link != kNone) {
    Entry& entry = m_entries[*link];
    if (entry.hash == hash && Text(entry) == name) {
      // This must precede the unlinking, which overwrites the index being erased; ForEachTemporary
      // does not check for dead entries.
      if (name.ends_with(kTemporaryEnd)) std::erase(m_temporaries, *link);
      *link = entry.next;
      entry.live = false;
      --m_live;
      return;
    }
    link = &entry.next;
  }
}

bool NameTable::Find(std::string_view name, Found& found) const {
  if (m_buckets.empty()) return false;
  const std::uint32_t hash = FoldedHash(name);
  // The bucket holds the newest entry first; of two spellings that rank alike the one added
  // first is the listing's.
  int best = 4;
  for (std::uint32_t i = m_buckets[hash & (m_buckets.size() - 1)]; i != kNone;
       i = m_entries[i].next) {
    const Entry& entry = m_entries[i];
    if (entry.hash != hash) continue;
    const int rank = Rank(Text(entry), name);
    if (rank <= best && rank < 4) {
      best = rank;
      // The name is a view into the table's text, which a later Add may move.
      found = {Text(entry), entry.kind};
      if (rank == 0) return true;
    }
  }
  return best < 4;
}

}  // namespace tvx::platform
