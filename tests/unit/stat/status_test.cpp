// The status of a node in each state of its outbound and backup tree, as its rows of the
// --status table show it, and the window's next changes by the rule SAVE decides with. A
// scratch drive C: with the outbound C:\FD\OUT (C:\FD\OUT.001 for zone 1), the backup tree
// C:\SAVE and attached files in C:\FILES; the clock stands at Thursday 5 March 2026, 22:10:01.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/context.h"
#include "base/text.h"
#include "save/save_pass.h"
#include "stat/queue.h"
#include "stat/stat_table.h"
#include "stat/status_view.h"
#include "support/scratch.h"

namespace tvx::stat {
namespace {

const platform::LocalTime kNow = {2026, 3, 5, 22, 10, 1, 4};

/// A file of the case: where, what it holds, and how long ago it last changed.
struct CaseFile {
  std::string path;
  std::string content;
  std::int64_t age = 0;
};

struct StatusCase {
  std::string name;
  base::NetAddress address;
  std::vector<CaseFile> files;
  std::vector<std::string> rows;  // the node's lines of the table
  std::size_t attention = 0;
  std::string unreadable = {};  // a part of the path of a file whose opening fails
};

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text += std::string(line) + "\r\n";
  return text;
}

class StatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusTest, RowsOfTheTable) {
  const StatusCase& c = GetParam();
  test::Scratch scratch(kNow);
  base::RunContext& ctx = scratch.ctx();
  base::Settings& s = ctx.config.settings;
  s.outbound_path = "C:\\FD\\OUT";
  s.backup_path = "C:\\SAVE";
  s.main_zone_hex = "002";
  for (const char* dir : {"FD/OUT/00020001.PNT", "FD/OUT.001", "SAVE/FD/OUT/00020001.PNT",
                          "SAVE/FD/OUT.001", "FILES"}) {
    scratch.MakeDirs(dir);
  }
  scratch.WriteFile("FILES/A.ZIP", std::string(1000, 'a'));
  scratch.WriteFile("FILES/B.ZIP", std::string(250, 'b'));
  base::NodeEntry node;
  node.address = c.address;
  node.zone_hex = base::ZoneExtension(c.address.zone);
  node.base_name = base::OutboundBaseName(c.address.net, c.address.node, c.address.point);
  node.from_hour = 22;
  node.until_hour = 6;
  node.max_save = 5;
  node.max_restore = 30;
  node.flow_type = "HLO";
  ctx.config.nodes.push_back(node);
  const auto now = std::chrono::sys_seconds(std::chrono::seconds(platform::EpochSecondsOf(kNow)));
  for (const CaseFile& file : c.files) {
    scratch.WriteFile(file.path, file.content);
    std::filesystem::last_write_time(
        scratch.Host(file.path),
        std::chrono::file_clock::from_sys(now - std::chrono::seconds(file.age)));
  }

  if (!c.unreadable.empty()) {
    scratch.fake().FailMatching("OpenFile", c.unreadable, platform::kAccessDenied);
  }
  const StatusReport report = ReadStatus(ctx);
  const std::vector<std::string> table = StatusTable(report);
  // The title, the header and a rule; the node's rows; a rule and two lines of totals.
  ASSERT_GE(table.size(), 6u);
  const std::vector<std::string> rows(table.begin() + 3, table.end() - 3);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(report.AttentionCount(), c.attention);
  for (const std::string& line : table) EXPECT_LE(line.size(), 80u) << line;
  // The totals are the figures the statistics count.
  save::ListedFolders listed;
  save::OutboundFolder outbound(ctx.platform, ctx.config.settings.outbound_path);
  const NodeCounts counts = CountNode(ctx, node, listed, outbound);
  EXPECT_EQ(table[table.size() - 2], " Total, 1 node" + std::string(42, ' ') +
                                         RightAligned(std::to_string(counts.outbound), 11) + " " +
                                         RightAligned(std::to_string(counts.saved), 11));
}

const char* const kOpen = "2200-0600 open   closes 03-06 06:00";

