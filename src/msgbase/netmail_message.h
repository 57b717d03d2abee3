// The message object: the one way to a netmail area of stored-message files. An object
// stands for one area directory and at any time for one current message in it. It keeps a
// map of the message numbers present, searches the area for messages addressed to given
// names, reads a message (header fields, addresses completed from the INTL, TOPT and FMPT
// lines, the date) and hands out its body line by line; it writes a new message through a
// temporary file and saves it under the next free number, and deletes the current message.
//
// The passes see it through the two interfaces of netmail_access.h: the robot reads its
// requests through NetmailReader, and the robot and the statistics write through
// NetmailWriter. The operations outside them (seeking, the other header fields and
// attributes, the last-read file, the byte-level reads) are the library's own and the
// tests'. All file access goes through the record file's 4000-byte window, which grows to
// hold a message being read whole (up to 64 KB).
//
// The deferred kludge scan. ReadMessage reads the header at once, but the scan of the body's
// lines for the INTL, TOPT and FMPT lines (which give the zones and the points) waits while
// the window holds the whole file: until then those bytes stay as they are, so scanning them
// later gives the same answer, and a search, which reads the header alone of most messages,
// never pays for it. Every operation whose answer or effect depends on the scan (the
// addresses, the body's lines and end, a write, a move of the window) calls FinishKludgeScan
// first. A message not held whole, or an object with a line tap (TapKludgeLines), is scanned
// at the read.
//
// The object is a front over three pieces: the record file (record_file.h), the map of the
// message numbers (number_map.h) and the line rule with the kludge scan (line_scan.h). Its
// operations are in netmail_message.cpp (the area, the search, the other operations),
// netmail_read.cpp (reading a message) and netmail_write.cpp (writing, saving, deleting).
//
// Sections: creation and the area, writing, reading, the current message and the search,
// other operations, helpers of reading.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/file_helpers.h"
#include "msgbase/msg_format.h"
#include "msgbase/netmail_access.h"
#include "msgbase/number_map.h"
#include "msgbase/record_file.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::msgbase {

class NetmailMessage : public NetmailReader, public NetmailWriter {
 public:
  /// The object for `flavour`'s program: the OS/2 program's object adds the hold attribute.
  static std::unique_ptr<NetmailMessage> Create(platform::Platform& platform,
                                                const platform::Flavour& flavour);

  /// No area, no current message, nothing open; fallback zone 1.
  NetmailMessage(platform::Platform& platform, const platform::Flavour& flavour);
  NetmailMessage(const NetmailMessage&) = delete;
  NetmailMessage& operator=(const NetmailMessage&) = delete;
  /// Closes an open message file and discards an unsaved new message.
  ~NetmailMessage() override;

  // ---- Creation and the area ---------------------------------------------------------------

  /// Sets the area directory; a backslash is appended when it is not empty and lacks one.
  void SetAreaPath(std::string_view path);
  /// Rebuilds the number map from the directory; 0 when the area exists, else 500.
  [[nodiscard]] Status OpenArea();
  /// Answers 0; an open message file stays open.
  [[nodiscard]] Status CloseArea();
  /// Makes the area directory with all its levels; 0 when it exists afterwards, else 1.
  [[nodiscard]] std::uint16_t CreateArea();
  /// Whether the area directory exists.
  bool AreaExists();

  // ---- Writing a new message ---------------------------------------------------------------

