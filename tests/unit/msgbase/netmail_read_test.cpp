// NetmailMessage reading an area: the number map and the search, the header fields, the
// kludge lines, the date, ReadLine's wrap rule and files of any shape.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "msg_builder.h"
#include "msgbase/netmail_message.h"
#include "support/line_recording_message.h"

namespace tvx::msgbase {
namespace {

using test::LineRecordingMessage;
using test::MessageFields;
using test::ScratchFolder;
using test::WriteMessage;

// The helpers build on one another: ReadOne writes a file, opens the area through OpenedArea and
// reads the message, and AllLines then takes its text. Google Test makes a new fixture for each
// test, so each one starts with an empty area folder.
class NetmailReadTest : public ::testing::Test {
 protected:
  NetmailReadTest() { scratch.MakeDirs(test::kAreaFolder); }

  /// A fresh object on the area, opened.
  std::unique_ptr<NetmailMessage> OpenedArea() {
    auto message = NetmailMessage::Create(scratch.fake(), platform::kDosFlavour);
    message->SetAreaPath(test::kArea);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void
    // and this one hands back the object.
    EXPECT_EQ(message->OpenArea(), kStatusOk);
    return message;
  }

  /// Reads message `number` of a one-message area holding `fields`.
  std::unique_ptr<NetmailMessage> ReadOne(const MessageFields& fields, std::uint16_t zone = 2) {
    WriteMessage(scratch, "4.MSG", fields);
    auto message = OpenedArea();
    // The zone and the number are set before ReadMessage: the number selects the file 4.MSG, and
    // the zone stands in when the message has no INTL line to give one.
    message->SetFallbackZone(zone);
    message->SetBookmark(4);
    message->ReadMessage();
    EXPECT_EQ(message->MessageStatus(), kStatusOk);
    return message;
  }

  /// Every line up to the end of the text.
  static std::vector<std::string> AllLines(NetmailMessage& message, std::size_t maximum) {
    std::vector<std::string> lines;
    // The end is known only from AtEndOfText after a read, not from an empty result, since an
    // empty line is a proper line: the body "\r\r" gives two. The read that meets the end adds
    // nothing. The bound of 10000 turns a text that never ends into a failure instead of a hang.
    for (int guard = 0; guard < 10000; ++guard) {
      std::string line = message.ReadLine(maximum);
      if (message.AtEndOfText()) return lines;
      lines.push_back(line);
    }
    ADD_FAILURE() << "no end of text";
    return lines;
  }

