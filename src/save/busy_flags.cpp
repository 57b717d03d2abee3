#include "save/busy_flags.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/held_words.h"
#include "base/log.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"

namespace tvx::save {

namespace {

using base::LogKind;
using base::NodeEntry;

constexpr std::string_view kOwnerWord = "tolvanix";
constexpr std::int64_t kSecondsPerDay = 86400;
// The first delete and two more, a second apart: a scanner that opened the new file lets go
// within that time.
constexpr int kDeleteTries = 3;

/// A number of decimal digits alone, as the program writes it.
template <typename Number>
bool ParseDecimal(std::string_view text, Number& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

/// What the owner line "tolvanix <pid> <host>[ <start stamp>]" says.
struct OwnerLine {
  std::uint32_t pid = 0;
  std::string host;
  std::uint64_t stamp = 0;  // 0: not told (a flag of an earlier version, or a host without it)
};

std::optional<OwnerLine> ParseOwnerLine(std::string_view line, bool with_stamp) {
  if (!line.starts_with(kOwnerWord) || line.size() <= kOwnerWord.size() ||
      line[kOwnerWord.size()] != ' ') {
    return std::nullopt;
  }
  std::string_view rest = line.substr(kOwnerWord.size() + 1);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  OwnerLine owner;
  if (!ParseDecimal(rest.substr(0, blank), owner.pid)) return std::nullopt;
  rest = rest.substr(blank + 1);
  if (with_stamp) {
    // The host name stands between the id and the stamp, whatever it holds.
    const std::size_t last = rest.rfind(' ');
    if (last == std::string_view::npos || !ParseDecimal(rest.substr(last + 1), owner.stamp)) {
      return std::nullopt;
    }
    rest = rest.substr(0, last);
  }
  if (rest.empty()) return std::nullopt;
  owner.host = std::string(rest);
  return owner;
}

/// "Busy flag 00F20001 found, skipping node 2:242/1.0" on the screen and in the log, and once a
/// run a note of a flag that has stood for more than a day.
void TellLeftAlone(base::RunContext& ctx, const NodeEntry& node, std::string_view what,
                   std::string_view flag) {
  const std::string named = std::string(what) + " " + node.base_name;
  const std::string busy = named + " found, skipping node " + base::AddressText(node.address);
  base::ScreenLine(ctx, busy);
  base::LogLine(ctx, LogKind::kWarning, busy);
  if (ForeignFlagOlderThanADay(ctx.platform, flag)) {
    base::LogLine(ctx, LogKind::kWarning,
                  named + " has stood for more than a day; it is another program's and stays");
  }
}

/// Tells that the node's flag cannot be made: its outbound cannot be written.
FlagHold CannotCreate(base::RunContext& ctx, const NodeEntry& node, std::string_view flag,
                      platform::Status status) {
  base::ReportFailure(ctx,
                      base::AddressText(node.address) +
                          ": node skipped, its outbound cannot be written: cannot create busy flag",
                      flag, status);
  return FlagHold::kNotCreated;
}

}  // namespace

std::string BusyFlagText(platform::Platform& platform) {
  const std::uint32_t pid = platform.ProcessId();
  const std::string id = std::to_string(pid);
  return id + "\r\n" + std::string(kOwnerWord) + " " + id + " " + platform.HostName() + " " +
         std::to_string(platform.ProcessStartStamp(pid)) + "\r\n";
}

FlagReading ReadBusyFlag(platform::Platform& platform, std::string_view flag) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(platform, flag, lines) != platform::kOk || lines.size() != 2) {
    return {};
  }
  // "#" on the first line: the form of earlier versions, without a start stamp.
  const bool earlier = lines[0] == "#";
  const std::optional<OwnerLine> owner = ParseOwnerLine(lines[1], !earlier);
  if (!owner || owner->host != platform.HostName()) return {};
  std::uint32_t first = 0;
  if (!earlier && (!ParseDecimal(lines[0], first) || first != owner->pid)) return {};

  const std::string process = "(process " + std::to_string(owner->pid);
  if (!platform.ProcessAlive(owner->pid)) {
    return {FlagOwner::kOursDead, "left by a run that ended " + process + ")"};
  }
  if (earlier) {
    // This process never writes that form: its id was a dead run's.
    if (owner->pid == platform.ProcessId()) {
      return {FlagOwner::kOursDead, "left by a run that ended " + process + ", now this run's)"};
    }
    return {FlagOwner::kOursLive, {}};
  }
  // An id given to another process since: it started at another time. A stamp that cannot be
  // had on either side tells nothing, and the run counts as working.
  const std::uint64_t started = platform.ProcessStartStamp(owner->pid);
  if (started != 0 && owner->stamp != 0 && started != owner->stamp) {
    return {FlagOwner::kOursDead,
            "left by a run that ended " + process + ", now another process's)"};
  }
  return {FlagOwner::kOursLive, {}};
}

