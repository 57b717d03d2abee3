// What each backend writes for one and the same run of console calls, and which backend a
// host's standard output and environment choose.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/options.h"
#include "platform/fault_platform.h"
#include "platform/host_platform.h"
#include "support/string_sink.h"

namespace tvx::console {
namespace {

using test::StringSink;

// A run as the program makes one: a page placed out of order in two colours, a line on a red
// background, a progress line, and the sign-off with its code-page-437 umlaut.
std::string OneRun(ConsoleOptions options) {
  StringSink sink;
  Console screen(sink, options);
  screen.Start();
  screen.WriteAt(1, 1, 15, "Tolvanix V0.26 DOS");
  screen.WriteAt(1, 3, 7, "Usage : TOLVANIX SAVE");
  screen.WriteAt(1, 2, 14, "Vasko");
  screen.WriteAt(1, 4, 15, "MGR");
  screen.SetBackground(4);
  screen.WriteLine("red  ground");
  screen.SetBackground(0);
  screen.SetTextColour(7);
  screen.WriteLine("Saving 2:5020/1.0");
  screen.SetTextColour(14);
  screen.EndLine();
  screen.WriteLine("M\x84h !");
  screen.SetTextColour(7);
  screen.Finish();
  return sink.text;
}

const std::string kPlainRun =
    "Tolvanix V0.26 DOS\nVasko\nUsage : TOLVANIX SAVE\nMGR\nred  ground\nSaving 2:5020/1.0\n\n"
    "M\xC3\xA4h !\n";

// The kinds of escape sequence an output holds.
struct Kinds {
  bool clears = false;       // ED, EL: the screen is erased
  bool moves = false;        // CUP, cursor moves, a scrolling region
  bool background = false;   // SGR 40-47, 100-107
  bool text_colour = false;  // SGR 30-37, 90-97
  bool other = false;        // an escape that is none of these
  friend bool operator==(const Kinds&, const Kinds&) = default;
};

constexpr Kinds kNoSequence{};
constexpr Kinds kTextColourOnly{.text_colour = true};
constexpr Kinds kDrawnInColour{
    .clears = true, .moves = true, .background = true, .text_colour = true};
constexpr Kinds kDrawnWithoutColour{.clears = true, .moves = true};

std::ostream& operator<<(std::ostream& out, const Kinds& kinds) {
  return out << "clears " << kinds.clears << ", moves " << kinds.moves << ", background "
             << kinds.background << ", text colour " << kinds.text_colour << ", other "
             << kinds.other;
}

// The kinds of sequence in `out`, and in `text` everything outside them.
Kinds Scan(std::string_view out, std::string& text) {
  Kinds seen;
  std::size_t at = 0;
  while (at < out.size()) {
    if (out[at] != '\x1b') {
      text += out[at++];
      continue;
    }
    const std::size_t final = out.find_first_not_of("0123456789;", at + 2);
    if (at + 1 >= out.size() || out[at + 1] != '[' || final == std::string_view::npos) {
      seen.other = true;
      break;
    }
    const std::string_view params = out.substr(at + 2, final - at - 2);
    switch (out[final]) {
      case 'J':
      case 'K':
        seen.clears = true;
        break;
      case 'H':
      case 'f':
      case 'r':
      case 'A':
      case 'B':
      case 'C':
      case 'D':
        seen.moves = true;
        break;
      case 'm':
        for (std::size_t from = 0; from <= params.size();) {
          std::size_t to = params.find(';', from);
          if (to == std::string_view::npos) to = params.size();
          const int code = to > from ? std::stoi(std::string(params.substr(from, to - from))) : 0;
          if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) seen.text_colour = true;
          if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) seen.background = true;
          from = to + 1;
        }
        break;
      default:
        seen.other = true;
    }
    at = final + 1;
  }
  return seen;
}

struct BackendCase {
  const char* name;
  ConsoleOptions options;
  Kinds kinds;
  // The exact output of a line or quiet backend. The full screen's sequences are not its
  // contract (its emulator test shows what they draw), only the kinds it sends.
  std::string exact;
};

const BackendCase kBackendCases[] = {
    {"plain (not a terminal)", {Backend::kPlain, true}, kNoSequence, kPlainRun},
    {"plain ignores the colour setting", {Backend::kPlain, false}, kNoSequence, kPlainRun},
    {"lines in colour",
     {Backend::kTerminal, true},
     kTextColourOnly,
     "\x1b[97mTolvanix V0.26 DOS\x1b[0m\n"
     "\x1b[93mVasko\x1b[0m\n"
     "\x1b[37mUsage : TOLVANIX SAVE\x1b[0m\n"
     "\x1b[97mMGR\x1b[0m\n"
     "\x1b[97mred  ground\x1b[0m\n"
     "\x1b[37mSaving 2:5020/1.0\x1b[0m\n"
     "\n"
     "\x1b[93mM\xC3\xA4h !\x1b[0m\n"},
    {"lines without colour are the plain rows",
     {Backend::kTerminal, false},
     kNoSequence,
     kPlainRun},
    {"quiet writes nothing", {Backend::kSilent, true}, kNoSequence, ""},
    {"quiet writes nothing without colour either", {Backend::kSilent, false}, kNoSequence, ""},
    {"full screen in colour", {Backend::kFullScreen, true}, kDrawnInColour, ""},
    {"full screen without colour", {Backend::kFullScreen, false}, kDrawnWithoutColour, ""},
};

