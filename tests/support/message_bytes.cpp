/*
 * Builds and reads stored messages at fixed byte offsets. MessageBytes puts the body and a closing
 * NUL behind what HeaderBytes lays out through PutText and PutWord, while TextAt, WordAt and
 * LongAt read the same layout back. WholeMessageProblem checks the size first, since its later
 * steps rely on a body being there.
 */
#include "support/message_bytes.h"

#include <algorithm>

namespace tvx::test {

void PutText(std::string& bytes, std::size_t offset, std::size_t size, std::string_view text,
             char filler) {
  // The raw iterator is not range-checked, so the whole field must already lie inside `bytes`.
  // With "secret" in the 72-byte field at 72, the text takes 72 to 77, the NUL 78, and the filler
  // stays in 79 to 143.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, filler);
  const std::size_t length = std::min(text.size(), size);
  bytes.replace(offset, length, text.substr(0, length));
  if (length < size) bytes.at(offset + length) = '\0';
}

void PutWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<char>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

void PutLong(std::string& bytes, std::size_t offset, std::uint32_t value) {
  PutWord(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::string HeaderBytes(const MessageFields& fields) {
  std::string bytes(kMessageHeaderSize, '\0');
  PutText(bytes, 0, 36, fields.from_name, fields.filler);
  PutText(bytes, 36, 36, fields.to_name, fields.filler);
  PutText(bytes, 72, 72, fields.subject, fields.filler);
  PutText(bytes, 144, 20, fields.date, fields.filler);
  PutWord(bytes, 166, fields.dest_node);
  PutWord(bytes, 168, fields.orig_node);
  PutWord(bytes, 172, fields.orig_net);
  PutWord(bytes, 174, fields.dest_net);
  PutWord(bytes, 186, fields.attributes);
  return bytes;
}

std::string MessageBytes(const MessageFields& fields) {
  return HeaderBytes(fields) + fields.body + std::string(1, '\0');
}

std::string TextAt(std::string_view bytes, std::size_t offset, std::size_t size) {
  const std::string_view field = bytes.substr(offset, size);
  return std::string(field.substr(0, field.find('\0')));
}

std::uint16_t WordAt(std::string_view bytes, std::size_t offset) {
  // Without the unsigned casts, a byte of 0x80 or more could be sign-extended and spoil the high
  // byte. F0 00 reads as 240.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                    static_cast<unsigned char>(bytes.at(offset + 1)) << 8);
}

std::uint32_t LongAt(std::string_view bytes, std::size_t offset) {
  // The high half is widened before the shift so that its top bit cannot overflow a signed int.
  return WordAt(bytes, offset) | static_cast<std::uint32_t>(WordAt(bytes, offset + 2)) << 16;
}

std::string WholeMessageProblem(std::string_view bytes) {
  constexpr std::string_view kClose = "\r--- Tolvanix+\r";
  if (bytes.size() < kMessageHeaderSize + kClose.size() + 1) {
    return "only " + std::to_string(bytes.size()) + " bytes";
  }
  const std::string_view body = bytes.substr(kMessageHeaderSize);
  if (body.back() != '\0') return "no NUL at the end";
  // The last byte is known to be NUL here, so finding the first NUL anywhere else means that the
  // text is cut short.
  if (body.find('\0') != body.size() - 1) return "a NUL before the end";
  if (!body.substr(0, body.size() - 1).ends_with(kClose)) return "no tear line at the end";
  return {};
}

}  // namespace tvx::test
