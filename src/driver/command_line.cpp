#include "base/text.h"
#include "driver/run.h"
#include "util/text.h"

namespace tvx::driver {

CommandLine ParseCommandLine(RunContext& ctx, std::span<const std::string> words) {
  const std::size_t n = words.size();
  if (n == 0) return {Page::kUsage};

  // Word 1 is always read; words 2 and 3 only when there are exactly two or three words. With
  // four or more only the first counts. A word that is not read is empty.
  std::string word[3];
  word[0] = util::UpperCase(words[0]);
  if (n == 2 || n == 3) word[1] = util::UpperCase(words[1]);
  if (n == 3) word[2] = util::UpperCase(words[2]);

  if (n > 2 && (word[0] == "?" || word[1] == "?" || word[2] == "?")) return {Page::kUsage};

  for (const std::string& w : word) {
    if (w == "SAVE") ctx.run_save = true;
    if (w == "MGR") ctx.run_mgr = true;
    if (w == "STAT") ctx.run_stat = true;
  }
  if (!ctx.run_save && !ctx.run_mgr && !ctx.run_stat) return {Page::kUsage};

  // The help pages need the command word first: "SAVE ?" helps, "? SAVE" runs.
  if (word[1] == "?") {
    if (word[0] == "SAVE") return {Page::kSaveHelp};
    if (word[0] == "MGR") return {Page::kMgrHelp};
    if (word[0] == "STAT") return {Page::kStatHelp};
  }
  return {Page::kBanner};
}

}  // namespace tvx::driver
