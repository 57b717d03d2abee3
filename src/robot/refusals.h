// The refused requests that the robot remembers from run to run, in a small state file beside
// the configuration ("tolvanix.ref"). A refused request stays in the netmail area, as it must,
// and is found again by every run: it is logged once, when it is first refused. An address
// whose requests have been refused five times in a day is passed over for the rest of that
// day, unexamined, so that passwords cannot be guessed at the pace of the runs; one log line a
// day says so. No password is ever written to the file: a request is known by its message
// number, its sender and a digest of its date line.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"

namespace tvx::robot {

/// Refusals from one address in a day after which its requests are passed over.
inline constexpr int kRefusalsPerDay = 5;

class RefusalMemory {
 public:
  /// Reads the state file beside the configuration of `ctx` (none there: nothing remembered).
  explicit RefusalMemory(base::RunContext& ctx);

  /// Whether requests from `address` are passed over today; the first time in a day that this
  /// answers true for it, the log is told.
  bool PassedOver(std::string_view address);
  /// Notes a refused request; true when it is new (to be logged), false when it was refused
  /// and logged before.
  bool Refused(std::string_view address, std::string_view key);
  /// Writes the state back when it changed: today's entries, and those of refused requests that
  /// were found again (they stay in the area). A failure is reported.
  void Save();

  /// The key of a request: its message number and a digest of its date line.
  static std::string KeyOf(std::int32_t number, std::string_view date_text);

 private:
  struct Entry {
    std::string day;      // YYYYMMDD
    std::string address;  // the sender, as the log writes it
    std::string key;      // KeyOf, or "*" for the day's line that the address is passed over
    bool seen = false;    // found again by this run
  };
  int RefusedToday(std::string_view address) const;
  Entry* Find(std::string_view address, std::string_view key);

  base::RunContext& m_ctx;
  std::string m_path;
  std::string m_today;
  std::vector<Entry> m_entries;
  bool m_changed = false;
};

}  // namespace tvx::robot
