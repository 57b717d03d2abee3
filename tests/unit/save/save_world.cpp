/*
 * Sets up a scratch disk tree and matching settings for tests of the save pass, runs the pass on
 * it and reads the outcome back from the host's files. Tests name files by paths relative to the
 * scratch root with "/" between components, while the settings and journals hold the "C:\" form of
 * the same places. Reading ignores case, so a test need not know how the pass spelled a name.
 * Conservation counts the lines of all configured nodes when it is built and compares later states
 * with that, so nodes and their files must exist before it is built, and the pass must run after.
 */
#include "save_world.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/context.h"
#include "base/dirs.h"
#include "base/text.h"
#include "platform/files.h"
#include "save/journal.h"
#include "save/save_pass.h"

namespace tvx::save::test {

namespace {

namespace fs = std::filesystem;

// Folds only A to Z, so the result does not depend on the locale and other bytes stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

/// Every existing path below `root` that matches `relative` ("/" between components) when
/// compared without regard to case.
std::vector<fs::path> CaselessMatches(const fs::path& root, std::string_view relative) {
  // Goes down one component at a time, keeping every folder that matched so far. On a host that
  // tells case apart, "fd/out" can thus lead through both "fd" and "FD", and several paths may
  // come back. A missing component empties the set.
  std::vector<fs::path> current{root};
  std::stringstream components{std::string(relative)};
  std::string component;
  while (std::getline(components, component, '/')) {
    if (component.empty()) continue;
    std::vector<fs::path> next;
    for (const fs::path& dir : current) {
      // With the error code, a candidate that is no folder or cannot be opened is passed over
      // instead of throwing.
      std::error_code error;
      if (!fs::is_directory(dir, error)) continue;
      for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (Lower(entry.path().filename().string()) == Lower(component)) {
          next.push_back(entry.path());
        }
      }
    }
    current = std::move(next);
  }
  return current;
}

// Binary mode keeps CR LF as stored. A file that cannot be opened reads as an empty string, so
// callers check for a regular file first.
std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives hour * 100 + minute, not a count of minutes: "0630" gives 630. Take it apart with / 100
// and % 100; differences between two such values are no durations.
int Minutes(std::string_view four) {
  return std::stoi(std::string(four.substr(0, 2))) * 100 + std::stoi(std::string(four.substr(2)));
}

}  // namespace

SaveWorld::SaveWorld(platform::LocalTime now) : m_scratch(now) {
  base::Settings& settings = ctx().config.settings;
  settings.outbound_path = "C:\\FD\\OUT";
  settings.backup_path = "C:\\SAVE";
  // OutboundDir compares with this same "002" to choose the folder without an extension, so the
  // two must change together.
  settings.main_zone_hex = "002";
  settings.log_file_name = "C:\\TVX.LOG";
  settings.log_level = 3;
  ctx().config.own_addresses.push_back({2, 242, 1, 0});
  // References that AddNode gives out stay valid while a test adds further nodes.
  ctx().config.nodes.reserve(base::kMaxNodes);
  for (const char* dir :
       {"fd/out", "fd/out.001", "save/fd/out", "save/fd/out.001", "save/tic", "files"}) {
    m_scratch.MakeDirs(dir);
  }
  m_scratch.WriteFile("tvx.log", "");  // an existing log: no first line of a new one
}

