/*
 * Draws the program's full-screen text pages at fixed columns and rows. ShowPage clears the screen
 * and writes two heading rows, then branches on the page: the banner adds the host system's
 * version, the usage page lists the command words, and a help page is filled from a constant
 * table. The helpers write from row 5 down, so they rely on ShowPage having cleared the screen
 * first.
 */
#include <string>

#include "driver/run.h"

namespace tvx::driver {

namespace {

constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kYellow = 14;
constexpr std::uint8_t kGrey = 7;

constexpr std::string_view kMakerLine =
    "Vasko-Software - holds file attaches back, answers DaveVad, counts what waits";

struct HelpPage {
  std::string_view word;
  std::string_view summary;
  // Exactly three slots; a shorter text fills the rest with empty strings, which ShowHelp skips.
  std::string_view lines[3];
};

// Entries must stand in the order of the help values of Page, because ShowPage finds them by
// position.
constexpr HelpPage kHelpPages[] = {
    {"SAVE",
     "- Save/Restore attaches",
     {"Tolvanix will scan your outbound directory according",
      "to your settings in TOLVANIX.CFG and save or restore", "files for the defined nodes."}},
    {"MGR",
     "- Scan for DAVEVAD requests",
     {"This enables TOLVANIX to process valid DAVEVAD requests",
      "which will be found in your defined netmail area.", ""}},
    {"STAT",
     "- Generate statistic screen and mail to sysop",
     {"This will generate a statistic screen and netmail to",
      "your name + address about the amount of saved files.", ""}},
};

void ShowUsage(console::Console& screen) {
  screen.WriteAt(1, 5, kWhite, "Usage : ");
  for (int row = 7; row <= 9; ++row) screen.WriteAt(1, row, kGrey, "TOLVANIX");
  screen.WriteAt(10, 7, kWhite, "SAVE");
  screen.WriteAt(10, 8, kWhite, "MGR");
  screen.WriteAt(10, 9, kWhite, "STAT");
  screen.WriteAt(15, 7, kGrey, "- Save/Restore attaches");
  screen.WriteAt(15, 8, kGrey, "- Scan for DAVEVAD requests");
  screen.WriteAt(15, 9, kGrey, "- Generate statistics");
  screen.WriteAt(1, 11, kGrey, "Call");
  screen.WriteAt(6, 11, kYellow, "'TOLVANIX <commands> ?'");
  // The quoted call is 23 characters from column 6, so this text joins on at column 29; rewording
  // the call means moving it.
  screen.WriteAt(29, 11, kGrey, " for more detailed help ...");
}

void ShowHelp(console::Console& screen, const HelpPage& page) {
  screen.WriteAt(1, 5, kGrey, "TOLVANIX");
  screen.WriteAt(10, 5, kWhite, page.word);
  screen.WriteAt(15, 5, kGrey, page.summary);
  int row = 7;
  for (std::string_view line : page.lines) {
    // The row advances only for a line that is written, so MGR fills rows 7 and 8 and SAVE rows 7
    // to 9.
    if (!line.empty()) screen.WriteAt(17, row++, kGrey, line);
  }
}

}  // namespace

void ShowPage(RunContext& ctx, Page page) {
  console::Console& screen = ctx.console;
  screen.ClearScreen();
  screen.WriteAt(1, 1, kWhite, "Tolvanix " + std::string(ctx.VersionText()));
  screen.WriteAt(1, 2, kYellow, kMakerLine);
  if (page == Page::kBanner) {
    const platform::OsVersion os = ctx.platform.HostOsVersion();
    screen.WriteAt(
        1, 6, kGrey,
        "Running under OS V" + std::to_string(os.major) + "." + std::to_string(os.minor));
    screen.EndLine();
  } else if (page == Page::kUsage) {
    ShowUsage(screen);
  } else {
    // Distance from the first help value: kMgrHelp is 3 and kSaveHelp 2, giving entry 1. A new
    // Page value placed after kSaveHelp needs its own table entry, or the index runs past the end.
    const auto help = static_cast<std::size_t>(page) - static_cast<std::size_t>(Page::kSaveHelp);
    ShowHelp(screen, kHelpPages[help]);
  }
}

}  // namespace tvx::driver
