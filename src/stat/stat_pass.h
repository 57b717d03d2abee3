// The STAT command: per node, the bytes of file attaches waiting in the outbound and held in
// the backup tree, as a table in the statistics file and, with STATMAIL, as a netmail to the
// sysop.
#pragma once

namespace tvx::base {
struct RunContext;
}

namespace tvx::stat {

/// The work of the STAT command word: writes the statistics file (and the netmail when
/// `StatMail` is set); the file name with its day is stored back into `StatisticsFile`.
void StatPass(base::RunContext& ctx);

}  // namespace tvx::stat
