// The message object over a netmail area of *.MSG files.
//
// Sections: creation and the area, the number map and the search, reading a message, the
// body line by line, writing a new message, saving and deleting, other operations.
#include "msgbase/netmail_message.h"

#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <vector>

namespace tvx::msgbase {

namespace {

constexpr std::uint32_t kWindowSize = 4000;
constexpr std::size_t kChunkSize = 255;
constexpr std::size_t kLongestLine = 254;
constexpr std::size_t kKludgeLineMax = 128;
constexpr std::string_view kScanExtension = ".MSG";
constexpr std::string_view kOpenExtension = ".Msg";

/// The length of the run of ordinary bytes that `bytes` begin with (up to the first line
/// control byte). Lines are text, so the controls are rare: one fast search for each kind,
/// each only as far as the nearest control found so far.
std::size_t OrdinaryRun(std::string_view bytes) {
  std::size_t end = bytes.size();
  for (const char c : {kCarriageReturn, kLineFeed, kSoftCarriageReturn, '\0'}) {
    if (end == 0) break;
    if (const void* hit = std::memchr(bytes.data(), c, end)) {
      end = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    }
  }
  return end;
}

/// What TakeLine has taken from the bytes.
struct TakenLine {
  std::size_t consumed = 0;                        // bytes the text position moves on by
  std::size_t examined = 0;                        // bytes looked at (a broken line: more)
  std::size_t first_nul = std::string_view::npos;  // where among them the first NUL lies
  bool carriage_return = false;                    // the line ended with its carriage return
};

/// The line that `bytes` (the text from the position on, at most one piece) begin with, by the
/// line rule: at most `maximum` characters; a carriage return ends it and is taken with it;
/// line feeds, soft carriage returns and NULs are dropped; with `skip_space` (the previous line
/// was broken) a blank before the first character is dropped; the end of `bytes` ends the
/// line; a line that reaches `maximum` without its carriage return is broken after its last
/// blank, and the rest is left for the next line.
TakenLine TakeLine(std::string_view bytes, std::size_t maximum, bool skip_space,
                   std::string& line) {
  line.clear();
  TakenLine taken;
  std::size_t examined = 0;
  bool finished = false;
  std::size_t wrap_length = 0;
  std::size_t wrap_consumed = 0;
  bool wrap_found = false;
  while (line.size() < maximum && !finished) {
    if (examined == bytes.size()) {
      finished = true;  // the piece ends the line
      break;
    }
    if (skip_space && line.empty() && bytes[examined] == ' ') {
      skip_space = false;  // the blank at which the previous line was broken
      ++examined;
      continue;
    }
    // A run of ordinary bytes goes in at once; its last blank is where the line may break.
    // (A carriage return, line feed, soft carriage return or NUL ends a run.)
    const std::size_t limit = std::min(bytes.size(), examined + (maximum - line.size()));
    const std::size_t run = OrdinaryRun(bytes.substr(examined, limit - examined));
    if (run > 0) {
      const std::string_view piece = bytes.substr(examined, run);
      if (const void* blank = memrchr(piece.data(), ' ', piece.size())) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(blank) - piece.data());
        wrap_found = true;
        wrap_length = line.size() + at + 1;
        wrap_consumed = examined + at + 1;
      }
      line.append(piece);
      examined += run;
      continue;
    }
    const char c = bytes[examined++];
    if (c == kCarriageReturn) {
      finished = true;
      taken.carriage_return = true;
    } else if (c == '\0' && taken.first_nul == std::string_view::npos) {
      taken.first_nul = examined - 1;
    }
  }
  taken.examined = examined;
  if (!finished && wrap_found) {
    // Broken after the last blank within the maximum; the rest comes with the next line.
    line.resize(wrap_length);
    taken.consumed = wrap_consumed;
  } else {
    taken.consumed = examined;
  }
  return taken;
}

/// The number of a directory entry's name (the part before its first dot), when it is a
/// decimal number; large numbers are kept as large, so that they are out of range.
std::int32_t EntryNumber(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  if (stem.empty()) return 0;
  std::int32_t number = 0;
  for (const char c : stem) {
    if (c < '0' || c > '9') return 0;
    number = std::min<std::int32_t>(number * 10 + (c - '0'), kHighestMessageNumber + 1);
  }
  return number;
}

