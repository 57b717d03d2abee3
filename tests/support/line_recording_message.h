// A message object that keeps every line its kludge scan hands to ParseKludgeLine, for the
// tests and the fuzz target that compare the scan with ReadLine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/netmail_message.h"

namespace tvx::test {

class LineRecordingMessage : public msgbase::NetmailMessage {
 public:
  using NetmailMessage::NetmailMessage;
  void ParseKludgeLine(std::string_view line) override {
    lines.emplace_back(line);
    NetmailMessage::ParseKludgeLine(line);
  }
  std::vector<std::string> lines;
};

}  // namespace tvx::test