base::NodeEntry& SaveWorld::AddNode(const NodeSpec& wanted) {
  base::NodeEntry node;
  node.address = wanted.address;
  node.zone_hex = base::ZoneExtension(wanted.address.zone);
  node.base_name =
      base::OutboundBaseName(wanted.address.net, wanted.address.node, wanted.address.point);
  // The window is four digits, one separator that is not looked at, and four digits: "2200-0630"
  // gives from 2200, stored as 22 and 0, and until 630, stored as 6 and 30. Characters that are no
  // digits make std::stoi throw.
  const int from = Minutes(std::string_view(wanted.window).substr(0, 4));
  const int until = Minutes(std::string_view(wanted.window).substr(5, 4));
  node.from_hour = static_cast<std::uint16_t>(from / 100);
  node.from_minute = static_cast<std::uint16_t>(from % 100);
  node.until_hour = static_cast<std::uint16_t>(until / 100);
  node.until_minute = static_cast<std::uint16_t>(until % 100);
  node.max_save = wanted.max_save;
  node.max_restore = wanted.max_restore;
  node.flow_type = wanted.flow_type;
  auto& nodes = ctx().config.nodes;
  nodes.push_back(node);
  const std::string base = Lower(node.base_name);
  // A base name with a backslash puts the node's files one folder deeper; that folder is made in
  // both trees so that tests can write there at once.
  if (const auto slash = base.find('\\'); slash != std::string::npos) {
    m_scratch.MakeDirs(OutboundDir(nodes.back()) + "/" + base.substr(0, slash));
    m_scratch.MakeDirs(BackupDir(nodes.back()) + "/" + base.substr(0, slash));
  }
  return nodes.back();
}

void SaveWorld::Run() {
  SavePass(ctx());
}

// The main zone uses the plain folder; another zone adds its hex number, so "001" gives
// "fd/out.001".
std::string SaveWorld::OutboundDir(const base::NodeEntry& node) const {
  return node.zone_hex == "002" ? "fd/out" : "fd/out." + Lower(node.zone_hex);
}

std::string SaveWorld::BackupDir(const base::NodeEntry& node) const {
  return "save/" + OutboundDir(node);
}

namespace {
// Builds a path for the scratch helpers, hence "/" for the backslash: base name "00F20001" with
// "FLO" in "fd/out" gives "fd/out/00f20001.flo".
std::string NodeFile(const std::string& dir, const base::NodeEntry& node,
                     std::string_view extension) {
  std::string base = Lower(node.base_name);
  for (char& c : base) {
    if (c == '\\') c = '/';
  }
  return dir + "/" + base + "." + Lower(extension);
}
}  // namespace

std::string SaveWorld::FlowFile(const base::NodeEntry& node, std::string_view type) const {
  return NodeFile(OutboundDir(node), node, type);
}
std::string SaveWorld::BackupList(const base::NodeEntry& node) const {
  return NodeFile(BackupDir(node), node, "tmp");
}
std::string SaveWorld::BusyFlag(const base::NodeEntry& node) const {
  return NodeFile(OutboundDir(node), node, "bsy");
}
std::string SaveWorld::Journal(const base::NodeEntry& node) const {
  return NodeFile(BackupDir(node), node, "jnl");
}

void SaveWorld::WriteLines(std::string_view relative, const std::vector<std::string>& lines) const {
  m_scratch.WriteFile(relative, platform::JoinTextLines(lines));
}

void SaveWorld::WriteSized(std::string_view relative, std::size_t size) const {
  // Sparse: only the size matters, and no data blocks need writing.
  m_scratch.WriteFile(relative, "");
  // resize_file needs an existing file, which the empty write provides; the bytes it adds read as
  // zeros.
  std::filesystem::resize_file(m_scratch.Host(relative), size);
}

