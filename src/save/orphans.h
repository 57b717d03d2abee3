// Held attaches that no configured node gives back: backup lists, move journals and TIC
// folders in the backup tree whose node and paths the configuration no longer names (a node
// taken out, OUTBOUND or BACKUP written in another form or moved, which moves the mirror of
// the outbound in the backup tree).
#pragma once

#include <string>
#include <vector>

#include "base/context.h"

namespace tvx::save {

/// One such file or folder: what it is ("backup list", "move journal", "TIC folder") and its
/// path.
struct Orphan {
  std::string what;
  std::string path;
};

/// Looks through the backup tree below BACKUP (the outbound, the netmail area and the TIC
/// folder left out, at most a few levels deep) for backup lists and move journals (a node's
/// or a point's name: eight hexadecimal digits, ".tmp" or ".jnl") and through the TIC folder
/// for node folders holding files, that none of the NODE lines (of any day) owns with the
/// configured OUTBOUND and BACKUP. Only reads.
std::vector<Orphan> FindOrphans(base::RunContext& ctx);

/// The text that tells of one ("backup list C:\SAVE\OLD\00f2000a.tmp belongs to no NODE line
/// with this OUTBOUND and BACKUP: what it holds is never given back").
std::string OrphanText(base::RunContext& ctx, const Orphan& orphan);

/// For SAVE: once a day (the day of the last report is kept in tolvanix.orp beside the
/// configuration), logs each orphan as a warning.
void LogOrphansOnceADay(base::RunContext& ctx);

}  // namespace tvx::save
