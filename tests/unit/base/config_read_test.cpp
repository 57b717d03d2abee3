// The configuration reader: keywords, columns, numbers, clamps, defaults, limits and the day
// list of the NODE lines, and the two ends of a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "base/config.h"
#include "base/context.h"
#include "platform/files.h"
#include "support/scratch.h"

namespace tvx::base {
namespace {

// Splits at line feeds only, so a carriage return would stay in its line; the inline
// configurations therefore end their lines in a bare \n. A final line feed adds no empty line, an
// empty line in the middle is kept, and an empty text gives no lines at all: "A\n\nB\n" becomes
// "A", "" and "B".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The configuration that `text` gives on `weekday`, read in C:\FIDO.
Configuration Parse(std::string_view text, int weekday = 4) {
  // Works on text alone, with no disk, console or run context. The fixed directory shows up in the
  // expected defaults, such as C:\FIDO\outbound, and the default weekday 4 is the Thursday on
  // which the D=4 lines of these tests load.
  return ParseConfiguration(Lines(text), weekday, "C:\\FIDO");
}

// One configuration text with the checks for it. The checks are a function and not a list of
// expected values, because the cases look at different settings; std::function lets lambdas of
// different types stand in one array.
struct SettingCase {
  const char* name;
  const char* text;
  std::function<void(const Configuration&)> check;
};

// Runs each text through Parse and hands the result to the case's own check. A failed ASSERT
// inside a check leaves that lambda only, so the remaining cases still run.
TEST(ReadConfiguration, SettingsByKeywordColumnAndRule) {
  const SettingCase cases[] = {
      {"defaults", "",
       [](const Configuration& c) {
         EXPECT_EQ(c.settings.sysop_name, "");
         // Without a NETMAIL or OUTBOUND line the default is the directory with a lower-case name
         // behind it. When a line is there but its value is too short, the same default comes out
         // in upper case, as a later case shows.
         EXPECT_EQ(c.settings.netmail_path, "C:\\FIDO\\net");
         EXPECT_EQ(c.settings.outbound_path, "C:\\FIDO\\outbound");
         // The backup default is the directory itself, with no folder name added.
         EXPECT_EQ(c.settings.backup_path, "C:\\FIDO");
         EXPECT_EQ(c.settings.log_file_name, "");
         EXPECT_EQ(c.settings.log_level, 0);
         EXPECT_EQ(c.settings.statistics_file, "");
         EXPECT_FALSE(c.settings.stat_mail);
         // 30 is the limit that holds until a MAXSAVE line is read. A MAXSAVE line without a value
         // does not leave it alone but sets 0.
         EXPECT_EQ(c.settings.global_max_save, 30);
         EXPECT_EQ(c.settings.global_max_restore, 30);
         // No ADDRESS line means no main zone, and the text stays empty. That differs from an
         // ADDRESS with zone 0, which gives "000".
         EXPECT_EQ(c.settings.main_zone_hex, "");
       }},
      {"keywords in any case",
       "address 2:2448/4000.0\nSysop Vasko Bobo\noutBound c:\\fido\\out\\\nnetmail c:\\fido\\mail\n"
       "Backup d:\\save\\\nlogfile c:\\fido\\tv.log\nloglevel 2\nstatist c:\\fido\\stat\n"
       "statmail true\nmaxsave 040\nMaxRest 050\nflags c:\\fido\\stop.now",
       [](const Configuration& c) {
         // An ASSERT, since the next line reads the first element and must not run on an empty
         // list.
         ASSERT_EQ(c.own_addresses.size(), 1u);
         EXPECT_EQ(c.own_addresses[0], (NetAddress{2, 2448, 4000, 0}));
         EXPECT_EQ(c.settings.sysop_name, "Vasko Bobo");  // letter case kept
         EXPECT_EQ(c.settings.outbound_path, "C:\\FIDO\\OUT");
         EXPECT_EQ(c.settings.netmail_path, "C:\\FIDO\\MAIL");
         EXPECT_EQ(c.settings.backup_path, "D:\\SAVE");
         EXPECT_EQ(c.settings.log_file_name, "C:\\FIDO\\TV.LOG");
         EXPECT_EQ(c.settings.log_level, 2);
         EXPECT_EQ(c.settings.statistics_file, "C:\\FIDO\\STAT");
         EXPECT_TRUE(c.settings.stat_mail);
         // The leading zero does not make the number octal: 040 is 40.
         EXPECT_EQ(c.settings.global_max_save, 40);
         EXPECT_EQ(c.settings.global_max_restore, 50);
         EXPECT_EQ(c.flag_files, std::vector<std::string>{"C:\\FIDO\\STOP.NOW"});
         // The main zone is written as three hexadecimal digits, taken from the first own address,
         // here zone 2.
         EXPECT_EQ(c.settings.main_zone_hex, "002");
       }},
      {"a line starting with a blank or a comment is ignored",
       " ADDRESS 1:1/1.0\n;ADDRESS 1:1/2.0\n  LOGLEVEL 3",
       [](const Configuration& c) {
         // Both ADDRESS lines are lost, one for its leading blank and one for its semicolon. The
         // indented LOGLEVEL 3 is lost in the same way, so the level stays at its default 0.
         EXPECT_TRUE(c.own_addresses.empty());
         EXPECT_EQ(c.settings.log_level, 0);
       }},
      {"the value stands at a fixed column, whatever precedes it",
       "OUTBOUND=C:\\OUT\nNETMAIL:C:\\NET\nLOGLEVEL#1\nSYSOPxJoe",
       [](const Configuration& c) {
         // The character right behind the keyword is skipped whatever it is, and the value begins
         // after it. OUTBOUND has 8 letters, so the = is character 9 and the path starts at
         // character 10.
         EXPECT_EQ(c.settings.outbound_path, "C:\\OUT");
         EXPECT_EQ(c.settings.netmail_path, "C:\\NET");
         EXPECT_EQ(c.settings.log_level, 1);
         // SYSOP has 5 letters, the x takes the place of the separator, and "Joe" is what remains.
         EXPECT_EQ(c.settings.sysop_name, "Joe");
       }},
      {"3 characters or fewer give the default, upper-cased",
       "NETMAIL C:\\\nOUTBOUND C:\\\\\nBACKUP \nLOGFILE abc",
       [](const Configuration& c) {
         EXPECT_EQ(c.settings.netmail_path, "C:\\FIDO\\NET");
         // The length is judged after the closing separator is dropped. The value here is C: with
         // two backslashes, 4 characters; one backslash goes, 3 characters are left, and the
         // default is used.
         EXPECT_EQ(c.settings.outbound_path, "C:\\FIDO\\OUTBOUND");
         EXPECT_EQ(c.settings.backup_path, "C:\\FIDO");
         EXPECT_EQ(c.settings.log_file_name, "ABC");  // as read; LogLine ignores it
       }},
      {"an empty NETMAIL value gives the default", "NETMAIL",
       [](const Configuration& c) { EXPECT_EQ(c.settings.netmail_path, "C:\\FIDO\\NET"); }},
      {"host paths, long names and trailing blanks",
       "OUTBOUND /srv/fido/outbound-for-all-zones/  \nBACKUP /srv/fidonet-backup/\n"
       "NETMAIL /srv/fido/net mail",
       [](const Configuration& c) {
         // The line ends in a slash and two blanks. The blanks have to go before the slash,
         // otherwise the slash would not be the last character and would stay in the path. Forward
         // slashes are kept as they are, not turned into backslashes.
         EXPECT_EQ(c.settings.outbound_path, "/SRV/FIDO/OUTBOUND-FOR-ALL-ZONES");
         EXPECT_EQ(c.settings.backup_path, "/SRV/FIDONET-BACKUP");
         // Only blanks at the end are cut; the one inside "net mail" belongs to the path.
         EXPECT_EQ(c.settings.netmail_path, "/SRV/FIDO/NET MAIL");
       }},
      {"the last of several lines counts", "LOGLEVEL 1\nLOGLEVEL 2",
       [](const Configuration& c) { EXPECT_EQ(c.settings.log_level, 2); }},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Parse(c.text));
  }
}

// The directory is given as "C:" with no backslash, so joining a name with one backslash gives
// C:\net and not C:\\net. With no lines to read, the weekday 1 has no influence.
TEST(ReadConfiguration, DefaultsOfARootDirectoryKeepTheirCase) {
  const Configuration c = ParseConfiguration({}, 1, "C:");
  EXPECT_EQ(c.settings.netmail_path, "C:\\net");
  EXPECT_EQ(c.settings.outbound_path, "C:\\outbound");
  EXPECT_EQ(c.settings.backup_path, "C:");
}

TEST(ReadConfiguration, NumbersLogLevelStatMailAndLimits) {
  // Each line sets one keyword, and the columns for the other two hold the defaults 0, false and
  // 30. A line that changed a setting other than its own would therefore fail too.
  struct Case {
    const char* line;
    int log_level;
    bool stat_mail;
    int max_save;
  };
  // A LOGLEVEL outside 0 to 3 becomes 3, on the low side as well: -1 gives 3, not 0. Text that is
  // no number gives 0. MAXSAVE reads three characters, so 0301 is cut to 030 and gives 30, and $1F
  // is hexadecimal 31. The global limit is not clamped here: -5 stays -5, and only a NODE line
  // that falls back on it turns it into 0.
  const Case cases[] = {
      {"LOGLEVEL 7", 3, false, 30},
      {"LOGLEVEL -1", 3, false, 30},
      {"LOGLEVEL x", 0, false, 30},
      {"LOGLEVEL $2", 2, false, 30},
      {"LOGLEVEL +1", 1, false, 30},
      {"LOGLEVEL 1 ", 0, false, 30},  // a trailing blank is no number
      {"LOGLEVEL 70000", 3, false, 30},
      {"STATMAIL true", 0, true, 30},
      {"STATMAIL YES", 0, false, 30},
      {"STATMAIL TRUE ", 0, false, 30},  // exactly TRUE
      {"MAXSAVE 30", 0, false, 30},
      {"MAXSAVE 030", 0, false, 30},
      {"MAXSAVE 0301", 0, false, 30},  // three characters only
      {"MAXSAVE $1F", 0, false, 31},
      {"MAXSAVE -5", 0, false, -5},
      {"MAXSAVE abc", 0, false, 0},
      {"MAXSAVE", 0, false, 0},
  };
  // A fresh configuration is parsed for each line, so no setting carries over from one case to the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Configuration config = Parse(c.line);
    EXPECT_EQ(config.settings.log_level, c.log_level);
    EXPECT_EQ(config.settings.stat_mail, c.stat_mail);
    EXPECT_EQ(config.settings.global_max_save, c.max_save);
  }
}

