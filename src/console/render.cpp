#include "console/render.h"

#include <algorithm>
#include <array>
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

// The row's bytes as they go out, before any translation: printable, trailing blanks removed.
// Written into `bytes`; answers how many there are.
std::size_t ShownBytes(const ScreenImage& screen, int row, std::array<char, kColumns>& bytes) {
  // One pass over the row, which is written at every line the console shows.
  const Cell* const cells = &screen[CellIndex(1, row)];
  std::size_t length = 0;
  for (std::size_t k = 0; k < kColumns; ++k) {
    const char shown = Printable(cells[k].character);
    bytes[k] = shown;
    if (shown != ' ') length = k + 1;
  }
  return length;
}

std::string ShownBytes(const ScreenImage& screen, int row) {
  std::array<char, kColumns> bytes{};
  return std::string(bytes.data(), ShownBytes(screen, row, bytes));
}

std::string Sgr(int code) {
  return "\x1b[" + std::to_string(code) + "m";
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
  std::string line;
  AppendPlainLine(screen, row, line);
  return line;
}

void AppendPlainLine(const ScreenImage& screen, int row, std::string& out) {
  std::array<char, kColumns> bytes{};
  AppendUtf8Text(std::string_view(bytes.data(), ShownBytes(screen, row, bytes)), out);
  out += '\n';
}

std::string ColourLine(const ScreenImage& screen, int row) {
  const std::string bytes = ShownBytes(screen, row);
  // As in the plain line, the row as a whole is either UTF-8 already or code page 437.
  const bool utf8 = IsValidUtf8(bytes);
  const auto convert = [utf8](std::string_view run) {
    return utf8 ? std::string(run) : Cp437ToUtf8(run);
  };

  std::string line;
  std::string run;  // bytes in the colour last selected
  int colour = -1;  // the terminal's own colour until the first sequence
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char character = bytes[k];
    const int wanted = screen[CellIndex(static_cast<int>(k) + 1, row)].text_colour;
    const bool starts_a_sign = !IsBlank(character) && !(utf8 && IsContinuation(character));
    if (starts_a_sign && wanted != colour) {
      line += convert(run);
      run.clear();
      line += Sgr(ForegroundCode(static_cast<std::uint8_t>(wanted)));
      colour = wanted;
    }
    run += character;
  }
  line += convert(run);
  if (colour != -1) line += Sgr(0);
  return line + "\n";
}

void FullScreenRenderer::Clear(std::uint8_t text_colour, std::uint8_t background,
                               std::string& out) {
  // The terminal clears in the selected background, as the text screen does.
  SetColours(text_colour, background, out);
  out += "\x1b[2J\x1b[H";
  m_shown.fill(Cell{' ', text_colour, background});
  m_column = 1;
  m_row = 1;
}

void FullScreenRenderer::ScrollUp(std::uint8_t text_colour, std::uint8_t background,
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

void FullScreenRenderer::Draw(const ScreenImage& screen, std::string& out) {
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

void FullScreenRenderer::PlaceCursor(int column, int row, std::string& out) {
  if (m_column == column && m_row == row) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  m_column = column;
  m_row = row;
}

void FullScreenRenderer::Finish(int column, int row, std::string& out) {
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

bool FullScreenRenderer::LooksAlike(const Cell& shown, const Cell& wanted) const {
  const char character = Printable(wanted.character);
  if (Printable(shown.character) != character) return false;
  if (!m_colour) return true;
  // A blank shows only its background.
  return shown.background == wanted.background &&
         (character == ' ' || shown.text_colour == wanted.text_colour);
}

void FullScreenRenderer::SetColours(std::uint8_t text_colour, std::uint8_t background,
                                    std::string& out) {
  if (!m_colour) return;
  if (m_text_colour == text_colour && m_background == background) return;
  out += "\x1b[" + std::to_string(ForegroundCode(text_colour)) + ";" +
         std::to_string(BackgroundCode(background)) + "m";
  m_text_colour = text_colour;
  m_background = background;
}

}  // namespace tvx::console
