// A node's busy flags. While the pass works on a node it holds the node's ".bsy", written so
// that every mailer of the field reads it as the flag of a live process: the first line is the
// process id alone, as binkd, ifcico, qico and bforce write it and ifcico, qico and bforce read
// it (fscanf "%d", then kill(pid, 0)); the second line names the owner: "tolvanix <pid> <host>
// <start stamp>". A standing flag is taken over only when that second line shows it to be this
// program's own, left by a process of this host that is gone (or whose id now belongs to another
// process, told by the start stamp); any other flag keeps the node busy and is never removed. A
// call flag ".csy" (binkd's call in progress) keeps the node busy as a ".bsy" does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/config.h"
#include "platform/platform.h"

namespace tvx::base {
struct RunContext;
}

namespace tvx::save {

/// Who a standing busy flag belongs to, on the program's own evidence.
enum class FlagOwner {
  kOther,     // a mailer's, an empty or unreadable flag, anything this program did not write
  kOursLive,  // a run of this program whose process still works
  kOursDead,  // a run of this program on this host whose process is gone
};

struct FlagReading {
  FlagOwner owner = FlagOwner::kOther;
  std::string reason;  // kOursDead: why, in words for the log
};

/// The text of the busy flag this process makes.
std::string BusyFlagText(platform::Platform& platform);

/// Who the flag standing at `flag` belongs to. A flag of an earlier version ("#", then
/// "tolvanix <pid> <host>") is ours as well; "#" alone, or an empty flag, is not: the flag is
/// written whole under a temporary name before it gets its own.
FlagReading ReadBusyFlag(platform::Platform& platform, std::string_view flag);

/// Whether the flag standing at `flag` is another program's and was last written more than a
/// day ago (a mailer that died and left it): reported, never removed.
bool ForeignFlagOlderThanADay(platform::Platform& platform, std::string_view flag);

/// The node's call flag beside its busy flag `flag` (".csy" for ".bsy").
std::string CallFlagPath(std::string_view flag);

enum class FlagHold {
  kBusy,        // another program's flag (busy or call): the node is left alone
  kOwned,       // the pass holds the flag and deletes it when the node is done
  kNotCreated,  // no flag could be made: the outbound cannot be written, the node is skipped
};

/// A busy flag on its way, taken in three steps so that the flags of a batch of nodes cost one
/// flush: `PrepareBusyFlag` writes it whole under a temporary name, `FlushBusyFlags` makes
/// every one durable, `PlaceBusyFlag` gives each its name.
struct FlagClaim {
  std::string flag;
  std::string temporary;
  std::string take_over;  // a dead run's flag of this program is taken over: why, for the log
  FlagHold hold = FlagHold::kOwned;          // kOwned while on its way; else the node is left alone
  platform::Status flushed = platform::kOk;  // not kOk: the flush failed, the temporary is gone
};

/// Writes the node's flag `flag` under a temporary name, or tells why the node is left alone
/// (on the screen and in the log): a standing busy flag that is not a dead run's of this
/// program, or a flag that cannot be made.
FlagClaim PrepareBusyFlag(base::RunContext& ctx, const base::NodeEntry& node,
                          std::string_view flag);
/// Flushes the temporaries of `claims` (those still on their way), once for them all; when
/// that fails, each is removed, and placing it tells that the flag cannot be made.
void FlushBusyFlags(base::RunContext& ctx, std::span<FlagClaim* const> claims);
/// Renames the claim's temporary to the flag's name (never over a flag that appeared
/// meanwhile); then a call flag that stands leaves the node alone, as a busy flag does.
FlagHold PlaceBusyFlag(base::RunContext& ctx, const base::NodeEntry& node, FlagClaim& claim);

/// Deletes the flag the pass holds. A delete that fails (a virus scanner or an indexer holds
/// the new file) is tried again for about two seconds; a flag that still stands then is
/// reported, since the mailer leaves the node alone while it stands.
void ReleaseBusyFlag(base::RunContext& ctx, const base::NodeEntry& node, std::string_view flag);

}  // namespace tvx::save
