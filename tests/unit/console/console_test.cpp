// The screen model: positions, colours, wrapping, scrolling, clearing, start-up, the
// screen-save stack and the error box.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/string_sink.h"

namespace tvx::console {
namespace {

using test::StringSink;

// Drives a Console and reads the result back from its model: cells, row text, cursor, current
// colours and the count of saved screens. The fixture gives each test a fresh console, so no state
// passes between tests. Columns and rows count from 1. RowText leaves out the blanks at the end of
// a row, so a check on blanks or on their background has to go through CellAt.
class ConsoleModel : public ::testing::Test {
 protected:
  StringSink sink;
  // The sink is declared first because members are built in that order and destroyed in reverse,
  // so the console never outlives the sink it writes to.
  Console screen{sink, ConsoleOptions{}};
};

TEST_F(ConsoleModel, WriteAtPlacesTextAndLeavesItsColourForLaterText) {
  screen.SetBackground(4);
  // WriteAt also ends the line: from row 5 the cursor goes to column 1 of row 6. Its colour 15
  // stays current, and the background set to 4 just before is back at 0.
  screen.WriteAt(10, 5, 15, "Usage : ");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.TextColour(), 15);
  EXPECT_EQ(screen.Background(), 0);
  // Nine blanks put the U in column 10. The blank after the colon is missing here because RowText
  // cuts it.
  EXPECT_EQ(screen.RowText(5), std::string(9, ' ') + "Usage :");
  EXPECT_EQ(screen.CellAt(10, 5), (Cell{'U', 15, 0}));
  EXPECT_EQ(screen.CellAt(9, 5).character, ' ');

  screen.WriteLine("later");
  EXPECT_EQ(screen.CellAt(1, 6), (Cell{'l', 15, 0}));
  screen.SetTextColour(14);
  screen.Write("x");
  EXPECT_EQ(screen.CellAt(1, 7), (Cell{'x', 14, 0}));
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST_F(ConsoleModel, WriteWrapsAtColumn80) {
  screen.WriteAt(1, 3, 7, "");  // cursor to row 4
  screen.Write(std::string(75, 'a'));
  // The cursor stands in column 76, so "bcdef" fills columns 76 to 80 and "ghij" starts row 5,
  // leaving the cursor in column 5.
  screen.Write("bcdefghij");
  EXPECT_EQ(screen.RowText(4), std::string(75, 'a') + "bcdef");
  EXPECT_EQ(screen.RowText(5), "ghij");
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 5);

  // The cursor wraps as soon as column 80 is written, as on the text screen.
  screen.EndLine();
  // The 80th sign already moves the cursor from row 6 to row 7, and the line end then moves it on
  // to row 8. A full row followed by a line end therefore leaves an empty row.
  screen.WriteLine(std::string(80, 'z'));
  EXPECT_EQ(screen.RowText(6), std::string(80, 'z'));
  EXPECT_EQ(screen.CursorRow(), 8);
}

TEST_F(ConsoleModel, LineEndOnTheLastRowScrollsUp) {
  for (int line = 1; line <= 25; ++line) screen.WriteLine("line " + std::to_string(line));
  // The 25th line end scrolled once.
  EXPECT_EQ(screen.RowText(1), "line 2");
  EXPECT_EQ(screen.RowText(24), "line 25");
  EXPECT_EQ(screen.RowText(25), "");
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);

  screen.SetTextColour(14);
  screen.SetBackground(1);
  screen.WriteLine("line 26");
  EXPECT_EQ(screen.RowText(1), "line 3");
  EXPECT_EQ(screen.RowText(24), "line 26");
  EXPECT_EQ(screen.CellAt(1, 24), (Cell{'l', 14, 1}));
  EXPECT_EQ(screen.CellAt(1, 23), (Cell{'l', 15, 0}));
  // The new bottom row is blank in the current background.
  for (int column = 1; column <= kColumns; ++column) {
    EXPECT_EQ(screen.CellAt(column, 25), (Cell{' ', 14, 1})) << column;
  }
}

TEST_F(ConsoleModel, WrapOnTheLastRowScrollsToo) {
  screen.WriteAt(1, 24, 7, "top");
  // WriteAt left the cursor on row 25. Eighty signs fill that row, the wrap scrolls it up to row
  // 24 and "top" to row 23, and the last five signs start the new bottom row.
  screen.Write(std::string(85, 'w'));
  EXPECT_EQ(screen.RowText(23), "top");
  EXPECT_EQ(screen.RowText(24), std::string(80, 'w'));
  EXPECT_EQ(screen.RowText(25), "wwwww");
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 6);
}

TEST_F(ConsoleModel, ClearScreenFillsTheCurrentBackground) {
  screen.WriteAt(40, 20, 14, "text");
  // This has to follow WriteAt, which sets the background back to 0.
  screen.SetBackground(4);
  screen.ClearScreen();
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // ASSERT ends the test at the first wrong cell; EXPECT could report thousands of them.
      ASSERT_EQ(screen.CellAt(column, row).character, ' ') << column << "," << row;
      ASSERT_EQ(screen.CellAt(column, row).background, 4) << column << "," << row;
    }
  }
}

