#include "base/msgid.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/config.h"
#include "base/context.h"
#include "base/report.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace tvx::base {

namespace {

/// The serial in the file: one line of hexadecimal digits (at most 8). Anything else counts as
/// no serial, so a damaged file cannot stop the robot; the clock then still keeps the serials
/// rising.
std::optional<std::uint32_t> StoredSerial(platform::Platform& platform, const std::string& path) {
  std::string text;
  if (platform::ReadWholeFile(platform, path, text) != platform::kOk) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string NextMsgIdSerial(RunContext& ctx) {
  const std::string path = BesideConfiguration(ctx.config.source, kSerialFileName);
  // The file is read for the run's first serial only: the run lock keeps other runs out, so
  // after that the run's own last serial is the newest.
  const std::optional<std::uint32_t> last =
      ctx.last_msgid_serial ? ctx.last_msgid_serial : StoredSerial(ctx.platform, path);

  // Without a serial to count on, the first serial is the clock after a second's wait.
  std::uint32_t serial = 0;
  if (last) {
    serial = std::max(ClockSerial(ctx.platform), *last + 1);
  } else {
    ctx.platform.WaitOneSecond();
    serial = ClockSerial(ctx.platform);
  }
  ctx.last_msgid_serial = serial;

  const std::string text = SerialText(serial);
  if (platform::ReplaceFileContent(ctx.platform, path, text + "\r\n") != platform::kOk &&
      !ctx.serial_failure_told) {
    ctx.serial_failure_told = true;
    ReportProblem(ctx, "cannot keep the MSGID serial in " + PathForMessage(ctx, path) +
                           "; later runs may wait a second for their first serial");
  }
  return text;
}

}  // namespace tvx::base