  /// Sets both addresses: their nets and nodes into the header; with mail kind 2 the body
  /// lines TOPT (destination point not 0), FMPT (origin point not 0) and INTL (destination
  /// zone not 0), in that order, each at a line start. A second call appends its lines again.
  void SetAddresses(const NetAddress& dest, const NetAddress& orig) override;
  /// The from-name into the header: first 35 characters and a NUL.
  void SetFromName(std::string_view name) override;
  /// The to-name into the header: first 35 characters and a NUL.
  void SetToName(std::string_view name) override;
  /// The subject into the header: first 71 characters and a NUL.
  void SetSubject(std::string_view subject) override;
  /// The cost word of the header.
  void SetCost(std::uint16_t cost);
  /// The reply-to word of the header (low 16 bits).
  void SetReplyTo(std::int32_t number) override;
  /// The next-reply word of the header (low 16 bits).
  void SetNextReply(std::int32_t number);
  /// Keeps the MM-DD-YY date and writes "DD Mon YY  " into the header date text.
  void SetDateText(std::string_view date_text) override;
  /// Keeps HH:MM and writes "HH:MM:00" and a NUL into the header date text.
  void SetTimeText(std::string_view time_text) override;
  /// Sets or clears one attribute bit of the header.
  void SetAttrLocal(bool on) override;
  void SetAttrReceived(bool on);
  void SetAttrPrivate(bool on) override;
  void SetAttrCrash(bool on);
  void SetAttrKillSent(bool on) override;
  void SetAttrSent(bool on);
  void SetAttrAuditRequest(bool on);
  void SetAttrFileRequest(bool on);
  /// Appends the text to the body.
  void WriteText(std::string_view text);
  /// Appends one byte to the body.
  void WriteChar(char c);
  /// Appends the text and a carriage return to the body.
  void WriteLine(std::string_view text) override;
  /// The same as WriteLine; the caller puts the Control-A in front of the text.
  void WriteKludgeLine(std::string_view text) override;
  /// Ends the body, stamps the dates and renames the temporary file to the next free number
  /// (at least 2); answers the rename's status (0 = saved). The saved message is current.
  [[nodiscard]] Status SaveMessage() override;

  // ---- Reading the current message ---------------------------------------------------------

  /// The next body byte, or 0 (and end of text) at the end.
  char ReadChar();
  /// Whether a read has met the end of the body.
  bool AtEndOfText() override;
  /// The next body line of at most `maximum` (up to 254) characters, broken after its last
  /// space when longer; empty (and end of text) at the end.
  std::string ReadLine(std::size_t maximum) override;
  /// The next body line that is not a kludge line (or the last one read at the end).
  std::string ReadTextLine(std::size_t maximum);
  /// Whether the last line handed out by ReadLine did not end with a carriage return.
  bool LastLineWrapped();
  /// The header's from-name (up to 35 characters).
  std::string GetFromName() override;
  /// The header's to-name (up to 35 characters).
  std::string GetToName();
  /// The header's subject (up to 71 characters).
  std::string GetSubject() override;
  /// The header's cost word.
  std::uint16_t GetCost();
  /// The message date MM-DD-YY ("09-06-89" when the header date could not be read).
  std::string GetDateText() override;
  /// The message time HH:MM ("19:76" when the header date could not be read).
  std::string GetTimeText();
  /// The header's reply-to word.
  std::uint16_t GetReplyTo();
  /// The header's next-reply word.
  std::uint16_t GetNextReply();
  /// The current message's number; after SaveMessage the number just saved.
  std::int32_t GetMessageNumber() override;
  /// The origin as the last ReadMessage or address setter left it.
  NetAddress GetOrigAddress() override;
  /// The destination as the last ReadMessage or address setter left it.
  NetAddress GetDestAddress() override;
  /// Whether one attribute bit of the header is set.
  bool HasAttrLocal();
  bool HasAttrCrash();
  bool HasAttrKillSent();
  bool HasAttrSent();
  bool HasAttrFileAttached();
  bool HasAttrReturnReceiptRequest();
  bool HasAttrAuditRequest();
  bool HasAttrIsReturnReceipt();
  bool HasAttrFileRequest();
  bool HasAttrReceived();
  bool HasAttrPrivate();
  /// Whether the current message's file is gone.
  bool IsDeleted() override;

  // ---- The current message and the search --------------------------------------------------