INSTANTIATE_TEST_SUITE_P(
    States, StatusTest,
    testing::Values(
        StatusCase{"Empty",
                   {2, 2, 1, 0},
                   {},
                   {std::string(" 2:2/1.0            ") + kOpen + "           0           0",
                    "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 0 CLO 0  held 0"}},
        StatusCase{"HeldOnly",
                   {2, 2, 1, 0},
                   {{"SAVE/FD/OUT/00020001.tmp", Lines({"^C:\\FILES\\A.ZIP"}), 3 * 3600}},
                   {std::string(" 2:2/1.0            ") + kOpen + "           0        1000",
                    "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 0 CLO 0  held 1  held >= 3h00m"}},
        StatusCase{
            "WaitingOnly",
            {2, 2, 1, 0},
            {{"FD/OUT/00020001.hlo", Lines({"C:\\FILES\\A.ZIP", "C:\\FD\\OUT\\00020001.PKT"}), 60}},
            {std::string(" 2:2/1.0            ") + kOpen + "        1000           0",
             "    MR 030 MS 005  waiting FLO 0 HLO 1 DLO 0 CLO 0  held 0"}},
        StatusCase{"BothFlavoursAndHeld",
                   {2, 2, 1, 0},
                   {{"FD/OUT/00020001.flo", Lines({"^C:\\FILES\\A.ZIP"}), 60},
                    {"FD/OUT/00020001.clo", Lines({"C:\\FILES\\B.ZIP", "C:\\FILES\\B.ZIP"}), 60},
                    {"SAVE/FD/OUT/00020001.tmp", Lines({"^C:\\FILES\\B.ZIP"}), 2 * 86400 + 7200}},
                   {std::string(" 2:2/1.0            ") + kOpen + "        1500         250",
                    "    MR 030 MS 005  waiting FLO 1 HLO 0 DLO 0 CLO 2  held 1  held >= 2d02h"}},
        StatusCase{"APoint",
                   {2, 2, 1, 1},
                   {{"FD/OUT/00020001.PNT/00000001.flo", Lines({"C:\\FILES\\A.ZIP"}), 60},
                    {"SAVE/FD/OUT/00020001.PNT/00000001.tmp", Lines({"C:\\FILES\\B.ZIP"}), 90}},
                   {std::string(" 2:2/1.1            ") + kOpen + "        1000         250",
                    "    MR 030 MS 005  waiting FLO 1 HLO 0 DLO 0 CLO 0  held 1  held >= 1m"}},
        StatusCase{"ALongAddress",
                   {2, 32767, 32767, 32767},
                   {},
                   {" 2:32767/32767.32767",
                    std::string("                    ") + kOpen + "           0           0",
                    "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 0 CLO 0  held 0"}},
        StatusCase{"AnotherZone",
                   {1, 105, 42, 0},
                   {{"FD/OUT.001/0069002a.dlo", Lines({"C:\\FILES\\B.ZIP"}), 60},
                    // The main zone's files of the same numbers are another node's.
                    {"FD/OUT/0069002a.dlo", Lines({"C:\\FILES\\A.ZIP"}), 60}},
                   {std::string(" 1:105/42.0         ") + kOpen + "         250           0",
                    "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 1 CLO 0  held 0"}},
        StatusCase{
            "ABusyAndAStaleCallFlag",
            {2, 2, 1, 0},
            {{"FD/OUT/00020001.bsy", "", 2 * 3600},
             {"FD/OUT/00020001.csy", "", 13 * 3600},
             {"FD/OUT/00020001.try", "", 45}},
            {std::string(" 2:2/1.0            ") + kOpen + "           0           0",
             "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 0 CLO 0  held 0  .bsy 2h00m",
             "    .csy 13h00m  .try 45s",
             "    ! .csy flag stands for 13h00m: SAVE leaves the node alone while it stands"},
            1},
        StatusCase{"AnUnsettledJournal",
                   {2, 2, 1, 0},
                   {{"SAVE/FD/OUT/00020001.jnl", "#\r\n", 60}},
                   {std::string(" 2:2/1.0            ") + kOpen + "           0           0",
                    "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 0 CLO 0  held 0  journal unsettled",
                    "    ! a move was left unfinished (its journal stands): SAVE settles it first"},
                   1},
        StatusCase{"AListThatCannotBeRead",
                   {2, 2, 1, 0},
                   {{"SAVE/FD/OUT/00020001.tmp", Lines({"^C:\\FILES\\A.ZIP"}), 60}},
                   {std::string(" 2:2/1.0            ") + kOpen + "           0           0",
                    "    MR 030 MS 005  waiting FLO 0 HLO 0 DLO 0 CLO 0  held 0",
                    "    ! a flow file or the backup list cannot be read"},
                   1,
                   "00020001.tmp"}),
    [](const testing::TestParamInfo<StatusCase>& param) { return param.param.name; });

platform::LocalTime At(int day, int hour, int minute, int weekday) {
  return {2026, 3, day, hour, minute, 0, weekday};
}

TEST(WindowState, NextChangesFollowTheSaveRule) {
  struct Case {
    std::uint16_t from_hour, from_minute, until_hour, until_minute;
    platform::LocalTime now;
    bool open;
    std::optional<platform::LocalTime> next_open, next_close;
  };
  const std::vector<Case> cases = {
      // Across midnight, open: closes in the morning, opens again in the evening.
      {22, 0, 6, 0, At(5, 22, 10, 4), true, At(6, 22, 0, 5), At(6, 6, 0, 5)},
      // The last minute of the window belongs to it no more.
      {22, 0, 6, 0, At(5, 6, 0, 4), false, At(5, 22, 0, 4), At(6, 6, 0, 5)},
      {8, 30, 17, 0, At(5, 8, 29, 4), false, At(5, 8, 30, 4), At(5, 17, 0, 4)},
      // Equal ends never open; all day never closes.
      {0, 0, 0, 0, At(5, 12, 0, 4), false, std::nullopt, std::nullopt},
      {0, 0, 24, 0, At(5, 12, 0, 4), true, std::nullopt, std::nullopt},
      // The end of a month.
      {23, 0, 1, 0, At(31, 23, 30, 2), true, At(1, 23, 0, 3), At(1, 1, 0, 3)},
  };
  for (const Case& c : cases) {
    base::NodeEntry node;
    node.from_hour = c.from_hour;
    node.from_minute = c.from_minute;
    node.until_hour = c.until_hour;
    node.until_minute = c.until_minute;
    const base::WindowState state = WindowStateAt(node, c.now);
    const std::string label = base::WindowField(node) + " at " + base::IsoTime(c.now);
    EXPECT_EQ(state.open, c.open) << label;
    auto fix = [](std::optional<platform::LocalTime> time) {
      if (time && time->day == 1) time->month = 4;  // the case of the month's end
      return time;
    };
    EXPECT_EQ(state.next_open, fix(c.next_open)) << label;
    EXPECT_EQ(state.next_close, fix(c.next_close)) << label;
    EXPECT_EQ(state.open,
              save::InBackupWindow(static_cast<std::int16_t>(c.from_hour * 60 + c.from_minute),
                                   static_cast<std::int16_t>(c.until_hour * 60 + c.until_minute),
                                   static_cast<std::int16_t>(c.now.hour * 60 + c.now.minute)))
        << label;
  }
}

}  // namespace
}  // namespace tvx::stat