TEST(Backends, WhatEachWritesForTheSameRun) {
  for (const BackendCase& c : kBackendCases) {
    const std::string out = OneRun(c.options);
    std::string text;
    EXPECT_EQ(Scan(out, text), c.kinds) << c.name;
    if (c.options.backend != Backend::kFullScreen) {
      EXPECT_EQ(out, c.exact) << c.name;
    }
    // The lines on a terminal show the plain rows; the colour is only added around them.
    if (c.options.backend == Backend::kTerminal) {
      EXPECT_EQ(text, kPlainRun) << c.name;
    }
  }
}

TEST(Backends, QuietKeepsTheModel) {
  StringSink sink;
  Console screen(sink, ConsoleOptions{Backend::kSilent, true});
  for (int line = 1; line <= 30; ++line) screen.WriteLine("line " + std::to_string(line));
  screen.WriteAt(5, 2, 14, "here");
  screen.Finish();
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(screen.RowText(1), "line 7");
  EXPECT_EQ(screen.CellAt(5, 2), (Cell{'h', 14, 0}));
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST(Backends, ColourLinesLeaveBlanksAndBackgroundsAlone) {
  // Blanks take no colour of their own, a change of colour inside a line gets its sequence
  // before the first visible sign, and the reset closes the line.
  StringSink sink;
  Console screen(sink, ConsoleOptions{Backend::kTerminal, true});
  screen.SetBackground(1);
  screen.ClearScreen();
  screen.WriteAt(3, 1, 15, "A");
  screen.WriteAt(6, 1, 14, " B C");
  screen.WriteAt(1, 2, 7, "");
  screen.Finish();
  EXPECT_EQ(sink.text, "  \x1b[97mA   \x1b[93mB C\x1b[0m\n\n");
}

struct ChoiceCase {
  const char* name;
  OutputChoice choice;
  ConsoleOptions expected;
};

const ChoiceCase kChoiceCases[] = {
    {"a pipe gives the plain rows", {false, {}, {}, false}, {Backend::kPlain, true}},
    {"a pipe stays plain when the full screen is asked for",
     {false, {}, "full", false},
     {Backend::kPlain, true}},
    {"a terminal gives coloured lines", {true, {}, {}, false}, {Backend::kTerminal, true}},
    {"NO_COLOR turns the colour off", {true, "1", {}, false}, {Backend::kTerminal, false}},
    {"an empty NO_COLOR does not", {true, "", {}, false}, {Backend::kTerminal, true}},
    {"TOLVANIX_SCREEN=full asks for the full screen",
     {true, {}, "full", false},
     {Backend::kFullScreen, true}},
    {"in any letter case", {true, {}, "Full", false}, {Backend::kFullScreen, true}},
    {"the full screen without colour", {true, "yes", "FULL", false}, {Backend::kFullScreen, false}},
    {"TOLVANIX_SCREEN=lines is the default",
     {true, {}, "lines", false},
     {Backend::kTerminal, true}},
    {"an unknown value is the default",
     {true, {}, "fullscreen", false},
     {Backend::kTerminal, true}},
    {"quiet on a terminal", {true, {}, "full", true}, {Backend::kSilent, true}},
    {"quiet on a pipe", {false, "1", {}, true}, {Backend::kSilent, false}},
};

TEST(Backends, TheHostChoosesTheBackend) {
  for (const ChoiceCase& c : kChoiceCases) {
    const ConsoleOptions got = ChooseOptions(c.choice);
    EXPECT_EQ(got.backend, c.expected.backend) << c.name;
    EXPECT_EQ(got.colour, c.expected.colour) << c.name;
  }
}

TEST(Backends, OptionsForReadsTheHostsOutputAndEnvironment) {
  const auto host = platform::MakeHostPlatform();
  platform::FaultPlatform fake(*host);
  EXPECT_EQ(OptionsFor(fake, false).backend, Backend::kPlain);
  fake.SetStdoutIsTerminal(true);
  EXPECT_EQ(OptionsFor(fake, false).backend, Backend::kTerminal);
  EXPECT_TRUE(OptionsFor(fake, false).colour);
  fake.SetEnvironment("TOLVANIX_SCREEN", "full");
  fake.SetEnvironment("NO_COLOR", "1");
  EXPECT_EQ(OptionsFor(fake, false).backend, Backend::kFullScreen);
  EXPECT_FALSE(OptionsFor(fake, false).colour);
  EXPECT_EQ(OptionsFor(fake, true).backend, Backend::kSilent);
}

}  // namespace
}  // namespace tvx::console
