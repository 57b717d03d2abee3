// Fuzz target: any bytes as a configuration file, read on every day of the week and rewritten
// after a robot's kind of change to every node of that day. The rewrite must read back, on
// every day, exactly what the original gave with those changes, keep every line it does not
// regenerate, and write no byte below 32 into a line it made; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "platform/platform.h"

namespace {

using tvx::base::Configuration;
using tvx::base::NodeEntry;

constexpr std::string_view kDirectory = "C:\\FIDO";
constexpr tvx::platform::LocalTime kNow{2026, 3, 5, 22, 10, 0, 4};

/// The file's lines as the reader gets them: split at LF, a CR before it dropped.
std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string line(bytes.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

/// What a robot request may do to a node: a new window, new limits, a new password.
void Change(NodeEntry& node) {
  node.from_hour = 21;
  node.from_minute = 15;
  node.until_hour = 4;
  node.until_minute = 45;
  node.max_save = 7;
  node.max_restore = 9;
  node.password = "FUZZ!~";
}

bool SameNode(const NodeEntry& a, const NodeEntry& b) {
  return a.address == b.address && a.zone_hex == b.zone_hex && a.base_name == b.base_name &&
         a.from_hour == b.from_hour && a.from_minute == b.from_minute &&
         a.until_hour == b.until_hour && a.until_minute == b.until_minute &&
         a.max_save == b.max_save && a.max_restore == b.max_restore && a.flow_type == b.flow_type &&
         a.password == b.password;
}

bool SameTables(const Configuration& got, const Configuration& want) {
  const auto& a = got.settings;
  const auto& b = want.settings;
  if (a.sysop_name != b.sysop_name || a.netmail_path != b.netmail_path ||
      a.outbound_path != b.outbound_path || a.backup_path != b.backup_path ||
      a.log_file_name != b.log_file_name || a.log_level != b.log_level ||
      a.statistics_file != b.statistics_file || a.stat_mail != b.stat_mail ||
      a.global_max_save != b.global_max_save || a.global_max_restore != b.global_max_restore ||
      a.main_zone_hex != b.main_zone_hex || got.own_addresses != want.own_addresses ||
      got.flag_files != want.flag_files || got.nodes.size() != want.nodes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < got.nodes.size(); ++i) {
    if (!SameNode(got.nodes[i], want.nodes[i])) return false;
  }
  return true;
}

/// Stops the run with the rule that broke, for the one who replays the input.
void Check(bool holds, const char* rule, int today, const std::string& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "broken on day %d: %s %s\n", today, rule, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> original = Lines(bytes);

  for (int today = 0; today < 7; ++today) {
    Configuration config = tvx::base::ParseConfiguration(original, today, kDirectory, kDirectory);
    std::set<std::size_t> changed_lines;
    for (NodeEntry& node : config.nodes) {
      Change(node);
      changed_lines.insert(node.source_line);
    }
    const std::vector<std::string> rewritten = tvx::base::RewrittenLines(config, kNow);

    // Every original line that is not a changed node line is still there, in its order.
    std::size_t at = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
      if (changed_lines.contains(i)) continue;
      while (at < rewritten.size() && rewritten[at] != original[i]) ++at;
      Check(at < rewritten.size(), "a line that was not regenerated is missing:", today,
            original[i]);
      ++at;
    }
    // A regenerated line holds no control byte that could end or split it.
    const std::set<std::string> kept(original.begin(), original.end());
    for (const std::string& line : rewritten) {
      if (kept.contains(line)) continue;
      for (const char c : line)
        Check(static_cast<unsigned char>(c) >= 32, "a control byte in the made line:", today, line);
    }
    for (int day = 0; day < 7; ++day) {
      Configuration want = tvx::base::ParseConfiguration(original, day, kDirectory, kDirectory);
      for (NodeEntry& node : want.nodes) {
        if (changed_lines.contains(node.source_line)) Change(node);
      }
      Check(SameTables(tvx::base::ParseConfiguration(rewritten, day, kDirectory, kDirectory), want),
            "the rewrite reads back differently on day", today, std::to_string(day));
    }
  }
  return 0;
}
