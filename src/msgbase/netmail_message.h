// The message object: the one way to a netmail area of stored-message files. An object
// stands for one area directory and at any time for one current message in it. It keeps a
// map of the message numbers present, searches the area for messages addressed to given
// names, reads a message (header fields, addresses completed from the INTL, TOPT and FMPT
// lines, the date) and hands out its body line by line; it writes a new message through a
// temporary file and saves it under the next free number, and deletes the current message.
//
// Every operation is virtual and the operations call each other through the object, so an
// override of one is seen by the others (ReadMessage calls ParseDateText and
// ParseKludgeLine, OpenArea calls AreaExists, ...). All file access goes through the record
// file's 4000-byte window, which grows to hold a message being read whole (up to 64 KB).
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
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/file_helpers.h"
#include "msgbase/msg_format.h"
#include "msgbase/number_map.h"
#include "msgbase/record_file.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::msgbase {

class NetmailMessage {
 public:
  /// The object for `flavour`'s program: the OS/2 program's object adds the hold attribute.
  static std::unique_ptr<NetmailMessage> Create(platform::Platform& platform,
                                                const platform::Flavour& flavour);

  /// No area, no current message, nothing open; fallback zone 1.
  NetmailMessage(platform::Platform& platform, const platform::Flavour& flavour);
  NetmailMessage(const NetmailMessage&) = delete;
  NetmailMessage& operator=(const NetmailMessage&) = delete;
  /// Closes an open message file and discards an unsaved new message.
  virtual ~NetmailMessage();

  // ---- Creation and the area ---------------------------------------------------------------

  /// Sets the area directory; a backslash is appended when it is not empty and lacks one.
  virtual void SetAreaPath(std::string_view path);
  /// Rebuilds the number map from the directory; 0 when the area exists, else 500.
  [[nodiscard]] virtual Status OpenArea();
  /// Answers 0; an open message file stays open.
  [[nodiscard]] virtual Status CloseArea();
  /// Makes the area directory with all its levels; 0 when it exists afterwards, else 1.
  [[nodiscard]] virtual std::uint16_t CreateArea(std::uint16_t unused_a, std::uint16_t unused_b);
  /// Whether the area directory exists.
  virtual bool AreaExists();
  /// No effect; answers false.
  virtual bool UnsupportedA();
  /// No effect; answers false.
  virtual bool UnsupportedB();

  // ---- Writing a new message ---------------------------------------------------------------

  /// Sets the destination: net and node into the header; with mail kind 2 the TOPT line (point
  /// not 0) and the INTL line (origin zone not 0).
  virtual void SetDestAddress(const NetAddress& address);
  /// Sets the origin: net and node into the header; with mail kind 2 the FMPT line (point not
  /// 0) and the INTL line (destination zone not 0).
  virtual void SetOrigAddress(const NetAddress& address);
  /// The from-name into the header: first 35 characters and a NUL.
  virtual void SetFromName(std::string_view name);
  /// The to-name into the header: first 35 characters and a NUL.
  virtual void SetToName(std::string_view name);
  /// The subject into the header: first 71 characters and a NUL.
  virtual void SetSubject(std::string_view subject);
  /// The cost word of the header.
  virtual void SetCost(std::uint16_t cost);
  /// The reply-to word of the header (low 16 bits).
  virtual void SetReplyTo(std::int32_t number);
  /// The next-reply word of the header (low 16 bits).
  virtual void SetNextReply(std::int32_t number);
  /// Keeps the MM-DD-YY date and writes "DD Mon YY  " into the header date text.
  virtual void SetDateText(std::string_view date_text);
  /// Keeps HH:MM and writes "HH:MM:00" and a NUL into the header date text.
  virtual void SetTimeText(std::string_view time_text);
  /// Sets or clears one attribute bit of the header.
  virtual void SetAttrLocal(bool on);
  virtual void SetAttrReceived(bool on);
  virtual void SetAttrPrivate(bool on);
  virtual void SetAttrCrash(bool on);
  virtual void SetAttrKillSent(bool on);
  virtual void SetAttrSent(bool on);
  virtual void SetAttrFileAttached(bool on);
  virtual void SetAttrReturnReceiptRequest(bool on);
  virtual void SetAttrAuditRequest(bool on);
  virtual void SetAttrIsReturnReceipt(bool on);
  virtual void SetAttrFileRequest(bool on);
  /// Appends the text to the body.
  virtual void WriteText(std::string_view text);
  /// Appends one byte to the body.
  virtual void WriteChar(char c);
  /// Appends the text and a carriage return to the body.
  virtual void WriteLine(std::string_view text);
  /// The same as WriteLine; the caller puts the Control-A in front of the text.
  virtual void WriteKludgeLine(std::string_view text);
  /// Ends the body, stamps the dates and renames the temporary file to the next free number
  /// (at least 2); answers the rename's status (0 = saved). The saved message is current.
  [[nodiscard]] virtual Status SaveMessage();