  /// The current message's number, to be put back with SetBookmark.
  std::int32_t GetBookmark() override;
  /// Makes `number` the current message number.
  void SetBookmark(std::int32_t number) override;
  /// Opens and scans the current message: header, addresses, date, kludge lines.
  void ReadMessage() override;
  /// Starts the body over: the next ReadLine gives its first line.
  void RewindText() override;
  /// Begins a new message in a temporary file of the area with an empty header.
  void StartNewMessage() override;
  /// Makes the first present message from `number` on the current one (none: 0).
  void SeekFrom(std::int32_t number);
  /// Moves to the next present message above the current one (none: 0).
  void SeekNext();
  /// Moves to the next present message below the current one (none: 0).
  void SeekPrevious();
  /// Whether there is a current message.
  bool HasCurrent();
  /// Starts a search for messages addressed to either name (first 35 characters, a to z
  /// upper-cased, compared in full) and moves to the first one.
  void FindFirstAddressedTo(std::string_view name_a, std::string_view name_b) override;
  /// Moves to the next such message above the current one, passing over received ones.
  void FindNextAddressedTo() override;
  /// The numbers of the messages that a search since FindFirstAddressedTo passed over because
  /// they are there but could not be read, ascending: whether they were addressed to the
  /// names is not known, and their owner should hear of them.
  const std::vector<std::int32_t>& UnreadableFound() const override { return m_unreadable_found; }
  /// The platform's status of each of them (5: access denied), in the same order.
  const std::vector<platform::Status>& UnreadableReasons() const override {
    return m_unreadable_reasons;
  }
  /// Why the message just read could not be read: the platform's status of its open or of the
  /// read of its start (0 when it could be read, or when it is missing).
  platform::Status ReadFailure() const override { return m_open_failure; }
  /// Whether the search stands on a message (it has just been read).
  bool FoundAddressed() override;
  /// Whether a search reads the headers of the messages to come ahead, many at once, where
  /// the platform can (on until turned off). It finds the same messages either way.
  void SetReadAhead(bool on) override { m_read_ahead = on; }
  /// The highest number in the number map, 0 when none.
  std::int32_t GetHighestNumber();
  /// The kind of mail being written; 2 (netmail) writes the TOPT, FMPT and INTL lines.
  void SetMailKind(std::uint8_t kind) override;
  /// Deletes the current message's file and clears its number; the number stays current.
  void DeleteMessage() override;

  // ---- Other operations --------------------------------------------------------------------

  /// How many numbers the number map holds.
  std::int32_t CountMessages();
  /// The last-read value of user `user` from the area's "LastRead" file, 0 when none.
  std::uint16_t GetLastRead(std::uint16_t user);
  /// Stores the last-read value of user `user`, growing the file as needed.
  void SetLastRead(std::uint16_t user, std::uint16_t value);
  /// File offset of the next body byte to read or write.
  std::int32_t GetTextPosition();
  /// Sets the file offset of the next body byte.
  void SetTextPosition(std::int32_t position);
  /// The highest present message, made current; 0 when none.
  std::int32_t GetHighestExistingNumber();
  /// The zone taken for both addresses by the next ReadMessage when no INTL line gives one.
  void SetFallbackZone(std::uint16_t zone) override;

  // ---- Helpers of reading ------------------------------------------------------------------

  /// Skips one line feed and then one Control-A at the text position.
  void SkipLineStart();
  /// Takes both zones from an INTL line (any letter case).
  void ParseIntlLine(std::string_view line);
  /// Takes the destination point from a TOPT line, the origin point from an FMPT line.
  void ParsePointLine(std::string_view line);
  /// Drops one line feed and one Control-A at the front, then reads INTL, TOPT and FMPT.
  void ParseKludgeLine(std::string_view line);
  /// Parses the header date text into the date and time texts; answers success.
  [[nodiscard]] bool ParseDateText();
  // The file's bytes at an offset (header fields, and body bytes), through the record file.

  /// The little-endian word at `offset`; 0 when nothing can be read.
  std::uint16_t WordAt(std::uint32_t offset);
  /// The byte at `offset`; 0 when nothing can be read.
  std::uint8_t ByteAt(std::uint32_t offset);
  /// The text at `offset`, at most `maximum` bytes, stopping before the first NUL.
  std::string TextAt(std::uint32_t offset, std::size_t maximum);

  // ---- The area's state, for the library and the tests --------------------------------------

