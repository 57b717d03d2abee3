// The line rule and the kludge scan over the record file's window.
#include "msgbase/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The offset of the first carriage return in `bytes` from `from` up to `to`, or `to` when
/// there is none. Lines are short, so that a search per line start is cheapest with a block
/// of bytes compared at a time in place, rather than with a call of memchr each.
std::size_t NextCarriageReturn(std::string_view bytes, std::size_t from, std::size_t to) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  for (; from + 16 <= to; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + from));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
    if (hits != 0) return from + static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  const void* hit = std::memchr(bytes.data() + from, kCarriageReturn, to - from);
  return hit == nullptr ? to
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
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
                        std::size_t maximum, const LineFilter* filter,
                        const std::function<void(std::string_view)>& take_line) {
  std::string line;
  // A line start, or (`searching`) the place where the search for the end of a line that
  // began in an earlier view goes on.
  std::uint32_t position = text_start;
  bool searching = false;
  while (position < file_size) {
    // The bytes at hand: the window from the position on, at least a chunk of them when the
    // file holds one, and where among them the first NUL lies. Every byte between the text's
    // start and the position has been looked at, so that NUL is the text's end.
    const std::string_view view = file.View(position, searching ? 1 : kChunkSize);
    if (view.empty()) break;  // what cannot be read is not text
    const void* nul = std::memchr(view.data(), '\0', view.size());
    const std::size_t limit =
        nul == nullptr ? view.size()
                       : static_cast<std::size_t>(static_cast<const char*>(nul) - view.data());
    // A line is taken from a whole chunk when the file holds one: line starts up to here have
    // one in the view (or all that the file has behind them).
    const std::size_t last_whole = position + view.size() >= file_size
                                       ? view.size()
                                       : view.size() - std::min(view.size(), kChunkSize);
    std::size_t at = 0;
    if (searching) {
      const std::size_t cr = NextCarriageReturn(view, 0, limit);
      if (cr == limit) {
        if (nul != nullptr) return position + static_cast<std::uint32_t>(limit);
        position += static_cast<std::uint32_t>(view.size());
        continue;
      }
      searching = false;
      at = cr + 1;
      if (at > last_whole) {
        position += static_cast<std::uint32_t>(at);
        continue;
      }
    }
    for (;;) {
      if (at == limit) {
        // The text's end at a NUL, or the end of the file.
        if (nul != nullptr) return position + static_cast<std::uint32_t>(at);
        position += static_cast<std::uint32_t>(at);
        break;
      }
      const std::string_view piece = view.substr(at, kChunkSize);
      if (filter == nullptr ||
          (filter->may_begin[static_cast<unsigned char>(piece.front())] && filter->wanted(piece))) {
        TakeLine(piece, maximum, false, line);
        take_line(line);
      }
      // The next line starts behind the next carriage return, unless the text ends first.
      const std::size_t cr = NextCarriageReturn(view, at, limit);
      if (cr == limit) {
        if (nul != nullptr) return position + static_cast<std::uint32_t>(limit);
        searching = true;  // the line goes on behind the view
        position += static_cast<std::uint32_t>(view.size());
        break;
      }
      at = cr + 1;
      if (at > last_whole) {
        position += static_cast<std::uint32_t>(at);  // the next view starts at this line
        break;
      }
    }
  }
  return file_size;
}

}  // namespace tvx::msgbase
