// What a flow line is (its path, a sent line, a line of the outbound or a TIC file), the
// limits of a node, and the names of a node's files in the outbound and the backup tree.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "base/dirs.h"
#include "base/text.h"
#include "platform/files.h"
#include "save/attaches.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::save {

using platform::Platform;

namespace {

// Paths are compared in upper case, with one kind of separator and without trailing
// separators; every flow line of a pass is classified, so without copies of the texts.

/// A byte of a path as it is compared.
char ComparableByte(char c) {
  return c == '/' ? '\\' : util::UpperCaseOf(c);
}

/// The path without its trailing separators.
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return path;
}

/// A mailer's flag in front of a host path ("^", "#", "~", ...): not a name character.
bool IsFlagCharacter(char c) {
  const bool name_character = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '\\';
  return !name_character && static_cast<unsigned char>(c) > ' ' &&
         static_cast<unsigned char>(c) < 0x80;
}

}  // namespace

// ---- Flow lines and limits -----------------------------------------------------------------

bool IsSentLine(std::string_view line) {
  return line.starts_with(kSentMark);
}

std::string_view FlowLinePath(std::string_view line) {
  if (!line.empty() && line.front() == '/') return line;
  if (line.size() > 1 && line[1] == '/' && IsFlagCharacter(line[0])) return line.substr(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return line;
  return line.substr(colon - 1);
}

FlowLineClass ClassifyFlowLine(std::string_view line, std::string_view outbound_path) {
  FlowLineClass kind;
  const std::string_view outbound = WithoutTrailingSeparators(outbound_path);
  const std::string_view path = WithoutTrailingSeparators(FlowLinePath(line));
  // Only the name of the file itself tells: ".TIC" in a folder's name, or anywhere else in the
  // line, makes no TIC line. (Upper case changes no byte into one of ".TIC", so the ASCII rule
  // finds the same.)
  kind.tic = util::EndsWithIgnoringCase(util::LastComponent(FlowLinePath(line)), ".TIC");
  if (!outbound.empty() && path.size() > outbound.size() &&
      std::equal(outbound.begin(), outbound.end(), path.begin(),
                 [](char a, char b) { return ComparableByte(a) == ComparableByte(b); })) {
    const char next = ComparableByte(path[outbound.size()]);
    kind.outbound = next == '\\' || next == '.';
  }
  return kind;
}

// ---- The outbound folder as the host resolves it --------------------------------------------

namespace {

/// Whether `path` starts with a drive letter and its colon.
bool HasDrive(std::string_view path) {
  const char letter = path.empty() ? '\0' : util::UpperCaseOf(path[0]);
  return path.size() >= 2 && path[1] == ':' && letter >= 'A' && letter <= 'Z';
}

/// `host` in the comparable form: upper case, "." and empty components dropped, ".." taking
/// away the component before it, "/" in front of each component (the root is "").
std::string ComparableForm(std::string_view host) {
  std::string out;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t end = host.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view component = host.substr(start, end - start);
    if (component == "..") {
      out.erase(std::min(out.size(), out.rfind('/')));
    } else if (!component.empty() && component != ".") {
      out += '/';
      for (const char c : component) out += util::UpperCaseOf(c);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> OutboundFolder::ComparableHostPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return ComparableForm(path);
  std::optional<std::string>* folder = &m_current;
  std::string_view rest = path;
  std::string asked = ".";
  if (HasDrive(path)) {
    const char letter = util::UpperCaseOf(path[0]);
    folder = &m_drives[static_cast<std::size_t>(letter - 'A')];
    asked = std::string(1, letter) + ":\\";
    rest = path.substr(2);
  }
  // The drive map's folders and the current folder are asked once a pass.
  if (!folder->has_value()) *folder = m_platform.HostPath(asked);
  if ((*folder)->empty()) return std::nullopt;  // a drive that is not mapped
  return ComparableForm(**folder + "/" + std::string(rest));
}

bool OutboundFolder::HoldsResolved(std::string_view path) {
  if (path.empty()) return false;
  std::optional<std::string> named;
  std::optional<std::string> folder;
  if ((HasDrive(path) && HasDrive(m_path) &&
       util::UpperCaseOf(path[0]) == util::UpperCaseOf(m_path[0])) ||
      (path.front() == '/' && m_path.starts_with('/'))) {
    // The same drive, or both host paths: the texts tell, without asking the host.
    const std::size_t skip = path.front() == '/' ? 0 : 2;
    named = ComparableForm(path.substr(skip));
    folder = ComparableForm(std::string_view(m_path).substr(skip));
  } else {
    if (!m_host.has_value()) m_host = ComparableHostPath(m_path);
    folder = *m_host;
    named = ComparableHostPath(path);
  }
  if (!named || !folder || named->size() <= folder->size() || !named->starts_with(*folder)) {
    return false;
  }
  const char next = (*named)[folder->size()];
  return next == '/' || next == '.';
}

bool OutboundFolder::SameForm(std::string_view path) const {
  const auto form = [](std::string_view p) {
    return HasDrive(p) ? 0 : !p.empty() && (p.front() == '/' || p.front() == '\\') ? 1 : 2;
  };
  return form(path) == form(m_path);
}

FlowLineClass ClassifyFlowLine(std::string_view line, OutboundFolder& outbound) {
  FlowLineClass kind = ClassifyFlowLine(line, outbound.path());
  if (!kind.outbound) kind.outbound = outbound.HoldsResolved(FlowLinePath(line));
  return kind;
}

std::uint64_t AttachSize(Platform& platform, std::string_view line) {
  const std::string_view path = FlowLinePath(line);
  if (path.empty()) return 0;
  platform::EntryInfo info;
  if (platform.Stat(path, info) != platform::kOk || info.kind != platform::EntryKind::kFile) {
    return 0;
  }
  return info.size;
}

/// A folder of the lines' files is listed when they name at least this many files in it.
constexpr std::size_t kFilesToListAFolder = 4;

void ListFoldersOfLines(Platform& platform, std::span<const std::vector<std::string>> lists,
                        ListedFolders& listed) {
  std::map<std::string, std::size_t> files;  // folder, upper-cased: files named in it
  // Lines name their folders in runs: a folder is counted in once for each run.
  std::string_view run_folder;
  std::size_t run = 0;
  const auto count_run = [&] {
    if (run > 0) files[util::AsciiUpperCase(run_folder)] += run;
  };
  for (const std::vector<std::string>& lines : lists) {
    for (const std::string& line : lines) {
      const std::string_view path = FlowLinePath(line);
      const std::size_t split = util::LastSeparator(path);
      if (split == std::string_view::npos) continue;
      const std::string_view folder = path.substr(0, split + 1);
      if (run > 0 && (folder == run_folder || util::EqualsIgnoringCase(folder, run_folder))) {
        ++run;
        continue;
      }
      count_run();
      run_folder = folder;
      run = 1;
    }
  }
  count_run();
  for (const auto& [folder, count] : files) {
    if (count < kFilesToListAFolder || listed.contains(folder)) continue;
    listed.insert(folder);
    platform.PrepareLookups(folder);
  }
}

bool WithinLimit(std::uint64_t sum, std::uint64_t size, std::uint16_t limit) {
  // (sum + size) / 1,024,000 <= limit, exactly, without a real number's rounding.
  return sum + size <= static_cast<std::uint64_t>(limit) * kLimitUnit;
}

// ---- TIC files -----------------------------------------------------------------------------

std::string_view TicNamePart(std::string_view line) {
  const std::string_view name = util::LastComponent(FlowLinePath(line));
  // "." and ".." name folders, never a file that could wait in the TIC folder.
  return name == "." || name == ".." ? std::string_view{} : name;
}

std::string_view TicFileOfLine(const FlowLineClass& kind, std::string_view line) {
  return kind.tic ? TicNamePart(line) : std::string_view{};
}

// ---- Names ---------------------------------------------------------------------------------

std::string NodeFilePath(std::string_view directory, const base::NodeEntry& node,
                         std::string_view extension) {
  return util::JoinPath(
      directory, util::AsciiLowerCase(node.base_name) + "." + util::AsciiLowerCase(extension));
}

std::string FlowFilePath(std::string_view outbound_dir, const base::NodeEntry& node,
                         std::string_view flow_type) {
  return NodeFilePath(outbound_dir, node, flow_type);
}

std::string BackupListPath(std::string_view backup_dir, const base::NodeEntry& node) {
  return NodeFilePath(backup_dir, node, "tmp");
}

std::string NodeTicFolderName(const base::NodeEntry& node) {
  const base::NetAddress& a = node.address;
  return std::to_string(a.zone) + "." + std::to_string(a.net) + "." + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

std::string NodeTicDirectory(const base::Settings& settings, const base::NodeEntry& node) {
  return util::JoinPath(base::TicDirectory(settings), NodeTicFolderName(node));
}

std::string MoveJournalPath(std::string_view backup_dir, const base::NodeEntry& node) {
  return NodeFilePath(backup_dir, node, "jnl");
}

}  // namespace tvx::save
