// Reading a message: the open and the kludge scan, the header fields, and the body line by
// line.
#include "msgbase/netmail_message.h"

#include "msgbase/line_scan.h"
#include "util/number.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace tvx::msgbase {

namespace {

constexpr std::size_t kLongestLine = 254;
constexpr std::size_t kKludgeLineMax = 128;
// A message is read whole at its open when it is not larger than this (most are a few KB),
// so that the header, the kludge scan and the body lines all come from the one read.
constexpr std::uint32_t kReadAhead = 64 * 1024;

/// Whether the line that `bytes` begin with (a line start of the kludge scan) can be one that
/// ParseKludgeLine takes: one whose first characters (LineHead) are, after one Control-A,
/// INTL, TOPT or FMPT in any letter case. (A line of the scan holds no line feed, so the line
/// feed that ParseKludgeLine drops never stands in front.)
bool MayBeKludgeLine(std::string_view bytes) {
  // The four characters behind one Control-A, upper-cased as AsciiUpperCase does (a to z
  // only), and compared with the words. Most lines hold no byte that a line drops among
  // their first characters: they are compared where they stand.
  const std::size_t skip = !bytes.empty() && bytes.front() == kControlA ? 1 : 0;
  std::array<char, kLineHeadSize> buffer{};
  std::string_view word = bytes.substr(skip, 4);
  const auto plain = [](char c) {
    return c != kCarriageReturn && c != kLineFeed && c != kSoftCarriageReturn && c != '\0';
  };
  if (word.size() < 4 || !std::all_of(word.begin(), word.end(), plain)) {
    std::string_view head = LineHead(bytes, buffer);
    if (!head.empty() && head.front() == kControlA) head.remove_prefix(1);
    word = head.substr(0, 4);
    if (word.size() < 4) return false;
  }
  std::array<char, 4> upper{};
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = word[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view text(upper.data(), upper.size());
  return text == "INTL" || text == "TOPT" || text == "FMPT";
}

/// The lines that ParseKludgeLine can take. Most lines begin with a byte that
/// stands first in no such line: neither a Control-A nor the first letter of one of the words
/// (in either case), nor a byte that the line drops.
constexpr LineFilter kKludgeLines = [] {
  LineFilter filter;
  for (const char c :
       {kControlA, 'I', 'i', 'T', 't', 'F', 'f', kLineFeed, kSoftCarriageReturn, '\0'}) {
    filter.may_begin[static_cast<unsigned char>(c)] = true;
  }
  filter.wanted = &MayBeKludgeLine;
  return filter;
}();

}  // namespace

// ---- Reading a message ---------------------------------------------------------------------

void NetmailMessage::LeaveMessage() {
  m_scan_pending = false;  // the message being left is read no further
  if (m_open && m_file.Close()) m_open = false;
  if (m_temp) DiscardTempFile();
  m_wrapped = false;
}

void NetmailMessage::ReadMessage() {
  LeaveMessage();
  // The open comes first and answers for the file's presence as well; only when it fails
  // does the presence test tell a missing message (200) from one that cannot be opened
  // (1000). Only an existing file is opened: a message that another program deletes
  // meanwhile is missing, not made again as an empty file.
  // The open loads the window from the file's start at once: the header fields below are
  // read in no particular order, and each of them then comes from the window, not from a
  // read of its own after a move of the window.
  // A message is opened for reading only: messages that the tosser wrote for its own user
  // (0644) are read by any member of its group, and only a write to the message opens it for
  // writing (WriteBytesAt).
  bool loaded = false;
  m_open_failure = platform::kOk;
  m_open_for_writing = false;
  if (m_file.OpenToRead(MessageFileName(m_current_number, kOpenExtension), kOpenReadOnlyDenyNone,
                        kReadAhead, loaded)) {
    m_open = true;
    // A message whose start cannot be read is not read at all.
    m_message_status = loaded ? kStatusOk : kStatusCannotOpen;
    if (!loaded) m_open_failure = m_files.LastFileError();
  } else {
    const platform::Status failure = m_files.LastFileError();
    m_message_status = m_files.FilePresent(MessageFileName(m_current_number, kScanExtension))
                           ? kStatusCannotOpen
                           : kStatusMessageMissing;
    if (m_message_status == kStatusCannotOpen) m_open_failure = failure;
  }
  m_end_of_text = false;
  // The size that the open has just taken (0 when nothing is open).
  m_text_end = static_cast<std::int32_t>(
      std::min<std::uint32_t>(m_file.IsOpen() ? m_file.DataEnd() : 0, INT32_MAX));
  m_nul_position = 0;
  m_text_start = kHeaderSize;
  m_dest.zone = m_orig.zone = m_fallback_zone;
  m_dest.point = m_orig.point = 0;
  m_orig.net = WordAt(kOrigNetOffset);
  m_orig.node = WordAt(kOrigNodeOffset);
  m_dest.net = WordAt(kDestNetOffset);
  m_dest.node = WordAt(kDestNodeOffset);
  m_text_position = m_text_start;
  if (m_message_status != kStatusOk) return;

  if (!ParseDateText()) {
    m_date_text = "09-06-89";
    m_time_text = "19:76";
  }

  // Kludge scan: the line at every line start up to the first NUL, read as ReadLine reads a
  // line, is handed to ParseKludgeLine; the body text ends at that NUL (or at the end of the
  // file). When it may wait, see the deferred kludge scan in netmail_message.h.
  const bool whole_file_held = m_file.WindowStart() == 0 && !m_file.Dirty() &&
                               m_file.WindowCount() >= static_cast<std::uint32_t>(m_text_end);
  m_scan_pending = true;
  if (whole_file_held && !m_line_tap) return;
  FinishKludgeScan();
  m_text_position = m_text_start;
  m_end_of_text = false;
  m_wrapped = false;
}

void NetmailMessage::FinishKludgeScan() {
  if (!m_scan_pending) return;
  m_scan_pending = false;
  m_nul_position = static_cast<std::int32_t>(ScanLines(
      m_file, static_cast<std::uint32_t>(m_text_start), static_cast<std::uint32_t>(m_text_end),
      kKludgeLineMax, m_line_tap ? nullptr : &kKludgeLines, [this](std::string_view line) {
        if (m_line_tap) m_line_tap(line);
        ParseKludgeLine(line);
      }));
  m_text_end = m_nul_position;
}

void NetmailMessage::ParseKludgeLine(std::string_view line) {
  if (!line.empty() && line.front() == kLineFeed) line.remove_prefix(1);
  if (!line.empty() && line.front() == kControlA) line.remove_prefix(1);
  ParseIntlLine(line);
  ParsePointLine(line);
}

void NetmailMessage::ParseIntlLine(std::string_view line) {
  FinishKludgeScan();
  if (!util::StartsWithIgnoringCase(line, "INTL")) return;
  // The zone is the part before the colon; no colon gives no number, so zone 0.
  const auto zone_of = [](const std::string& word) {
    const std::string_view trimmed = util::Trim(word, ' ');
    const std::size_t colon = trimmed.find(':');
    std::uint16_t zone = 0;  // stays 0 for a text that is no number
    std::ignore = util::KludgeNumber(
        colon == std::string_view::npos ? std::string_view() : trimmed.substr(0, colon), zone);
    return zone;
  };
  m_dest.zone = zone_of(WordOf(line, 2));
  m_orig.zone = zone_of(WordOf(line, 3));
}

void NetmailMessage::ParsePointLine(std::string_view line) {
  FinishKludgeScan();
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
  return ParseHeaderDate(TextAt(kDateTextOffset, kDateTextMax), m_date_text, m_time_text);
}

std::uint16_t NetmailMessage::WordAt(std::uint32_t offset) {
  const std::uint8_t low = ByteAt(offset);
  const std::uint8_t high = ByteAt(offset + 1);
  return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint8_t NetmailMessage::ByteAt(std::uint32_t offset) {
  std::array<char, 1> byte{};
  // Most bytes asked for lie in the window: they are taken from there at once.
  if (m_file.ReadHeld(offset, byte)) return static_cast<std::uint8_t>(byte[0]);
  FinishKludgeScan();  // the read below may move the window off the bytes it waits for
  std::size_t count = 0;
  if (!m_file.Seek(offset) || !m_file.ReadBlock(byte, count) || count != 1) return 0;
  return static_cast<std::uint8_t>(byte[0]);
}

std::string NetmailMessage::TextAt(std::uint32_t offset, std::size_t maximum) {
  std::string text(maximum, '\0');
  std::size_t count = maximum;
  if (!m_file.ReadHeld(offset, text)) {
    FinishKludgeScan();
    count = 0;
    if (!m_file.Seek(offset) || !m_file.ReadBlock(text, count)) count = 0;
  }
  text.resize(count);
  // Text fields end at their first NUL; what other programs leave behind it is not text.
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

std::string NetmailMessage::GetFromName() {
  return TextAt(kFromNameOffset, kNameMax);
}

std::string NetmailMessage::GetToName() {
  return TextAt(kToNameOffset, kNameMax);
}

std::string NetmailMessage::GetSubject() {
  return TextAt(kSubjectOffset, kSubjectMax);
}

std::uint16_t NetmailMessage::GetCost() {
  return WordAt(kCostOffset);
}

std::string NetmailMessage::GetDateText() {
  return m_date_text;
}

std::string NetmailMessage::GetTimeText() {
  return m_time_text;
}

std::uint16_t NetmailMessage::GetReplyTo() {
  return WordAt(kReplyToOffset);
}

std::uint16_t NetmailMessage::GetNextReply() {
  return WordAt(kNextReplyOffset);
}

NetAddress NetmailMessage::GetOrigAddress() {
  FinishKludgeScan();
  return m_orig;
}

NetAddress NetmailMessage::GetDestAddress() {
  FinishKludgeScan();
  return m_dest;
}

bool NetmailMessage::HasAttribute(std::uint16_t mask) {
  const bool high = mask > 0xFF;
  const std::uint8_t byte = ByteAt(kAttributeOffset + (high ? 1 : 0));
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
  FinishKludgeScan();
  if (m_text_position >= m_text_end) {
    m_end_of_text = true;
    return '\0';
  }
  const auto byte = static_cast<char>(ByteAt(static_cast<std::uint32_t>(m_text_position)));
  if (byte == '\0') {
    m_end_of_text = true;
    return '\0';
  }
  ++m_text_position;
  return byte;
}

std::string NetmailMessage::ReadLine(std::size_t maximum) {
  FinishKludgeScan();
  maximum = std::min(maximum, kLongestLine);
  const bool skip_space = m_wrapped;
  m_wrapped = true;
  std::string line;
  if (m_text_position >= m_text_end) {
    m_end_of_text = true;
    return line;
  }
  std::array<char, kChunkSize> chunk;  // filled by the read below, up to `count`
  std::size_t count = chunk.size();
  const auto position = static_cast<std::uint32_t>(m_text_position);
  bool read = m_file.ReadHeld(position, chunk);
  if (!read) {
    count = 0;
    read = m_file.Seek(position) && m_file.ReadBlock(chunk, count) && count != 0;
  }
  if (!read) {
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
  if (ByteAt(static_cast<std::uint32_t>(m_text_position)) == static_cast<std::uint8_t>(kLineFeed)) {
    ++m_text_position;
  }
  if (ByteAt(static_cast<std::uint32_t>(m_text_position)) == static_cast<std::uint8_t>(kControlA)) {
    ++m_text_position;
  }
}

std::int32_t NetmailMessage::GetTextPosition() {
  return m_text_position;
}

void NetmailMessage::SetTextPosition(std::int32_t position) {
  m_text_position = position;
}

}  // namespace tvx::msgbase
