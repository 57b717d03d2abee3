// The message object over a netmail area of *.MSG files: creation, the area, the number map
// and the search, and the other operations. Reading a message is in netmail_read.cpp, writing,
// saving and deleting in netmail_write.cpp.
#include "msgbase/netmail_message.h"

#include "util/path.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>
#include <vector>

namespace tvx::msgbase {

namespace {

constexpr std::uint32_t kWindowSize = 4000;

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
  // Nothing is left to answer to; the record file drops a window it cannot write back.
  if (m_open) std::ignore = m_file.Close();
  if (m_temp) DiscardTempFile();
}

void NetmailMessage::SetAreaPath(std::string_view path) {
  // The path is kept whole: on the host a shortened path would name another directory.
  m_area_path = util::WithTrailingSeparator(path);
}

Status NetmailMessage::OpenArea() {
  RescanArea();
  return AreaExists() ? kStatusOk : kStatusAreaMissing;
}

Status NetmailMessage::CloseArea() {
  return kStatusOk;
}

std::uint16_t NetmailMessage::CreateArea() {
  return m_files.MakePath(m_area_path) ? 0 : 1;
}

bool NetmailMessage::AreaExists() {
  return m_files.DirectoryPresent(m_area_path);
}

std::string NetmailMessage::MessageFileName(std::int32_t number, std::string_view extension) const {
  // Built in one piece: it is made for every message the search reads.
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  std::string name;
  name.reserve(m_area_path.size() + static_cast<std::size_t>(end - digits.data()) +
               extension.size());
  name.append(m_area_path).append(digits.data(), end).append(extension);
  return name;
}

// ---- The number map and the search ---------------------------------------------------------

void NetmailMessage::RescanArea() {
  // One listing of the directory; ordinary and read-only files, no directories.
  std::vector<std::string> names;
  if (m_files.Host().FindNames(m_area_path + "*.MSG",
                               platform::kAttrReadOnly | platform::kAttrArchive,
                               names) != platform::kOk) {
    names.clear();
  }
  m_numbers.Rebuild(names);
}

bool NetmailMessage::NumberExists(std::int32_t number) const {
  return m_numbers.Contains(number);
}

void NetmailMessage::SeekFrom(std::int32_t number) {
  m_current_number = number - 1;
  SeekNext();
}

void NetmailMessage::SeekNext() {
  m_current_number = m_numbers.Next(m_current_number);
}

void NetmailMessage::SeekPrevious() {
  m_current_number = m_numbers.Previous(m_current_number);
}

bool NetmailMessage::HasCurrent() {
  return m_current_number != 0;
}

void NetmailMessage::FindFirstAddressedTo(std::string_view name_a, std::string_view name_b) {
  m_search_name_a = util::AsciiUpperCase(name_a.substr(0, kNameMax));
  m_search_name_b = util::AsciiUpperCase(name_b.substr(0, kNameMax));
  m_current_number = 0;
  m_unreadable_found.clear();
  m_unreadable_reasons.clear();
  FindNextAddressedTo();
}

// The search reads ahead, where the platform can, the headers of the messages to come: many at
// once, on several threads. A message whose header, read whole, shows another to-name or the
// Received bit is passed over unopened. Every other one (a match, a header read short or not at
// all) is read as the search always reads, and its own open answers for it: so the search finds
// what a search of one message after another finds, and lists the same unreadable ones. What
// is read ahead serves one call alone: at a match the caller may change the area.
struct NetmailMessage::SearchAhead {
  std::vector<std::int32_t> numbers;  // the messages read ahead, in the search's order
  std::vector<std::string> names;
  std::vector<char> headers;  // kHeaderSize bytes each
  std::vector<platform::FileStart> starts;
  std::size_t next = 0;  // the entry of the current message
  std::size_t step = 0;  // how many were read ahead last
  bool on = false;
};

namespace {

// The first step is short, so that a request near the search's start costs few reads that its
// answer makes stale; each step doubles up to the longest (which bounds the memory it takes).
constexpr std::size_t kFirstStepAhead = 16;
constexpr std::size_t kLongestStepAhead = 256;

}  // namespace

void NetmailMessage::FindNextAddressedTo() {
  SeekFrom(m_current_number + 1);
  SearchAhead ahead;
  // A line tap is handed the lines of every message the search meets: it reads them all.
  ahead.on = m_read_ahead && !m_line_tap;
  bool matched = false;
  while (m_current_number != 0 && !matched) {
    if (ahead.on && PassedOverUnread(ahead)) {
      SeekNext();
      continue;
    }
    ReadMessage();
    // A message that could not be read matches no name, not even an empty one.
    matched = m_message_status == kStatusOk && SearchedFor(GetToName());
    if (m_message_status == kStatusCannotOpen) {
      m_unreadable_found.push_back(m_current_number);
      m_unreadable_reasons.push_back(m_open_failure);
    }
    if (HasAttrReceived()) matched = false;
    if (!matched) SeekNext();
  }
}

bool NetmailMessage::SearchedFor(std::string_view to_name) const {
  // The names were upper-cased as the to-name is compared: a to z alone.
  return util::EqualsIgnoringCase(to_name, m_search_name_b) ||
         util::EqualsIgnoringCase(to_name, m_search_name_a);
}

bool NetmailMessage::PassedOverUnread(SearchAhead& ahead) {
  if (ahead.next == ahead.numbers.size() || ahead.numbers[ahead.next] != m_current_number) {
    if (!ReadAhead(ahead)) {
      ahead.on = false;
      return false;
    }
  }
  const std::size_t entry = ahead.next++;
  const platform::FileStart& start = ahead.starts[entry];
  if (!start.read || start.status != platform::kOk || start.count < kHeaderSize) return false;
  // The fields as GetToName and HasAttrReceived read them from the window.
  const std::string_view header(ahead.headers.data() + entry * kHeaderSize, kHeaderSize);
  const std::string_view to_field = header.substr(kToNameOffset, kNameMax);
  static_assert(kAttrReceived <= 0xFF, "the Received bit is in the attribute's low byte");
  const bool received = (static_cast<std::uint8_t>(header[kAttributeOffset]) & kAttrReceived) != 0;
  if (!received && SearchedFor(to_field.substr(0, to_field.find('\0')))) return false;
  LeaveMessage();
  return true;
}

bool NetmailMessage::ReadAhead(SearchAhead& ahead) {
  ahead.step = ahead.step == 0 ? kFirstStepAhead : std::min(2 * ahead.step, kLongestStepAhead);
  ahead.numbers.clear();
  ahead.names.clear();
  for (std::int32_t number = m_current_number; number != 0 && ahead.numbers.size() < ahead.step;
       number = m_numbers.Next(number)) {
    ahead.numbers.push_back(number);
    ahead.names.push_back(MessageFileName(number, kOpenExtension));
  }
  ahead.headers.resize(ahead.numbers.size() * kHeaderSize);
  ahead.starts.resize(ahead.numbers.size());
  ahead.next = 0;
  // Opened as ReadMessage opens a message: for reading only.
  return m_files.Host().ReadFileStarts(ahead.names, platform::Access::kReadOnly, kHeaderSize,
                                       ahead.headers, ahead.starts);
}

bool NetmailMessage::FoundAddressed() {
  return HasCurrent();
}

std::int32_t NetmailMessage::GetHighestNumber() {
  return m_numbers.Highest();
}

std::int32_t NetmailMessage::CountMessages() {
  return m_numbers.Count();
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

// ---- Other operations ----------------------------------------------------------------------

std::uint16_t NetmailMessage::GetLastRead(std::uint16_t user) {
  const std::string name = m_area_path + "LastRead";
  const std::uint32_t offset = 2u * user;
  if (m_files.FileSizeOf(name) < static_cast<std::int64_t>(offset) + 2) return 0;
  std::array<char, 2> bytes{};
  if (m_files.ReadFileAt(name, bytes, offset) != kStatusOk) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                    (static_cast<std::uint8_t>(bytes[1]) << 8));
}

void NetmailMessage::SetLastRead(std::uint16_t user, std::uint16_t value) {
  const std::string name = m_area_path + "LastRead";
  const std::uint32_t offset = 2u * user;
  if (m_files.FileSizeOf(name) < static_cast<std::int64_t>(offset) + 2) {
    // Whether the file has grown is told by the read below.
    std::ignore = m_files.ExtendFile(name, offset + 2);
  }
  std::array<char, 2> bytes{};
  if (m_files.ReadFileAt(name, bytes, offset) == kStatusOk) {
    // SetLastRead answers nothing: a value that cannot be stored is simply not kept.
    std::ignore = m_files.WriteFileAt(name, LittleEndianBytes(value, 2), offset);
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