// The screen model and its bookkeeping for the backends.
//
// Sections: construction and start-up; writing and the cursor; the screen-save stack and the
// error box; output (frames, the line backends' row rule, finishing); the model read back.
#include "console/console.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "console/render.h"

namespace tvx::console {

namespace {

// The error box: double frame lines of code page 437.
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';
constexpr std::uint8_t kBoxText = 15;
constexpr std::uint8_t kBoxBackground = 4;
constexpr int kBoxTop = 23;

}  // namespace

std::string TooManyScreensText() {
  std::string count = std::to_string(kMaxSavedScreens);
  if (count.size() < 3) count.insert(0, 3 - count.size(), ' ');
  return "Mehr als " + count + " Bild(er) auf dem Heap. Programm wird abgebrochen!";
}

// --- construction and start-up ---

Console::Console(OutputSink& sink, ConsoleOptions options) : m_sink(sink), m_options(options) {
  if (m_options.backend == Backend::kFullScreen) {
    m_full_screen = std::make_unique<FullScreenRenderer>(m_options.colour);
  }
}

Console::~Console() {
  Finish();
}

void Console::Start() {
  SetTextColour(15);
  SetBackground(0);
  m_normal_text_colour = m_text_colour;
  m_normal_background = m_background;
  ClearScreen();
  // The output area is always the whole screen here: there are no windows to reset.
  m_stack.clear();
  // The stack is empty, so this push cannot fail. (A std container reports a lack of memory
  // by throwing, so the out-of-memory box has no path of its own.)
  std::ignore = PushScreen();
  // The cursor shape needs nothing on Linux: the terminal keeps its own cursor visible.
}

// --- writing and the cursor ---

void Console::ClearScreen() {
  ReplaceScreen();
  m_screen.fill(Cell{' ', m_text_colour, m_background});
  m_cursor_column = 1;
  m_cursor_row = 1;
  if (m_full_screen) m_full_screen->Clear(m_text_colour, m_background, m_pending);
  Flush();
}

void Console::SetTextColour(std::uint8_t colour) {
  m_text_colour = static_cast<std::uint8_t>(colour & 0x0F);
}

void Console::SetBackground(std::uint8_t colour) {
  m_background = static_cast<std::uint8_t>(colour & 0x0F);
}

void Console::WriteAt(int column, int row, std::uint8_t colour, std::string_view text) {
  SetTextColour(colour);
  SetBackground(0);
  // A position off the screen is taken as its nearest edge.
  m_cursor_column = std::clamp(column, 1, kColumns);
  m_cursor_row = std::clamp(row, 1, kRows);
  Write(text);
  EndLine();
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  EndLine();
}

void Console::Write(std::string_view text) {
  for (const char character : text) PutChar(character);
}

void Console::EndLine() {
  NewLine();
  Frame();
}

void Console::PutChar(char character) {
  m_screen[CellIndex(m_cursor_column, m_cursor_row)] = Cell{character, m_text_colour, m_background};
  // As on the text screen, the cursor wraps as soon as column 80 is written, so a line of
  // exactly 80 characters followed by a line end leaves an empty row.
  if (++m_cursor_column > kColumns) NewLine();
}

void Console::NewLine() {
  m_lines_ended = std::max(m_lines_ended, m_cursor_row);
  m_cursor_column = 1;
  if (m_cursor_row < kRows) {
    ++m_cursor_row;
  } else {
    Scroll();
  }
}

void Console::Scroll() {
  if (m_full_screen) {
    // The terminal first shows the rows as they are, then scrolls with them.
    m_full_screen->Draw(m_screen, m_pending);
    m_full_screen->ScrollUp(m_text_colour, m_background, m_pending);
  } else {
    // The top row can no longer change: it goes out now unless it is out already.
    EmitLines(1);
    m_lines_emitted = std::max(0, m_lines_emitted - 1);
  }
  m_lines_ended = std::max(0, m_lines_ended - 1);
  std::copy(m_screen.begin() + kColumns, m_screen.end(), m_screen.begin());
  std::fill(m_screen.end() - kColumns, m_screen.end(), Cell{' ', m_text_colour, m_background});
}

// --- the screen-save stack and the error box ---

bool Console::PushScreen() {
  if (m_stack.size() >= kMaxSavedScreens) {
    ErrorBox(TooManyScreensText());
    return false;
  }
  m_stack.push_back(SavedScreen{m_screen, m_cursor_column, m_cursor_row});
  return true;
}

bool Console::PopScreen() {
  if (m_stack.empty()) return false;
  ReplaceScreen();
  m_screen = m_stack.back().image;
  m_cursor_column = m_stack.back().column;
  m_cursor_row = m_stack.back().row;
  m_stack.pop_back();
  Frame();
  return true;
}

void Console::ErrorBox(std::string_view message) {
  // There is no tone and no wait for the Escape key: the program runs from a scheduler with
  // nobody at the keyboard, so the box stays on the screen and the caller goes on.
  const std::string_view shown = message.substr(0, kColumns - 4);
  const int inner = static_cast<int>(std::max(shown.size(), kErrorBoxTitle.size())) + 2;
  const int left = (kColumns - (inner + 2)) / 2 + 1;

  const auto centred = [inner](std::string_view text, char fill) {
    const int before = (inner - static_cast<int>(text.size())) / 2;
    std::string line(static_cast<std::size_t>(before), fill);
    line += text;
    line.append(static_cast<std::size_t>(inner) - line.size(), fill);
    return line;
  };

  const std::uint8_t text_colour = m_text_colour;
  const std::uint8_t background = m_background;
  m_text_colour = kBoxText;
  m_background = kBoxBackground;
  PutText(left, kBoxTop, kTopLeft + centred(kErrorBoxTitle, kHorizontal) + kTopRight);
  PutText(left, kBoxTop + 1, kVertical + centred(shown, ' ') + kVertical);
  PutText(left, kBoxTop + 2,
          kBottomLeft + std::string(static_cast<std::size_t>(inner), kHorizontal) + kBottomRight);
  m_text_colour = text_colour;
  m_background = background;
  Frame();
}

void Console::PutText(int column, int row, std::string_view text) {
  // Straight into the cells: the cursor stays, and writing row 25 does not scroll.
  for (const char character : text) {
    if (column > kColumns) break;
    m_screen[CellIndex(column++, row)] = Cell{character, m_text_colour, m_background};
  }
}

// --- output ---
//
// The line backends (plain, terminal) write each row of the screen once, in order, and only
// when it can no longer change, because pages place their texts out of order. A row goes out
//  - when it scrolls off the top;
//  - when the whole screen is replaced (ClearScreen, PopScreen), and at Finish: every row not
//    yet out, from the top down to the last row that holds text or that a line end has
//    passed (blank rows in between come out empty, so empty lines written between texts and
//    a final empty line are kept; untouched blank rows below are not written).
// After Finish the rows written stay written: later output continues below them, and a later
// change to a row already written does not come out again. The silent backend keeps the same
// bookkeeping and writes nothing.

void Console::ReplaceScreen() {
  if (m_full_screen) return;  // the full-screen renderer compares with what it shows
  EmitLines(LastLineRow());
  m_lines_emitted = 0;
  m_lines_ended = 0;
}

int Console::LastLineRow() const {
  int last = m_lines_ended;
  for (int row = kRows; row > last; --row) {
    if (!RowIsBlank(m_screen, row)) return row;
  }
  return last;
}

void Console::EmitLines(int up_to_row) {
  for (int row = m_lines_emitted + 1; row <= up_to_row; ++row) {
    if (m_options.backend == Backend::kSilent) continue;
    if (m_options.backend == Backend::kTerminal && m_options.colour) {
      m_pending += ColourLine(m_screen, row);
    } else {
      AppendPlainLine(m_screen, row, m_pending);
    }
  }
  m_lines_emitted = std::max(m_lines_emitted, up_to_row);
}

void Console::Frame() {
  if (m_full_screen) {
    m_full_screen->Draw(m_screen, m_pending);
    m_full_screen->PlaceCursor(m_cursor_column, m_cursor_row, m_pending);
  }
  Flush();
}

void Console::Flush() {
  if (m_pending.empty()) return;
  m_sink.Write(m_pending);
  m_pending.clear();
}

void Console::Finish() {
  if (m_full_screen) {
    m_full_screen->Draw(m_screen, m_pending);
    m_full_screen->Finish(m_cursor_column, m_cursor_row, m_pending);
  } else {
    EmitLines(LastLineRow());
  }
  Flush();
}

// --- the model read back ---

const Cell& Console::CellAt(int column, int row) const {
  return m_screen[CellIndex(std::clamp(column, 1, kColumns), std::clamp(row, 1, kRows))];
}

std::string Console::RowText(int row) const {
  const auto begin =
      m_screen.begin() + static_cast<std::ptrdiff_t>(CellIndex(1, std::clamp(row, 1, kRows)));
  std::string text;
  std::transform(begin, begin + kColumns, std::back_inserter(text),
                 [](const Cell& cell) { return cell.character; });
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace tvx::console
