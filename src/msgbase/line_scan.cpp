// The line rule and the kludge scan over the record file's window.
#include "msgbase/line_scan.h"

#include <algorithm>
#include <cstring>

#include "msgbase/msg_format.h"

namespace tvx::msgbase {

namespace {

/// The length of the run of ordinary bytes that `bytes` begin with (up to the first line
/// control byte). Lines are text, so the controls are rare: one fast search for each kind,
/// each only as far as the nearest control found so far.
std::size_t OrdinaryRun(std::string_view bytes) {
  std::size_t end = bytes.size();
  for (const char c : {kCarriageReturn, kLineFeed, kSoftCarriageReturn, '\0'}) {
    if (end == 0) break;
    if (const void* hit = std::memchr(bytes.data(), c, end)) {
      end = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    }
  }
  return end;
}

}  // namespace

TakenLine TakeLine(std::string_view bytes, std::size_t maximum, bool skip_space,
                   std::string& line) {
  line.clear();
  TakenLine taken;
  std::size_t examined = 0;
  bool finished = false;
  std::size_t wrap_length = 0;
  std::size_t wrap_consumed = 0;
  bool wrap_found = false;
  while (line.size() < maximum && !finished) {
    if (examined == bytes.size()) {
      finished = true;  // the piece ends the line
      break;
    }
    if (skip_space && line.empty() && bytes[examined] == ' ') {
      skip_space = false;  // the blank at which the previous line was broken
      ++examined;
      continue;
    }
    // A run of ordinary bytes goes in at once; its last blank is where the line may break.
    // (A carriage return, line feed, soft carriage return or NUL ends a run.)
    const std::size_t limit = std::min(bytes.size(), examined + (maximum - line.size()));
    const std::size_t run = OrdinaryRun(bytes.substr(examined, limit - examined));
    if (run > 0) {
      const std::string_view piece = bytes.substr(examined, run);
      if (const std::size_t at = piece.rfind(' '); at != std::string_view::npos) {
        wrap_found = true;
        wrap_length = line.size() + at + 1;
        wrap_consumed = examined + at + 1;
      }
      line.append(piece);
      examined += run;
      continue;
    }
    const char c = bytes[examined++];
    if (c == kCarriageReturn) {
      finished = true;
      taken.carriage_return = true;
    } else if (c == '\0' && taken.first_nul == std::string_view::npos) {
      taken.first_nul = examined - 1;
    }
  }
  taken.examined = examined;
  if (!finished && wrap_found) {
    // Broken after the last blank within the maximum; the rest comes with the next line.
    line.resize(wrap_length);
    taken.consumed = wrap_consumed;
  } else {
    taken.consumed = examined;
  }
  return taken;
}

std::uint32_t ScanLines(RecordFile& file, std::uint32_t text_start, std::uint32_t file_size,
                        std::size_t maximum,
                        const std::function<void(std::string_view)>& take_line) {
  std::string line;
  std::uint32_t line_start = text_start;
  while (line_start < file_size) {
    const std::string_view piece = file.View(line_start, kChunkSize);
    if (piece.empty()) break;  // what cannot be read is not part of the text
    if (piece.front() == '\0') return line_start;
    const TakenLine taken = TakeLine(piece.substr(0, kChunkSize), maximum, false, line);
    take_line(line);
    // The next line starts behind the next carriage return, unless a NUL comes first. Of the
    // bytes the line looked at, only the last can be a carriage return (then the next line
    // starts right behind it) and TakeLine tells of a NUL among them, so a search for the
    // next carriage return starts behind them.
    const auto examined = static_cast<std::uint32_t>(taken.examined);
    if (taken.first_nul != std::string_view::npos) {
      return line_start + static_cast<std::uint32_t>(taken.first_nul);
    }
    if (taken.carriage_return) {
      line_start += examined;
      continue;
    }
    bool found = false;
    for (std::uint32_t offset = line_start + examined; !found && offset < file_size;) {
      const std::string_view bytes = file.View(offset, 1);
      if (bytes.empty()) break;
      const auto stop = std::find_if(bytes.begin(), bytes.end(),
                                     [](char c) { return c == kCarriageReturn || c == '\0'; });
      offset += static_cast<std::uint32_t>(stop - bytes.begin());
      if (stop == bytes.end()) continue;
      if (*stop == '\0') return offset;  // the text ends here
      line_start = offset + 1;
      found = true;
    }
    if (!found) break;  // the file ends, or the rest cannot be read
  }
  return file_size;
}

}  // namespace tvx::msgbase
