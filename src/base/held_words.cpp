#include "base/held_words.h"

#include <utility>

#include "base/context.h"
#include "base/report.h"

namespace tvx::base {

void ScreenLine(RunContext& ctx, std::string_view text) {
  if (ctx.held_words != nullptr) {
    ctx.held_words->push_back({HeldWord::Where::kScreen, LogKind::kNormal, std::string(text)});
    return;
  }
  ctx.console.WriteLine(text);
}

HoldWords::HoldWords(RunContext& ctx, HeldWords& words) : m_ctx(ctx), m_before(ctx.held_words) {
  ctx.held_words = &words;
}

HoldWords::~HoldWords() {
  m_ctx.held_words = m_before;
}

void ReleaseWords(RunContext& ctx, HeldWords& words) {
  HeldWords out = std::exchange(words, {});
  for (const HeldWord& word : out) {
    switch (word.where) {
      case HeldWord::Where::kScreen:
        ScreenLine(ctx, word.text);
        break;
      case HeldWord::Where::kLog:
        LogLine(ctx, word.kind, word.text);
        break;
      case HeldWord::Where::kStderr:
        TellStderr(ctx, word.text);
        break;
    }
  }
}

}  // namespace tvx::base
