// The places a move journal may name. A journal stands in the backup tree, which the mailer's
// and the tosser's users can write: settling one acts on the paths written in it, so a
// journal is settled only when every path it names is one that the program derives from the
// configuration for the node (its flow files, its backup list, its TIC folder) or one that a
// line of the move names as its TIC file, as the move itself would have taken it, and the
// temporary files beside its flow files that the move wrote.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "save/flow_lines.h"
#include "save/journal.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::save {

namespace {

constexpr std::string_view kTicEnd = ".TIC";

/// Whether `path` is a name ending in ".TIC" directly in `folder`, as the moves spell it.
bool TicFileIn(std::string_view path, std::string_view folder) {
  const std::string_view name = util::LastComponent(path);
  return !folder.empty() && util::EndsWithIgnoringCase(name, kTicEnd) &&
         path == util::JoinPath(folder, name);
}

/// Whether `place` is where the TIC line `line` has its TIC file: its path, the last component
/// spelled in any case (a TIC file keeps the spelling it has on the disk).
bool LinePlaceOf(std::string_view line, std::string_view place) {
  const std::string_view path = FlowLinePath(line);
  const std::string_view name = TicNamePart(line);
  if (name.empty() || !ClassifyFlowLine(line, {}).tic || place.size() != path.size()) return false;
  const std::size_t folder = path.size() - name.size();
  return place.substr(0, folder) == path.substr(0, folder) &&
         util::EqualsIgnoringCase(place.substr(folder), name);
}

bool TicMoveFits(const MovePlan& move, const TicMove& tic, const NodePlaces& places) {
  const bool saving = move.kind == MoveKind::kSave;
  const std::string& held = saving ? tic.to : tic.from;
  const std::string& line_place = saving ? tic.from : tic.to;
  if (!TicFileIn(held, places.tic_folder) &&
      (saving || !TicFileIn(held, places.shared_tic_folder))) {
    return false;
  }
  const std::vector<std::string>& lines =
      saving ? move.flow_before.lines : move.backup_before.lines;
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return LinePlaceOf(line, line_place) &&
           util::EqualsIgnoringCase(util::LastComponent(held), TicNamePart(line));
  });
}

/// Whether `temporary` is empty (a journal of an earlier version) or a name of the host's
/// temporary files of the flow file `flow`, in its folder, as the move made it.
bool OwnTemporary(std::string_view temporary, std::string_view flow) {
  if (temporary.empty()) return true;
  const std::string_view name = util::LastComponent(temporary);
  return util::DirectoryPart(temporary) == util::DirectoryPart(flow) &&
         platform::IsTemporaryNameFor(name, util::LastComponent(flow));
}

}  // namespace

bool MovesStayInPlaces(const std::vector<MovePlan>& moves, const NodePlaces& places) {
  return std::all_of(moves.begin(), moves.end(), [&](const MovePlan& move) {
    const bool own_flow = std::find(places.flow_paths.begin(), places.flow_paths.end(),
                                    move.flow_path) != places.flow_paths.end();
    return own_flow && move.backup_path == places.backup_path &&
           OwnTemporary(move.flow_temporary, move.flow_path) &&
           std::all_of(move.tic_moves.begin(), move.tic_moves.end(),
                       [&](const TicMove& tic) { return TicMoveFits(move, tic, places); });
  });
}

bool TicLinePlaceSafe(platform::Platform& platform, std::string_view path,
                      platform::Status& status) {
  platform::EntryInfo info;
  status = platform.StatUnlinked(path, info);
  if (status == platform::kOk) return info.kind == platform::EntryKind::kFile;
  // Nothing there, in a folder reached safely; any link of another user, or no folder at all,
  // leaves the TIC file alone.
  const bool answer = status == platform::kFileNotFound;
  if (answer || status == platform::kPathNotFound || status == platform::kUnsafeLink) {
    status = platform::kOk;
  }
  return answer;
}

}  // namespace tvx::save
