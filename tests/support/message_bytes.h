// Stored-message files byte by byte, independently of the message library's own writer and
// reader: a 190-byte header (fields at their offsets, the rest zero unless a test fills it)
// followed by the body as given; and readers of the same offsets for the files the program
// writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::test {

inline constexpr std::size_t kMessageHeaderSize = 190;

/// The header fields and the body of a message, as a test wants them.
struct MessageFields {
  std::string from_name = "Sender";
  std::string to_name = "DAVEVAD";
  std::string subject = "secret";
  std::string date = "01 Jan 86  02:34:56";
  std::uint16_t dest_node = 5, orig_node = 7, orig_net = 240, dest_net = 241;
  std::uint16_t attributes = 0;
  std::string body = "Hello\r";  // lines ended by CR; MessageBytes adds the closing NUL
  char filler = '\0';  // what stands behind the text fields' NULs (some tossers leave garbage)
};

// Field writers, into a header of at least 190 bytes.
/// A text field of `size` bytes at `offset`: `filler` throughout, then `text` over it (cut at
/// `size`) and a NUL behind the text when there is room for one.
void PutText(std::string& bytes, std::size_t offset, std::size_t size, std::string_view text,
             char filler = '\0');
/// A little-endian word (two bytes) or long (four bytes) at `offset`.
void PutWord(std::string& bytes, std::size_t offset, std::uint16_t value);
void PutLong(std::string& bytes, std::size_t offset, std::uint32_t value);

/// The header bytes of `fields`, without the body.
std::string HeaderBytes(const MessageFields& fields);
/// A whole message file: header, body and the ending NUL.
std::string MessageBytes(const MessageFields& fields);

// Field readers.
/// The text of the field of `size` bytes at `offset`, up to its first NUL.
std::string TextAt(std::string_view bytes, std::size_t offset, std::size_t size);
std::uint16_t WordAt(std::string_view bytes, std::size_t offset);
std::uint32_t LongAt(std::string_view bytes, std::size_t offset);

/// What keeps `bytes` from being a whole message as this program writes one (a header and a
/// body that closes with the tear line, a CR and the NUL); empty when it is whole.
std::string WholeMessageProblem(std::string_view bytes);

}  // namespace tvx::test