  // ---- Reading the current message ---------------------------------------------------------

  /// The next body byte, or 0 (and end of text) at the end.
  virtual char ReadChar();
  /// Whether a read has met the end of the body.
  virtual bool AtEndOfText();
  /// The next body line of at most `maximum` (up to 254) characters, broken after its last
  /// space when longer; empty (and end of text) at the end.
  virtual std::string ReadLine(std::size_t maximum);
  /// The next body line that is not a kludge line (or the last one read at the end).
  virtual std::string ReadTextLine(std::size_t maximum);
  /// Whether the last line handed out by ReadLine did not end with a carriage return.
  virtual bool LastLineWrapped();
  /// The header's from-name (up to 35 characters).
  virtual std::string GetFromName();
  /// The header's to-name (up to 35 characters).
  virtual std::string GetToName();
  /// The header's subject (up to 71 characters).
  virtual std::string GetSubject();
  /// The header's cost word.
  virtual std::uint16_t GetCost();
  /// The message date MM-DD-YY ("09-06-89" when the header date could not be read).
  virtual std::string GetDateText();
  /// The message time HH:MM ("19:76" when the header date could not be read).
  virtual std::string GetTimeText();
  /// The header's reply-to word.
  virtual std::uint16_t GetReplyTo();
  /// The header's next-reply word.
  virtual std::uint16_t GetNextReply();
  /// Answers 0.
  virtual std::int32_t UnsupportedC();
  /// No effect.
  virtual void UnsupportedD(std::int32_t value);
  /// The current message's number; after SaveMessage the number just saved.
  virtual std::int32_t GetMessageNumber();
  /// The origin as the last ReadMessage or address setter left it.
  virtual NetAddress GetOrigAddress();
  /// The destination as the last ReadMessage or address setter left it.
  virtual NetAddress GetDestAddress();
  /// Whether one attribute bit of the header is set.
  virtual bool HasAttrLocal();
  virtual bool HasAttrCrash();
  virtual bool HasAttrKillSent();
  virtual bool HasAttrSent();
  virtual bool HasAttrFileAttached();
  virtual bool HasAttrReturnReceiptRequest();
  virtual bool HasAttrAuditRequest();
  virtual bool HasAttrIsReturnReceipt();
  virtual bool HasAttrFileRequest();
  virtual bool HasAttrReceived();
  virtual bool HasAttrPrivate();
  /// Whether the current message's file is gone.
  virtual bool IsDeleted();
  /// Answers true.
  virtual bool UnsupportedE();

  // ---- The current message and the search --------------------------------------------------

  /// The current message's number, to be put back with SetBookmark.
  virtual std::int32_t GetBookmark();
  /// Makes `number` the current message number.
  virtual void SetBookmark(std::int32_t number);
  /// Opens and scans the current message: header, addresses, date, kludge lines.
  virtual void ReadMessage();
  /// Starts the body over: the next ReadLine gives its first line.
  virtual void RewindText();
  /// Begins a new message in a temporary file of the area with an empty header.
  virtual void StartNewMessage();
  /// Makes the first present message from `number` on the current one (none: 0).
  virtual void SeekFrom(std::int32_t number);
  /// Moves to the next present message above the current one (none: 0).
  virtual void SeekNext();
  /// Moves to the next present message below the current one (none: 0).
  virtual void SeekPrevious();
  /// Whether there is a current message.
  virtual bool HasCurrent();
  /// Starts a search for messages addressed to either name (first 35 characters, a to z
  /// upper-cased, compared in full) and moves to the first one.
  virtual void FindFirstAddressedTo(std::string_view name_a, std::string_view name_b);
  /// Moves to the next such message above the current one, passing over received ones.
  virtual void FindNextAddressedTo();
  /// The numbers of the messages that a search since FindFirstAddressedTo passed over because
  /// they are there but could not be read, ascending: whether they were addressed to the
  /// names is not known, and their owner should hear of them.
  const std::vector<std::int32_t>& UnreadableFound() const { return m_unreadable_found; }
  /// The platform's status of each of them (5: access denied), in the same order.
  const std::vector<platform::Status>& UnreadableReasons() const { return m_unreadable_reasons; }
  /// Why the message just read could not be read: the platform's status of its open or of the
  /// read of its start (0 when it could be read, or when it is missing).
  platform::Status ReadFailure() const { return m_open_failure; }
  /// Whether the search stands on a message (it has just been read).
  virtual bool FoundAddressed();
  /// Whether a search reads the headers of the messages to come ahead, many at once, where
  /// the platform can (on until turned off). It finds the same messages either way.
  void SetReadAhead(bool on) { m_read_ahead = on; }
  /// The highest number in the number map, 0 when none.
  virtual std::int32_t GetHighestNumber();
  /// The kind of mail being written; 2 (netmail) writes the TOPT, FMPT and INTL lines.
  virtual void SetMailKind(std::uint8_t kind);
  /// Answers 0.
  virtual std::uint16_t UnsupportedF();
  /// No effect.
  virtual void UnsupportedG();
  /// Deletes the current message's file and clears its number; the number stays current.
  virtual void DeleteMessage();
  /// No effect.
  virtual void UnsupportedH(std::uint16_t value);