// Joins the lines of all matching files. A missing file and an empty one both give no lines;
// CountFiles tells them apart.
std::vector<std::string> SaveWorld::Lines(std::string_view relative) const {
  std::vector<std::string> lines;
  for (const fs::path& path : CaselessMatches(m_scratch.Root(), relative)) {
    if (!fs::is_regular_file(path)) continue;
    for (std::string& line : platform::SplitAllTextLines(ReadHost(path))) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// A folder of that name does not count, and names that differ only in case count separately where
// the host keeps them apart.
int SaveWorld::CountFiles(std::string_view relative) const {
  int count = 0;
  for (const fs::path& path : CaselessMatches(m_scratch.Root(), relative)) {
    if (fs::is_regular_file(path)) ++count;
  }
  return count;
}

std::optional<std::string> SaveWorld::Content(std::string_view relative) const {
  for (const fs::path& path : CaselessMatches(m_scratch.Root(), relative)) {
    if (fs::is_regular_file(path)) return ReadHost(path);
  }
  return std::nullopt;
}

// Leaves the state between the two writes of a save: with flow A, B the backup list already holds
// B, the flow file still holds both, and the journal says the flow file is to end as A. `flow`
// must not be empty, since its last line is the one being moved.
void SaveWorld::LeaveInterruptedSave(const base::NodeEntry& node,
                                     const std::vector<std::string>& flow) {
  WriteLines(FlowFile(node, "FLO"), flow);
  WriteLines(BackupList(node), {flow.back()});
  MovePlan plan;
  plan.kind = MoveKind::kSave;
  plan.flow_path =
      base::NodeOutboundDir(ctx().config.settings, node) + "\\" + Lower(node.base_name) + ".flo";
  plan.backup_path =
      base::NodeBackupDir(ctx().config.settings, node) + "\\" + Lower(node.base_name) + ".tmp";
  plan.flow_before = {true, flow};
  plan.flow_after = {true, std::vector<std::string>(flow.begin(), flow.end() - 1)};
  plan.backup_after = {true, {flow.back()}};
  m_scratch.WriteFile(Journal(node), JournalText(plan));
}

std::vector<std::string> SaveWorld::LogLines() const {
  std::vector<std::string> lines;
  constexpr std::string_view kId = "TVANX  ";
  for (const std::string& line : Lines("tvx.log")) {
    const auto id = line.find(kId);
    // Keeps the first two characters and what follows the id, so the text between them does not
    // matter to a test. The 7 is the length of kId and must follow it. Lines without the id stay
    // whole.
    lines.push_back(id == std::string::npos ? line : line.substr(0, 2) + line.substr(id + 7));
  }
  return lines;
}

std::vector<std::string> SaveWorld::ScreenLines() {
  return platform::SplitTextLines(m_scratch.ScreenText());
}

// ---- Conservation --------------------------------------------------------------------------

Conservation::Conservation(SaveWorld& world, std::vector<TicPlaces> tics)
    : m_tics(std::move(tics)) {
  // Start counts add both places, so a line already in both counts twice, and a single copy later
  // reads as lost.
  for (const NodeLines& node : Snapshot(world)) {
    LineCounts all = node.in_flow;
    for (const auto& [line, count] : node.in_backup) all[line] += count;
    m_start.push_back(std::move(all));
  }
}

std::vector<NodeLines> Conservation::Snapshot(SaveWorld& world) const {
  std::vector<NodeLines> nodes;
  for (const base::NodeEntry& node : world.ctx().config.nodes) {
    // All four flow types go into one count, so a line that changes from one type to another is
    // still kept. Entries follow the order of the configured nodes, which CheckLines relies on to
    // pair them by index.
    NodeLines lines;
    for (const char* type : {"flo", "hlo", "dlo", "clo"}) {
      for (const std::string& line : world.Lines(world.FlowFile(node, type))) {
        ++lines.in_flow[line];
      }
    }
    for (const std::string& line : world.Lines(world.BackupList(node))) ++lines.in_backup[line];
    nodes.push_back(std::move(lines));
  }
  return nodes;
}

std::vector<std::string> Conservation::CheckLines(SaveWorld& world, bool exactly) const {
  std::vector<std::string> broken;
  const std::vector<NodeLines> now = Snapshot(world);
  const auto& nodes = world.ctx().config.nodes;
  // Nodes added after the start have no counts to compare with and are passed over.
  for (std::size_t i = 0; i < now.size() && i < m_start.size(); ++i) {
    const std::string who = "node " + base::AddressText(nodes[i].address) + ": ";
    const auto count_in = [](const LineCounts& counts, const std::string& line) {
      const auto found = counts.find(line);
      return found == counts.end() ? 0 : found->second;
    };
    for (const auto& [line, start] : m_start[i]) {
      const int flow = count_in(now[i].in_flow, line);
      const int backup = count_in(now[i].in_backup, line);
      const std::string where = "'" + line + "' was there " + std::to_string(start) +
                                " time(s), now " + std::to_string(flow) + " in flow files and " +
                                std::to_string(backup) + " in the backup list";
      // With a start of 2, one copy in each place passes; 1 and 0 is lost; 3 in one place is
      // doubled. 2 and 2 fails only when `exactly` is set, as a move cut short may leave both
      // copies.
      if (flow + backup < start) broken.push_back(who + "lost: " + where);
      if (flow > start || backup > start) broken.push_back(who + "doubled in one place: " + where);
      if (exactly && flow + backup > start) broken.push_back(who + "in both places: " + where);
    }
    // The loop above visits only lines known at the start, so lines that appeared since are looked
    // for here.
    for (const LineCounts* place : {&now[i].in_flow, &now[i].in_backup}) {
      for (const auto& [line, count] : *place) {
        if (!m_start[i].contains(line)) broken.push_back(who + "new line '" + line + "'");
      }
    }
    if (exactly && world.CountFiles(world.Journal(nodes[i])) != 0) {
      broken.push_back(who + "a move journal is left");
    }
  }
  return broken;
}

std::vector<std::string> Conservation::CheckTics(SaveWorld& world, bool exactly) const {
  std::vector<std::string> broken;
  // Held lines of all nodes are pooled: a TIC line counts as held whichever node's backup list has
  // it.
  LineCounts held;
  for (const NodeLines& node : Snapshot(world)) {
    for (const auto& [line, count] : node.in_backup) held[line] += count;
  }
  for (const TicPlaces& tic : m_tics) {
    int whole = 0;
    for (const bool held_side : {false, true}) {
      const std::string& place = held_side ? tic.backup_side : tic.outbound_side;
      const std::optional<std::string> content = world.Content(place);
      if (!content) continue;
      if (*content == tic.content) {
        ++whole;
        // A line in a flow file has its TIC file beside it; a held line's TIC file is in the
        // TIC folder, or waits beside the line's place where a hold could not take it.
        if (exactly && !tic.line.empty() && held_side && !held.contains(tic.line)) {
          broken.push_back("TIC file " + place + " is not on the side of its line " + tic.line);
        }
      } else {
        // A partial copy is reported even if the other side is whole, and in both modes.
        broken.push_back("TIC file " + place + " is not whole (" + std::to_string(content->size()) +
                         " of " + std::to_string(tic.content.size()) + " bytes)");
      }
    }
    // No whole copy on either side is a loss in both modes; two are wrong only once the moves must
    // be complete.
    if (whole == 0) broken.push_back("TIC file " + tic.outbound_side + " is lost");
    if (exactly && whole > 1)
      broken.push_back("TIC file " + tic.outbound_side + " is in both places");
  }
  return broken;
}

// The weaker check, for a state where a move may be half done: nothing lost, but copies in both
// places and a journal may remain. An empty result means it holds.
std::vector<std::string> Conservation::AtLeastOnce(SaveWorld& world) const {
  std::vector<std::string> broken = CheckLines(world, false);
  for (std::string& text : CheckTics(world, false)) broken.push_back(std::move(text));
  return broken;
}

// The strict check, for a state where all moves are complete: each line and TIC file in one place,
// and no journal left.
std::vector<std::string> Conservation::ExactlyOnce(SaveWorld& world) const {
  std::vector<std::string> broken = CheckLines(world, true);
  for (std::string& text : CheckTics(world, true)) broken.push_back(std::move(text));
  return broken;
}

}  // namespace tvx::save::test
