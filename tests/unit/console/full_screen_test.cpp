// The full-screen backend (an opt-in on a terminal). Its stream is played on a small terminal
// emulator (taller than the screen, with the usual pending wrap at the last column), and what
// the emulator shows is compared with the model: the escape sequences themselves are not the
// contract.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/string_sink.h"

namespace tvx::console {
namespace {

using test::StringSink;

// A terminal of 40 rows that understands what a console may send: CUP, ED 2, SGR, DECSTBM,
// CR, LF and UTF-8 text. Anything else is recorded as a fault.
class Emulator {
 public:
  // More rows than the console's 25, so that a line feed on row 25 scrolls only if the stream has
  // set a scrolling region. Without one the cursor would go on to row 26 and the comparison would
  // fail.
  static constexpr int kHeight = 40;
  // Lies outside the colours 0 to 15, so a cell drawn without a colour cannot pass for one that
  // has the model's colour.
  static constexpr int kUnset = -1;
  struct Shown {
    // A string and not a char, because one sign can take up to four bytes in UTF-8.
    std::string character = " ";
    int text_colour = kUnset;
    int background = kUnset;
  };

  // Plays the whole stream at once, from an empty terminal. A later check therefore replays
  // everything sent so far, not only what is new.
  explicit Emulator(std::string_view stream) {
    m_cells.assign(kHeight * kColumns, Shown{});
    std::size_t i = 0;
    while (i < stream.size()) {
      const auto byte = static_cast<unsigned char>(stream[i]);
      if (byte == 0x1b) {
        i = Sequence(stream, i);
      } else if (byte == '\n') {
        // Moves down and keeps the column; the stream has to send CR or a position to get back to
        // column 1.
        LineFeed();
        ++i;
      } else if (byte == '\r') {
        m_column = 1;
        m_pending_wrap = false;
        ++i;
      } else if (byte < 32 || byte == 127) {
        faults.push_back("control byte " + std::to_string(byte));
        ++i;
      } else {
        // The lead byte tells the length: 0x4D gives 1, 0xC3 gives 2 and 0xE2 gives 3. The bytes
        // are kept together as one cell.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        Put(std::string(stream.substr(i, length)));
        i += length;
      }
    }
  }

  const Shown& At(int column, int row) const {
    // Cells lie row after row, from index 0: column 10 of row 8 is 7 * 80 + 9 = 569. The caller
    // must stay within 80 columns and 40 rows.
    return m_cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }

  // Collected while the stream plays and reported by ExpectTerminalShowsModel, which can say at
  // which stage of the run they came up.
  std::vector<std::string> faults;
  int column() const { return m_column; }
  int row() const { return m_row; }

 private:
  // The DOS colour of an ANSI colour number (ANSI red is DOS 4, blue DOS 1, and so on).
  static int DosColour(int ansi) {
    constexpr int kDos[8] = {0 /*black*/, 4 /*red*/,     2 /*green*/, 6 /*brown*/,
                             1 /*blue*/,  5 /*magenta*/, 3 /*cyan*/,  7 /*grey*/};
    return kDos[ansi];
  }

  // Reads one sequence that starts at i and returns the index where the text goes on. On a fault
  // it still returns an index past i, so the loop in the constructor always ends.
  std::size_t Sequence(std::string_view stream, std::size_t i) {
    if (i + 1 >= stream.size() || stream[i + 1] != '[') {
      faults.push_back("escape without [");
      return i + 1;
    }
    // Starts with one 0, so a sequence without numbers reads as if 0 were given: a bare "m" resets
    // the colours and a bare "H" goes to row 1, column 1.
    std::vector<int> numbers{0};
    // Needed for 'r' only, where a missing number has to be told from a given one.
    bool given = false;
    std::size_t k = i + 2;
    for (; k < stream.size(); ++k) {
      const char c = stream[k];
      if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
        given = true;
      } else if (c == ';') {
        numbers.push_back(0);
      } else {
        break;
      }
    }
    if (k >= stream.size()) {
      faults.push_back("unfinished sequence");
      return k;
    }
    switch (stream[k]) {
      case 'H':
        m_row = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1;
        m_column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
        m_pending_wrap = false;
        break;
      case 'J':
        if (numbers[0] != 2) faults.push_back("partial erase");
        // Erased cells take the current colours, so the background must be sent before the erase.
        // The cursor stays where it is.
        for (Shown& cell : m_cells) cell = Shown{" ", m_text_colour, m_background};
        break;
      case 'r':
        m_top = given ? numbers[0] : 1;
        m_bottom = given && numbers.size() > 1 ? numbers[1] : kHeight;
        // Setting the region also moves the cursor home, so the stream has to place it again
        // before writing.
        m_row = m_column = 1;
        m_pending_wrap = false;
        break;
      case 'm':
        // Numbers apply from left to right: "0;97" first drops both colours and then sets the text
        // colour to 15.
        for (const int n : numbers) {
          if (n == 0) {
            m_text_colour = m_background = kUnset;
          } else if (n >= 30 && n <= 37) {
            m_text_colour = DosColour(n - 30);
          } else if (n >= 90 && n <= 97) {
            // The bright half starts at 8: 91 is ANSI red, DOS 4, and becomes 12.
            m_text_colour = DosColour(n - 90) + 8;
          } else if (n >= 40 && n <= 47) {
            m_background = DosColour(n - 40);
          } else if (n >= 100 && n <= 107) {
            m_background = DosColour(n - 100) + 8;
          } else {
            faults.push_back("SGR " + std::to_string(n));
          }
        }
        break;
      default:
        faults.push_back(std::string("sequence ") + stream[k]);
    }
    return k + 1;
  }