std::string LittleEndian(std::uint32_t value, std::size_t bytes) {
  std::string result;
  for (std::size_t i = 0; i < bytes; ++i) result.push_back(static_cast<char>(value >> (8 * i)));
  return result;
}

}  // namespace

// ---- Creation and the area -----------------------------------------------------------------

std::unique_ptr<NetmailMessage> NetmailMessage::Create(platform::Platform& platform,
                                                       const platform::Flavour& flavour) {
  if (flavour.hold_attribute) return std::make_unique<Os2NetmailMessage>(platform, flavour);
  return std::make_unique<NetmailMessage>(platform, flavour);
}

NetmailMessage::NetmailMessage(platform::Platform& platform, const platform::Flavour& flavour)
    : m_files(platform, flavour), m_file(m_files, kWindowSize) {}

NetmailMessage::~NetmailMessage() {
  if (m_open) std::ignore = m_file.Close();
  if (m_temp) DiscardTempFile();
}

void NetmailMessage::SetAreaPath(std::string_view path) {
  // The path is kept whole: on the host a shortened path would name another directory.
  m_area_path = util::WithTrailingSeparator(path);
}

std::uint16_t NetmailMessage::OpenArea() {
  RescanArea();
  return AreaExists() ? 0 : kStatusAreaMissing;
}

std::uint16_t NetmailMessage::CloseArea() {
  return 0;
}

std::uint16_t NetmailMessage::CreateArea(std::uint16_t, std::uint16_t) {
  return m_files.MakePath(m_area_path) ? 0 : 1;
}

bool NetmailMessage::AreaExists() {
  return m_files.DirectoryPresent(m_area_path);
}

bool NetmailMessage::UnsupportedA() {
  return false;
}

bool NetmailMessage::UnsupportedB() {
  return false;
}

std::string NetmailMessage::MessageFileName(std::int32_t number, std::string_view extension) const {
  return m_area_path + std::to_string(number) + std::string(extension);
}

// ---- The number map and the search ---------------------------------------------------------

void NetmailMessage::RescanArea() {
  m_number_map.fill(0);
  // One listing of the directory; ordinary and read-only files, no directories.
  std::vector<std::string> names;
  if (m_files.Host().FindNames(m_area_path + "*.MSG",
                               platform::kAttrReadOnly | platform::kAttrArchive,
                               names) != platform::kOk) {
    return;
  }
  for (const std::string& name : names) {
    const std::int32_t number = EntryNumber(name);
    if (number >= 1 && number <= kHighestMessageNumber) SetNumberBit(number, true);
  }
}

void NetmailMessage::SetNumberBit(std::int32_t number, bool on) {
  if (number < 0) return;
  const auto byte = static_cast<std::size_t>(number / 8);
  if (byte >= m_number_map.size()) return;
  const auto bit = static_cast<std::uint8_t>(1u << (number % 8));
  m_number_map[byte] =
      static_cast<std::uint8_t>(on ? (m_number_map[byte] | bit) : (m_number_map[byte] & ~bit));
}

bool NetmailMessage::NumberExists(std::int32_t number) const {
  if (number < 1 || number > kHighestMessageNumber) return false;
  return (m_number_map[static_cast<std::size_t>(number / 8)] & (1u << (number % 8))) != 0;
}

void NetmailMessage::SeekFrom(std::int32_t number) {
  m_current_number = number - 1;
  SeekNext();
}

void NetmailMessage::SeekNext() {
  constexpr std::int32_t kBeyond = kHighestMessageNumber + 1;
  m_current_number = std::max<std::int32_t>(m_current_number, 0);
  do {
    ++m_current_number;
  } while (!NumberExists(m_current_number) && m_current_number < kBeyond);
  if (!NumberExists(m_current_number)) m_current_number = 0;
}

void NetmailMessage::SeekPrevious() {
  m_current_number = std::min<std::int32_t>(m_current_number, kHighestMessageNumber + 1);
  do {
    --m_current_number;
  } while (!NumberExists(m_current_number) && m_current_number > 0);
  m_current_number = std::max<std::int32_t>(m_current_number, 0);
}