TEST(ReadConfiguration, Addresses) {
  struct Case {
    const char* line;
    NetAddress address;
  };
  // Each part of an address is read by itself, and a part that is no number or lies outside 0 to
  // 65535 becomes 0 without spoiling the others. In -1:70000/5.65535 the zone and net fall to 0
  // while node 5 and point 65535 stay. $3E7 is 3*256 + 14*16 + 7 = 999.
  const Case cases[] = {
      {"ADDRESS 9:999/4660.0", {9, 999, 4660, 0}},
      {"ADDRESS 9:999/4660.1", {9, 999, 4660, 1}},
      {"ADDRESS 9:999/4660", {9, 999, 4660, 0}},       // no point part: point 0
      {"ADDRESS 2:2448/4000.1 ", {2, 2448, 4000, 1}},  // a trailing blank is not part of it
      {"ADDRESS 2:2448/4000.1 ; the point", {2, 2448, 4000, 1}},
      {"ADDRESS  2:2448/4000.0", {2, 2448, 4000, 0}},  // blanks before it are skipped
      {"ADDRESS $9:$3E7/4660.0", {9, 999, 4660, 0}},
      {"ADDRESS -1:70000/5.65535", {0, 0, 5, 65535}},  // outside 0..65535: 0
      {"ADDRESS 9:x/1.0", {9, 0, 1, 0}},
      {"ADDRESS 999/4660.0", {0, 999, 4660, 0}},  // no zone
      {"ADDRESS", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Configuration config = Parse(c.line);
    // An ADDRESS line adds an entry even when nothing in it can be read, so the count is 1 for the
    // bare keyword as well.
    ASSERT_EQ(config.own_addresses.size(), 1u);
    EXPECT_EQ(config.own_addresses[0], c.address);
  }
  // The main zone comes from the first address only; zone 0 still is an address.
  EXPECT_EQ(Parse("ADDRESS 16:1/1.0\nADDRESS 2:1/1.0").settings.main_zone_hex, "010");
  // Zone 0 gives "000" and not the empty text that stands for a configuration without any address.
  EXPECT_EQ(Parse("ADDRESS").settings.main_zone_hex, "000");
}

// Fills the three tables past their ends, 20 addresses, 10 flag files and 500 nodes of the day,
// and checks that the first entries stay and the surplus is dropped.
TEST(ReadConfiguration, TableLimits) {
  std::string text;
  // One address more than the table holds. The node number equals the line's position, which lets
  // the check below tell which entry was left out.
  for (int i = 1; i <= 21; ++i) text += "ADDRESS 2:2448/" + std::to_string(i) + ".0\n";
  for (int i = 1; i <= 11; ++i) text += "FLAGS C:\\F" + std::to_string(i) + "\n";
  for (int i = 1; i <= 502; ++i) {
    // Lines for other days in between do not count toward the 500.
    text += "NODE 2:2448/" + std::to_string(i) + ".0 D=4 A=HLO\n";
    // Adds a line for day 3 after the nodes 100, 200, 300, 400 and 500, five in all. If they
    // counted toward the limit, the table would be full at node 496 (496 plus 4 lines in between)
    // and the check for node 500 would fail.
    if (i % 100 == 0) text += "NODE 2:9/" + std::to_string(i) + ".0 D=3\n";
  }
  // Weekday 4 matches the D=4 lines and leaves out the five D=3 lines.
  const Configuration c = Parse(text, 4);
  ASSERT_EQ(c.own_addresses.size(), 20u);
  // The last entry is the 20th line, so the 21st was dropped and did not replace an earlier one.
  EXPECT_EQ(c.own_addresses.back().node, 20);
  ASSERT_EQ(c.flag_files.size(), 10u);
  EXPECT_EQ(c.flag_files.back(), "C:\\F10");
  ASSERT_EQ(c.nodes.size(), 500u);
  EXPECT_EQ(c.nodes.back().address.node, 500);
  // The limits hold for the tables only. The source keeps all 539 lines, those beyond a table and
  // those for other days included, which a rewrite of the configuration needs in order not to lose
  // them.
  EXPECT_EQ(c.source.lines.size(), 21u + 11u + 502u + 5u);  // every line kept as written
}

TEST(ReadConfiguration, DayListsAgainstEachWeekday) {
  struct Case {
    const char* line;
    // An empty text means that the node is loaded on no day.
    const char* days;  // the weekdays (0 = Sunday) on which the node is loaded
  };
  // D= takes at most seven characters and counts the digits 0 to 6 among them. A dash makes no
  // range: 1-5 is day 1 and day 5. Of 12345678 the first seven are 1234567, and 7 is no weekday,
  // so 1 to 6 remain. An empty D= loads the node on no day, whereas a line without D= loads it on
  // all seven.
  const Case cases[] = {
      {"NODE 9:999/4660.0 D=135 T=2200-0600 MS=030 MR=030 A=HLO", "135"},  // not Tuesday
      {"NODE 9:999/4660.0 D=0123456 T=2200-0600", "0123456"},
      {"NODE 9:999/4660.0 D=1-5 T=2200-0600", "15"},
      {"NODE 9:999/4660.0 D=0123456789", "0123456"},
      {"NODE 9:999/4660.0 D=12345678 T=0000-0600", "123456"},  // seven characters at most
      {"NODE 9:999/4660.0 D=24", "24"},                        // at the end of the line
      {"NODE 9:999/4660.0 T=2200-0600 D=6", "6"},              // after the other fields
      {"NODE 9:999/4660.0 PWD=ABC D=3", "3"},                  // after the password, too
      {"NODE 9:999/4660.0 D= T=2200-0600", ""},                // an empty list: never
      {"NODE 9:999/4660.0 T=2200-0600 A=HLO", "0123456"},      // no list: every day
      {"node 9:999/4660.0 d=3", "3"},
  };
  for (const Case& c : cases) {
    // Each of the 11 lines is parsed once for each weekday, 77 parses, so a node loaded on a wrong
    // day fails as surely as one missing on a right day.
    for (int day = 0; day < 7; ++day) {
      SCOPED_TRACE(std::string(c.line) + " on day " + std::to_string(day));
      // Turns the day into its digit and looks for it in the expected list: for day 3 the
      // character 3 is found in "135" and one node is expected.
      const bool expected =
          std::string_view(c.days).find(static_cast<char>('0' + day)) != std::string_view::npos;
      EXPECT_EQ(Parse(c.line, day).nodes.size(), expected ? 1u : 0u);
    }
  }
}

TEST(ReadConfiguration, NodeFields) {
  // The expected record of one NODE line: window hours and minutes, limits, flow type and
  // password. Where a line leaves out a field, the column holds the fallback: a window of zeros,
  // the global limits 40 and 50, FLO, or an empty password.
  struct Case {
    const char* line;
    // The window is read as two digits each for hour and minute, one separator of any kind, then
    // hour and minute again. In 2599-0060 the opening hour 25 is out of range and becomes 5, and
    // the minutes 99 and 60 become 0; hour 24 is accepted. An MS= outside 0 to 999 falls back on
    // the global 40, while text that is no number gives 0.
    std::uint16_t from_hour, from_minute, until_hour, until_minute, max_save, max_restore;
    // The first A= on the line counts, so A=CLO A=DLO gives CLO. The case of the letters does not
    // matter, and a type that is unknown or cut short, such as XYZ or DL, gives FLO.
    const char* flow_type;
    // The password is upper-cased and holds at most 8 characters, blanks included: secretpassword
    // becomes SECRETPA. In PWD=XA=HLO the A= is part of the password and does not set the flow
    // type, which stays FLO.
    const char* password;
  };
  // MAXSAVE 40 and MAXREST 50 stand before every line here.
  const Case cases[] = {
      {"NODE 9:999/4660.0 D=4 T=2200-0600 MS=030 MR=020 A=HLO", 22, 0, 6, 0, 30, 20, "HLO", ""},
      {"NODE 9:999/4660.0 D=4 T=2599-0060", 5, 0, 0, 0, 40, 50, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 T=2400-2400", 24, 0, 24, 0, 40, 50, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 T=0130x2345", 1, 30, 23, 45, 40, 50, "FLO", ""},  // any separator
      {"NODE 9:999/4660.0 D=4 T=-100-0600", 5, 0, 6, 0, 40, 50, "FLO", ""},
      {"NODE 9:999/4660.0 D=4", 0, 0, 0, 0, 40, 50, "FLO", ""},  // no T=: never open
      {"NODE 9:999/4660.0 D=4 MS=1000 MR=abc", 0, 0, 0, 0, 40, 0, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 MS=30 MR=7", 0, 0, 0, 0, 30, 7, "FLO", ""},  // end at the blank
      {"NODE 9:999/4660.0 D=4 MS=-5 MR=$10", 0, 0, 0, 0, 40, 16, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 MS= MR=999", 0, 0, 0, 0, 0, 999, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 A=XYZ", 0, 0, 0, 0, 40, 50, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 a=hlo", 0, 0, 0, 0, 40, 50, "HLO", ""},
      {"NODE 9:999/4660.0 D=4 A=CLO A=DLO", 0, 0, 0, 0, 40, 50, "CLO", ""},
      {"NODE 9:999/4660.0 D=4 A=DL", 0, 0, 0, 0, 40, 50, "FLO", ""},
      {"NODE 9:999/4660.0 D=4 PWD=secretpassword", 0, 0, 0, 0, 40, 50, "FLO", "SECRETPA"},
      {"NODE 9:999/4660.0 D=4 PWD=ab cd", 0, 0, 0, 0, 40, 50, "FLO", "AB CD"},
      {"NODE 9:999/4660.0 D=4 PWD=XA=HLO", 0, 0, 0, 0, 40, 50, "FLO", "XA=HLO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The two limits must stand before the NODE line, because a node takes the global limit in
    // force when its line is read. Values other than the built-in 30 show that the fallback comes
    // from these lines.
    const Configuration config = Parse(std::string("MAXSAVE 040\nMAXREST 050\n") + c.line);
    ASSERT_EQ(config.nodes.size(), 1u);
    const NodeEntry& n = config.nodes[0];
    // The address is the same on all lines here, so a field with an odd value must not disturb the
    // part in front of it.
    EXPECT_EQ(n.address, (NetAddress{9, 999, 4660, 0}));
    EXPECT_EQ(n.from_hour, c.from_hour);
    EXPECT_EQ(n.from_minute, c.from_minute);
    EXPECT_EQ(n.until_hour, c.until_hour);
    EXPECT_EQ(n.until_minute, c.until_minute);
    EXPECT_EQ(n.max_save, c.max_save);
    EXPECT_EQ(n.max_restore, c.max_restore);
    EXPECT_EQ(n.flow_type, c.flow_type);
    EXPECT_EQ(n.password, c.password);
    // source_line counts from 0: two lines stand before the NODE line. The notes in the
    // diagnostics count from 1 instead.
    EXPECT_EQ(n.source_line, 2u);
  }
}

// Checks the zone and file names made from a node's address, and that MAXSAVE lines between NODE
// lines act only on the nodes after them.
TEST(ReadConfiguration, NodeNamesAndLimitFallbacks) {
  const Configuration c = Parse(
      "ADDRESS 2:2448/4000.0\n"
      "NODE 2:2448/4001.0 D=4\n"
      "NODE 2:2448/4000.1 D=4\n"
      "NODE 1:1/7.0 D=4\n"
      "NODE  9:999/4660.0 D=4 MS=1000\n"  // blanks before the address are skipped
      "MAXSAVE 020\n"
      "NODE 9:999/1.0 D=4 MS=1000 MR=1000\n"
      "MAXSAVE -20\n"
      "NODE 9:999/2.0 D=4 MS=1000\n");
  // None of the lines has a T=, and all six nodes are loaded all the same: a window that never
  // opens does not keep a node out of the table.
  ASSERT_EQ(c.nodes.size(), 6u);
  EXPECT_EQ(c.nodes[0].zone_hex, "002");
  // Net and node as four hexadecimal digits each: 2448 is 0990 and 4001 is 0FA1.
  EXPECT_EQ(c.nodes[0].base_name, "09900FA1");
  // A point gets a file inside a folder named after its boss node (4000 is 0FA0) with the ending
  // .PNT, and the point number follows as eight hexadecimal digits.
  EXPECT_EQ(c.nodes[1].base_name, "09900FA0.PNT\\00000001");
  EXPECT_EQ(c.nodes[2].zone_hex, "001");
  // The numbers are padded with zeros, so that net 1 and node 7 also fill eight characters.
  EXPECT_EQ(c.nodes[2].base_name, "00010007");
  EXPECT_EQ(c.nodes[3].address, (NetAddress{9, 999, 4660, 0}));
  // The global limit in force when the line is read; a negative one gives 0.
  EXPECT_EQ(c.nodes[3].max_save, 30);
  // MS=1000 is out of range, and by now MAXSAVE 020 has been read, so the fallback is 20 and no
  // longer the 30 that the node before it got.
  EXPECT_EQ(c.nodes[4].max_save, 20);
  // No MAXREST line stands in this text, so the restore limit falls back on the default 30.
  // MAXSAVE does not touch it.
  EXPECT_EQ(c.nodes[4].max_restore, 30);
  // MAXSAVE -20 is in force for the last node, and a negative global limit is taken as 0.
  EXPECT_EQ(c.nodes[5].max_save, 0);
}

// The two ways to end without a usable configuration are told apart by their result and by what
// the screen shows. Each block has a Scratch of its own, so that no file and no screen row is left
// over from the block before.
TEST(ReadConfiguration, MissingFileAndMissingAddressEnds) {
  {
    test::Scratch scratch;
    EXPECT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kNotFound);
    EXPECT_EQ(scratch.console().RowText(1), "Error : TOLVANIX.CFG not found !");
    // One message row was written, so the cursor stands on row 2 and nothing follows the message.
    EXPECT_EQ(scratch.console().CursorRow(), 2);
  }
  {
    test::Scratch scratch;
    // The name is written in lower case while the messages say TOLVANIX.CFG, and the file must
    // still be found. A comment alone makes the file readable but leaves the address list empty.
    scratch.WriteFile("tolvanix.cfg", "; only a comment\r\n");
    EXPECT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kNoAddress);
    EXPECT_EQ(scratch.console().RowText(1), "Error : no ADDRESS found !");
    // An empty row separates the error from the advice below it. It is checked so that the advice
    // keeps its place on row 3.
    EXPECT_EQ(scratch.console().RowText(2), "");
    EXPECT_EQ(scratch.console().RowText(3), "Please define your Address in TOLVANIX.CFG");
    EXPECT_EQ(scratch.console().CursorRow(), 4);
  }
  {
    test::Scratch scratch;
    scratch.WriteFile("tolvanix.cfg", "");  // an empty file holds no ADDRESS either
    // The file exists, so the result must be kNoAddress; kNotFound is for a file that is not
    // there.
    EXPECT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kNoAddress);
  }
}

// Reads a real file through the platform, where Parse works on text: the directory and the weekday
// now come from the run context and not from arguments.
TEST(ReadConfiguration, ReadsTheFileOfTheCurrentDirectoryForToday) {
  // 5 March 2026 is a Thursday (4).
  test::Scratch scratch;
  scratch.MakeDirs("FIDO");
  // The lines end in CR LF as in a DOS file. One node is for today and one for Friday, which shows
  // that the weekday comes from the clock of the scratch platform.
  scratch.WriteFile(
      "FIDO/TOLVANIX.CFG",
      "ADDRESS 2:2448/4000.0\r\nNODE 2:2448/4001.0 D=4\r\nNODE 2:2448/4002.0 D=5\r\n");
  // Scratch starts in C:\, where there is no configuration. Without this change of directory the
  // file would not be found, and the default path checked below would not begin with C:\FIDO.
  ASSERT_EQ(scratch.ctx().platform.ChangeDirectory("C:\\FIDO"), platform::kOk);
  ASSERT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kLoaded);
  const Configuration& c = scratch.ctx().config;
  ASSERT_EQ(c.nodes.size(), 1u);
  // Node 4001 has D=4 and is loaded; 4002 with D=5 is left out.
  EXPECT_EQ(c.nodes[0].address.node, 4001);
  EXPECT_EQ(c.settings.outbound_path, "C:\\FIDO\\outbound");
  // The line for Friday is kept in the source although its node was not loaded, and the final line
  // end adds no fourth line.
  EXPECT_EQ(c.source.lines.size(), 3u);
  EXPECT_EQ(scratch.console().CursorRow(), 1);  // nothing shown
}