TEST_F(ConsoleModel, StartSetsTheNormalColoursClearsAndSavesTheStartScreen) {
  screen.SetTextColour(3);
  screen.SetBackground(2);
  screen.WriteAt(5, 5, 14, "old");
  // Puts a screen on the stack before Start, so that the count of 1 below shows that Start drops
  // older screens as well as saving its own.
  ASSERT_TRUE(screen.PushScreen());
  screen.Start();
  EXPECT_EQ(screen.TextColour(), 15);
  EXPECT_EQ(screen.Background(), 0);
  EXPECT_EQ(screen.NormalTextColour(), 15);
  EXPECT_EQ(screen.NormalBackground(), 0);
  EXPECT_EQ(screen.RowText(5), "");
  EXPECT_EQ(screen.CellAt(80, 25).background, 0);
  EXPECT_EQ(screen.SavedScreens(), 1u);

  // The start screen is the one saved: a page written later is undone by popping it.
  screen.WriteAt(1, 1, 15, "page");
  ASSERT_TRUE(screen.PopScreen());
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST_F(ConsoleModel, PopRestoresTheImageAndTheCursor) {
  EXPECT_FALSE(screen.PopScreen());
  screen.WriteAt(3, 4, 14, "kept");
  // Moves the cursor off column 1, so that the pop has a column to restore as well as a row.
  screen.Write("ab");
  ASSERT_TRUE(screen.PushScreen());
  screen.SetBackground(2);
  screen.ClearScreen();
  screen.WriteAt(1, 1, 7, "other");

  ASSERT_TRUE(screen.PopScreen());
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.RowText(4), "  kept");
  EXPECT_EQ(screen.RowText(5), "ab");
  EXPECT_EQ(screen.CellAt(3, 4), (Cell{'k', 14, 0}));
  // ClearScreen had filled this cell with background 2, so the pop must bring back blank cells
  // too, not only text.
  EXPECT_EQ(screen.CellAt(50, 10).background, 0);
  EXPECT_EQ(screen.CursorColumn(), 3);
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.SavedScreens(), 0u);
}

TEST_F(ConsoleModel, TheTwentySixthPushShowsTheErrorBox) {
  EXPECT_EQ(TooManyScreensText(), "Mehr als  25 Bild(er) auf dem Heap. Programm wird abgebrochen!");
  screen.Start();  // the start screen is the first of the 25
  // Start saved one screen, so these 24 pushes fill the stack to its limit of 25.
  for (int push = 2; push <= 25; ++push) ASSERT_TRUE(screen.PushScreen()) << push;
  screen.WriteAt(1, 5, 7, "page");
  const int row = screen.CursorRow();

  EXPECT_FALSE(screen.PushScreen());
  EXPECT_EQ(screen.SavedScreens(), 25u);
  EXPECT_NE(screen.RowText(23).find(">> Fehler <<"), std::string::npos);
  EXPECT_NE(screen.RowText(24).find(TooManyScreensText()), std::string::npos);
  EXPECT_NE(screen.RowText(25), "");
  // find counts from 0 and columns from 1. The offset can serve as a column because RowText gives
  // one byte for each cell, frame signs included.
  const int title = static_cast<int>(screen.RowText(23).find(">> Fehler <<")) + 1;
  EXPECT_EQ(screen.CellAt(title, 23), (Cell{'>', 15, 4}));
  // The box is drawn into the cells: the cursor, the colours and the page stay.
  EXPECT_EQ(screen.CursorRow(), row);
  EXPECT_EQ(screen.TextColour(), 7);
  EXPECT_EQ(screen.RowText(5), "page");
  EXPECT_EQ(screen.RowText(1), "");
}

TEST_F(ConsoleModel, ErrorBoxIsCentredWhiteOnRed) {
  screen.ErrorBox("kurz");
  for (int row = 23; row <= 25; ++row) {
    const std::string text = screen.RowText(row);
    const std::size_t left = text.find_first_not_of(' ');
    // RowText ends at the right edge of the box, so what is missing up to 80 is the blank space to
    // its right.
    const std::size_t right = kColumns - text.size();
    // An odd remainder cannot be split evenly, so one column of difference is allowed. The larger
    // value comes first because an unsigned subtraction below zero would wrap to a huge number.
    EXPECT_LE(left > right ? left - right : right - left, 1u) << row;
    EXPECT_EQ(screen.CellAt(static_cast<int>(left) + 1, row).text_colour, 15);
    EXPECT_EQ(screen.CellAt(static_cast<int>(left) + 1, row).background, 4);
    EXPECT_EQ(screen.CellAt(1, row).background, 0);
  }
  const std::string message = screen.RowText(24);
  const std::size_t at = message.find("kurz");
  ASSERT_NE(at, std::string::npos);
  const std::size_t left = message.find_first_not_of(' ');
  // Together with the next check this keeps the space before and after the message, frame
  // included, within one column of each other. Adding 1 on either side avoids a negative unsigned
  // difference.
  EXPECT_LE(at - left, message.size() - (at + 4) + 1);
  EXPECT_GE(at - left + 1, message.size() - (at + 4));

  // A message wider than the screen is cut inside the frame.
  screen.ErrorBox(std::string(100, 'x'));
  // Two columns come before the text, and the row still reaches column 80, so the cut message
  // leaves room for the right edge.
  EXPECT_EQ(screen.RowText(24).find_first_of('x'), 2u);
  EXPECT_EQ(screen.RowText(24).size(), 80u);
}

TEST(ConsoleTexts, OutOfMemoryTextIsCodePage437) {
  EXPECT_EQ(ToUtf8(kOutOfMemoryText),
            " Nicht gen\xC3\xBCgend Speicherplatz auf dem Heap. Programm wird abgebrochen!");
}

}  // namespace
}  // namespace tvx::console