bool NetmailMessage::HasCurrent() {
  return m_current_number != 0;
}

void NetmailMessage::FindFirstAddressedTo(std::string_view name_a, std::string_view name_b) {
  m_search_name_a = util::AsciiUpperCase(name_a.substr(0, kNameMax));
  m_search_name_b = util::AsciiUpperCase(name_b.substr(0, kNameMax));
  m_current_number = 0;
  FindNextAddressedTo();
}

void NetmailMessage::FindNextAddressedTo() {
  SeekFrom(m_current_number + 1);
  bool matched = false;
  while (m_current_number != 0 && !matched) {
    ReadMessage();
    // A message that could not be read matches no name, not even an empty one.
    const std::string to_name = util::AsciiUpperCase(GetToName());
    matched = m_area_status == 0 && (to_name == m_search_name_b || to_name == m_search_name_a);
    if (HasAttrReceived()) matched = false;
    if (!matched) SeekNext();
  }
}

bool NetmailMessage::FoundAddressed() {
  return HasCurrent();
}

std::int32_t NetmailMessage::GetHighestNumber() {
  for (std::size_t byte = m_number_map.size(); byte-- > 0;) {
    if (m_number_map[byte] != 0) {
      const int bit = 7 - std::countl_zero(m_number_map[byte]);
      return static_cast<std::int32_t>(byte * 8) + bit;
    }
  }
  return 0;
}

std::int32_t NetmailMessage::CountMessages() {
  std::int32_t count = 0;
  for (const std::uint8_t byte : m_number_map) count += std::popcount(byte);
  return count;
}

std::int32_t NetmailMessage::GetHighestExistingNumber() {
  SeekFrom(GetHighestNumber());
  if (!HasCurrent()) SeekPrevious();
  return HasCurrent() ? m_current_number : 0;
}

std::int32_t NetmailMessage::GetBookmark() {
  return m_current_number;
}

void NetmailMessage::SetBookmark(std::int32_t number) {
  m_current_number = number;
}

std::int32_t NetmailMessage::GetMessageNumber() {
  return m_current_number;
}

std::int32_t NetmailMessage::GetDisplayNumber() {
  return GetMessageNumber();
}

// ---- Reading a message ---------------------------------------------------------------------

