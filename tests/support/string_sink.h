// The console's output collected in a string.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tvx::test {

class StringSink final : public console::OutputSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace tvx::test