  void LineFeed() {
    m_pending_wrap = false;
    // Only the last row of the region scrolls. Elsewhere the cursor just goes down, and on row 40
    // it stays.
    if (m_row != m_bottom) {
      if (m_row < kHeight) ++m_row;
      return;
    }
    // Runs from the top down, so each row is copied before it is overwritten.
    for (int row = m_top; row < m_bottom; ++row) {
      for (int column = 1; column <= kColumns; ++column) Cell(column, row) = At(column, row + 1);
    }
    for (int column = 1; column <= kColumns; ++column) {
      Cell(column, m_bottom) = Shown{" ", m_text_colour, m_background};
    }
  }

  void Put(std::string character) {
    // The wrap put off at column 80 happens now, before the sign is placed, and scrolls if the
    // cursor is on the last row of the region.
    if (m_pending_wrap) {
      m_column = 1;
      LineFeed();
    }
    Cell(m_column, m_row) = Shown{std::move(character), m_text_colour, m_background};
    if (m_column == kColumns) {
      // The cursor stays in column 80 until the next sign arrives; a CR, a line feed or a new
      // position in between cancels the wrap.
      m_pending_wrap = true;
    } else {
      ++m_column;
    }
  }

  Shown& Cell(int column, int row) {
    return m_cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }

  std::vector<Shown> m_cells;
  int m_column = 1;
  int m_row = 1;
  bool m_pending_wrap = false;
  int m_top = 1;
  int m_bottom = kHeight;
  int m_text_colour = kUnset;
  int m_background = kUnset;
};

// Compares what the emulator shows with the console's cells; colours only with colour on.
void ExpectTerminalShowsModel(const Console& screen, const Emulator& terminal, bool colour,
                              const std::string& when) {
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(terminal.faults.empty()) << when << ": " << terminal.faults.front();
  // Stops after five cells, so that a page shifted by one row does not print a failure for nearly
  // every cell.
  int mismatches = 0;
  for (int row = 1; row <= kRows && mismatches < 5; ++row) {
    for (int column = 1; column <= kColumns && mismatches < 5; ++column) {
      const Cell& cell = screen.CellAt(column, row);
      const Emulator::Shown& shown = terminal.At(column, row);
      const std::string expected = ToUtf8(std::string(1, cell.character));
      bool same = shown.character == expected;
      if (colour) {
        same = same && shown.background == cell.background;
        // A blank shows no text colour, so the backend may leave an old one standing there; the
        // background does show and must match.
        if (cell.character != ' ') same = same && shown.text_colour == cell.text_colour;
      }
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << when << ": cell " << column << "," << row << " shows '" << shown.character
                      << "' " << shown.text_colour << "/" << shown.background << ", the model has '"
                      << expected << "' " << int{cell.text_colour} << "/" << int{cell.background};
      }
    }
  }
  // After a full row the model is already in column 1 of the next row, while a terminal waits in
  // column 80. The backend has to make up for this, or the cursors differ.
  EXPECT_EQ(terminal.column(), screen.CursorColumn()) << when;
  EXPECT_EQ(terminal.row(), screen.CursorRow()) << when;
}