  ScratchFolder scratch;
};

TEST_F(NetmailReadTest, SearchFindsAddressedMessagesInOrder) {
  const struct {
    std::string_view file;
    std::string_view to;
    std::uint16_t attributes;
  } area[] = {
      {"3.MSG", "VOVIRIZ", 0},
      {"4.MSG", "DAVEVAD ", 0},  // a trailing blank does not match
      {"5.MSG", "davevad", kAttrReceived},
      {"7.Msg", "voviriz", 0},  // any spelling of the name and of the file
      {"8.msg", "SYSOP", 0},
      {"9.MSG", "DAVEVAD", 0},
      {"ABC.MSG", "DAVEVAD", 0},    // no number
      {"0.MSG", "DAVEVAD", 0},      // out of range
      {"32000.MSG", "DAVEVAD", 0},  // out of range
      {"12", "DAVEVAD", 0},         // a temporary name, no extension
  };
  for (const auto& entry : area) {
    MessageFields fields;
    fields.to_name = entry.to;
    fields.attributes = entry.attributes;
    WriteMessage(scratch, entry.file, fields);
  }
  // Clears the record of calls, so that the count of FindNames at the end covers only what the
  // object itself does from its opening on.
  scratch.fake().ResetFaults();
  auto message = OpenedArea();
  // Counted are 3, 4, 5, 7, 8 and 9, whoever they are addressed to. The names without a number,
  // without the extension or with a number out of range do not count as messages.
  EXPECT_EQ(message->CountMessages(), 6);
  std::vector<std::int32_t> found;
  for (message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ"); message->FoundAddressed();
       message->FindNextAddressedTo()) {
    found.push_back(message->GetMessageNumber());
  }
  // Of the six, 4 drops out for the blank behind the name, 5 because it is already marked received
  // and 8 because it is for someone else. The numbers come in rising order, and the search ends
  // with message number 0.
  EXPECT_EQ(found, (std::vector<std::int32_t>{3, 7, 9}));
  EXPECT_EQ(message->GetMessageNumber(), 0);
  EXPECT_EQ(scratch.fake().CountOf("FindNames"), 1u);
}

TEST_F(NetmailReadTest, LargeAreaIsListedOnceForAWholeSearch) {
  for (int n = 1; n <= 2000; ++n) {
    MessageFields fields;
    fields.to_name = n == 1500 ? "DAVEVAD" : "Somebody";
    WriteMessage(scratch, std::to_string(n) + ".msg", fields);
  }
  scratch.fake().ResetFaults();
  auto message = OpenedArea();
  message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ");
  ASSERT_TRUE(message->FoundAddressed());
  EXPECT_EQ(message->GetMessageNumber(), 1500);
  // The first search opened messages 1 to 1500 and this one goes on with 1501 to 2000, which gives
  // the 2000 opens checked below. A search that started over would open more.
  message->FindNextAddressedTo();
  EXPECT_FALSE(message->FoundAddressed());
  EXPECT_EQ(scratch.fake().CountOf("FindNames"), 1u);
  EXPECT_EQ(scratch.fake().CountOf("OpenFile"), 2000u);  // each file opened once
}

TEST_F(NetmailReadTest, MissingAreaFindsNothing) {
  auto message = NetmailMessage::Create(scratch.fake(), platform::kDosFlavour);
  message->SetAreaPath("C:\\NOSUCH");
  // SetAreaPath adds the closing backslash when the path lacks one.
  EXPECT_EQ(message->AreaPath(), "C:\\NOSUCH\\");
  EXPECT_EQ(message->OpenArea(), kStatusAreaMissing);
  // A search on an area that could not be opened is allowed and simply finds nothing; CreateArea
  // then makes the missing folder and returns 0.
  message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ");
  EXPECT_FALSE(message->FoundAddressed());
  EXPECT_EQ(message->CreateArea(), 0);
  EXPECT_TRUE(message->AreaExists());
}

TEST_F(NetmailReadTest, SeekingThroughTheNumberMap) {
  for (const char* name : {"2.MSG", "10.MSG", "31998.MSG"}) WriteMessage(scratch, name, {});
  auto message = OpenedArea();
  EXPECT_EQ(message->GetHighestNumber(), 31998);
  // SeekFrom takes the given number itself or the next one that exists: from 3 it lands on 10.
  // SeekPrevious then goes back over the gap to 2, and once more leaves no current message.
  message->SeekFrom(3);
  EXPECT_EQ(message->GetMessageNumber(), 10);
  message->SeekPrevious();
  EXPECT_EQ(message->GetMessageNumber(), 2);
  message->SeekPrevious();
  EXPECT_FALSE(message->HasCurrent());
  message->SetBookmark(31998);
  message->SeekNext();  // 31999 is absent
  EXPECT_FALSE(message->HasCurrent());
  EXPECT_EQ(message->GetHighestExistingNumber(), 31998);
  EXPECT_EQ(message->CountMessages(), 3);
  // Number 11 has no file. The read must leave an object that can still be asked: it counts as
  // deleted, its fields are empty and its text is at the end at once.
  message->SetBookmark(11);
  message->ReadMessage();
  EXPECT_EQ(message->MessageStatus(), kStatusMessageMissing);
  EXPECT_TRUE(message->IsDeleted());
  EXPECT_EQ(message->GetToName(), "");
  EXPECT_EQ(message->ReadLine(78), "");
  EXPECT_TRUE(message->AtEndOfText());
}

TEST_F(NetmailReadTest, ReadMessageTellsAMissingMessageFromOneThatCannotBeOpened) {
  WriteMessage(scratch, "5.MSG", {});
  // A folder with the name of a message: it exists on the disk, but it must be reported as a
  // missing message, not as one that cannot be opened.
  scratch.MakeDirs(std::string(test::kAreaFolder) + "/6.MSG");
  const struct {
    std::int32_t number;
    bool deny_open;
    Status status;
  } cases[] = {
      {5, false, kStatusOk},
      {5, true, kStatusCannotOpen},
      {6, false, kStatusMessageMissing},
      {7, false, kStatusMessageMissing},  // no such file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << (c.deny_open ? " denied" : ""));
    auto message = OpenedArea();
    // The faults are cleared after the area is opened, so the denial set for one row does not
    // reach the message read of the next.
    scratch.fake().ResetFaults();
    if (c.deny_open) scratch.fake().FailMatching("OpenFile", "5.", platform::kAccessDenied);
    message->SetBookmark(c.number);
    message->ReadMessage();
    EXPECT_EQ(message->MessageStatus(), c.status);
    EXPECT_EQ(message->GetToName(), c.status == kStatusOk ? "DAVEVAD" : "");
  }
  // Reading a message that does not exist must not create its file.
  EXPECT_FALSE(scratch.ReadFile(std::string(test::kAreaFolder) + "/7.msg").has_value());
}

TEST_F(NetmailReadTest, HeaderFieldsAndAddresses) {
  MessageFields fields;
  fields.from_name = std::string(40, 'F');
  fields.subject = "pass";
  fields.attributes = kAttrPrivate | kAttrLocal | kAttrFileRequest;
  auto message = ReadOne(fields);
  // Forty letters were put in and 35 come back: a name too long for its header field is cut, and
  // does not run on into the next field.
  EXPECT_EQ(message->GetFromName(), std::string(35, 'F'));
  EXPECT_EQ(message->GetToName(), "DAVEVAD");
  EXPECT_EQ(message->GetSubject(), "pass");
  EXPECT_EQ(message->GetOrigAddress(), (NetAddress{2, 240, 7, 0}));
  EXPECT_EQ(message->GetDestAddress(), (NetAddress{2, 241, 5, 0}));
  EXPECT_EQ(message->GetDateText(), "01-01-86");
  EXPECT_EQ(message->GetTimeText(), "02:34");
  EXPECT_TRUE(message->HasAttrPrivate());
  EXPECT_TRUE(message->HasAttrLocal());
  EXPECT_TRUE(message->HasAttrFileRequest());
  EXPECT_FALSE(message->HasAttrReceived());
  EXPECT_FALSE(message->HasAttrKillSent());
}

TEST_F(NetmailReadTest, GarbageBehindTheTextFieldsIsNotRead) {
  // Another tosser leaves bytes behind the NULs and puts zones and points where the dates are.
  MessageFields fields;
  fields.filler = 'Z';
  // The body is put together by hand behind the header. The closing NUL is added as a string of
  // its own, because a literal converted to std::string would end before it.
  std::string bytes = test::HeaderBytes(fields) + "\x01INTL 3:1/2 4:5/6\r" + std::string(1, '\0');
  // Fills the eight bytes with a value that is not zero, so that a reader taking zones or points
  // from there would show it. The zones must come from the INTL line instead, 3 for the
  // destination and 4 for the origin, and the points stay 0.
  for (std::size_t i = 176; i < 184; ++i) bytes[i] = static_cast<char>(0xA5);
  scratch.WriteFile("NETMAIL/6.MSG", bytes);
  auto message = OpenedArea();
  message->SetBookmark(6);
  message->ReadMessage();
  EXPECT_EQ(message->GetFromName(), "Sender");
  EXPECT_EQ(message->GetToName(), "DAVEVAD");
  EXPECT_EQ(message->GetSubject(), "secret");
  EXPECT_EQ(message->GetDateText(), "01-01-86");
  EXPECT_EQ(message->GetDestAddress(), (NetAddress{3, 241, 5, 0}));
  EXPECT_EQ(message->GetOrigAddress(), (NetAddress{4, 240, 7, 0}));
}

TEST_F(NetmailReadTest, KludgeLinesCompleteTheAddresses) {
  struct Case {
    std::string_view name;
    std::string body;
    NetAddress dest;
    NetAddress orig;
  };
  // Net and node always come from the header, 241/5 and 240/7, whatever INTL says; INTL gives only
  // the zones, destination first, TOPT the destination's point and FMPT the origin's. In the first
  // row 9:241/5 with TOPT 4 becomes {9, 241, 5, 4}. An address without a colon gives zone 0, and
  // "5x" gives point 0, not 5. The literals are split before FMPT because F is a hex digit and
  // would be read as part of \x01.
  const Case cases[] = {
      {"all three",
       "\x01INTL 9:241/5 8:240/7\r\x01"
       "FMPT 3\r\x01TOPT 4\rtext\r",
       {9, 241, 5, 4},
       {8, 240, 7, 3}},
      {"lower case without Control-A", "intl 9:240/5 8:1/2\r", {9, 241, 5, 0}, {8, 240, 7, 0}},
      {"INTL without colon", "\x01INTL 9 8:1/2\r", {0, 241, 5, 0}, {8, 240, 7, 0}},
      {"TOPT not a number",
       "\x01TOPT abc\r\x01"
       "FMPT 5x\r",
       {2, 241, 5, 0},
       {2, 240, 7, 0}},
      {"line feed before",
       "\n\x01TOPT 6\r\n\x01"
       "FMPT 1\r",
       {2, 241, 5, 6},
       {2, 240, 7, 1}},
      {"inside a line", "Hello \x01TOPT 6\r", {2, 241, 5, 0}, {2, 240, 7, 0}},
      {"behind the NUL", std::string("text\r\0\x01TOPT 6\r", 14), {2, 241, 5, 0}, {2, 240, 7, 0}},
      {"last one wins", "\x01TOPT 1\r\x01TOPT 2\r", {2, 241, 5, 2}, {2, 240, 7, 0}},
      {"no body", "", {2, 241, 5, 0}, {2, 240, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageFields fields;
    fields.body = c.body;
    auto message = ReadOne(fields);
    EXPECT_EQ(message->GetDestAddress(), c.dest);
    EXPECT_EQ(message->GetOrigAddress(), c.orig);
  }
}

TEST_F(NetmailReadTest, UnreadableDateGivesThePlaceholders) {
  MessageFields fields;
  // A one-digit day without a blank before it fits none of the date layouts. The message is still
  // read with status ok; only the two texts are replaced, both together.
  fields.date = "1 Jan 86 02:34:56";
  auto message = ReadOne(fields);
  EXPECT_EQ(message->GetDateText(), "09-06-89");
  EXPECT_EQ(message->GetTimeText(), "19:76");
}

TEST_F(NetmailReadTest, ReadLineWrapRule) {
  // 100 characters of words: "word000 word001 ..." (8 characters each, the last one cut).
  std::string words;
  // Each word is eight characters with its blank ("w1000xx "), so twelve whole words make 96 and
  // the cut at 100 leaves four letters of the thirteenth.
  for (int i = 0; words.size() < 100; ++i) words += "w" + std::to_string(1000 + i) + "xx ";
  words.resize(100);
  const std::string solid(100, 'x');
  struct Case {
    std::string_view name;
    std::string body;
    std::size_t maximum;
    std::vector<std::string> lines;
  };
  // With a maximum of 78 the limit falls inside the tenth word, so the line ends after the ninth,
  // at 9 * 8 = 72, and keeps its blank. Without a blank the cut is at the maximum itself. In "aaaa
  // bb" the first line takes one blank, the wrap drops one and the third starts the next line. A
  // maximum above 254 counts as 254, so 300 letters split into 254 and 46.
  const Case cases[] = {
      {"broken after the last blank", words + "\r", 78, {words.substr(0, 72), words.substr(72)}},
      {"nothing lost without a blank", solid + "\r", 78, {solid.substr(0, 78), solid.substr(78)}},
      {"one blank dropped after a wrap", "aaaa   bb\r", 5, {"aaaa ", " bb"}},
      {"line feeds and soft returns dropped",
       "a\nb\x8D"
       "c\r\nd\r",
       78,
       {"abc", "d"}},
      {"no carriage return at the end", "abc", 78, {"abc"}},
      {"empty lines", "\r\r", 78, {"", ""}},
      {"maximum above 254",
       std::string(300, 'y') + "\r",
       1000,
       {std::string(254, 'y'), std::string(46, 'y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageFields fields;
    fields.body = c.body;
    auto message = ReadOne(fields);
    EXPECT_EQ(AllLines(*message, c.maximum), c.lines);
    message->RewindText();
    EXPECT_FALSE(message->AtEndOfText());
    EXPECT_EQ(AllLines(*message, c.maximum), c.lines);  // the same again after a rewind
  }
}

TEST_F(NetmailReadTest, ReadLineWrappedFlagAndReadTextLine) {
  MessageFields fields;
  fields.body = "\x01MSGID: 1:2/3 abc\r\x01PID: x\rfirst line here\rsecond\r";
  auto message = ReadOne(fields);
  // ReadTextLine passes over the two lines that start with Control-A and gives the first one of
  // plain text.
  EXPECT_EQ(message->ReadTextLine(78), "first line here");
  EXPECT_FALSE(message->LastLineWrapped());
  EXPECT_EQ(message->ReadLine(7), "second");
  EXPECT_FALSE(message->LastLineWrapped());
  message->RewindText();
  // One step past the Control-A. The four letters that follow fill the maximum while the line goes
  // on, which is what sets the wrapped flag; "second" above fitted into 7 and did not.
  message->SetTextPosition(message->GetTextPosition() + 1);
  EXPECT_EQ(message->ReadLine(4), "MSGI");
  EXPECT_TRUE(message->LastLineWrapped());
  message->RewindText();
  EXPECT_EQ(message->ReadChar(), '\x01');
  EXPECT_EQ(message->ReadChar(), 'M');
  // Text positions are offsets in the file, header included, so the end of the body is the header
  // size plus the body's length. A read there gives NUL and sets the end of the text.
  message->SetTextPosition(static_cast<std::int32_t>(kHeaderSize + fields.body.size()));
  EXPECT_EQ(message->ReadChar(), '\0');
  EXPECT_TRUE(message->AtEndOfText());
}

TEST_F(NetmailReadTest, FilesOfAnyShapeAreReadSafely) {
  const std::string header = test::HeaderBytes({});
  const struct {
    std::string_view name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than the header", header.substr(0, 100)},
      {"header only", header},
      {"no NUL at the end", header + "line one\rline two"},
      {"only NULs", std::string(500, '\0')},
      {"huge body", header + std::string(20000, 'a') + "\r" + std::string(9000, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.WriteFile("NETMAIL/4.MSG", c.bytes);
    auto message = OpenedArea();
    message->SetBookmark(4);
    message->ReadMessage();
    // Even a file too short for a header, or empty, counts as read. The fields are then asked for
    // without regard to their values; what matters is that the calls return.
    EXPECT_EQ(message->MessageStatus(), kStatusOk);
    std::ignore = message->GetFromName();
    std::ignore = message->GetSubject();
    std::size_t total = 0;
    for (const std::string& line : AllLines(*message, 78)) total += line.size();
    // Line ends and dropped bytes can only make the lines shorter than the file, so a larger total
    // would mean that bytes were made up or read twice.
    EXPECT_LE(total, c.bytes.size());
  }
}

// The kludge scan hands ParseKludgeLine every line start up to the first NUL, read as ReadLine
// reads it with a maximum of 128; the lines here lie across the ends of the 4000-byte window,
// end with CR LF, hold NULs, soft carriage returns and long runs with and without blanks.
TEST_F(NetmailReadTest, KludgeScanSeesEveryLineStartAsReadLineReadsIt) {
  const auto filler = [](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) text += (i % 7 == 6) ? ' ' : 'x';
    return text.substr(0, length);
  };
  std::vector<std::pair<std::string, std::string>> bodies = {
      {"line ends around the window's end",
       [&] {
         std::string body;
         // Each pass ends a line exactly at file offset `end`, from 3780 in steps of 37 up to
         // 4002. The last of these lines starts at 3965 and so lies across offset 4000, and the
         // INTL line starts just behind it.
         for (std::size_t end = 3780; end < 4020; end += 37) {
           body += filler(end - kHeaderSize - body.size() - 1) + "\r";
         }
         return body + "\x01INTL 3:1/2 4:5/6\rlast";
       }()},
      {"CR LF lines", "one\r\n\x01FMPT 7\r\n\r\ntwo\r\n"},
      {"a NUL inside a line ends the scan", "first\rsec\0ond\r\x01INTL 9:9/9 9:9/9\r"},
      {"long lines with and without blanks",
       std::string(300, 'y') + "\r" + filler(700) + "\r" + std::string(200, ' ') + "\rend\r"},
      {"soft carriage returns and line feeds inside",
       "a\x8d"
       "b\nc\r\n\n\x01TOPT 4\r" +
           std::string(130, '\x8d') + "tail"},
      {"a long line across the window's end",
       filler(3700) + "\r" + std::string(600, 'z') + "\rafter\r"},
  };
  // A fixed seed gives the same bodies in every run, so a failing round can be repeated. The
  // unsigned product wraps around, which is well defined.
  std::uint64_t seed = 7;
  for (int round = 0; round < 6; ++round) {
    std::string body;
    while (body.size() < 9000) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      // Lengths run from 0 to 179, so some pieces are longer than the 128 characters the scan
      // reads at a time. Half of the six possible ends are carriage returns; the others carry the
      // line on.
      const std::size_t length = (seed >> 33) % 180;
      const char ends[] = {'\r', '\r', '\r', '\n', '\x8d', ' '};
      body += filler(length) + ends[(seed >> 20) % 6];
    }
    bodies.emplace_back("mixed " + std::to_string(round), body);
  }
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    MessageFields fields;
    fields.body = body;
    const std::string bytes = test::MessageBytes(fields);
    scratch.WriteFile("NETMAIL/4.MSG", bytes);

    std::vector<std::size_t> starts;
    // A body without a NUL gives npos from find, and min turns that into the end of the file.
    const std::size_t nul = std::min(bytes.find('\0', kHeaderSize), bytes.size());
    for (std::size_t at = kHeaderSize; at < nul; ++at) {
      // A line starts at the beginning of the body and behind each carriage return. Only positions
      // before the NUL count, so a final carriage return opens no further line. A line feed behind
      // a carriage return is itself a start; ReadLine drops it.
      if (at == kHeaderSize || bytes[at - 1] == '\r') starts.push_back(at);
    }
    auto reference = OpenedArea();
    reference->SetBookmark(4);
    reference->ReadMessage();
    std::vector<std::string> expected;
    for (const std::size_t at : starts) {
      // RewindText first, because the line before may have reached the end of the text and the
      // rewind clears that state; only then is the position set to the start wanted.
      reference->RewindText();
      reference->SetTextPosition(static_cast<std::int32_t>(at));
      expected.push_back(reference->ReadLine(128));
    }

    LineRecordingMessage message(scratch.fake(), platform::kDosFlavour);
    message.SetAreaPath(test::kArea);
    ASSERT_EQ(message.OpenArea(), kStatusOk);
    message.SetBookmark(4);
    message.ReadMessage();
    // The recorder collected its lines during ReadMessage alone. Comparing the whole lists checks
    // their number and order as well as their text.
    EXPECT_EQ(message.lines, expected);
    // The text ends at the first NUL: reading it through gives back every byte before it.
    std::string text;
    // The character is read before the end is tested, so the NUL returned at the end is not added.
    // The loop also relies on the scan leaving the text position at the start of the body.
    for (char c = message.ReadChar(); !message.AtEndOfText(); c = message.ReadChar()) text += c;
    EXPECT_EQ(text, bytes.substr(kHeaderSize, nul - kHeaderSize));
  }
}

TEST_F(NetmailReadTest, LastReadFile) {
  auto message = OpenedArea();
  // No lastread file exists yet, and that reads as 0.
  EXPECT_EQ(message->GetLastRead(3), 0);
  message->SetLastRead(3, 0x1234);
  // Each entry takes two bytes, so writing entry 3 makes a file of 4 * 2 = 8 bytes. The entries
  // before it are filled with zeros, as the read of entry 0 shows.
  EXPECT_EQ(scratch.ReadFile("NETMAIL/lastread")->size(), 8u);
  EXPECT_EQ(message->GetLastRead(3), 0x1234);
  EXPECT_EQ(message->GetLastRead(0), 0);
  EXPECT_EQ(message->GetLastRead(4), 0);  // beyond the file
}

// A line tap is handed every line of the scan, at the read, and the object's own parsers
// still take the kludge lines among them.
TEST_F(NetmailReadTest, ALineTapSeesEveryLineAndTheParsersStillTakeThem) {
  MessageFields fields;
  fields.body = "\x01INTL 9:1/1 8:1/2\rplain\r";
  WriteMessage(scratch, "4.MSG", fields);
  NetmailMessage message(scratch.fake(), platform::kDosFlavour);
  std::vector<std::string> lines;
  // The tap has to be set before ReadMessage, since the lines are handed over during the read.
  // Each view is copied into a string, so the list does not depend on it after the call.
  message.TapKludgeLines([&lines](std::string_view line) { lines.emplace_back(line); });
  message.SetAreaPath(test::kArea);
  ASSERT_EQ(message.OpenArea(), kStatusOk);
  message.SetBookmark(4);
  message.ReadMessage();
  EXPECT_EQ(lines, (std::vector<std::string>{"\x01INTL 9:1/1 8:1/2", "plain"}));
  // No fallback zone was set, so 9 and 8 can only come from the INTL line: the tap listens in and
  // does not take the line away from the parser.
  EXPECT_EQ(message.GetDestAddress().zone, 9);
  EXPECT_EQ(message.GetOrigAddress().zone, 8);
}

TEST(NetmailFlavour, OnlyTheOs2ObjectHasTheHoldAttribute) {
  ScratchFolder scratch;
  auto dos = NetmailMessage::Create(scratch.fake(), platform::kDosFlavour);
  // Create chooses the class by flavour. Code that wants the hold attribute has to ask with
  // dynamic_cast and must expect a null pointer from the DOS object.
  EXPECT_EQ(dynamic_cast<Os2NetmailMessage*>(dos.get()), nullptr);
  auto os2 = NetmailMessage::Create(scratch.fake(), platform::kOs2Flavour);
  auto* hold = dynamic_cast<Os2NetmailMessage*>(os2.get());
  ASSERT_NE(hold, nullptr);
  scratch.MakeDirs("NETMAIL");
  os2->SetAreaPath(test::kArea);
  os2->StartNewMessage();
  EXPECT_FALSE(hold->HasAttrHold());
  hold->SetAttrHold(true);
  EXPECT_TRUE(hold->HasAttrHold());
  // The attribute word is stored low byte first, so the hold bit 0x0200 shows up as 0x02 in the
  // second byte while the first stays 0.
  EXPECT_EQ(os2->ByteAt(kAttributeOffset + 1), 0x02);
  EXPECT_EQ(os2->ByteAt(kAttributeOffset), 0x00);
}

}  // namespace
}  // namespace tvx::msgbase
