// Writing a new message through a temporary file, saving it under the next free number, and
// deleting the current message.
#include "msgbase/netmail_message.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace tvx::msgbase {

// ---- Writing a new message -----------------------------------------------------------------

void NetmailMessage::SetMailKind(std::uint8_t kind) {
  m_mail_kind = kind;
}

void NetmailMessage::StartNewMessage() {
  m_scan_pending = false;  // the message being left is read no further
  m_message_status = kStatusOk;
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
    m_message_status = kStatusNoTempName;
  } else if (m_file.Open(m_temp_file_name, kOpenReadWriteDenyNone)) {
    m_temp = true;
  } else {
    m_message_status = kStatusTempNotOpened;
  }
  WriteBytesAt(0, std::string(kHeaderSize, '\0'));
}

void NetmailMessage::DiscardTempFile() {
  // The file is thrown away, so a window that cannot be written back is dropped with it.
  if (!m_file.Close()) m_file.Abandon();
  // A temporary file that cannot be erased stays behind; it has no MSG extension, so it is
  // never taken for a message.
  std::ignore = m_files.Host().DeleteFile(m_temp_file_name);
  m_temp = false;
}

void NetmailMessage::WriteBytesAt(std::uint32_t offset, std::string_view bytes) {
  FinishKludgeScan();  // the scan reads the bytes as they were read
  if (m_open && !m_temp && !m_open_for_writing) {
    // A message that has been read is opened for writing at its first write only; its window
    // is read again from the file as the writes need it.
    m_open =
        m_file.Close() && m_file.OpenExisting(MessageFileName(m_current_number, kScanExtension),
                                              kOpenReadWriteDenyNone);
    m_open_for_writing = m_open;
  }
  // A new message missing any of its bytes must not be saved: the first failure is kept as
  // the message status, which SaveMessage answers.
  const bool written = m_file.Seek(offset) && m_file.WriteBlock(bytes);
  if (!written && m_message_status == kStatusOk) m_message_status = kStatusNotWritten;
}

void NetmailMessage::WriteWordAt(std::uint32_t offset, std::uint16_t value) {
  WriteBytesAt(offset, LittleEndianBytes(value, 2));
}

void NetmailMessage::WriteTextAt(std::uint32_t offset, std::string_view text, std::size_t maximum) {
  std::string field(text.substr(0, maximum));
  field.push_back('\0');
  WriteBytesAt(offset, field);
}

void NetmailMessage::SetFromName(std::string_view name) {
  WriteTextAt(kFromNameOffset, name, kNameMax);
}

void NetmailMessage::SetToName(std::string_view name) {
  WriteTextAt(kToNameOffset, name, kNameMax);
}

void NetmailMessage::SetSubject(std::string_view subject) {
  WriteTextAt(kSubjectOffset, subject, kSubjectMax);
}

void NetmailMessage::SetCost(std::uint16_t cost) {
  WriteWordAt(kCostOffset, cost);
}

void NetmailMessage::SetReplyTo(std::int32_t number) {
  WriteWordAt(kReplyToOffset, static_cast<std::uint16_t>(number));
}

void NetmailMessage::SetNextReply(std::int32_t number) {
  WriteWordAt(kNextReplyOffset, static_cast<std::uint16_t>(number));
}

void NetmailMessage::SetDateText(std::string_view date_text) {
  m_date_text = date_text.substr(0, 8);
  WriteBytesAt(kDateTextOffset, HeaderDatePart(date_text));
}

void NetmailMessage::SetTimeText(std::string_view time_text) {
  m_time_text = time_text.substr(0, 5);
  WriteTextAt(kTimeTextOffset, HeaderTimePart(m_time_text), 8);
}

void NetmailMessage::EnsureLineStart() {
  if (m_text_position != static_cast<std::int32_t>(kHeaderSize) &&
      ByteAt(static_cast<std::uint32_t>(m_text_position - 1)) !=
          static_cast<std::uint8_t>(kCarriageReturn)) {
    WriteChar(kCarriageReturn);
  }
}

void NetmailMessage::WriteKludgeAtLineStart(std::string_view text) {
  EnsureLineStart();
  WriteLine(std::string(1, kControlA) + std::string(text));
}