// A run that uses everything: a page out of order, colours, wrapping, scrolling, a
// cleared screen with a background, the error box, a popped screen.
void Exercise(Console& screen, StringSink& sink, bool colour) {
  screen.Start();
  screen.WriteAt(1, 1, 15, "Tolvanix V0.26 DOS");
  screen.WriteAt(1, 2, 14, "Vasko-Software");
  for (int row = 7; row <= 9; ++row) screen.WriteAt(1, row, 7, "TOLVANIX");
  screen.WriteAt(10, 8, 15, "MGR");
  screen.WriteAt(15, 8, 7, "- Scan \x84\x94\x81 \xC9\xCD\xBB");
  // Sends what has not gone out yet. The run goes on afterwards, so the later stages also check
  // that a finished console can be used further.
  screen.Finish();
  ExpectTerminalShowsModel(screen, Emulator(sink.text), colour, "page");

  for (int line = 1; line <= 30; ++line) {
    // Goes through all sixteen text colours and three backgrounds, so neighbouring rows differ and
    // a row scrolled to the wrong place is noticed.
    screen.SetTextColour(static_cast<std::uint8_t>(line % 16));
    screen.SetBackground(static_cast<std::uint8_t>(line % 3));
    screen.WriteLine("line " + std::to_string(line));
  }
  // Line ends alone: the rows scrolled in take the background set since the last text.
  screen.SetBackground(2);
  screen.EndLine();
  screen.SetBackground(6);
  screen.EndLine();
  // Fills one row and 70 columns of the next, so the sign-off starts in column 71 after a wrap.
  screen.Write(std::string(150, '#'));
  screen.WriteLine("M\x84h !");
  screen.Finish();
  ExpectTerminalShowsModel(screen, Emulator(sink.text), colour, "scrolled");

  ASSERT_TRUE(screen.PushScreen());
  screen.SetBackground(4);
  screen.ClearScreen();
  screen.WriteAt(80, 25, 14, "z");  // the last cell: the screen scrolls
  screen.ErrorBox("Fehler im Test");
  screen.Finish();
  ExpectTerminalShowsModel(screen, Emulator(sink.text), colour, "box");

  // The terminal must lose the box and the red ground and show the scrolled page again, cursor
  // included.
  ASSERT_TRUE(screen.PopScreen());
  screen.Finish();
  ExpectTerminalShowsModel(screen, Emulator(sink.text), colour, "popped");
}

TEST(FullScreenBackend, TheTerminalShowsTheModel) {
  StringSink sink;
  Console screen(sink, ConsoleOptions{Backend::kFullScreen, true});
  Exercise(screen, sink, true);
}

TEST(FullScreenBackend, WithoutColourOnlyTheTextAndPositions) {
  StringSink sink;
  Console screen(sink, ConsoleOptions{Backend::kFullScreen, false});
  Exercise(screen, sink, false);
  // No SGR sequence at all (a position such as "\x1b[3;1H" is allowed).
  for (std::size_t at = sink.text.find("\x1b["); at != std::string::npos;
       at = sink.text.find("\x1b[", at + 1)) {
    const std::size_t final = sink.text.find_first_not_of("0123456789;", at + 2);
    ASSERT_NE(final, std::string::npos);
    EXPECT_NE(sink.text[final], 'm') << sink.text.substr(at + 1, final - at);
  }
  // Positions stay in use without colour. This one comes from the "MGR" at column 10 of row 8; the
  // sequence names the row first.
  EXPECT_NE(sink.text.find("\x1b[8;10H"), std::string::npos);
}

TEST(FullScreenBackend, ColourNumbersMapToTheirAnsiColours) {
  struct Case {
    std::uint8_t text_colour;
    std::uint8_t background;
    const char* sgr;
  };
  // ANSI and DOS number red and blue the other way round, and the bright half starts at 90 or 100:
  // text 9 is 8 + blue, so 90 + 4 = 94, and background 4 is red, so 41.
  const Case cases[] = {
      {1, 0, "\x1b[34;40m"},   {2, 1, "\x1b[32;44m"},    {3, 2, "\x1b[36;42m"},
      {4, 3, "\x1b[31;46m"},   {5, 4, "\x1b[35;41m"},    {6, 5, "\x1b[33;45m"},
      {7, 6, "\x1b[37;43m"},   {8, 7, "\x1b[90;47m"},    {9, 8, "\x1b[94;100m"},
      {12, 0, "\x1b[91;40m"},  {14, 0, "\x1b[93;40m"},   {15, 4, "\x1b[97;41m"},
      {0, 15, "\x1b[30;107m"}, {10, 11, "\x1b[92;106m"}, {13, 0, "\x1b[95;40m"},
  };
  for (const Case& c : cases) {
    StringSink sink;
    Console screen(sink, ConsoleOptions{Backend::kFullScreen, true});
    screen.SetTextColour(c.text_colour);
    screen.SetBackground(c.background);
    screen.WriteLine("x");
    // Both colours must come in one sequence, text before background, directly ahead of the sign.
    EXPECT_NE(sink.text.find(std::string(c.sgr) + "x"), std::string::npos)
        << int{c.text_colour} << " on " << int{c.background};
  }
}

TEST(FullScreenBackend, OutputGoesOutAtEachLineEndAndTheFinishResets) {
  StringSink sink;
  Console screen(sink, ConsoleOptions{Backend::kFullScreen, true});
  screen.Write("M\x84h");
  // Text waits until its line ends; the console's start has sent nothing either.
  EXPECT_EQ(sink.text, "");
  screen.EndLine();
  EXPECT_NE(sink.text.find("M\xC3\xA4h"), std::string::npos);
  // The line end leaves the colours as they are; the reset belongs to Finish.
  EXPECT_EQ(sink.text.find("\x1b[0m"), std::string::npos);
  screen.Finish();
  EXPECT_NE(sink.text.find("\x1b[0m"), std::string::npos);
}

}  // namespace
}  // namespace tvx::console
