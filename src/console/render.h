// The renderings of the screen model, all functions of the cells: a row as a plain text line,
// a row as a line with its text colours as ANSI sequences (the terminal backend), and the
// full-screen renderer that compares the screen with what the terminal shows and sends only
// the difference as ANSI escape sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace tvx::console {

/// The place of the cell at column, row (both from 1) in a screen image.
inline std::size_t CellIndex(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

/// The byte as it goes out: control characters (below 32, and 127) become a blank, because
/// they would move a terminal's cursor or start an escape sequence instead of showing a sign.
char Printable(char character);

/// True when the row holds nothing but blanks as it would be shown.
bool RowIsBlank(const ScreenImage& screen, int row);

/// The row as a plain text line: printable bytes, trailing blanks removed, UTF-8, then "\n".
std::string PlainLine(const ScreenImage& screen, int row);
/// Appends `PlainLine(screen, row)` to `out`.
void AppendPlainLine(const ScreenImage& screen, int row, std::string& out);

/// The row as `PlainLine` gives it, with a text colour sequence (SGR 30-37, 90-97) before each
/// visible character whose colour differs from the one before, and a reset (SGR 0) before the
/// "\n" when the line has any colour. Backgrounds are not shown, blanks take no colour of
/// their own, and a UTF-8 character is never split; without its sequences the line is
/// exactly `PlainLine`.
std::string ColourLine(const ScreenImage& screen, int row);

/// What a terminal shows, and the escape sequences that bring it to a new screen (the
/// full-screen backend).
class FullScreenRenderer {
 public:
  explicit FullScreenRenderer(bool colour) : m_colour(colour) {}

  /// Appends the sequences that clear the terminal in these colours and home its cursor.
  void Clear(std::uint8_t text_colour, std::uint8_t background, std::string& out);
  /// Appends the sequences that scroll rows 1 to 25 up by one, the new row in `background`.
  void ScrollUp(std::uint8_t text_colour, std::uint8_t background, std::string& out);
  /// Appends what turns the terminal's cells into `screen`'s (only the cells that differ).
  void Draw(const ScreenImage& screen, std::string& out);
  /// Appends the cursor position sequence, unless the terminal's cursor is there already.
  void PlaceCursor(int column, int row, std::string& out);
  /// Appends the reset of the colours and the scrolling region; the cursor ends at column, row.
  void Finish(int column, int row, std::string& out);

 private:
  static constexpr int kDefault = -1;  // the terminal's own colours (after a reset)

  bool LooksAlike(const Cell& shown, const Cell& wanted) const;
  void SetColours(std::uint8_t text_colour, std::uint8_t background, std::string& out);

  bool m_colour;
  ScreenImage m_shown{};  // the cells as the terminal shows them
  int m_column = 0;       // the terminal's cursor; 0 when not known
  int m_row = 0;
  int m_text_colour = kDefault;  // the colours last selected on the terminal
  int m_background = kDefault;
  bool m_region = false;  // the scrolling region 1-25 is set
};

}  // namespace tvx::console
