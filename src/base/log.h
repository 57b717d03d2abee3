// The log file, in the line layout of FidoNet mailer logs: a mark, the date, the time, the
// program id "TVANX  " and the text. Opened, appended to and closed for every line.
#pragma once

#include <string_view>

namespace tvx::base {

struct RunContext;

enum class LogKind {
  kNormal,     // "* ", levels 2 and 3
  kMinor,      // "- ", levels 2 and 3
  kImportant,  // "+ ", levels 1 to 3
  kAction,     // "# ", levels 2 and 3
  kDetail,     // "* ", level 3 only
  kWarning,    // "! ", levels 1 to 3
  kSummary,    // "% ", levels 2 and 3
  kBlank,      // an empty line, levels 2 and 3
};

/// Writes one line of `kind` to the log file when `LogLevel` asks for it.
void LogLine(RunContext& ctx, LogKind kind, std::string_view text);

/// "Begin, TolVanix " + VersionText + "; " + word, as every pass opens.
void LogBegin(RunContext& ctx, std::string_view command_word);
/// "End, TolVanix " + VersionText and the empty line, as every pass ends.
void LogEnd(RunContext& ctx);

}  // namespace tvx::base
