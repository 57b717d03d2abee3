#include "console/render.h"

#include <algorithm>
#include <cstddef>

namespace tvx::console {

namespace {

// ANSI colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white)
// of the text-mode colours 0 to 7, whose order is black, blue, green, cyan, red, magenta,
// brown, light grey; 8 to 15 are their bright forms.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ForegroundCode(std::uint8_t colour) {
  const int base = (colour & 0x08) != 0 ? 90 : 30;
  return base + kAnsiOf[colour & 0x07];
}

int BackgroundCode(std::uint8_t colour) {
  const int base = (colour & 0x08) != 0 ? 100 : 40;
  return base + kAnsiOf[colour & 0x07];
}

// A byte that continues a UTF-8 sequence: a changed span must not start or end inside one,
// or a character of a UTF-8 text would be sent in halves.
bool IsContinuation(char character) {
  return (static_cast<unsigned char>(character) & 0xC0) == 0x80;
}

bool IsBlank(char character) {
  return Printable(character) == ' ';
}

}  // namespace

char Printable(char character) {
  const auto value = static_cast<unsigned char>(character);
  return value < 32 || value == 127 ? ' ' : character;
}

bool RowIsBlank(const ScreenImage& screen, int row) {
  for (int column = 1; column <= kColumns; ++column) {
    if (!IsBlank(screen[CellIndex(column, row)].character)) return false;
  }
  return true;
}

std::string PlainLine(const ScreenImage& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text += Printable(screen[CellIndex(column, row)].character);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return ToUtf8(text) + "\n";
}

void TerminalRenderer::Clear(std::uint8_t text_colour, std::uint8_t background, std::string& out) {
  // The terminal clears in the selected background, as the text screen does.
  SetColours(text_colour, background, out);
  out += "\x1b[2J\x1b[H";
  m_shown.fill(Cell{' ', text_colour, background});
  m_column = 1;
  m_row = 1;
}

void TerminalRenderer::ScrollUp(std::uint8_t text_colour, std::uint8_t background,
                                std::string& out) {
  // A terminal taller than 25 rows would not scroll at row 25; the region makes it so.
  // Setting the region homes the cursor.
  if (!m_region) {
    out += "\x1b[1;25r";
    m_region = true;
    m_column = 0;
  }
  SetColours(text_colour, background, out);
  PlaceCursor(1, kRows, out);
  out += "\n";
  std::copy(m_shown.begin() + kColumns, m_shown.end(), m_shown.begin());
  std::fill(m_shown.end() - kColumns, m_shown.end(), Cell{' ', text_colour, background});
  m_column = 1;
  m_row = kRows;
}

void TerminalRenderer::Draw(const ScreenImage& screen, std::string& out) {
  for (int row = 1; row <= kRows; ++row) {
    int first = 0;
    int last = 0;
    for (int column = 1; column <= kColumns; ++column) {
      if (LooksAlike(m_shown[CellIndex(column, row)], screen[CellIndex(column, row)])) continue;
      if (first == 0) first = column;
      last = column;
    }
    if (first == 0) continue;
    for (int k = 0; k < 3 && first > 1 && IsContinuation(screen[CellIndex(first, row)].character);
         ++k) {
      --first;
    }
    for (int k = 0;
         k < 3 && last < kColumns && IsContinuation(screen[CellIndex(last + 1, row)].character);
         ++k) {
      ++last;
    }

    // The span goes out in runs of one colour pair; each run is one text for the UTF-8 test.
    int column = first;
    while (column <= last) {
      const Cell& lead = screen[CellIndex(column, row)];
      int end = column;
      while (end < last &&
             (!m_colour || (screen[CellIndex(end + 1, row)].text_colour == lead.text_colour &&
                            screen[CellIndex(end + 1, row)].background == lead.background))) {
        ++end;
      }
      std::string bytes;
      bool high = false;
      for (int k = column; k <= end; ++k) {
        const char character = Printable(screen[CellIndex(k, row)].character);
        high = high || static_cast<unsigned char>(character) >= 0x80;
        bytes += character;
      }
      PlaceCursor(column, row, out);
      SetColours(lead.text_colour, lead.background, out);
      const std::string text = ToUtf8(bytes);
      out += text;
      // A UTF-8 text takes fewer terminal columns than cells, so the next output places the
      // cursor afresh. After column 80 the known column is 81, which no position matches, so
      // the terminal's pending wrap never decides where text goes.
      m_column = high && text == bytes ? 0 : end + 1;
      column = end + 1;
    }
    std::copy(screen.begin() + static_cast<std::ptrdiff_t>(CellIndex(first, row)),
              screen.begin() + static_cast<std::ptrdiff_t>(CellIndex(last, row)) + 1,
              m_shown.begin() + static_cast<std::ptrdiff_t>(CellIndex(first, row)));
  }
}

void TerminalRenderer::PlaceCursor(int column, int row, std::string& out) {
  if (m_column == column && m_row == row) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  m_column = column;
  m_row = row;
}

void TerminalRenderer::Finish(int column, int row, std::string& out) {
  if (m_text_colour != kDefault || m_background != kDefault) {
    out += "\x1b[0m";
    m_text_colour = m_background = kDefault;
  }
  if (m_region) {
    out += "\x1b[r";  // homes the cursor
    m_region = false;
    m_column = 0;
  }
  PlaceCursor(column, row, out);
}

bool TerminalRenderer::LooksAlike(const Cell& shown, const Cell& wanted) const {
  const char character = Printable(wanted.character);
  if (Printable(shown.character) != character) return false;
  if (!m_colour) return true;
  // A blank shows only its background.
  return shown.background == wanted.background &&
         (character == ' ' || shown.text_colour == wanted.text_colour);
}

void TerminalRenderer::SetColours(std::uint8_t text_colour, std::uint8_t background,
                                  std::string& out) {
  if (!m_colour) return;
  if (m_text_colour == text_colour && m_background == background) return;
  out += "\x1b[" + std::to_string(ForegroundCode(text_colour)) + ";" +
         std::to_string(BackgroundCode(background)) + "m";
  m_text_colour = text_colour;
  m_background = background;
}

}  // namespace tvx::console
