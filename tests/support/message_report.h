// Everything a message object reports about the message it has just read, taken through its
// getters in one go: the header fields, the addresses, the date, the attributes, and the body
// read through with ReadLine, ReadTextLine and ReadChar. Two readings of the same file compare
// as wholes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/netmail_message.h"

namespace tvx::test {

struct MessageReport {
  msgbase::Status status;
  std::string from, to, subject, date, time;
  std::uint16_t cost = 0, reply_to = 0, next_reply = 0;
  msgbase::NetAddress orig, dest;
  std::array<bool, 12> attributes{};
  std::vector<std::string> lines;       // ReadLine(78) to the end of the text
  std::vector<bool> wrapped;            // LastLineWrapped after each of them
  std::vector<std::string> text_lines;  // ReadTextLine(254) to the end of the text
  std::string text;                     // ReadChar to the end of the text
  std::int32_t text_end = 0;            // the text position where ReadChar stops
  bool endless = false;                 // a reader did not reach the end of the text
  friend bool operator==(const MessageReport&, const MessageReport&) = default;
};

/// The report of `message`, which has just read a file of `size` bytes. Every line read must
/// move the text on, so more reads than bytes mark the report endless.
inline MessageReport ReportOf(msgbase::NetmailMessage& message, std::size_t size) {
  MessageReport r;
  r.status = message.MessageStatus();
  r.from = message.GetFromName();
  r.to = message.GetToName();
  r.subject = message.GetSubject();
  r.date = message.GetDateText();
  r.time = message.GetTimeText();
  r.cost = message.GetCost();
  r.reply_to = message.GetReplyTo();
  r.next_reply = message.GetNextReply();
  r.orig = message.GetOrigAddress();
  r.dest = message.GetDestAddress();
  r.attributes = {message.HasAttrLocal(),        message.HasAttrCrash(),
                  message.HasAttrKillSent(),     message.HasAttrSent(),
                  message.HasAttrFileAttached(), message.HasAttrReturnReceiptRequest(),
                  message.HasAttrAuditRequest(), message.HasAttrIsReturnReceipt(),
                  message.HasAttrFileRequest(),  message.HasAttrReceived(),
                  message.HasAttrPrivate(),      message.IsDeleted()};
  const auto read_through = [&](auto read) {
    message.RewindText();
    for (std::size_t reads = 0; !message.AtEndOfText(); ++reads) {
      if (reads > size + 2) {
        r.endless = true;
        return;
      }
      read();
    }
  };
  read_through([&] {
    r.lines.push_back(message.ReadLine(78));
    r.wrapped.push_back(message.LastLineWrapped());
  });
  read_through([&] { r.text_lines.push_back(message.ReadTextLine(254)); });
  read_through([&] {
    const char c = message.ReadChar();
    if (!message.AtEndOfText()) r.text += c;
  });
  r.text_end = message.GetTextPosition();
  message.RewindText();
  return r;
}

}  // namespace tvx::test
