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

std::string_view LineHead(std::string_view bytes, std::array<char, kLineHeadSize>& head) {
  std::size_t count = 0;
  for (const char c : bytes) {
    if (c == kCarriageReturn || count == head.size()) break;
    if (c == kLineFeed || c == kSoftCarriageReturn || c == '\0') continue;
    head[count++] = c;
  }
  return {head.data(), count};
}

std::uint32_t ScanLines(RecordFile& file, std::uint32_t text_start, std::uint32_t file_size,
                        std::size_t maximum, LineFilter wanted,
                        const std::function<void(std::string_view)>& take_line) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::string line;
  // The bytes at hand: a view of the window from `view_start` on, and where in it the first
  // NUL lies. Every byte between the text's start and the line start has been looked at, so
  // a NUL in the view lies at or behind the line start.
  std::string_view view;
  std::uint32_t view_start = text_start;
  std::size_t view_nul = kNone;
  const auto take_view = [&](std::uint32_t offset, std::uint32_t wanted_bytes) {
    view = file.View(offset, wanted_bytes);
    view_start = offset;
    const void* nul = std::memchr(view.data(), '\0', view.size());
    view_nul = nul == nullptr
                   ? kNone
                   : static_cast<std::size_t>(static_cast<const char*>(nul) - view.data());
    return !view.empty();
  };

  std::uint32_t line_start = text_start;
  while (line_start < file_size) {
    std::size_t at = line_start - view_start;
    // A line is taken from a whole chunk when the file holds one: the view is taken anew
    // when fewer bytes are left in it and the file goes on behind it.
    const bool view_ends_file = view_start + view.size() >= file_size;
    if (view.empty() || at >= view.size() || (view.size() - at < kChunkSize && !view_ends_file)) {
      if (!take_view(line_start, kChunkSize)) break;  // what cannot be read is not text
      at = 0;
    }
    if (at == view_nul) return line_start;
    const std::string_view piece = view.substr(at, kChunkSize);
    if (wanted == nullptr || wanted(piece)) {
      TakeLine(piece, maximum, false, line);
      take_line(line);
    }
    // The next line starts behind the next carriage return, unless a NUL comes first.
    for (;;) {
      const std::size_t limit = view_nul == kNone ? view.size() : view_nul;
      if (const void* cr = std::memchr(view.data() + at, kCarriageReturn, limit - at)) {
        line_start =
            view_start + static_cast<std::uint32_t>(static_cast<const char*>(cr) - view.data()) + 1;
        break;
      }
      if (view_nul != kNone) return view_start + static_cast<std::uint32_t>(view_nul);
      const std::uint32_t next = view_start + static_cast<std::uint32_t>(view.size());
      if (next >= file_size || !take_view(next, 1)) return file_size;
      at = 0;
    }
  }
  return file_size;
}

}  // namespace tvx::msgbase
