// Held attaches that no configured node gives back (see orphans.h).
#include "save/orphans.h"

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/dirs.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::save {

namespace {

/// Levels below BACKUP that the search goes down: the mirror of a deep host outbound and its
/// point folders, with room to spare.
constexpr int kDeepestLevel = 10;

constexpr std::string_view kStampName = "tolvanix.orp";

/// A path as it is compared: upper case, one kind of separator, no trailing separator.
std::string Comparable(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) out += c == '/' ? '\\' : util::UpperCaseOf(c);
  while (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// "backup list" or "move journal" for a node's or a point's list name ("00f2000a.tmp"),
/// else empty.
std::string_view ListKind(std::string_view name) {
  if (name.size() != 12 || name[8] != '.') return {};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!IsHexDigit(name[i])) return {};
  }
  const std::string extension = util::AsciiUpperCase(name.substr(9));
  if (extension == "TMP") return "backup list";
  if (extension == "JNL") return "move journal";
  return {};
}

/// A node's TIC folder name: four numbers with dots between them ("2.242.10.0").
bool IsTicFolderName(std::string_view name) {
  int dots = 0;
  bool digit_before = false;
  for (const char c : name) {
    if (c == '.') {
      if (!digit_before) return false;
      ++dots;
      digit_before = false;
    } else if (c >= '0' && c <= '9') {
      digit_before = true;
    } else {
      return false;
    }
  }
  return dots == 3 && digit_before;
}

bool IsDots(std::string_view name) {
  return name == "." || name == "..";
}

struct Search {
  base::RunContext& ctx;
  std::set<std::string> owned;  // comparable paths of the lists, journals and TIC folders
  std::set<std::string> apart;  // folders not looked into
  std::vector<Orphan> found;

  void Walk(const std::string& folder, int level) {
    std::vector<platform::DirEntry> entries;
    if (ctx.platform.FindFiles(util::JoinPath(folder, "*.*"),
                               platform::kAttrDirectory | platform::kAttrHidden,
                               entries) != platform::kOk) {
      return;
    }
    for (const platform::DirEntry& entry : entries) {
      if (IsDots(entry.name)) continue;
      const std::string path = util::JoinPath(folder, entry.name);
      if ((entry.attributes & platform::kAttrDirectory) != 0) {
        if (level < kDeepestLevel && !apart.contains(Comparable(path))) Walk(path, level + 1);
        continue;
      }
      const std::string_view kind = ListKind(entry.name);
      if (!kind.empty() && !owned.contains(Comparable(path))) {
        found.push_back({std::string(kind), path});
      }
    }
  }

  void LookAtTicFolders(const std::string& tic) {
    std::vector<platform::DirEntry> entries;
    if (ctx.platform.FindFiles(util::JoinPath(tic, "*.*"), platform::kAttrDirectory, entries) !=
        platform::kOk) {
      return;
    }
    for (const platform::DirEntry& entry : entries) {
      if ((entry.attributes & platform::kAttrDirectory) == 0 || !IsTicFolderName(entry.name)) {
        continue;
      }
      const std::string path = util::JoinPath(tic, entry.name);
      if (owned.contains(Comparable(path))) continue;
      // An empty folder holds nothing that waits.
      std::vector<std::string> names;
      if (ctx.platform.FindNames(util::JoinPath(path, "*.*"), 0, names) == platform::kOk &&
          !names.empty()) {
        found.push_back({"TIC folder", path});
      }
    }
  }
};

/// Today as "YYYY-MM-DD".
std::string DayText(const platform::LocalTime& now) {
  return std::to_string(now.year) + "-" + base::ZeroPad(now.month, 2) + "-" +
         base::ZeroPad(now.day, 2);
}

}  // namespace

std::vector<Orphan> FindOrphans(base::RunContext& ctx) {
  const base::Settings& settings = ctx.config.settings;
  Search search{ctx, {}, {}, {}};
  for (const base::NodeLine& line : ctx.config.diagnostics.nodes) {
    const base::NodeEntry& node = line.entry;
    const std::string backup_dir = base::NodeBackupDir(settings, node);
    search.owned.insert(Comparable(BackupListPath(backup_dir, node)));
    search.owned.insert(Comparable(MoveJournalPath(backup_dir, node)));
    search.owned.insert(Comparable(NodeTicDirectory(settings, node)));
  }
  const std::string tic = base::TicDirectory(settings);
  for (const std::string& folder : {settings.outbound_path, settings.netmail_path, tic}) {
    search.apart.insert(Comparable(folder));
  }
  search.Walk(settings.backup_path, 0);
  search.LookAtTicFolders(tic);
  return search.found;
}

std::string OrphanText(base::RunContext& ctx, const Orphan& orphan) {
  return orphan.what + " " + base::PathForLog(ctx, orphan.path) +
         " belongs to no NODE line with this OUTBOUND and BACKUP: what it holds is never given "
         "back";
}

void LogOrphansOnceADay(base::RunContext& ctx) {
  const std::string stamp = base::BesideConfiguration(ctx.config.source, kStampName);
  const std::string today = DayText(ctx.platform.Now());
  std::string last;
  if (platform::ReadWholeFile(ctx.platform, stamp, last) == platform::kOk &&
      last.starts_with(today)) {
    return;
  }
  for (const Orphan& orphan : FindOrphans(ctx)) {
    base::LogLine(ctx, base::LogKind::kWarning, OrphanText(ctx, orphan));
  }
  // A stamp that cannot be written costs a search and the report again at the next run.
  std::ignore = platform::ReplaceFileContent(ctx.platform, stamp, today + "\r\n");
}

}  // namespace tvx::save
