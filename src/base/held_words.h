// Words held back: while a batch of nodes is worked on together, what each node has to say
// (screen rows, log lines, errors) waits in its own list and comes out when the batch is done,
// node by node, as if the nodes had been worked on one after another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace tvx::base {

struct RunContext;

/// One screen row, log line or standard-error text that waits.
struct HeldWord {
  enum class Where { kScreen, kLog, kStderr };
  Where where = Where::kScreen;
  LogKind kind = LogKind::kNormal;
  std::string text;
};
using HeldWords = std::vector<HeldWord>;

/// Writes one screen row, or holds it while words are held.
void ScreenLine(RunContext& ctx, std::string_view text);

/// While it stands, the run's screen rows, log lines and standard-error texts wait in `words`,
/// in their order; the words held before it wait again where they did once it ends.
class HoldWords {
 public:
  HoldWords(RunContext& ctx, HeldWords& words);
  ~HoldWords();
  HoldWords(const HoldWords&) = delete;
  HoldWords& operator=(const HoldWords&) = delete;

 private:
  RunContext& m_ctx;
  HeldWords* m_before;
};

/// Writes out what `words` holds, in its order, and empties it.
void ReleaseWords(RunContext& ctx, HeldWords& words);

}  // namespace tvx::base
