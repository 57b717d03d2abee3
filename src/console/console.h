// The console: a virtual 80 x 25 text screen of cells (character and colour) with a cursor
// that scrolls at the bottom row. The program's pages and progress lines are written to this
// model, and tests look at its cells. A backend renders it:
//  - plain: the screen's rows as text lines, each row once, in order, trailing blanks removed,
//    without any escape sequence (a pipe, a file, a scheduler);
//  - terminal: the same lines, with the text colours as ANSI sequences; no background is
//    painted, the screen is never cleared nor the cursor placed, and each coloured line ends
//    with a reset, so the user's terminal is left as it was;
//  - full screen (on request only): the screen drawn in place on the terminal, backgrounds
//    included, with cursor positioning;
//  - silent: nothing at all is written (the model still works).
// Texts are code page 437; on output a text that is valid UTF-8 passes as it is, otherwise
// its bytes 128-255 are translated from code page 437 to UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
/// The most screens the screen-save stack holds.
inline constexpr std::size_t kMaxSavedScreens = 25;

/// The error box's title and its two texts of the library's failed ends (code page 437).
inline constexpr std::string_view kErrorBoxTitle = ">> Fehler <<";
inline constexpr std::string_view kOutOfMemoryText =
    " Nicht gen\x81gend Speicherplatz auf dem Heap. Programm wird abgebrochen!";
/// "Mehr als " + the stack's size right-aligned in three characters + " Bild(er) ...".
std::string TooManyScreensText();

/// Where rendered output goes (standard output in the programs, a string in tests).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

enum class Backend {
  kPlain,       // no escape sequence: the screen's rows as plain lines, each once, in order
  kTerminal,    // the plain backend's lines with their text colours as ANSI sequences
  kFullScreen,  // the screen drawn in place: every change sent as ANSI escape sequences
  kSilent,      // nothing is written
};

struct ConsoleOptions {
  Backend backend = Backend::kPlain;
  // Terminal and full screen: false (NO_COLOR) sends no colour sequence, so the terminal
  // backend's output is then exactly the plain backend's.
  bool colour = true;
};

struct Cell {
  char character = ' ';
  std::uint8_t text_colour = 7;
  std::uint8_t background = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenImage = std::array<Cell, kColumns * kRows>;

class FullScreenRenderer;

class Console {
 public:
  Console(OutputSink& sink, ConsoleOptions options);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  /// Finishes the output (`Finish`).
  ~Console();

  /// The library's start-up: colours 15 on 0 become the normal colours, the screen is
  /// cleared, the screen-save stack emptied and the start screen saved on it.
  void Start();
  /// Fills the screen with blanks in the current background colour; cursor to column 1, row 1.
  void ClearScreen();
  /// Later text is written in this colour (0 to 15).
  void SetTextColour(std::uint8_t colour);
  /// Later text is written on this background (0 to 15).
  void SetBackground(std::uint8_t colour);
  /// Sets the text colour, background 0, puts the cursor at column and row (from 1; a place
  /// off the screen is taken as its nearest edge), writes the text and ends the line.
  void WriteAt(int column, int row, std::uint8_t colour, std::string_view text);
  /// Writes the text at the cursor in the current colours and ends the line.
  void WriteLine(std::string_view text);
  /// Writes the text at the cursor in the current colours; the cursor stays behind it
  /// (wrapping to the next row as soon as column 80 is written).
  void Write(std::string_view text);
  /// Moves the cursor to column 1 of the next row; on the last row the screen scrolls up.
  void EndLine();

  /// Saves the screen and the cursor on the stack of at most 25 images; false (after the
  /// error box) when the stack is full.
  [[nodiscard]] bool PushScreen();
  /// Puts the last saved screen and its cursor back; false when the stack is empty.
  [[nodiscard]] bool PopScreen();
  /// Shows `message` in a white-on-red box over rows 23 to 25, titled ">> Fehler <<"; the
  /// box stays, the cursor and colours do not change. (No tone, no key is waited for: the
  /// program runs without a user.)
  void ErrorBox(std::string_view message);

  /// Renders what is not yet out: the line backends' remaining rows, or the full screen's
  /// last changes followed by a reset of the terminal's colours. Further output continues
  /// below what is out, no row twice.
  void Finish();

  // The model, for the program's own logic and for tests.
  /// The cell at column, row (from 1; off the screen, the nearest edge).
  const Cell& CellAt(int column, int row) const;
  /// The row's characters with trailing blanks removed.
  std::string RowText(int row) const;
  int CursorColumn() const { return m_cursor_column; }
  int CursorRow() const { return m_cursor_row; }
  std::uint8_t TextColour() const { return m_text_colour; }
  std::uint8_t Background() const { return m_background; }
  /// The normal colours that `Start` remembered (15 on 0).
  std::uint8_t NormalTextColour() const { return m_normal_text_colour; }
  std::uint8_t NormalBackground() const { return m_normal_background; }
  std::size_t SavedScreens() const { return m_stack.size(); }

 private:
  struct SavedScreen {
    ScreenImage image;
    int column;
    int row;
  };

  void PutChar(char character);
  void NewLine();
  void Scroll();
  void PutText(int column, int row, std::string_view text);
  void ReplaceScreen();
  int LastLineRow() const;
  void EmitLines(int up_to_row);
  void Frame();
  void Flush();

  OutputSink& m_sink;
  ConsoleOptions m_options;
  ScreenImage m_screen{};
  int m_cursor_column = 1;
  int m_cursor_row = 1;
  std::uint8_t m_text_colour = 15;
  std::uint8_t m_background = 0;
  std::uint8_t m_normal_text_colour = 15;
  std::uint8_t m_normal_background = 0;
  std::vector<SavedScreen> m_stack;
  // The line backends (plain, terminal, silent):
  int m_lines_emitted = 0;                            // rows from the top already written out
  int m_lines_ended = 0;                              // the lowest row that a line end has passed
  std::unique_ptr<FullScreenRenderer> m_full_screen;  // full-screen backend only
  std::string m_pending;                              // output not yet given to the sink
};

/// True when the bytes are well-formed UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view text);
/// Code page 437 text as UTF-8: valid UTF-8 passes unchanged, otherwise bytes 128-255 are
/// translated.
std::string ToUtf8(std::string_view cp437_or_utf8);
/// Code page 437 text as UTF-8, every byte 128-255 translated.
std::string Cp437ToUtf8(std::string_view cp437);
/// Appends `ToUtf8(cp437_or_utf8)` to `out`.
void AppendUtf8Text(std::string_view cp437_or_utf8, std::string& out);

}  // namespace tvx::console
