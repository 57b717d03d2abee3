/*
 * Turns a list of recorded file changes into report lines, reading nothing but the list it is
 * given. DryRunReport walks the changes in their order and words each by its kind. A created or
 * changed file goes one of two ways: a stored message is told by three header fields, and other
 * content is compared line by line, old against new. The comparison works on line counts rather
 * than positions, and AddLines limits how much of it is shown.
 */
#include "driver/dry_run.h"

#include <cstddef>
#include <map>
#include <string_view>

#include "platform/files.h"
#include "util/text.h"

namespace tvx::driver {

namespace {

using Change = platform::DryRunPlatform::Change;

// The header fields read below end at byte 144 (72 + 72), so content of at least this size keeps
// every HeaderText offset in range; `substr` throws when the offset lies past the end.
constexpr std::size_t kMessageHeaderSize = 190;

/// A header text field of a stored message, up to its first NUL.
std::string HeaderText(std::string_view bytes, std::size_t offset, std::size_t size) {
  const std::string_view field = bytes.substr(offset, size);
  // A field filled to its last byte has no NUL: `find` then gives `npos` and the whole field is
  // kept.
  return std::string(field.substr(0, field.find('\0')));
}

bool IsStoredMessage(const Change& change) {
  // Both tests must hold; a shorter ".msg" file is reported as text, line by line.
  return util::EndsWithIgnoringCase(change.host_path, ".msg") &&
         change.content.size() >= kMessageHeaderSize;
}

/// The lines of `from` that `to` does not have (each counted as often as it stands), in the
/// order of `from`.
std::vector<std::string> LinesMissingFrom(const std::vector<std::string>& from,
                                          const std::vector<std::string>& to) {
  // Counts how many copies of each line `to` can still match. With `from` = a, a, b and `to` = a,
  // the first a uses up the only copy, so the second a and b are returned. A line that merely
  // moved is not reported.
  std::map<std::string, int> left;
  for (const std::string& line : to) ++left[line];
  std::vector<std::string> missing;
  for (const std::string& line : from) {
    if (auto found = left.find(line); found != left.end() && found->second > 0) {
      --found->second;
    } else {
      missing.push_back(line);
    }
  }
  return missing;
}

/// At most this many lines of one file are shown; the rest is counted.
constexpr std::size_t kLinesShown = 20;

void AddLines(std::vector<std::string>& report, const std::string& mark,
              const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < kLinesShown; ++i)
    report.push_back(mark + lines[i]);
  // 25 lines give 20 shown and "... and 5 lines more".
  if (lines.size() > kLinesShown) {
    report.push_back(mark + "... and " + std::to_string(lines.size() - kLinesShown) +
                     " lines more");
  }
}

void AddLineChanges(std::vector<std::string>& report, const std::string& old_text,
                    const std::string& new_text) {
  // An empty text counts as no lines at all, so with an empty `old_text` only "+" lines can come
  // out.
  const std::vector<std::string> old_lines =
      old_text.empty() ? std::vector<std::string>{} : platform::SplitTextLines(old_text);
  const std::vector<std::string> new_lines =
      new_text.empty() ? std::vector<std::string>{} : platform::SplitTextLines(new_text);
  AddLines(report, "      - ", LinesMissingFrom(old_lines, new_lines));
  AddLines(report, "      + ", LinesMissingFrom(new_lines, old_lines));
}

}  // namespace

std::vector<std::string> DryRunReport(const std::vector<Change>& changes) {
  std::vector<std::string> report;
  if (changes.empty()) {
    report.emplace_back("Dry run: a real run would have changed nothing.");
    return report;
  }
  report.emplace_back("Dry run: nothing was changed. A real run would have:");
  for (const Change& change : changes) {
    switch (change.kind) {
      case Change::Kind::kDirectoryMade:
        report.push_back("  made the folder " + change.host_path);
        break;
      case Change::Kind::kDeleted:
        report.push_back("  deleted " + change.host_path);
        break;
      case Change::Kind::kCreated:
      case Change::Kind::kChanged: {
        const bool created = change.kind == Change::Kind::kCreated;
        if (IsStoredMessage(change)) {
          report.push_back("  " + std::string(created ? "written" : "rewritten") + " the netmail " +
                           change.host_path + " from \"" + HeaderText(change.content, 0, 36) +
                           "\" to \"" + HeaderText(change.content, 36, 36) + "\", subject \"" +
                           HeaderText(change.content, 72, 72) + "\"");
        } else {
          report.push_back("  " + std::string(created ? "created " : "changed ") +
                           change.host_path);
          AddLineChanges(report, change.old_content, change.content);
        }
        break;
      }
    }
  }
  return report;
}

}  // namespace tvx::driver
