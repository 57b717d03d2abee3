// A message object that keeps every line its kludge scan hands over (through a line tap, so
// that it scans at the read), for the tests and the fuzz target that compare the scan with
// ReadLine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/netmail_message.h"

namespace tvx::test {

class LineRecordingMessage : public msgbase::NetmailMessage {
 public:
  LineRecordingMessage(platform::Platform& platform, const platform::Flavour& flavour)
      : NetmailMessage(platform, flavour) {
    TapKludgeLines([this](std::string_view line) { lines.emplace_back(line); });
  }
  std::vector<std::string> lines;
};

}  // namespace tvx::test