void NetmailMessage::ReadMessage() {
  if (m_open && m_file.Close()) m_open = false;
  if (m_temp) DiscardTempFile();
  m_wrapped = false;
  // The open comes first and answers for the file's presence as well; only when it fails
  // does the presence test tell a missing message (200) from one that cannot be opened
  // (1000). Only an existing file is opened: a message that another program deletes
  // meanwhile is missing, not made again as an empty file.
  if (m_file.OpenExisting(MessageFileName(m_current_number, kOpenExtension),
                          kOpenReadWriteDenyNone)) {
    m_open = true;
    m_area_status = 0;
    // Load the window from the file's start at once: the header fields below are read in no
    // particular order, and each of them then comes from the window, not from a read of its
    // own after a move of the window.
    std::ignore = m_file.Fill();
  } else {
    m_area_status = m_files.FilePresent(MessageFileName(m_current_number, kScanExtension))
                        ? kStatusCannotOpen
                        : kStatusMessageMissing;
  }
  m_end_of_text = false;
  // The size that the open has just taken (0 when nothing is open).
  m_text_end = static_cast<std::int32_t>(
      std::min<std::uint32_t>(m_file.IsOpen() ? m_file.DataEnd() : 0, INT32_MAX));
  m_nul_position = 0;
  m_text_start = kHeaderSize;
  m_dest.zone = m_orig.zone = m_fallback_zone;
  m_dest.point = m_orig.point = 0;
  m_orig.net = ReadHeaderWord(kOrigNetOffset);
  m_orig.node = ReadHeaderWord(kOrigNodeOffset);
  m_dest.net = ReadHeaderWord(kDestNetOffset);
  m_dest.node = ReadHeaderWord(kDestNodeOffset);
  m_text_position = m_text_start;
  if (m_area_status != 0) return;

  if (!ParseDateText()) {
    m_date_text = "09-06-89";
    m_time_text = "19:76";
  }

  // Kludge scan: every line start up to the first NUL is read as ReadLine reads a line and
  // handed to ParseKludgeLine; the body text ends at that NUL (or at the end of the file).
  // The bytes are looked at where they lie in the window, which slides forward through the
  // file, so each part of the file is read from the disk once and nothing is copied.
  const std::int32_t file_size = m_text_end;
  m_nul_position = file_size;
  std::string line;
  std::int32_t line_start = m_text_start;
  while (line_start < file_size) {
    const auto start = static_cast<std::uint32_t>(line_start);
    const std::string_view piece = m_file.View(start, kChunkSize);
    if (piece.empty()) break;  // what cannot be read is not part of the text
    if (piece.front() == '\0') {
      m_nul_position = line_start;
      break;
    }
    const TakenLine taken = TakeLine(piece.substr(0, kChunkSize), kKludgeLineMax, false, line);
    ParseKludgeLine(line);
    // The next line starts behind the next carriage return, unless a NUL comes first. Of the
    // bytes the line looked at, only the last can be a carriage return (then the next line
    // starts right behind it) and TakeLine tells of a NUL among them, so a search for the
    // next carriage return starts behind them.
    const auto examined = static_cast<std::int32_t>(taken.examined);
    if (taken.first_nul != std::string_view::npos) {
      m_nul_position = line_start + static_cast<std::int32_t>(taken.first_nul);
      break;
    }
    if (taken.carriage_return) {
      line_start += examined;
      continue;
    }
    std::int32_t next = -1;
    for (std::int32_t offset = line_start + examined; next < 0 && offset < file_size;) {
      const std::string_view bytes = m_file.View(static_cast<std::uint32_t>(offset), 1);
      if (bytes.empty()) break;
      const auto stop = std::find_if(bytes.begin(), bytes.end(),
                                     [](char c) { return c == kCarriageReturn || c == '\0'; });
      offset += static_cast<std::int32_t>(stop - bytes.begin());
      if (stop == bytes.end()) continue;
      if (*stop == '\0') {
        m_nul_position = offset;
        next = file_size;  // the text ends here
      } else {
        next = offset + 1;
      }
    }
    if (next < 0) break;  // the file ends, or the rest cannot be read
    line_start = next;
  }

  m_text_end = m_nul_position;
  m_text_position = m_text_start;
  m_end_of_text = false;
  m_wrapped = false;
}

void NetmailMessage::ParseKludgeLine(std::string_view line) {
  if (!line.empty() && line.front() == kLineFeed) line.remove_prefix(1);
  if (!line.empty() && line.front() == kControlA) line.remove_prefix(1);
  ParseIntlLine(line);
  ParsePointLine(line);
}

void NetmailMessage::ParseIntlLine(std::string_view line) {
  if (!util::StartsWithIgnoringCase(line, "INTL")) return;
  // The zone is the part before the colon; no colon gives no number, so zone 0.
  const auto zone_of = [](const std::string& word) {
    const std::string_view trimmed = util::Trim(word, ' ');
    const std::size_t colon = trimmed.find(':');
    std::uint16_t zone = 0;
    std::ignore = util::KludgeNumber(
        colon == std::string_view::npos ? std::string_view() : trimmed.substr(0, colon), zone);
    return zone;
  };
  m_dest.zone = zone_of(WordOf(line, 2));
  m_orig.zone = zone_of(WordOf(line, 3));
}

void NetmailMessage::ParsePointLine(std::string_view line) {
  const bool to_point = util::StartsWithIgnoringCase(line, "TOPT");
  const bool from_point = util::StartsWithIgnoringCase(line, "FMPT");
  // Most lines are neither: the number is only looked for behind one of the two words.
  if (!to_point && !from_point) return;
  // An invalid number leaves the point as it is.
  std::uint16_t point = 0;
  const bool valid = util::KludgeNumber(util::Trim(WordOf(line, 2), ' '), point);
  if (to_point && valid) m_dest.point = point;
  if (from_point && valid) m_orig.point = point;
}

bool NetmailMessage::ParseDateText() {
  return ParseHeaderDate(ReadHeaderText(kDateTextOffset, kDateTextMax), m_date_text, m_time_text);
}

