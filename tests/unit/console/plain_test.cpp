// The plain backend: the screen's rows as text lines, each once, in order, no escape bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "support/string_sink.h"

namespace tvx::console {
namespace {

using test::StringSink;

// Runs scripts on a plain console and compares everything that reached the sink with the expected
// text. Rows stay in the model, where they can still be rewritten in any order, and go out when
// they scroll off, when the screen is cleared or at Finish. The table checks the finished output;
// the two tests after it check when rows go out and that none is repeated. Lines builds the
// numbered rows that several of them expect.
std::string Lines(int first, int last) {
  std::string text;
  for (int line = first; line <= last; ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

struct PlainCase {
  const char* name;
  // Must leave the final Finish to the test, which calls it after the script.
  std::function<void(Console&)> script;
  std::string expected;  // everything written once the console has finished
};

const PlainCase kPlainCases[] = {
    {"page written out of order comes out in row order",
     [](Console& screen) {
       screen.Start();
       screen.WriteAt(1, 1, 15, "Tolvanix V0.26 DOS");
       for (int row = 7; row <= 9; ++row) screen.WriteAt(1, row, 7, "TOLVANIX");
       screen.WriteAt(10, 7, 15, "SAVE");
       screen.WriteAt(10, 8, 15, "MGR");
       screen.WriteAt(10, 9, 15, "STAT");
       screen.WriteAt(1, 5, 15, "Usage : ");
       // "MGR" ends in column 12 and this starts in column 15, which gives the two blanks between
       // them in the expected row.
       screen.WriteAt(15, 8, 7, "- Scan");
     },
     "Tolvanix V0.26 DOS\n\n\n\nUsage :\n\nTOLVANIX SAVE\nTOLVANIX MGR  - Scan\n"
     "TOLVANIX STAT\n"},
    {"thirty lines scroll and each comes out once",
     [](Console& screen) {
       // Six rows scroll off on the way, and the other 24 come out at the finish.
       for (int line = 1; line <= 30; ++line) screen.WriteLine("line " + std::to_string(line));
     },
     Lines(1, 30)},
    {"a cleared screen gives its rows, then the new text follows",
     [](Console& screen) {
       screen.WriteLine("first");
       screen.WriteLine("second");
       // Sends the two rows written so far. The cleared page then counts from its own row 1, so
       // "third" on row 3 has two empty lines before it.
       screen.ClearScreen();
       screen.WriteAt(1, 3, 7, "third");
     },
     "first\nsecond\n\n\nthird\n"},
    {"trailing blanks are removed, blanks inside kept",
     [](Console& screen) {
       screen.SetBackground(4);
       screen.ClearScreen();
       screen.WriteLine("a  b   ");
       // Column 70 gives 69 blanks in front. The red ground leaves no trace, neither behind the
       // text nor in the rows below.
       screen.WriteAt(70, 2, 7, "end  ");
     },
     "a  b\n" + std::string(69, ' ') + "end\n"},
    {"empty lines between texts and a last empty line are kept",
     [](Console& screen) {
       screen.WriteLine("a");
       screen.WriteLine("");
       screen.EndLine();
       screen.WriteLine("b");
       // This row has no text but was ended, so it counts as written, unlike the rows that the
       // cursor never left.
       screen.EndLine();
     },
     "a\n\n\nb\n\n"},
    {"untouched rows below the text are not written",
     [](Console& screen) { screen.WriteAt(1, 2, 7, "only"); }, "\nonly\n"},
    {"text not yet ended comes out at the finish",
     [](Console& screen) {
       screen.WriteLine("one");
       // Finish gives the open row its line end.
       screen.Write("two");
     },
     "one\ntwo\n"},
    {"the sign-off comes out as UTF-8",
     [](Console& screen) {
       screen.SetTextColour(14);
       screen.EndLine();
       screen.WriteLine("M\x84h !");
       screen.SetTextColour(7);
     },
     "\nM\xC3\xA4h !\n"},
    {"control bytes come out as blanks, never as escape",
     [](Console& screen) { screen.WriteLine("a\x1b[31mb\tc\x07"); }, "a [31mb c\n"},
    {"a popped screen replaces the rows without repeating them",
     [](Console& screen) {
       screen.Start();
       screen.WriteLine("page");
       // The cursor goes back to row 1, where "page" stood. That row still comes out, once, and
       // "after" follows it although it is written in the same place.
       EXPECT_TRUE(screen.PopScreen());
       screen.WriteLine("after");
     },
     "page\nafter\n"},
    {"the error box comes out in rows 23 to 25",
     [](Console& screen) {
       screen.WriteLine("x");
       // The 22 line ends close rows 1 to 22. The box is 16 columns wide, so (80 - 16) / 2 = 32
       // blanks come before it; "m" has 6 blanks before and 7 after it in the 14 columns inside.
       screen.ErrorBox("m");
     },
     "x" + std::string(22, '\n') + std::string(32, ' ') +
         "\xE2\x95\x94\xE2\x95\x90>> Fehler <<\xE2\x95\x90\xE2\x95\x97\n" + std::string(32, ' ') +
         "\xE2\x95\x91      m       \xE2\x95\x91\n" + std::string(32, ' ') + "\xE2\x95\x9A" +
         [] {
           std::string line;
           for (int k = 0; k < 14; ++k) line += "\xE2\x95\x90";
           return line;
         }() +
         "\xE2\x95\x9D\n"},
};

TEST(PlainBackend, RowsComeOutOnceInOrder) {
  for (const PlainCase& c : kPlainCases) {
    StringSink sink;
    {
      // The inner block destroys the console while the sink still exists, so that the last check
      // sees whatever the destructor writes.
      Console screen(sink, ConsoleOptions{Backend::kPlain, true});
      c.script(screen);
      screen.Finish();
      EXPECT_EQ(sink.text, c.expected) << c.name;
      EXPECT_EQ(sink.text.find('\x1b'), std::string::npos) << c.name;
    }
    // Destroying a finished console writes nothing more.
    EXPECT_EQ(sink.text, c.expected) << c.name;
  }
}

TEST(PlainBackend, RowsGoOutWhenTheyScrollOffAndNotBefore) {
  StringSink sink;
  Console screen(sink, ConsoleOptions{});
  for (int line = 1; line <= 24; ++line) screen.WriteLine("line " + std::to_string(line));
  // After 24 line ends the cursor is on row 25 and nothing has scrolled yet.
  EXPECT_EQ(sink.text, "");
  for (int line = 25; line <= 30; ++line) screen.WriteLine("line " + std::to_string(line));
  EXPECT_EQ(sink.text, Lines(1, 6));
}

TEST(PlainBackend, OutputAfterAFinishContinuesBelow) {
  StringSink sink;
  Console screen(sink, ConsoleOptions{});
  screen.WriteLine("line 1");
  screen.Finish();
  // Nothing new was written since the first Finish, so this one must add nothing.
  screen.Finish();
  EXPECT_EQ(sink.text, Lines(1, 1));
  for (int line = 2; line <= 40; ++line) screen.WriteLine("line " + std::to_string(line));
  screen.Finish();
  EXPECT_EQ(sink.text, Lines(1, 40));
}

}  // namespace
}  // namespace tvx::console
