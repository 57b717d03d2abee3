// Builds stored-message files byte by byte for the message library's tests, independently of
// the library's own writer: a 190-byte header (fields at their offsets, the rest zero unless
// a test fills it) followed by the body as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/scratch.h"

namespace tvx::test {

struct MessageFields {
  std::string from = "Sender";
  std::string to = "DAVEVAD";
  std::string subject = "secret";
  std::string date = "01 Jan 86  02:34:56";
  std::uint16_t dest_node = 5, orig_node = 7, orig_net = 240, dest_net = 241;
  std::uint16_t attributes = 0;
  std::string body = "Hello\r";
  char filler = '\0';  // what stands behind the text fields' NULs (some tossers leave garbage)
};

inline void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void PutText(std::string& bytes, std::size_t offset, std::size_t size, std::string_view text,
                    char filler) {
  for (std::size_t i = 0; i < size; ++i) bytes[offset + i] = filler;
  const std::size_t length = std::min(text.size(), size);
  bytes.replace(offset, length, text.substr(0, length));
  if (length < size) bytes[offset + length] = '\0';
}

/// The header bytes of `fields`, without the body.
inline std::string HeaderBytes(const MessageFields& fields) {
  std::string bytes(190, '\0');
  PutText(bytes, 0, 36, fields.from, fields.filler);
  PutText(bytes, 36, 36, fields.to, fields.filler);
  PutText(bytes, 72, 72, fields.subject, fields.filler);
  PutText(bytes, 144, 20, fields.date, fields.filler);
  PutWord(bytes, 166, fields.dest_node);
  PutWord(bytes, 168, fields.orig_node);
  PutWord(bytes, 172, fields.orig_net);
  PutWord(bytes, 174, fields.dest_net);
  PutWord(bytes, 186, fields.attributes);
  return bytes;
}

/// A whole message file: header, body and the ending NUL.
inline std::string MessageBytes(const MessageFields& fields) {
  return HeaderBytes(fields) + fields.body + std::string(1, '\0');
}

/// The netmail area of the tests: C:\NETMAIL\ on the scratch drive.
inline constexpr std::string_view kArea = "C:\\NETMAIL\\";
inline constexpr std::string_view kAreaFolder = "NETMAIL";

inline void WriteMessage(Scratch& scratch, std::string_view file_name,
                         const MessageFields& fields) {
  scratch.WriteFile(std::string(kAreaFolder) + "/" + std::string(file_name), MessageBytes(fields));
}

}  // namespace tvx::test