  // ---- Other operations --------------------------------------------------------------------

  /// How many numbers the number map holds.
  virtual std::int32_t CountMessages();
  /// The last-read value of user `user` from the area's "LastRead" file, 0 when none.
  virtual std::uint16_t GetLastRead(std::uint16_t user);
  /// Stores the last-read value of user `user`, growing the file as needed.
  virtual void SetLastRead(std::uint16_t user, std::uint16_t value);
  /// The same as GetMessageNumber.
  virtual std::int32_t GetDisplayNumber();
  /// File offset of the next body byte to read or write.
  virtual std::int32_t GetTextPosition();
  /// Sets the file offset of the next body byte.
  virtual void SetTextPosition(std::int32_t position);
  /// The highest present message, made current; 0 when none.
  virtual std::int32_t GetHighestExistingNumber();
  /// The zone taken for both addresses by the next ReadMessage when no INTL line gives one.
  virtual void SetFallbackZone(std::uint16_t zone);

  // ---- Helpers of reading ------------------------------------------------------------------

  /// Skips one line feed and then one Control-A at the text position.
  virtual void SkipLineStart();
  /// Takes both zones from an INTL line (any letter case).
  virtual void ParseIntlLine(std::string_view line);
  /// Takes the destination point from a TOPT line, the origin point from an FMPT line.
  virtual void ParsePointLine(std::string_view line);
  /// Drops one line feed and one Control-A at the front, then reads INTL, TOPT and FMPT.
  virtual void ParseKludgeLine(std::string_view line);
  /// Parses the header date text into the date and time texts; answers success.
  [[nodiscard]] virtual bool ParseDateText();
  // The file's bytes at an offset (header fields, and body bytes), through the record file.

  /// The little-endian word at `offset`; 0 when nothing can be read.
  virtual std::uint16_t WordAt(std::uint32_t offset);
  /// The byte at `offset`; 0 when nothing can be read.
  virtual std::uint8_t ByteAt(std::uint32_t offset);
  /// The text at `offset`, at most `maximum` bytes, stopping before the first NUL.
  virtual std::string TextAt(std::uint32_t offset, std::size_t maximum);

  // ---- Not in the operation table: the area's state, for the pass and the tests ------------

  /// Rebuilds the number map with one listing of the area directory.
  void RescanArea();
  /// Whether `number` (1 to 31999) is in the number map.
  bool NumberExists(std::int32_t number) const;
  /// The status of the current message: the result of the last ReadMessage or
  /// StartNewMessage (0, 200, 1000, 1001, 1002, 1003; see status.h).
  [[nodiscard]] Status MessageStatus() const { return m_message_status; }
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
  /// The INTL line of the two addresses set, with its Control-A.
  void WriteIntlLine();
  /// Runs the kludge scan of the message just read when it is still to be run: every
  /// operation whose answer or effect depends on the scan (the addresses, the body's lines and
  /// end, writes, a move of the window) calls this first.
  void FinishKludgeScan();
  /// Whether the object is of the library's own types, whose kludge parsers take only INTL,
  /// TOPT and FMPT lines (a derived type may override them and is handed every line), and
  /// whose search reads the header fields as the read-ahead reads them.
  bool IsOwnType() const;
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
  virtual void SetAttrHold(bool on);
  /// Whether the hold-for-pickup bit of the header is set.
  virtual bool HasAttrHold();
};

}  // namespace tvx::msgbase