std::uint16_t NetmailMessage::ReadHeaderWord(std::uint32_t offset) {
  const std::uint8_t low = ReadHeaderByte(offset);
  const std::uint8_t high = ReadHeaderByte(offset + 1);
  return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint8_t NetmailMessage::ReadHeaderByte(std::uint32_t offset) {
  std::array<char, 1> byte{};
  std::size_t count = 0;
  if (!m_file.Seek(offset) || !m_file.ReadBlock(byte, count) || count != 1) return 0;
  return static_cast<std::uint8_t>(byte[0]);
}

std::string NetmailMessage::ReadHeaderText(std::uint32_t offset, std::size_t maximum) {
  std::string text(maximum, '\0');
  std::size_t count = 0;
  if (!m_file.Seek(offset) || !m_file.ReadBlock(text, count)) count = 0;
  text.resize(count);
  // Text fields end at their first NUL; what other programs leave behind it is not text.
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

std::string NetmailMessage::GetFromName() {
  return ReadHeaderText(kFromNameOffset, kNameMax);
}

std::string NetmailMessage::GetToName() {
  return ReadHeaderText(kToNameOffset, kNameMax);
}

std::string NetmailMessage::GetSubject() {
  return ReadHeaderText(kSubjectOffset, kSubjectMax);
}

std::uint16_t NetmailMessage::GetCost() {
  return ReadHeaderWord(kCostOffset);
}

std::string NetmailMessage::GetDateText() {
  return m_date_text;
}

std::string NetmailMessage::GetTimeText() {
  return m_time_text;
}

std::uint16_t NetmailMessage::GetReplyTo() {
  return ReadHeaderWord(kReplyToOffset);
}

std::uint16_t NetmailMessage::GetNextReply() {
  return ReadHeaderWord(kNextReplyOffset);
}

std::int32_t NetmailMessage::UnsupportedC() {
  return 0;
}

void NetmailMessage::UnsupportedD(std::int32_t) {}

NetAddress NetmailMessage::GetOrigAddress() {
  return m_orig;
}

NetAddress NetmailMessage::GetDestAddress() {
  return m_dest;
}

bool NetmailMessage::HasAttribute(std::uint16_t mask) {
  const bool high = mask > 0xFF;
  const std::uint8_t byte = ReadHeaderByte(kAttributeOffset + (high ? 1 : 0));
  return (byte & (high ? mask >> 8 : mask)) != 0;
}

bool NetmailMessage::HasAttrLocal() {
  return HasAttribute(kAttrLocal);
}
bool NetmailMessage::HasAttrCrash() {
  return HasAttribute(kAttrCrash);
}
bool NetmailMessage::HasAttrKillSent() {
  return HasAttribute(kAttrKillSent);
}
bool NetmailMessage::HasAttrSent() {
  return HasAttribute(kAttrSent);
}
bool NetmailMessage::HasAttrFileAttached() {
  return HasAttribute(kAttrFileAttached);
}
bool NetmailMessage::HasAttrReturnReceiptRequest() {
  return HasAttribute(kAttrReturnReceiptRequest);
}
bool NetmailMessage::HasAttrAuditRequest() {
  return HasAttribute(kAttrAuditRequest);
}
bool NetmailMessage::HasAttrIsReturnReceipt() {
  return HasAttribute(kAttrIsReturnReceipt);
}
bool NetmailMessage::HasAttrFileRequest() {
  return HasAttribute(kAttrFileRequest);
}
bool NetmailMessage::HasAttrReceived() {
  return HasAttribute(kAttrReceived);
}
bool NetmailMessage::HasAttrPrivate() {
  return HasAttribute(kAttrPrivate);
}

bool NetmailMessage::IsDeleted() {
  return !m_files.FilePresent(MessageFileName(m_current_number, kScanExtension));
}

bool NetmailMessage::UnsupportedE() {
  return true;
}

// ---- The body line by line -----------------------------------------------------------------

void NetmailMessage::RewindText() {
  m_text_position = m_text_start;
  m_end_of_text = false;
  m_wrapped = false;
}

bool NetmailMessage::AtEndOfText() {
  return m_end_of_text;
}

bool NetmailMessage::LastLineWrapped() {
  return m_wrapped;
}

char NetmailMessage::ReadChar() {
  if (m_text_position >= m_text_end) {
    m_end_of_text = true;
    return '\0';
  }
  const auto byte = static_cast<char>(ReadHeaderByte(static_cast<std::uint32_t>(m_text_position)));
  if (byte == '\0') {
    m_end_of_text = true;
    return '\0';
  }
  ++m_text_position;
  return byte;
}

std::string NetmailMessage::ReadLine(std::size_t maximum) {
  maximum = std::min(maximum, kLongestLine);
  const bool skip_space = m_wrapped;
  m_wrapped = true;
  std::string line;
  if (m_text_position >= m_text_end) {
    m_end_of_text = true;
    return line;
  }
  std::array<char, kChunkSize> chunk;  // filled by the read below, up to `count`
  std::size_t count = 0;
  if (!m_file.Seek(static_cast<std::uint32_t>(m_text_position)) ||
      !m_file.ReadBlock(chunk, count) || count == 0) {
    // Nothing can be read where the text should go on: that is its end, or a reader that
    // reads until the end would never get there.
    m_end_of_text = true;
    return line;
  }
  const TakenLine taken =
      TakeLine(std::string_view(chunk.data(), count), maximum, skip_space, line);
  m_text_position += static_cast<std::int32_t>(taken.consumed);
  if (taken.carriage_return) m_wrapped = false;
  return line;
}

std::string NetmailMessage::ReadTextLine(std::size_t maximum) {
  std::string line = ReadLine(maximum);
  while (!line.empty() && line.front() == kControlA && !m_end_of_text) line = ReadLine(maximum);
  return line;
}

void NetmailMessage::SkipLineStart() {
  if (ReadHeaderByte(static_cast<std::uint32_t>(m_text_position)) ==
      static_cast<std::uint8_t>(kLineFeed)) {
    ++m_text_position;
  }
  if (ReadHeaderByte(static_cast<std::uint32_t>(m_text_position)) ==
      static_cast<std::uint8_t>(kControlA)) {
    ++m_text_position;
  }
}

std::int32_t NetmailMessage::GetTextPosition() {
  return m_text_position;
}

void NetmailMessage::SetTextPosition(std::int32_t position) {
  m_text_position = position;
}

// ---- Writing a new message -----------------------------------------------------------------

void NetmailMessage::SetMailKind(std::uint8_t kind) {
  m_mail_kind = kind;
}

void NetmailMessage::StartNewMessage() {
  m_area_status = 0;
  m_text_position = kHeaderSize;
  m_dest.zone = m_orig.zone = 0;
  m_dest.point = m_orig.point = 0;
  if (m_temp) {
    DiscardTempFile();
  } else if (m_open && m_file.Close()) {
    m_open = false;
  }
  m_temp_file_name = m_files.UniqueFileName(m_area_path);
  if (m_temp_file_name.empty()) {
    m_area_status = kStatusNoTempName;
  } else if (m_file.Open(m_temp_file_name, kOpenReadWriteDenyNone)) {
    m_temp = true;
  } else {
    m_area_status = kStatusTempNotOpened;
  }
  WriteHeaderBytes(0, std::string(kHeaderSize, '\0'));
}

void NetmailMessage::DiscardTempFile() {
  // The file is thrown away, so a window that cannot be written back is dropped with it.
  if (!m_file.Close()) m_file.Abandon();
  std::ignore = m_files.Host().DeleteFile(m_temp_file_name);
  m_temp = false;
}

void NetmailMessage::WriteHeaderBytes(std::uint32_t offset, std::string_view bytes) {
  if (m_file.Seek(offset)) std::ignore = m_file.WriteBlock(bytes);
}

void NetmailMessage::WriteHeaderWord(std::uint32_t offset, std::uint16_t value) {
  WriteHeaderBytes(offset, LittleEndian(value, 2));
}

void NetmailMessage::WriteHeaderText(std::uint32_t offset, std::string_view text,
                                     std::size_t maximum) {
  std::string field(text.substr(0, maximum));
  field.push_back('\0');
  WriteHeaderBytes(offset, field);
}

void NetmailMessage::SetFromName(std::string_view name) {
  WriteHeaderText(kFromNameOffset, name, kNameMax);
}

void NetmailMessage::SetToName(std::string_view name) {
  WriteHeaderText(kToNameOffset, name, kNameMax);
}

void NetmailMessage::SetSubject(std::string_view subject) {
  WriteHeaderText(kSubjectOffset, subject, kSubjectMax);
}

void NetmailMessage::SetCost(std::uint16_t cost) {
  WriteHeaderWord(kCostOffset, cost);
}

void NetmailMessage::SetReplyTo(std::int32_t number) {
  WriteHeaderWord(kReplyToOffset, static_cast<std::uint16_t>(number));
}

void NetmailMessage::SetNextReply(std::int32_t number) {
  WriteHeaderWord(kNextReplyOffset, static_cast<std::uint16_t>(number));
}

void NetmailMessage::SetDateText(std::string_view date_text) {
  m_date_text = date_text.substr(0, 8);
  WriteHeaderBytes(kDateTextOffset, HeaderDatePart(date_text));
}

void NetmailMessage::SetTimeText(std::string_view time_text) {
  m_time_text = time_text.substr(0, 5);
  WriteHeaderText(kTimeTextOffset, HeaderTimePart(m_time_text), 8);
}

void NetmailMessage::EnsureLineStart() {
  if (m_text_position != static_cast<std::int32_t>(kHeaderSize) &&
      ReadHeaderByte(static_cast<std::uint32_t>(m_text_position - 1)) !=
          static_cast<std::uint8_t>(kCarriageReturn)) {
    WriteChar(kCarriageReturn);
  }
}

void NetmailMessage::WriteIntlLine() {
  EnsureLineStart();
  WriteLine(std::string(1, kControlA) + "INTL " + IntlAddressText(m_dest) + " " +
            IntlAddressText(m_orig));
}

void NetmailMessage::SetDestAddress(const NetAddress& address) {
  m_dest = address;
  WriteHeaderWord(kDestNetOffset, address.net);
  WriteHeaderWord(kDestNodeOffset, address.node);
  if (m_mail_kind != 2) return;
  if (address.point != 0) {
    EnsureLineStart();
    WriteLine(std::string(1, kControlA) + "TOPT " + std::to_string(address.point));
  }
  // The address set second writes the one INTL line (zones are 0 after StartNewMessage).
  if (m_orig.zone != 0) WriteIntlLine();
}

void NetmailMessage::SetOrigAddress(const NetAddress& address) {
  m_orig = address;
  WriteHeaderWord(kOrigNetOffset, address.net);
  WriteHeaderWord(kOrigNodeOffset, address.node);
  if (m_mail_kind != 2) return;
  if (address.point != 0) {
    EnsureLineStart();
    WriteLine(std::string(1, kControlA) + "FMPT " + std::to_string(address.point));
  }
  if (m_dest.zone != 0) WriteIntlLine();
}

void NetmailMessage::SetAttribute(std::uint16_t mask, bool on) {
  const bool high = mask > 0xFF;
  const std::uint32_t offset = kAttributeOffset + (high ? 1 : 0);
  const auto bit = static_cast<std::uint8_t>(high ? mask >> 8 : mask);
  const std::uint8_t byte = ReadHeaderByte(offset);
  const auto changed = static_cast<std::uint8_t>(on ? (byte | bit) : (byte & ~bit));
  WriteHeaderBytes(offset, std::string(1, static_cast<char>(changed)));
}

void NetmailMessage::SetAttrLocal(bool on) {
  SetAttribute(kAttrLocal, on);
}
void NetmailMessage::SetAttrReceived(bool on) {
  SetAttribute(kAttrReceived, on);
}
void NetmailMessage::SetAttrPrivate(bool on) {
  SetAttribute(kAttrPrivate, on);
}
void NetmailMessage::SetAttrCrash(bool on) {
  SetAttribute(kAttrCrash, on);
}
void NetmailMessage::SetAttrKillSent(bool on) {
  SetAttribute(kAttrKillSent, on);
}
void NetmailMessage::SetAttrSent(bool on) {
  SetAttribute(kAttrSent, on);
}
void NetmailMessage::SetAttrFileAttached(bool on) {
  SetAttribute(kAttrFileAttached, on);
}
void NetmailMessage::SetAttrReturnReceiptRequest(bool on) {
  SetAttribute(kAttrReturnReceiptRequest, on);
}
void NetmailMessage::SetAttrAuditRequest(bool on) {
  SetAttribute(kAttrAuditRequest, on);
}
void NetmailMessage::SetAttrIsReturnReceipt(bool on) {
  SetAttribute(kAttrIsReturnReceipt, on);
}
void NetmailMessage::SetAttrFileRequest(bool on) {
  SetAttribute(kAttrFileRequest, on);
}

void NetmailMessage::WriteChar(char c) {
  WriteHeaderBytes(static_cast<std::uint32_t>(m_text_position), std::string_view(&c, 1));
  ++m_text_position;
}

void NetmailMessage::WriteText(std::string_view text) {
  for (const char c : text) WriteChar(c);
}

void NetmailMessage::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(kCarriageReturn);
}

void NetmailMessage::WriteKludgeLine(std::string_view text) {
  WriteLine(text);
}

// ---- Saving and deleting -------------------------------------------------------------------

std::uint16_t NetmailMessage::SaveMessage() {
  WriteChar('\0');
  WriteHeaderBytes(kDateArrivedOffset, LittleEndian(NowPacked(m_files.Host()), 4));
  WriteHeaderBytes(kDateWrittenOffset, LittleEndian(PackTexts(m_date_text, m_time_text), 4));
  // Never 1: tossers keep 1.MSG as their high-water mark and never send it.
  const auto next_number = [this] {
    return std::max<std::int32_t>(GetHighestNumber() + 1, kLowestNewNumber);
  };
  std::int32_t number = next_number();
  if (m_files.FilePresent(MessageFileName(number, kOpenExtension))) {
    // Another program has taken the number since the last scan: look once more.
    RescanArea();
    number = next_number();
  }
  SetNumberBit(number, true);
  std::uint16_t status = 0;
  if (m_temp && m_file.Close()) {
    status = m_files.Host().RenameFile(m_temp_file_name, MessageFileName(number, kOpenExtension));
    if (status == 0) m_temp = false;
  }
  m_current_number = number;
  return status;
}

void NetmailMessage::DeleteMessage() {
  if (m_open && m_file.Close()) m_open = false;
  std::ignore = m_files.Host().DeleteFile(MessageFileName(m_current_number, kScanExtension));
  SetNumberBit(m_current_number, false);
}

// ---- Other operations ----------------------------------------------------------------------

std::uint16_t NetmailMessage::UnsupportedF() {
  return 0;
}

void NetmailMessage::UnsupportedG() {}

void NetmailMessage::UnsupportedH(std::uint16_t) {}

std::uint16_t NetmailMessage::GetLastRead(std::uint16_t user) {
  const std::string name = m_area_path + "LastRead";
  const std::uint32_t offset = 2u * user;
  if (m_files.FileSizeOf(name) < static_cast<std::int64_t>(offset) + 2) return 0;
  std::array<char, 2> bytes{};
  if (m_files.ReadFileAt(name, bytes, offset) != 0) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                    (static_cast<std::uint8_t>(bytes[1]) << 8));
}

void NetmailMessage::SetLastRead(std::uint16_t user, std::uint16_t value) {
  const std::string name = m_area_path + "LastRead";
  const std::uint32_t offset = 2u * user;
  if (m_files.FileSizeOf(name) < static_cast<std::int64_t>(offset) + 2) {
    std::ignore = m_files.ExtendFile(name, offset + 2);
  }
  std::array<char, 2> bytes{};
  if (m_files.ReadFileAt(name, bytes, offset) == 0) {
    std::ignore = m_files.WriteFileAt(name, LittleEndian(value, 2), offset);
  }
}

void NetmailMessage::SetFallbackZone(std::uint16_t zone) {
  m_fallback_zone = zone;
}

// ---- The OS/2 program's hold attribute -----------------------------------------------------

void Os2NetmailMessage::SetAttrHold(bool on) {
  SetAttribute(kAttrHold, on);
}

bool Os2NetmailMessage::HasAttrHold() {
  return HasAttribute(kAttrHold);
}

}  // namespace tvx::msgbase
