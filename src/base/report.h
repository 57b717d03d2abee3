// Failures to do part of the work, told loudly: a run from a scheduler has nobody watching its
// screen, so each such failure is one line on standard error that names the path (as it
// stands on the host) and the system's reason, and a warning in the log when the log works.
// A run that met one ends with exit code 3 unless another code applies (see ExitCodeOf).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/status.h"
#include "platform/platform.h"

namespace tvx::base {

struct RunContext;

inline constexpr std::uint16_t kExitOk = 0;
inline constexpr std::uint16_t kExitConfigUnreadable = 1;
inline constexpr std::uint16_t kExitUsage = 2;
inline constexpr std::uint16_t kExitPartFailed = 3;
inline constexpr std::uint16_t kExitNoAddress = 5;
inline constexpr std::uint16_t kExitFlagFile = 9;
inline constexpr std::uint16_t kExitAnswered = 10;

/// The host path of a program path for a message: as it stands on the disk, or as given when
/// the drive is not mapped.
std::string PathForMessage(RunContext& ctx, std::string_view path);

/// A path for a log line: a DOS path ("C:\FIDO\NETMAIL\4.MSG") as the program writes it, a
/// host path ("/srv/fido/netmail/4.msg") as it stands on the disk rather than as the reader
/// upper-cased it.
std::string PathForLog(RunContext& ctx, std::string_view path);

/// Reports that `action` ("cannot create busy flag") failed on `path` with `status`:
/// "<program>: <action> <host path>: <reason>" on standard error, the same text as a warning
/// in the log, and the run is marked as having failed in part.
void ReportFailure(RunContext& ctx, std::string_view action, std::string_view path,
                   platform::Status status);
/// The same for a status of the message library, whose own codes have texts of their own.
void ReportFailure(RunContext& ctx, std::string_view action, std::string_view path,
                   msgbase::Status status);

/// Reports a problem that has no path or status of its own: `text` on standard error (after
/// the program's name) and in the log; the run is marked as having failed in part.
void ReportProblem(RunContext& ctx, std::string_view text);

/// Writes "<program>: <text>" on standard error only (no log, no mark on the run).
void TellStderr(RunContext& ctx, std::string_view text);

/// The exit code of a run: its own code (9, 10, ...) when it has one, else 3 when part of the
/// work failed, else 0.
std::uint16_t ExitCodeOf(const RunContext& ctx);

}  // namespace tvx::base