bool ForeignFlagOlderThanADay(platform::Platform& platform, std::string_view flag) {
  platform::EntryInfo info;
  // A host that tells no time stamp (0) tells no age either.
  if (platform.Stat(flag, info) != platform::kOk || info.kind != platform::EntryKind::kFile ||
      info.modified == 0) {
    return false;
  }
  const std::int64_t age = platform::EpochSecondsOf(platform.Now()) - info.modified;
  return age > kSecondsPerDay && ReadBusyFlag(platform, flag).owner == FlagOwner::kOther;
}

std::string CallFlagPath(std::string_view flag) {
  std::string call(flag);
  const std::size_t dot = call.rfind('.');
  if (dot != std::string::npos) call.resize(dot);
  return call + ".csy";
}

// The node's busy flag is made whole (written under a temporary name, then renamed to the
// flag's name, which never replaces a file), so that no moment exists where the flag stands
// without its owner; its bytes are on the disk before it gets its name (a flag whose name
// outlived a power cut without its owner line would read as the mailer's, and hold the node
// back for good), with one flush for the flags of a whole batch. A flag that stands already is
// the mailer's or another run's, unless it is one of this program's that its run left behind.
FlagClaim PrepareBusyFlag(base::RunContext& ctx, const NodeEntry& node, std::string_view flag) {
  platform::Platform& platform = ctx.platform;
  FlagClaim claim;
  claim.flag = std::string(flag);
  if (base::FileExists(ctx, flag)) {
    const FlagReading reading = ReadBusyFlag(platform, flag);
    if (reading.owner != FlagOwner::kOursDead) {
      TellLeftAlone(ctx, node, "Busy flag", flag);
      claim.hold = FlagHold::kBusy;
      return claim;
    }
    claim.take_over = reading.reason;
  }
  if (const platform::Status status =
          platform::WriteTemporary(platform, flag, BusyFlagText(platform), claim.temporary);
      status != platform::kOk) {
    claim.hold = CannotCreate(ctx, node, flag, status);
  }
  return claim;
}

FlagHold PlaceBusyFlag(base::RunContext& ctx, const NodeEntry& node, FlagClaim& claim) {
  platform::Platform& platform = ctx.platform;
  if (claim.hold != FlagHold::kOwned) return claim.hold;
  const std::string& flag = claim.flag;
  if (claim.flushed != platform::kOk)
    return claim.hold = CannotCreate(ctx, node, flag, claim.flushed);
  const bool taking_over = !claim.take_over.empty();
  const platform::Status status =
      taking_over ? platform.ReplaceFile(claim.temporary, flag, platform::NewName::kLowerCase)
                  : platform.RenameFile(claim.temporary, flag);
  if (status != platform::kOk) {
    std::ignore = platform.DeleteFile(claim.temporary);
    // The rename never replaces: a flag that appeared meanwhile is the mailer's.
    if (!taking_over && base::FileExists(ctx, flag)) {
      TellLeftAlone(ctx, node, "Busy flag", flag);
      return claim.hold = FlagHold::kBusy;
    }
    return claim.hold = CannotCreate(ctx, node, flag, status);
  }
  if (taking_over) {
    base::LogLine(ctx, LogKind::kWarning,
                  "Busy flag " + node.base_name + " " + claim.take_over + ", taking it over");
  }
  // The call flag is looked for once the busy flag stands: a mailer that starts a call from
  // now on finds the node busy, and one that started before has made its call flag.
  const std::string call = CallFlagPath(flag);
  if (!base::FileExists(ctx, call)) return claim.hold;
  ReleaseBusyFlag(ctx, node, flag);
  TellLeftAlone(ctx, node, "Call flag", call);
  return claim.hold = FlagHold::kBusy;
}

void FlushBusyFlags(base::RunContext& ctx, std::span<FlagClaim* const> claims) {
  std::vector<std::string> paths;
  for (const FlagClaim* claim : claims) {
    if (claim->hold != FlagHold::kOwned) continue;
    paths.push_back(claim->temporary);
    paths.push_back(platform::DirectoryToSync(claim->flag));
  }
  if (paths.empty()) return;
  const platform::Status status = ctx.platform.SyncPaths(paths);
  if (status == platform::kOk) return;
  for (FlagClaim* claim : claims) {
    if (claim->hold != FlagHold::kOwned) continue;
    std::ignore = ctx.platform.DeleteFile(claim->temporary);
    claim->flushed = status;
  }
}

void ReleaseBusyFlag(base::RunContext& ctx, const NodeEntry& node, std::string_view flag) {
  platform::Status status = platform::kOk;
  for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
    if (attempt > 0) ctx.platform.WaitOneSecond();
    status = ctx.platform.DeleteFile(flag);
    if (status == platform::kOk || status == platform::kFileNotFound) return;
  }
  base::ReportFailure(ctx,
                      base::AddressText(node.address) +
                          ": the mailer skips the node while it stands: cannot delete busy flag",
                      flag, status);
}

}  // namespace tvx::save
