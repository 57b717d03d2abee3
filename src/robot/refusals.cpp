/*
 * Holds the refused requests as a list of entries that is loaded once at construction, changed
 * only in memory during the run, and written back by Save. For each message, PassedOver has to be
 * asked before Refused, because it judges by the refusals noted so far. Refused also marks the
 * entries met again, and Save drops older entries without that mark, so Save belongs after the
 * whole search.
 */
#include "robot/refusals.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/config.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"

namespace tvx::robot {

namespace {

constexpr std::string_view kStateFileName = "tolvanix.ref";
constexpr std::string_view kPassedOverKey = "*";

/// The three words of a state line, or false when it is not one.
bool SplitLine(std::string_view line, std::string& day, std::string& address, std::string& key) {
  const std::size_t first = line.find(' ');
  const std::size_t second = line.find(' ', first == std::string_view::npos ? first : first + 1);
  // The length test comes first, so "20240105 2:5/1 12:0a1b2c3d" passes, while a line with no
  // blank or a shorter day is turned away before `second` is used to cut it.
  if (first != 8 || second == std::string_view::npos ||
      line.substr(0, 8).find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  day = line.substr(0, first);
  address = line.substr(first + 1, second - first - 1);
  key = line.substr(second + 1);
  return !address.empty() && !key.empty() && key.find(' ') == std::string_view::npos;
}

}  // namespace

RefusalMemory::RefusalMemory(base::RunContext& ctx)
    : m_ctx(ctx), m_path(base::BesideConfiguration(ctx.config.source, kStateFileName)) {
  const platform::LocalTime now = ctx.platform.Now();
  // Taken once, so a run that crosses midnight counts against the day it began.
  m_today = base::ZeroPad(now.year, 4) + base::ZeroPad(now.month, 2) + base::ZeroPad(now.day, 2);
  std::string text;
  if (platform::ReadWholeFile(ctx.platform, m_path, text) != platform::kOk) return;
  for (const std::string& line : platform::SplitTextLines(text)) {
    Entry entry;
    if (SplitLine(line, entry.day, entry.address, entry.key)) m_entries.push_back(entry);
  }
}

std::string RefusalMemory::KeyOf(std::int32_t number, std::string_view date_text) {
  // FNV-1a: a digest of the date line, which the sender chose; never a word of the subject.
  std::uint32_t hash = 2166136261U;
  for (const char c : date_text) {
    // The cast keeps bytes above 127 from being sign-extended, which would make the key depend on
    // whether char is signed.
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  }
  std::array<char, 9> hex{};
  std::snprintf(hex.data(), hex.size(), "%08x", hash);
  return std::to_string(number) + ":" + hex.data();
}

int RefusalMemory::RefusedToday(std::string_view address) const {
  return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
    // The "*" entry is no refusal itself and must not add to the count.
    return e.day == m_today && e.address == address && e.key != kPassedOverKey;
  }));
}

RefusalMemory::Entry* RefusalMemory::Find(std::string_view address, std::string_view key) {
  const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
    // A request's key matches whatever its day, but a "*" entry from yesterday does not silence
    // today's log line.
    return e.address == address && e.key == key && (key != kPassedOverKey || e.day == m_today);
  });
  return found == m_entries.end() ? nullptr : &*found;
}

bool RefusalMemory::PassedOver(std::string_view address) {
  // With four refusals today the next request is still examined; with five it is passed over.
  if (RefusedToday(address) < kRefusalsPerDay) return false;
  if (Find(address, kPassedOverKey) == nullptr) {
    m_entries.push_back({m_today, std::string(address), std::string(kPassedOverKey), true});
    m_changed = true;
    base::LogLine(m_ctx, base::LogKind::kWarning,
                  "DaveVad requests from " + std::string(address) +
                      " passed over until tomorrow: " + std::to_string(kRefusalsPerDay) +
                      " refused today");
  }
  return true;
}

bool RefusalMemory::Refused(std::string_view address, std::string_view key) {
  if (Entry* entry = Find(address, key)) {
    // The entry keeps its first day, so an old request found again does not count towards today's
    // limit.
    entry->seen = true;
    return false;
  }
  m_entries.push_back({m_today, std::string(address), std::string(key), true});
  m_changed = true;
  return true;
}

void RefusalMemory::Save() {
  const std::size_t before = m_entries.size();
  std::erase_if(m_entries, [&](const Entry& e) { return e.day != m_today && !e.seen; });
  // The size comparison catches a run that only dropped old entries, which leaves `m_changed`
  // false.
  if (!m_changed && m_entries.size() == before) return;
  std::vector<std::string> lines;
  for (const Entry& e : m_entries) lines.push_back(e.day + " " + e.address + " " + e.key);
  const platform::Status status =
      platform::ReplaceFileContent(m_ctx.platform, m_path, platform::JoinTextLines(lines));
  if (status != platform::kOk) {
    base::ReportFailure(m_ctx, "cannot write the refused requests", m_path, status);
  }
}

}  // namespace tvx::robot
