// The body's lines: how one line is taken from the bytes at the text position (the rule that
// ReadLine follows), and the kludge scan, which walks every line start of a message's body
// through the record file's window and hands each line to a reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "msgbase/record_file.h"

namespace tvx::msgbase {

/// Bytes looked at for one line: a line is taken from at most this many bytes at a time.
inline constexpr std::size_t kChunkSize = 255;

/// What TakeLine has taken from the bytes.
struct TakenLine {
  std::size_t consumed = 0;                        // bytes the text position moves on by
  std::size_t examined = 0;                        // bytes looked at (a broken line: more)
  std::size_t first_nul = std::string_view::npos;  // where among them the first NUL lies
  bool carriage_return = false;                    // the line ended with its carriage return
};

/// The line that `bytes` (the text from the position on, at most one chunk) begin with, by the
/// line rule: at most `maximum` characters; a carriage return ends it and is taken with it;
/// line feeds, soft carriage returns and NULs are dropped; with `skip_space` (the previous line
/// was broken) a blank before the first character is dropped; the end of `bytes` ends the
/// line; a line that reaches `maximum` without its carriage return is broken after its last
/// blank, and the rest is left for the next line.
TakenLine TakeLine(std::string_view bytes, std::size_t maximum, bool skip_space, std::string& line);

/// How many of a line's first characters `ScanLines` shows to its filter.
inline constexpr std::size_t kLineHeadSize = 5;

/// The first `kLineHeadSize` characters of the line that TakeLine would take from `bytes`
/// (fewer when the line is shorter), into `head`: the bytes before the first carriage return
/// without the line feeds, soft carriage returns and NULs that the line drops. A line that is
/// broken at its maximum keeps them, as it breaks only after a blank and is longer than them.
std::string_view LineHead(std::string_view bytes, std::array<char, kLineHeadSize>& head);

/// Which lines the kludge scan builds.
struct LineFilter {
  /// The bytes that a wanted line can stand behind its line start with; a line start at any
  /// other byte is passed over at once.
  std::array<bool, 256> may_begin{};
  /// Whether the line that `bytes` (the text from a line start on, at most one chunk) begin
  /// with is wanted whole; asked only when its first byte may begin one.
  bool (*wanted)(std::string_view bytes) = nullptr;
};

/// The kludge scan of a body that starts at `text_start` in a file of `file_size` bytes: at
/// every line start up to the first NUL (the start, and every offset right behind a carriage
/// return) the line is read as TakeLine reads a line of at most `maximum` characters and
/// handed to `take_line`. With a `filter`, only the lines that it accepts are built and
/// handed over; the others are passed over unread. The bytes are
/// looked at where they lie in the window, which slides forward through the file, so each
/// part of the file is read from the disk once. Answers where the text ends: the offset of
/// the first NUL, or `file_size` when there is none (or when the rest cannot be read).
std::uint32_t ScanLines(RecordFile& file, std::uint32_t text_start, std::uint32_t file_size,
                        std::size_t maximum, const LineFilter* filter,
                        const std::function<void(std::string_view)>& take_line);

}  // namespace tvx::msgbase