// The file is there but reading it fails, which must be told apart from a missing file. The screen
// gets a short message, and the error stream gets the path and the reason.
TEST(ReadConfiguration, AFileThatCannotBeReadIsReportedWithItsReason) {
  test::Scratch scratch;
  scratch.WriteFile("tolvanix.cfg", "ADDRESS 2:2448/4000.0\r\n");
  // The fault is set on the double after the file has been written. WriteFile goes past the
  // platform, so only the reader runs into it.
  scratch.fake().FailMatching("Read", "", platform::kReadFault);
  EXPECT_EQ(ReadConfiguration(scratch.ctx()), ConfigResult::kUnreadable);
  EXPECT_EQ(scratch.console().RowText(1), "Error : TOLVANIX.CFG cannot be read !");
  // The error stream names the file by its host path, which differs from run to run and from
  // system to system. The expected text is therefore built with Host, which uses the host's own
  // separators.
  EXPECT_EQ(scratch.fake().Stderr(), "tolvanix: cannot read configuration " +
                                         scratch.Host("tolvanix.cfg").string() + ": read fault\n");
}

}  // namespace
}  // namespace tvx::base

namespace tvx::base {
namespace {

// The sample system's configuration reads as its comments say, on every day of the week.
TEST(ReadConfiguration, TheSampleSystem) {
  // The build defines the source directory as a macro, so the sample is found whatever directory
  // the test runs in. The file is read straight from the host, not through a scratch drive.
  const auto path = std::filesystem::path(TOLVANIX_SOURCE_DIR) / "examples/system/tolvanix.cfg";
  // Opened in binary so that the line ends arrive as they stand in the file. Splitting them is the
  // task of SplitTextLines, not of the stream.
  std::ifstream in(path, std::ios::binary);
  // Without this check a missing sample would read as an empty text and fail further down with
  // misleading messages.
  ASSERT_TRUE(in) << path;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> lines = platform::SplitTextLines(text);
  // Indexed by weekday, 0 being Sunday. Node 4002 is loaded on Saturday and Sunday, 4001 on the
  // five days between, and 42 on Monday, Wednesday and Friday; point 4000.7 and node 4003 are
  // there on all seven days.
  const char* nodes_by_day[] = {
      "4002 4000.7 4003", "4001 4000.7 42 4003", "4001 4000.7 4003", "4001 4000.7 42 4003",
      "4001 4000.7 4003", "4001 4000.7 42 4003", "4002 4000.7 4003",
  };
  for (int day = 0; day < 7; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    // The directory is "C:", while the paths checked below lie in C:\FIDO. They can only come from
    // the sample's own lines, since a default would start directly at C:\.
    const Configuration c = ParseConfiguration(lines, day, "C:");
    EXPECT_EQ(c.own_addresses, (std::vector<NetAddress>{{2, 2448, 4000, 0}, {2, 244, 1200, 0}}));
    EXPECT_EQ(c.settings.sysop_name, "Vasko Bobo");
    EXPECT_EQ(c.settings.outbound_path, "C:\\FIDO\\OUTBOUND");
    EXPECT_EQ(c.settings.netmail_path, "C:\\FIDO\\NETMAIL");
    EXPECT_EQ(c.settings.backup_path, "C:\\FIDO\\SAVE");
    EXPECT_EQ(c.settings.log_file_name, "C:\\FIDO\\TOLVANIX.LOG");
    EXPECT_EQ(c.settings.log_level, 3);
    EXPECT_EQ(c.settings.statistics_file, "C:\\FIDO\\TOLVSTAT");
    EXPECT_TRUE(c.settings.stat_mail);
    EXPECT_EQ(c.settings.global_max_save, 30);
    EXPECT_EQ(c.settings.global_max_restore, 30);
    EXPECT_EQ(c.flag_files.size(), 2u);
    std::string loaded;
    // Writes the loaded nodes as one text in table order, so a single comparison checks which
    // nodes are there and in what order.
    for (const NodeEntry& node : c.nodes) {
      if (!loaded.empty()) loaded += ' ';
      loaded += std::to_string(node.address.node);
      // The point is added only when it is not 0, so 4000.7 appears as such and an ordinary node
      // as its bare number.
      if (node.address.point != 0) loaded += "." + std::to_string(node.address.point);
    }
    EXPECT_EQ(loaded, nodes_by_day[day]);
    // A rewrite without changes keeps every line of the sample below its new header.
    const std::vector<std::string> rewritten = RewrittenLines(c, {2026, 3, 5, 22, 10, 0, 4});
    // The rewrite adds four lines: three stand ahead of the sample's lines and one behind them. It
    // has to be an ASSERT, because the comparison below has no end for the second range and would
    // run past a shorter result.
    ASSERT_EQ(rewritten.size(), lines.size() + 4);
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), rewritten.begin() + 3));
  }
}

}  // namespace
}  // namespace tvx::base

