// What the passes see of the message object (netmail_message.h): the robot finds, reads and
// deletes its requests through a NetmailReader and writes its replies through a
// NetmailWriter; the statistics write their one netmail through a NetmailWriter. Opening the
// area is left to the pass that creates the object (NetmailMessage::Create, SetAreaPath,
// OpenArea). Both interfaces hold the current message's status and number. Each operation is
// described fully where the object implements it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/net_address.h"
#include "msgbase/status.h"
#include "platform/platform.h"

namespace tvx::msgbase {

/// The search for the messages addressed to given names, the reading of the one it stands
/// on, and its deletion.
class NetmailReader {
 public:
  virtual ~NetmailReader() = default;
  /// The result of the last ReadMessage or StartNewMessage (see status.h); a write that
  /// failed since turns a 0 into 1003.
  [[nodiscard]] virtual Status MessageStatus() const = 0;
  /// The current message's number; after SaveMessage the number just saved.
  virtual std::int32_t GetMessageNumber() = 0;
  /// Whether the search reads the headers of the messages to come ahead (on until turned off).
  virtual void SetReadAhead(bool on) = 0;
  /// Starts a search for messages addressed to either name and moves to the first one.
  virtual void FindFirstAddressedTo(std::string_view name_a, std::string_view name_b) = 0;
  /// Moves to the next such message above the current one, passing over received ones.
  virtual void FindNextAddressedTo() = 0;
  /// Whether the search stands on a message.
  virtual bool FoundAddressed() = 0;
  /// The messages the search passed over because they could not be read, ascending.
  virtual const std::vector<std::int32_t>& UnreadableFound() const = 0;
  /// The platform's status of each of them, in the same order.
  virtual const std::vector<platform::Status>& UnreadableReasons() const = 0;
  /// The current message's number, to be put back with SetBookmark.
  virtual std::int32_t GetBookmark() = 0;
  /// Makes `number` the current message number.
  virtual void SetBookmark(std::int32_t number) = 0;

  /// The zone of both addresses when the message read next has no INTL line.
  virtual void SetFallbackZone(std::uint16_t zone) = 0;
  /// Opens and reads the current message: header, addresses, date, kludge lines.
  virtual void ReadMessage() = 0;
  /// Why the message just read could not be read (0 when it could, or when it is missing).
  virtual platform::Status ReadFailure() const = 0;
  virtual NetAddress GetOrigAddress() = 0;
  virtual NetAddress GetDestAddress() = 0;
  virtual std::string GetFromName() = 0;
  virtual std::string GetSubject() = 0;
  /// The message date MM-DD-YY.
  virtual std::string GetDateText() = 0;
  /// Starts the body over.
  virtual void RewindText() = 0;
  /// The next body line of at most `maximum` characters; empty (and end of text) at the end.
  virtual std::string ReadLine(std::size_t maximum) = 0;
  /// Whether a read has met the end of the body.
  virtual bool AtEndOfText() = 0;

  /// Deletes the current message's file; the number stays current.
  virtual void DeleteMessage() = 0;
  /// Whether the current message's file is gone.
  virtual bool IsDeleted() = 0;
};

/// The writing of one new message, from StartNewMessage to SaveMessage.
class NetmailWriter {
 public:
  virtual ~NetmailWriter() = default;
  /// The result of the last ReadMessage or StartNewMessage (see status.h); a write that
  /// failed since turns a 0 into 1003.
  [[nodiscard]] virtual Status MessageStatus() const = 0;
  /// The current message's number; after SaveMessage the number just saved.
  virtual std::int32_t GetMessageNumber() = 0;
  /// The kind of mail written next; 2 (netmail) writes the TOPT, FMPT and INTL lines.
  virtual void SetMailKind(std::uint8_t kind) = 0;
  /// Begins a new message in a temporary file of the area with an empty header.
  virtual void StartNewMessage() = 0;
  virtual void SetFromName(std::string_view name) = 0;
  virtual void SetToName(std::string_view name) = 0;
  virtual void SetSubject(std::string_view subject) = 0;
  /// Both addresses at once: the header words, and with mail kind 2 the kludge lines.
  virtual void SetAddresses(const NetAddress& dest, const NetAddress& orig) = 0;
  /// The date MM-DD-YY and the time HH:MM of the message.
  virtual void SetDateText(std::string_view date_text) = 0;
  virtual void SetTimeText(std::string_view time_text) = 0;
  virtual void SetAttrLocal(bool on) = 0;
  virtual void SetAttrPrivate(bool on) = 0;
  virtual void SetAttrKillSent(bool on) = 0;
  virtual void SetReplyTo(std::int32_t number) = 0;
  /// Appends the text and a carriage return to the body (the caller puts the Control-A).
  virtual void WriteKludgeLine(std::string_view text) = 0;
  /// Appends the text and a carriage return to the body.
  virtual void WriteLine(std::string_view text) = 0;
  /// Ends the body and saves the message under the next free number; 0 = saved.
  [[nodiscard]] virtual Status SaveMessage() = 0;
};

}  // namespace tvx::msgbase
