// What the configuration reader (config_read.cpp) and the notes of the configuration check
// (config_notes.cpp) share: the reading of one line and of a NODE line's fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/config.h"

namespace tvx::base::reading {

/// The text up to its first blank, after skipping blanks in front.
std::string_view FirstWord(std::string_view text);
/// The value of a NODE line's field "KEY=" (in the upper-cased line), up to its first blank.
std::optional<std::string_view> Field(std::string_view upper, std::string_view key);
/// Whether a node of that day list is loaded on `weekday` (0 = Sunday).
bool LoadedOn(const NodeEntry& node, int weekday);
/// The entry that an upper-cased NODE line gives, whatever its day list.
NodeEntry NodeFields(std::string_view upper, const Settings& settings);
/// Applies line `index` of the file to `config`.
void ApplyLine(Configuration& config, std::size_t index, std::string_view line,
               std::string_view current_directory);

/// What the reader held before a line, for the notes of that line.
struct Counts {
  std::size_t addresses = 0;
  std::size_t flags = 0;
  std::size_t nodes = 0;
  std::optional<std::size_t> previous_setting_line;
  Settings settings;  // before the line
};

/// The notes of one line, given what the reader held before it (`before`) and after it.
void NoteLine(Configuration& config, std::size_t index, std::string_view line,
              std::string_view current_directory, const Counts& before);

}  // namespace tvx::base::reading
