// The kludge scan of a message as the message library did it when it built every line,
// kept word for word (the scan through the record file's window and the INTL, TOPT and FMPT
// parsers), so that the tests and the fuzz target can compare the library's reading of a
// message with it: the addresses and the end of the text must come out the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "msgbase/file_helpers.h"
#include "msgbase/line_scan.h"
#include "msgbase/msg_format.h"
#include "msgbase/net_address.h"
#include "msgbase/record_file.h"
#include "platform/flavour.h"
#include "platform/platform.h"
#include "util/number.h"
#include "util/text.h"

namespace tvx::test {

/// What the scan of one message gives.
struct ReferenceKludges {
  msgbase::NetAddress dest;
  msgbase::NetAddress orig;
  std::uint32_t text_end = 0;  // the first NUL at or behind offset 190, or the file's size
};

namespace reference_detail {

using msgbase::kCarriageReturn;
using msgbase::kChunkSize;
using msgbase::RecordFile;

inline std::uint32_t ScanEveryLine(RecordFile& file, std::uint32_t text_start,
                                   std::uint32_t file_size, std::size_t maximum,
                                   const std::function<void(std::string_view)>& take_line) {
  std::string line;
  std::uint32_t line_start = text_start;
  while (line_start < file_size) {
    const std::string_view piece = file.View(line_start, kChunkSize);
    if (piece.empty()) break;  // what cannot be read is not part of the text
    if (piece.front() == '\0') return line_start;
    const msgbase::TakenLine taken =
        msgbase::TakeLine(piece.substr(0, kChunkSize), maximum, false, line);
    take_line(line);
    const auto examined = static_cast<std::uint32_t>(taken.examined);
    if (taken.first_nul != std::string_view::npos) {
      return line_start + static_cast<std::uint32_t>(taken.first_nul);
    }
    if (taken.carriage_return) {
      line_start += examined;
      continue;
    }
    bool found = false;
    for (std::uint32_t offset = line_start + examined; !found && offset < file_size;) {
      const std::string_view bytes = file.View(offset, 1);
      if (bytes.empty()) break;
      const auto stop = std::find_if(bytes.begin(), bytes.end(),
                                     [](char c) { return c == kCarriageReturn || c == '\0'; });
      offset += static_cast<std::uint32_t>(stop - bytes.begin());
      if (stop == bytes.end()) continue;
      if (*stop == '\0') return offset;  // the text ends here
      line_start = offset + 1;
      found = true;
    }
    if (!found) break;  // the file ends, or the rest cannot be read
  }
  return file_size;
}

inline void ParseIntlLine(std::string_view line, ReferenceKludges& out) {
  if (!util::StartsWithIgnoringCase(line, "INTL")) return;
  const auto zone_of = [](const std::string& word) {
    const std::string_view trimmed = util::Trim(word, ' ');
    const std::size_t colon = trimmed.find(':');
    std::uint16_t zone = 0;
    std::ignore = util::KludgeNumber(
        colon == std::string_view::npos ? std::string_view() : trimmed.substr(0, colon), zone);
    return zone;
  };
  out.dest.zone = zone_of(msgbase::WordOf(line, 2));
  out.orig.zone = zone_of(msgbase::WordOf(line, 3));
}

inline void ParsePointLine(std::string_view line, ReferenceKludges& out) {
  const bool to_point = util::StartsWithIgnoringCase(line, "TOPT");
  const bool from_point = util::StartsWithIgnoringCase(line, "FMPT");
  if (!to_point && !from_point) return;
  std::uint16_t point = 0;
  const bool valid = util::KludgeNumber(util::Trim(msgbase::WordOf(line, 2), ' '), point);
  if (to_point && valid) out.dest.point = point;
  if (from_point && valid) out.orig.point = point;
}

inline void ParseKludgeLine(std::string_view line, ReferenceKludges& out) {
  if (!line.empty() && line.front() == msgbase::kLineFeed) line.remove_prefix(1);
  if (!line.empty() && line.front() == msgbase::kControlA) line.remove_prefix(1);
  ParseIntlLine(line, out);
  ParsePointLine(line, out);
}

/// The header word at `offset`, a byte at a time as the object reads it (a byte missing at
/// the end of a short file reads as 0).
inline std::uint16_t WordAt(RecordFile& file, std::uint32_t offset) {
  const auto byte_at = [&file](std::uint32_t at) -> std::uint8_t {
    std::array<char, 1> byte{};
    std::size_t count = 0;
    if (!file.Seek(at) || !file.ReadBlock(byte, count) || count != 1) return 0;
    return static_cast<std::uint8_t>(byte[0]);
  };
  return static_cast<std::uint16_t>(byte_at(offset) | (byte_at(offset + 1) << 8));
}

}  // namespace reference_detail

/// The scan of the message file `name` (which must exist) with `fallback_zone` for both
/// zones, through a record file of the message object's 4000-byte window, opened and filled
/// as the object did it (the size asked for at the open).
inline ReferenceKludges ReferenceKludgeScan(platform::Platform& host, std::string_view name,
                                            std::uint16_t fallback_zone) {
  msgbase::FileHelpers files(host, platform::kDosFlavour);
  msgbase::RecordFile file(files, 4000);
  ReferenceKludges out;
  if (!file.OpenExisting(name, msgbase::kOpenReadWriteDenyNone)) return out;
  std::ignore = file.Fill();
  const std::uint32_t size = file.DataEnd();
  out.dest.zone = out.orig.zone = fallback_zone;
  out.orig.net = reference_detail::WordAt(file, msgbase::kOrigNetOffset);
  out.orig.node = reference_detail::WordAt(file, msgbase::kOrigNodeOffset);
  out.dest.net = reference_detail::WordAt(file, msgbase::kDestNetOffset);
  out.dest.node = reference_detail::WordAt(file, msgbase::kDestNodeOffset);
  out.text_end = reference_detail::ScanEveryLine(
      file, msgbase::kHeaderSize, size, 128,
      [&out](std::string_view line) { reference_detail::ParseKludgeLine(line, out); });
  return out;
}

}  // namespace tvx::test