namespace tvx::base {
namespace {

// Writes each note as "line: text" on a row of its own, in the order in which the reader stored
// them. Lines count from 1 here, so a line behind one ADDRESS line is number 2.
std::string NotesOf(const Configuration& c) {
  std::string text;
  for (const ConfigNote& note : c.diagnostics.notes) {
    text += std::to_string(note.line) + ": " + note.text + "\n";
  }
  return text;
}

// Every line that is ignored, clamped or read otherwise than it looks gets one note that says
// what it was read as; the line stands on line 2, after a good ADDRESS.
TEST(ConfigNotes, EachSlipIsToldWithWhatItWasReadAs) {
  struct Case {
    const char* line;
    // Often only the beginning of the note or a part of it, since the test searches for it. The
    // full wording is checked in EveryKeywordsNotesWordForWord.
    const char* note;  // expected note of line 2 ("" = none)
  };
  // In T=08:00-20:00 the fixed columns cut the text into 08, :0, a separator, -2 and 0:, which is
  // read as 0800-0200. In MAXSAVE with two blanks the value starts with the second blank, so its
  // first three characters are a blank, 1 and 0, and the result is 10. MS=3O ends in the letter O
  // and is no number.
  const Case cases[] = {
      {"OUTBOUD C:\\FIDO\\OUT", "\"OUTBOUD\" is not a keyword: the line is ignored (OUTBOUND?)"},
      {"NODE 2:5047/2 T=08:00-20:00", "T=08:00-20:00 is read as 0800-0200"},
      {"NODE 2:5047/2 T=2200-0600 MS=3O", "MS=3O is read as 0"},
      {"NODE 2:5047/2 T=2200-0600 MS=1000", "MS=1000 is outside 0 to 999: the global limit 30"},
      {"NODE 2:5047:1 T=2200-0600", "node address 2:5047:1 is read as 2:0/0.0"},
      {"NODE 2:5047/2 T=2200-0600 A=XYZ", "A=XYZ is read as FLO"},
      {"NODE 2:5047/2 D=1-5 T=2200-0600", "D=1-5 is read as the days 1, 5"},
      {"NODE 2:5047/2", "no T=: the window is 0000-0000 and never opens"},
      {"NODE 2:5047/2 T=2200-0600 PWD=AB MS=030",
       "PWD= is not last on the line: the password swallows the start of \"MS=030\""},
      {"STATMAIL  TRUE", "two blanks after STATMAIL: read as FALSE, not TRUE"},
      {"MAXSAVE  100", "two blanks after MAXSAVE: read as 10, not 100"},
      {"FLAGS  C:\\STOP", "two blanks after FLAGS: read as \" C:\\STOP\", not \"C:\\STOP\""},
      {"LOGLEVEL  2", ""},  // the number rule skips the blank: read as it looks
      {"ADDRESS 2:5047:1", "ADDRESS 2:5047:1 is read as 2:0/0.0"},
      {"ADDRESS 2:5047/1", ""},
      {"LOGLEVEL 7", "LOGLEVEL 7 is outside 0 to 3: read as 3"},
      {"LOGLEVEL x", "LOGLEVEL \"x\" is read as 0"},
      {"STATMAIL YES", "STATMAIL \"YES\" is read as FALSE"},
      {"MAXSAVE 1000", "MAXSAVE \"1000\" is read as 100"},
      {"NETMAIL C:\\", "NETMAIL \"C:\\\" has 3 characters or fewer: \"C:\\FIDO\\NET\" is used"},
      {"SYSOPNAME Vasko", "read as SYSOP with the value \"AME Vasko\""},
      {"  ADDRESS 2:5047/1", "starts with a blank: the line is ignored (a keyword counts"},
      {"NODE 2:5047/2 T=2200-0600 MS =030", "\"MS\" is no NODE field (D=, T=, MS=, MR=, A=, PWD=)"},
      {"NODE 2:5047/2 T=2200-0600 T=0100-0200",
       "T= stands twice: the first counts, \"T=0100-0200\""},
      {"NODE 2:5047/2 T=2200-0600 PWD=ABCDEFGH MS=030",
       "PWD= is not last on the line: the password is the 8 characters after PWD="},
      {"NODE 2:5047/2 T=2200-0600 PWD=AB CD",
       "the password holds a blank: its 8 characters are read blanks included"},
      {"; a comment", ""},
      {"", ""},
      {"NODE 2:5047/2 D=0123456 T=2200-0600 MS=030 MR=030 A=hlo PWD=SECRET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Configuration config = Parse(std::string("ADDRESS 2:5047/1\n") + c.line + "\n");
    const std::string notes = NotesOf(config);
    // An empty expectation means that no note at all may appear; a search for an empty text would
    // succeed whatever was found.
    if (*c.note == '\0') {
      EXPECT_EQ(notes, "");
    } else {
      // The line number is part of the search, so the right text on a wrong line fails. Further
      // notes on the same line are allowed here.
      EXPECT_NE(notes.find(std::string("2: ") + c.note), std::string::npos) << notes;
    }
  }
}

TEST(ConfigNotes, OverriddenLinesAndTableLimits) {
  // SYSOP may stand once, and the later line counts. The note belongs to the earlier line, which
  // has lost its effect, and names the later one.
  std::string text = "SYSOP A\nSYSOP B\n";
  for (int i = 0; i < 21; ++i) text += "ADDRESS 2:5047/" + std::to_string(i + 1) + "\n";
  const Configuration c = Parse(text);
  const std::string notes = NotesOf(c);
  EXPECT_NE(notes.find("1: SYSOP is given again on line 2: this line does nothing"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("23: an ADDRESS line beyond the 20 own addresses: ignored"),
            std::string::npos)
      << notes;
}

// The notes explain the reader's rules, they do not change them: every NODE line of any day is
// listed as it would load, and what the run holds is the same as without the notes.
TEST(ConfigNotes, NodesOfEveryDayAreListedAndTheRecordsStayAsRead) {
  const Configuration c = Parse(
      "ADDRESS 2:5047/1\nNODE 2:5047/2 D=4 T=08:00-20:00 MS=3O\nNODE 2:5047/3 D=5 "
      "T=2200-0600\n");
  // The diagnostics list both nodes, while the configuration below holds only the one for day 4. A
  // change that loads from the diagnostics list must therefore look at loaded_today.
  ASSERT_EQ(c.diagnostics.nodes.size(), 2u);
  EXPECT_TRUE(c.diagnostics.nodes[0].loaded_today);
  EXPECT_FALSE(c.diagnostics.nodes[1].loaded_today);
  EXPECT_EQ(c.diagnostics.nodes[1].entry.address.node, 3);
  ASSERT_EQ(c.nodes.size(), 1u);
  EXPECT_EQ(c.nodes[0].from_hour, 8);
  // Although a note tells of the misread window, the closing hour stays 2 and is not corrected to
  // the 20 that was probably meant.
  EXPECT_EQ(c.nodes[0].until_hour, 2);
  EXPECT_EQ(c.nodes[0].max_save, 0);
  // The diagnostics hold the same misread value as the loaded node, so a report shows what the run
  // will really do.
  EXPECT_EQ(c.diagnostics.nodes[0].entry.until_hour, c.nodes[0].until_hour);
}

}  // namespace
}  // namespace tvx::base

namespace tvx::base {
namespace {

/// `count` lines: `before`, the numbers 1 to `count`, `after`.
std::string Repeated(std::string_view before, int count, std::string_view after) {
  // Builds a table that is too long from numbered lines. The numbers start at 1, so
  // Repeated("FLAGS C:\\F", 11, "\n") ends with FLAGS C:\F11, and a count of 0 gives an empty
  // text.
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += std::string(before) + std::to_string(i) + std::string(after);
  return text;
}

// Every note of every keyword, whole: the notes of the lines of each configuration below,
// word for word and nothing else (each text begins with a good ADDRESS unless the case is
// about ADDRESS).
TEST(ConfigNotes, EveryKeywordsNotesWordForWord) {
  struct Case {
    const char* name;
    // A std::string and not a plain pointer, because some texts are put together with Repeated
    // when the test runs.
    std::string text;
    // The notes as NotesOf writes them, each with its closing line feed; an empty text means that
    // the lines are read without remark.
    std::string notes;  // "line: text" each, in their order
  };
  const Case cases[] = {
      {"a keyword behind blanks", std::string("ADDRESS 2:5047/1\n  ADDRESS 2:5047/2\n"),
       "2: starts with a blank: the line is ignored (a keyword counts only at the start of a "
       "line)\n"},
      {"a tab in front", std::string("ADDRESS 2:5047/1\n\tfoo bar\n"),
       "2: starts with a blank: the line is ignored\n"},
      {"no keyword behind blanks", std::string("ADDRESS 2:5047/1\n  foo\n"),
       "2: starts with a blank: the line is ignored\n"},
      {"a typing slip", std::string("ADDRESS 2:5047/1\nOUTBOUD C:\\FIDO\\OUT\n"),
       "2: \"OUTBOUD\" is not a keyword: the line is ignored (OUTBOUND?)\n"},
      {"no keyword near", std::string("ADDRESS 2:5047/1\nXYZZY 12\n"),
       "2: \"XYZZY\" is not a keyword: the line is ignored\n"},
      {"a typing slip in lower case", std::string("ADDRESS 2:5047/1\noutboud x\n"),
       "2: \"outboud\" is not a keyword: the line is ignored (OUTBOUND?)\n"},
      {"comment, empty and blank lines", std::string("ADDRESS 2:5047/1\n; a comment\n\n   \n"), ""},
      {"SYSOP with letters after it", std::string("ADDRESS 2:5047/1\nSYSOPNAME Vasko\n"),
       "2: read as SYSOP with the value \"AME Vasko\": a keyword counts on its first 5 letters "
       "whatever follows them\n"},
      {"NODE with letters after it", std::string("ADDRESS 2:5047/1\nNODES 2:5047/2 T=2200-0600\n"),
       "2: read as NODE with the value \" 2:5047/2 T=2200-0600\": a keyword counts on its first 4 "
       "letters whatever follows them\n2: \"2:5047/2\" is no NODE field (D=, T=, MS=, MR=, A=, "
       "PWD=): ignored\n"},
      {"LOGLEVEL with letters after it", std::string("ADDRESS 2:5047/1\nLOGLEVELX 2\n"),
       "2: read as LOGLEVEL with the value \" 2\": a keyword counts on its first 8 letters "
       "whatever follows them\n"},
      {"SYSOP twice", std::string("ADDRESS 2:5047/1\nSYSOP A\nSYSOP B\n"),
       "2: SYSOP is given again on line 3: this line does nothing\n"},
      {"LOGLEVEL twice, both out of range",
       std::string("ADDRESS 2:5047/1\nLOGLEVEL 7\nLOGLEVEL 9\n"),
       "2: LOGLEVEL 7 is outside 0 to 3: read as 3\n2: LOGLEVEL is given again on line 3: this "
       "line does nothing\n3: LOGLEVEL 9 is outside 0 to 3: read as 3\n"},
      {"letters after the keyword and two blanks", std::string("ADDRESS 2:5047/1\nSYSOPX  Vasko\n"),
       "2: read as SYSOP with the value \"  Vasko\": a keyword counts on its first 5 letters "
       "whatever follows them\n2: two blanks after SYSOP: read as \"  Vasko\", not \"Vasko\"\n"},
      {"LOGFILE three times",
       std::string("ADDRESS 2:5047/1\nLOGFILE a.log\nLOGFILE b.log\nLOGFILE c.log\n"),
       "2: LOGFILE is given again on line 3: this line does nothing\n3: LOGFILE is given again on "
       "line 4: this line does nothing\n"},
      {"two blanks: STATMAIL", std::string("ADDRESS 2:5047/1\nSTATMAIL  TRUE\n"),
       "2: two blanks after STATMAIL: read as FALSE, not TRUE\n"},
      {"two blanks: MAXSAVE", std::string("ADDRESS 2:5047/1\nMAXSAVE  100\n"),
       "2: two blanks after MAXSAVE: read as 10, not 100\n"},
      {"two blanks: MAXREST", std::string("ADDRESS 2:5047/1\nMAXREST  100\n"),
       "2: two blanks after MAXREST: read as 10, not 100\n"},
      {"two blanks: FLAGS", std::string("ADDRESS 2:5047/1\nFLAGS  C:\\STOP\n"),
       "2: two blanks after FLAGS: read as \" C:\\STOP\", not \"C:\\STOP\"\n"},
      {"two blanks: LOGLEVEL", std::string("ADDRESS 2:5047/1\nLOGLEVEL  2\n"), ""},
      {"two blanks: SYSOP", std::string("ADDRESS 2:5047/1\nSYSOP  Vasko\n"),
       "2: two blanks after SYSOP: read as \" Vasko\", not \"Vasko\"\n"},
      {"two blanks: OUTBOUND", std::string("ADDRESS 2:5047/1\nOUTBOUND  C:\\FIDO\\OUT\n"),
       "2: two blanks after OUTBOUND: read as \" C:\\FIDO\\OUT\", not \"C:\\FIDO\\OUT\"\n"},
      {"two blanks: NETMAIL", std::string("ADDRESS 2:5047/1\nNETMAIL  C:\\NET\n"),
       "2: two blanks after NETMAIL: read as \" C:\\NET\", not \"C:\\NET\"\n"},
      {"two blanks: BACKUP", std::string("ADDRESS 2:5047/1\nBACKUP  C:\\B\\X\n"),
       "2: two blanks after BACKUP: read as \" C:\\B\\X\", not \"C:\\B\\X\"\n"},
      {"two blanks: LOGFILE", std::string("ADDRESS 2:5047/1\nLOGFILE  x.log\n"),
       "2: two blanks after LOGFILE: read as \" X.LOG\", not \"X.LOG\"\n"},
      {"two blanks: STATIST", std::string("ADDRESS 2:5047/1\nSTATIST  s.txt\n"),
       "2: two blanks after STATIST: read as \" S.TXT\", not \"S.TXT\"\n"},
      {"two blanks: ADDRESS", std::string("ADDRESS 2:5047/1\nADDRESS  2:5047/3\n"), ""},
      {"blanks only after the keyword", std::string("ADDRESS 2:5047/1\nSYSOP   \n"), ""},
      {"ADDRESS not an address", std::string("ADDRESS 2:5047/1\nADDRESS 2:5047:1\n"),
       "2: ADDRESS 2:5047:1 is read as 2:0/0.0\n"},
      {"ADDRESS with a bad point", std::string("ADDRESS 2:5047/1\nADDRESS 2:5047/1.x\n"),
       "2: ADDRESS 2:5047/1.x is read as 2:5047/1.0\n"},
      {"ADDRESS good, in lower case", std::string("address 2:5047/1.0\n"), ""},
      {"ADDRESS beyond the table", Repeated("ADDRESS 2:5047/", 21, "\n"),
       "21: an ADDRESS line beyond the 20 own addresses: ignored\n"},
      {"FLAGS beyond the table",
       std::string("ADDRESS 2:5047/1\n") + Repeated("FLAGS C:\\F", 11, "\n"),
       "12: a FLAGS line beyond the 10 flag files: ignored\n"},
      {"NETMAIL short", std::string("ADDRESS 2:5047/1\nNETMAIL C:\\\n"),
       "2: NETMAIL \"C:\\\" has 3 characters or fewer: \"C:\\FIDO\\NET\" is used instead\n"},
      {"NETMAIL of 4 characters", std::string("ADDRESS 2:5047/1\nNETMAIL C:\\N\n"), ""},
      {"NETMAIL of 4 characters with its separator",
       std::string("ADDRESS 2:5047/1\nNETMAIL C:\\N\\\n"), ""},
      {"OUTBOUND short", std::string("ADDRESS 2:5047/1\nOUTBOUND C:\\\n"),
       "2: OUTBOUND \"C:\\\" has 3 characters or fewer: \"C:\\FIDO\\OUTBOUND\" is used instead\n"},
      {"OUTBOUND of 4 characters without its separator",
       std::string("ADDRESS 2:5047/1\nOUTBOUND C:\\O\\\n"), ""},
      {"OUTBOUND long enough", std::string("ADDRESS 2:5047/1\nOUTBOUND C:\\OU\\\n"), ""},
      {"BACKUP short", std::string("ADDRESS 2:5047/1\nBACKUP C:\n"),
       "2: BACKUP \"C:\" has 3 characters or fewer: \"C:\\FIDO\" is used instead\n"},
      {"BACKUP long enough", std::string("ADDRESS 2:5047/1\nBACKUP C:\\B\\X\n"), ""},
      {"NETMAIL keeps its separator", std::string("ADDRESS 2:5047/1\nNETMAIL C:X\\\n"), ""},
      {"OUTBOUND drops its separator", std::string("ADDRESS 2:5047/1\nOUTBOUND C:X\\\n"),
       "2: OUTBOUND \"C:X\\\" has 3 characters or fewer: \"C:\\FIDO\\OUTBOUND\" is used instead\n"},
      {"BACKUP drops its separator", std::string("ADDRESS 2:5047/1\nBACKUP C:X\\\n"),
       "2: BACKUP \"C:X\\\" has 3 characters or fewer: \"C:\\FIDO\" is used instead\n"},
      {"LOGLEVEL above 3", std::string("ADDRESS 2:5047/1\nLOGLEVEL 7\n"),
       "2: LOGLEVEL 7 is outside 0 to 3: read as 3\n"},
      {"LOGLEVEL below 0", std::string("ADDRESS 2:5047/1\nLOGLEVEL -1\n"),
       "2: LOGLEVEL -1 is outside 0 to 3: read as 3\n"},
      {"LOGLEVEL no number", std::string("ADDRESS 2:5047/1\nLOGLEVEL x\n"),
       "2: LOGLEVEL \"x\" is read as 0\n"},
      {"LOGLEVEL good", std::string("ADDRESS 2:5047/1\nLOGLEVEL 3\n"), ""},
      {"LOGLEVEL hexadecimal", std::string("ADDRESS 2:5047/1\nLOGLEVEL $2\n"), ""},
      {"STATMAIL YES", std::string("ADDRESS 2:5047/1\nSTATMAIL YES\n"),
       "2: STATMAIL \"YES\" is read as FALSE (only TRUE, exactly, is true)\n"},
      {"STATMAIL true in lower case", std::string("ADDRESS 2:5047/1\nSTATMAIL true\n"), ""},
      {"STATMAIL TRUE", std::string("ADDRESS 2:5047/1\nSTATMAIL TRUE\n"), ""},
      {"STATMAIL FALSE", std::string("ADDRESS 2:5047/1\nSTATMAIL FALSE\n"), ""},
      {"MAXSAVE of 4 digits", std::string("ADDRESS 2:5047/1\nMAXSAVE 1000\n"),
       "2: MAXSAVE \"1000\" is read as 100 (from its first 3 characters)\n"},
      {"MAXSAVE good", std::string("ADDRESS 2:5047/1\nMAXSAVE 030\n"), ""},
      {"MAXSAVE no number", std::string("ADDRESS 2:5047/1\nMAXSAVE 3O\n"),
       "2: MAXSAVE \"3O\" is read as 0 (from its first 3 characters)\n"},
      {"MAXREST of 5 digits", std::string("ADDRESS 2:5047/1\nMAXREST 12345\n"),
       "2: MAXREST \"12345\" is read as 123 (from its first 3 characters)\n"},
      {"MAXREST good", std::string("ADDRESS 2:5047/1\nMAXREST 99\n"), ""},
      {"SYSOP, LOGFILE, STATIST good",
       std::string("ADDRESS 2:5047/1\nSYSOP x\nLOGFILE x.log\nSTATIST s\n"), ""},
      {"NODE address", std::string("ADDRESS 2:5047/1\nNODE 2:5047:1 T=2200-0600\n"),
       "2: node address 2:5047:1 is read as 2:0/0.0\n"},
      {"NODE beyond the table",
       std::string("ADDRESS 2:5047/1\n") + Repeated("NODE 2:1/", 501, " T=2200-0600\n"),
       "502: a NODE line for today beyond the 500 nodes of today: ignored\n"},
      {"NODE of another day beyond the table",
       std::string("ADDRESS 2:5047/1\n") + Repeated("NODE 2:1/", 500, " T=2200-0600\n") +
           std::string("NODE 2:2/1 D=5 T=2200-0600\n"),
       ""},
      {"NODE unknown field", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MS =030\n"),
       "2: \"MS\" is no NODE field (D=, T=, MS=, MR=, A=, PWD=): ignored\n2: \"=030\" is no NODE "
       "field (D=, T=, MS=, MR=, A=, PWD=): ignored\n"},
      {"NODE T= twice", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 T=0100-0200\n"),
       "2: T= stands twice: the first counts, \"T=0100-0200\" is ignored\n"},
      {"NODE PWD= twice",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 PWD=AB PWD=CD\n"),
       "2: PWD= is not last on the line: the password swallows the start of \"PWD=CD\"\n"},
      {"NODE MS= twice", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MS=1 MS=2\n"),
       "2: MS= stands twice: the first counts, \"MS=2\" is ignored\n"},
      {"NODE days with a dash", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 D=1-5 T=2200-0600\n"),
       "2: D=1-5 is read as the days 1, 5 (only the digits 0 to 6 of its first 7 characters "
       "count)\n"},
      {"NODE days of 8 characters",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 D=01234567 T=2200-0600\n"),
       "2: D=01234567 is read as the days 0, 1, 2, 3, 4, 5, 6 (only the digits 0 to 6 of its first "
       "7 characters count)\n"},
      {"NODE days none", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 D=xyz T=2200-0600\n"),
       "2: D=XYZ is read as the days (none) (only the digits 0 to 6 of its first 7 characters "
       "count)\n"},
      {"NODE days good", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 D=0123456 T=2200-0600\n"),
       ""},
      {"NODE window with colons", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=08:00-20:00\n"),
       "2: T=08:00-20:00 is read as 0800-0200\n"},
      {"NODE window short", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-060\n"),
       "2: T=2200-060 is read as 2200-0600\n"},
      {"NODE window out of range", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2500-0600\n"),
       "2: T=2500-0600 is read as 0500-0600\n"},
      {"NODE no window", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2\n"),
       "2: no T=: the window is 0000-0000 and never opens\n"},
      {"NODE MS= no number", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MS=3O\n"),
       "2: MS=3O is read as 0\n"},
      {"NODE MS= above 999", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MS=1000\n"),
       "2: MS=1000 is outside 0 to 999: the global limit 30 is used\n"},
      {"NODE MS= below 0 with a global limit",
       std::string("MAXSAVE 050\nADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MS=-1\n"),
       "3: MS=-1 is outside 0 to 999: the global limit 50 is used\n"},
      {"NODE MR= no number", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MR=x\n"),
       "2: MR=X is read as 0\n"},
      {"NODE MR= above 999 with a negative global limit",
       std::string("MAXREST -5\nADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 MR=1000\n"),
       "3: MR=1000 is outside 0 to 999: the global limit 0 is used\n"},
      {"NODE flow type unknown", std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 A=XYZ\n"),
       "2: A=XYZ is read as FLO\n"},
      {"NODE flow type in lower case",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 A=hlo\n"), ""},
      {"NODE password swallows a field",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 PWD=AB MS=030\n"),
       "2: PWD= is not last on the line: the password swallows the start of \"MS=030\"\n"},
      {"NODE password of 8 and more",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 PWD=ABCDEFGH MS=030\n"),
       "2: PWD= is not last on the line: the password is the 8 characters after PWD=, blanks "
       "included, whatever follows\n"},
      {"NODE password with a blank",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 PWD=AB CD\n"),
       "2: the password holds a blank: its 8 characters are read blanks included\n"},
      {"NODE password and words beyond",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 PWD=AB       XYZ\n"),
       "2: \"XYZ\" is no NODE field (D=, T=, MS=, MR=, A=, PWD=): ignored\n2: PWD= is not last on "
       "the line: the password is the 8 characters after PWD=, blanks included, whatever "
       "follows\n"},
      {"NODE password last",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 T=2200-0600 PWD=SECRET\n"), ""},
      {"NODE everything good",
       std::string("ADDRESS 2:5047/1\nNODE 2:5047/2 D=0123456 T=2200-0600 MS=030 MR=030 A=hlo "
                   "PWD=SECRET\n"),
       ""},
      {"NODE in lower case", std::string("ADDRESS 2:5047/1\nnode 2:5047/2 t=2200-0600 ms=3o\n"),
       "2: MS=3O is read as 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole text of all notes, so an additional note, a missing one or a changed
    // order fails too. Any new wording in the reader has to be carried over to the table above.
    EXPECT_EQ(NotesOf(Parse(c.text)), c.notes);
  }
}

}  // namespace
}  // namespace tvx::base

namespace tvx::base {
namespace {

// Lines cut short anywhere in their keyword, field or value: read without fault, and the notes
// name each one's line.
TEST(ConfigNotes, LinesCutShortAnywhere) {
  // One complete line of each kind whose value is cut by position or searched for fields: the
  // reader must not reach past the end when such a line stops early.
  const std::string full[] = {
      "NODE 2:5047/2 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO PWD=SECRET",
      "ADDRESS 2:5047/1.0",
      "OUTBOUND C:\\OUT\\",
      "MAXSAVE 030",
      "STATMAIL TRUE",
      "LOGLEVEL 3",
      "SYSOP Joe",
  };
  for (const std::string& line : full) {
    // Goes from the empty line to the whole one, both included. SYSOP Joe has 9 characters and so
    // gives 10 texts, from "" through "SYS" and "SYSOP " to the full line.
    for (std::size_t length = 0; length <= line.size(); ++length) {
      SCOPED_TRACE(line.substr(0, length));
      const Configuration c = Parse("ADDRESS 2:5047/1\n" + line.substr(0, length) + "\n ");
      for (const ConfigNote& note : c.diagnostics.notes) {
        EXPECT_EQ(note.line, 2u) << note.text;
        EXPECT_FALSE(note.text.empty());
      }
    }
  }
}

}  // namespace
}  // namespace tvx::base