void NetmailMessage::SetAddresses(const NetAddress& dest, const NetAddress& orig) {
  FinishKludgeScan();
  m_dest = dest;
  m_orig = orig;
  WriteWordAt(kDestNetOffset, dest.net);
  WriteWordAt(kDestNodeOffset, dest.node);
  WriteWordAt(kOrigNetOffset, orig.net);
  WriteWordAt(kOrigNodeOffset, orig.node);
  if (m_mail_kind != kNetmailKind) return;
  if (dest.point != 0) WriteKludgeAtLineStart("TOPT " + std::to_string(dest.point));
  if (orig.point != 0) WriteKludgeAtLineStart("FMPT " + std::to_string(orig.point));
  // A destination without a zone gives no INTL line, whatever the origin's zone.
  if (dest.zone != 0) {
    WriteKludgeAtLineStart("INTL " + IntlAddressText(dest) + " " + IntlAddressText(orig));
  }
}

void NetmailMessage::SetAttribute(std::uint16_t mask, bool on) {
  const bool high = mask > 0xFF;
  const std::uint32_t offset = kAttributeOffset + (high ? 1 : 0);
  const auto bit = static_cast<std::uint8_t>(high ? mask >> 8 : mask);
  const std::uint8_t byte = ByteAt(offset);
  const auto changed = static_cast<std::uint8_t>(on ? (byte | bit) : (byte & ~bit));
  WriteBytesAt(offset, std::string(1, static_cast<char>(changed)));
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
void NetmailMessage::SetAttrAuditRequest(bool on) {
  SetAttribute(kAttrAuditRequest, on);
}
void NetmailMessage::SetAttrFileRequest(bool on) {
  SetAttribute(kAttrFileRequest, on);
}

void NetmailMessage::WriteChar(char c) {
  WriteBytesAt(static_cast<std::uint32_t>(m_text_position), std::string_view(&c, 1));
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

Status NetmailMessage::SaveMessage() {
  WriteChar('\0');
  WriteBytesAt(kDateArrivedOffset, LittleEndianBytes(NowPacked(m_files.Host()), 4));
  WriteBytesAt(kDateWrittenOffset, LittleEndianBytes(PackTexts(m_date_text, m_time_text), 4));
  // Never 1: tossers keep 1.MSG as their high-water mark and never send it. Above the highest
  // number there is no message number left once 31999.MSG stands (the readers take 32000.MSG
  // for no message): then the lowest free number above 1 is taken.
  const auto next_number = [this] {
    const std::int32_t above = std::max<std::int32_t>(GetHighestNumber() + 1, kLowestNewNumber);
    if (above <= kHighestMessageNumber) return above;
    for (std::int32_t number = kLowestNewNumber; number <= kHighestMessageNumber; ++number) {
      if (!m_numbers.Contains(number)) return number;
    }
    return above;  // every number taken: the message goes where no reader finds it
  };
  std::int32_t number = next_number();
  if (m_files.FilePresent(MessageFileName(number, kOpenExtension))) {
    // Another program has taken the number since the last scan: look once more.
    RescanArea();
    number = next_number();
  }
  // Only a temporary file that holds the whole message and closes cleanly gets a number; else
  // it stays a temporary file, thrown away by the next StartNewMessage or Destroy.
  Status status = m_message_status != kStatusOk ? m_message_status : kStatusTempNotOpened;
  if (m_temp && m_message_status == kStatusOk) {
    status = m_file.Close() ? FromPlatform(m_files.Host().RenameFile(
                                  m_temp_file_name, MessageFileName(number, kOpenExtension)))
                            : kStatusNotWritten;
    if (status == kStatusOk) {
      m_temp = false;
      m_numbers.Set(number);
    }
  }
  m_current_number = number;
  return status;
}

void NetmailMessage::DeleteMessage() {
  FinishKludgeScan();  // the message stays current, and its file is about to go
  if (m_open && m_file.Close()) m_open = false;
  // DeleteMessage answers nothing; the number leaves the map whether or not the erase worked.
  std::ignore = m_files.Host().DeleteFile(MessageFileName(m_current_number, kScanExtension));
  m_numbers.Clear(m_current_number);
}

}  // namespace tvx::msgbase