  /// Rebuilds the number map with one listing of the area directory.
  void RescanArea();
  /// Whether `number` (1 to 31999) is in the number map.
  bool NumberExists(std::int32_t number) const;
  /// The status of the current message: the result of the last ReadMessage or
  /// StartNewMessage (0, 200, 1000, 1001, 1002, 1003; see status.h).
  [[nodiscard]] Status MessageStatus() const override { return m_message_status; }
  /// Hands every line of the kludge scan to `tap` too, before the parsers take it, and makes
  /// ReadMessage scan at once (see the deferred kludge scan above) and the search read every
  /// message: for the tests and the fuzz target that compare the scan with ReadLine.
  void TapKludgeLines(std::function<void(std::string_view)> tap) { m_line_tap = std::move(tap); }
  /// The area directory, ending with a backslash (empty when none was set).
  const std::string& AreaPath() const { return m_area_path; }

 protected:
  /// Sets (`on`) or clears the attribute bit `mask` in its one header byte.
  void SetAttribute(std::uint16_t mask, bool on);
  /// Whether the attribute bit `mask` is set in the header.
  bool HasAttribute(std::uint16_t mask);

 private:
  /// The file name of message `number` with `extension` (".MSG" or ".Msg").
  std::string MessageFileName(std::int32_t number, std::string_view extension) const;
  /// Closes the temporary file, erases it and clears the temp flag (failures ignored).
  void DiscardTempFile();
  /// A carriage return first when the body holds text that does not end with one.
  void EnsureLineStart();
  /// Writes `bytes` at `offset` through the record file.
  void WriteBytesAt(std::uint32_t offset, std::string_view bytes);
  /// Writes the little-endian word `value` at `offset`.
  void WriteWordAt(std::uint32_t offset, std::uint16_t value);
  /// Writes a text field at `offset`: the first `maximum` characters and a NUL.
  void WriteTextAt(std::uint32_t offset, std::string_view text, std::size_t maximum);
  /// Writes `text` (Control-A first) as a body line, at a line start.
  void WriteKludgeAtLineStart(std::string_view text);
  /// Runs the kludge scan of the message just read when it is still to be run (see the
  /// deferred kludge scan above).
  void FinishKludgeScan();
  /// What ReadMessage does first: the message being left is closed and read no further.
  void LeaveMessage();
  /// Whether a message whose to-name is `to_name` is one the search looks for (received or not).
  bool SearchedFor(std::string_view to_name) const;
  /// The headers of the messages to come, read ahead for the search.
  struct SearchAhead;
  /// Whether the read-ahead tells that the current message is no match, so that the search
  /// passes over it unread; false when it cannot tell (the message is then read as always).
  bool PassedOverUnread(SearchAhead& ahead);
  /// Reads ahead the headers of the current message and of the next ones; false when the
  /// platform does not read ahead.
  bool ReadAhead(SearchAhead& ahead);

  bool m_wrapped = false;
  FileHelpers m_files;
  RecordFile m_file;
  std::int32_t m_text_position = kHeaderSize;
  std::string m_temp_file_name;
  bool m_temp = false;
  bool m_open = false;
  bool m_open_for_writing = false;  // the open message may be written (it is opened read-only)
  platform::Status m_open_failure =
      platform::kOk;  // why the current message could not be read (0: it could)
  Status m_message_status;
  std::string m_area_path;
  NetAddress m_dest;
  NetAddress m_orig;
  std::int32_t m_text_start = kHeaderSize;
  std::int32_t m_nul_position = 0;
  std::int32_t m_text_end = 0;
  bool m_scan_pending = false;  // ReadMessage has left the kludge scan to FinishKludgeScan
  std::function<void(std::string_view)> m_line_tap;  // TapKludgeLines
  std::uint16_t m_fallback_zone = 1;
  std::string m_date_text;
  std::string m_time_text;
  bool m_end_of_text = false;
  std::int32_t m_current_number = 0;
  std::string m_search_name_a;
  std::string m_search_name_b;
  std::vector<std::int32_t> m_unreadable_found;
  std::vector<platform::Status> m_unreadable_reasons;
  bool m_read_ahead = true;
  std::uint8_t m_mail_kind = 0;
  NumberMap m_numbers;
};

/// The OS/2 program's message object: the same, with the hold attribute.
class Os2NetmailMessage : public NetmailMessage {
 public:
  using NetmailMessage::NetmailMessage;
  /// Sets or clears the hold-for-pickup bit of the header.
  void SetAttrHold(bool on);
  /// Whether the hold-for-pickup bit of the header is set.
  bool HasAttrHold();
};

}  // namespace tvx::msgbase
