// NetmailMessage writing and deleting: the header bytes of a written message, the kludge
// lines of the address setters, the numbering with its recheck, and the failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msg_builder.h"
#include "msgbase/netmail_message.h"

namespace tvx::msgbase {
namespace {

using test::MessageFields;
using test::ScratchFolder;
using test::WriteMessage;

// The count constructor keeps the zero bytes; a string made from a literal would stop at the first
// one.
std::string Zeros(std::size_t n) {
  return std::string(n, '\0');
}

// Each test gets its own scratch folder with the area folder already made, so numbering starts
// from an empty area. Messages are locals of the test bodies and hold the fixture's fake platform,
// so they are destroyed before the scratch member they work on.
class NetmailWriteTest : public ::testing::Test {
 protected:
  NetmailWriteTest() { scratch.MakeDirs(test::kAreaFolder); }

  // Opens the area on the fake platform. The status is checked with EXPECT because an ASSERT macro
  // returns without a value and cannot stand in a function that returns a pointer; the test
  // therefore goes on after a failed open.
  std::unique_ptr<NetmailMessage> OpenedArea(
      const platform::Flavour& flavour = platform::kDosFlavour) {
    auto message = NetmailMessage::Create(scratch.fake(), flavour);
    message->SetAreaPath(test::kArea);
    EXPECT_EQ(message->OpenArea(), kStatusOk);
    return message;
  }

  /// The writing sequence of the robot's reply, body lines as given.
  static Status WriteReply(NetmailMessage& message, platform::Platform& platform,
                           const NetAddress& dest, const NetAddress& orig) {
    // The mail kind is set before the message is started and before the addresses, because the
    // address setter writes its kludge lines only for kind 2 in these tests; kinds 0 and 1 get
    // none.
    message.SetMailKind(2);
    message.StartNewMessage();
    message.SetFromName("DaveVad");
    // This appends the TOPT, FMPT and INTL lines to the body at once. Moving the call below the
    // MSGID line would change the order of the body that the byte test expects.
    message.SetAddresses(dest, orig);
    message.SetToName("SysOp Name");
    message.SetSubject("Re: pw");
    message.SetDateText(DateTextOf(NowPacked(platform)));
    message.SetTimeText(TimeTextOf(NowPacked(platform)));
    message.SetAttrLocal(true);
    message.SetAttrPrivate(true);
    message.SetAttrKillSent(true);
    message.SetReplyTo(0);
    message.WriteKludgeLine("\x01MSGID: 2:240/0.0 abc");
    message.WriteKludgeLine("\x01PID: Tolvanix V0.26 DOS");
    message.WriteLine("Hello");
    // WriteText adds no carriage return, so the body ends with the tear line followed directly by
    // the closing zero byte.
    message.WriteText("--- tear");
    return message.SaveMessage();
  }

  /// The names in the area folder as they stand on the host.
  std::vector<std::string> AreaFiles() const {
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    // Letter case is the host's: written messages appear as "2.msg", prepared ones as "5.MSG".
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Host("NETMAIL"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder scratch;  // clock 2026-03-05 22:10:01
};

TEST_F(NetmailWriteTest, WrittenMessageHasTheExpectedBytes) {
  auto message = OpenedArea();
  ASSERT_EQ(WriteReply(*message, scratch.fake(), {2, 240, 5, 1}, {2, 240, 0, 0}), kStatusOk);
  EXPECT_EQ(message->GetMessageNumber(), 2);  // an empty area starts at 2, never at 1
  EXPECT_EQ(AreaFiles(), (std::vector<std::string>{"2.msg"}));

  // 22:10:00 = 22 * 2048 + 10 * 32 = 0xB140; 03-05-2026 = 46 * 512 + 3 * 32 + 5 = 0x5C65.
  const std::string packed("\x40\xB1\x65\x5C", 4);
  // Fields are zero-padded to fixed widths: 7 + 29 = 36 for the from-name, 10 + 26 = 36 for the
  // to-name, 6 + 66 = 72 for the subject and 19 + 1 = 20 for the date. The words therefore begin
  // at 164, with the attributes at 186. Words are stored low byte first, so 0x0181 appears as 81
  // 01.
  const std::string header = std::string("DaveVad") + Zeros(29) +  // from-name
                             "SysOp Name" + Zeros(26) +            // to-name
                             "Re: pw" + Zeros(66) +                // subject
                             "05 Mar 26  22:10:00" + Zeros(1) +    // date text
                             Zeros(2) +                            // times read
                             std::string("\x05\x00", 2) +          // destination node
                             Zeros(2) + Zeros(2) +                 // origin node, cost
                             std::string("\xF0\x00", 2) +          // origin net
                             std::string("\xF0\x00", 2) +          // destination net
                             packed + packed +                     // written, arrived
                             Zeros(2) +                            // reply-to
                             std::string("\x81\x01", 2) +          // Private, KillSent, Local
                             Zeros(2);                             // next reply
  ASSERT_EQ(header.size(), 190u);
  // The destination point 1 gives the TOPT line; the origin point is 0, so there is no FMPT line.
  // INTL names the destination first, and both addresses appear there without their points.
  const std::string body =
      "\x01TOPT 1\r\x01INTL 2:240/5 2:240/0\r\x01MSGID: 2:240/0.0 abc\r"
      "\x01PID: Tolvanix V0.26 DOS\rHello\r--- tear" +
      Zeros(1);
  const auto written = scratch.ReadFile("NETMAIL/2.msg");
  ASSERT_TRUE(written.has_value());
  // The header is exactly 190 bytes, so the comparison splits there and a failure shows which half
  // is wrong.
  EXPECT_EQ(written->substr(0, 190), header);
  EXPECT_EQ(written->substr(190), body);
}

TEST_F(NetmailWriteTest, WrittenMessageReadsBack) {
  auto message = OpenedArea();
  ASSERT_EQ(WriteReply(*message, scratch.fake(), {3, 10, 20, 4}, {2, 240, 1, 7}), kStatusOk);
  // The fallback zone 9 differs from both real zones. The addresses below come back with zones 3
  // and 2, which shows that the INTL line wins over the fallback.
  message->SetFallbackZone(9);
  message->ReadMessage();
  ASSERT_EQ(message->MessageStatus(), kStatusOk);
  EXPECT_EQ(message->GetDestAddress(), (NetAddress{3, 10, 20, 4}));
  EXPECT_EQ(message->GetOrigAddress(), (NetAddress{2, 240, 1, 7}));
  EXPECT_EQ(message->GetFromName(), "DaveVad");
  EXPECT_EQ(message->GetDateText(), "03-05-26");
  EXPECT_EQ(message->GetTimeText(), "22:10");
  EXPECT_TRUE(message->HasAttrKillSent());
  EXPECT_FALSE(message->HasAttrSent());
  // Five kludge lines stand before "Hello" here (TOPT, FMPT, INTL, MSGID and PID), and
  // ReadTextLine passes over them all.
  EXPECT_EQ(message->ReadTextLine(78), "Hello");
  EXPECT_EQ(message->ReadLine(78), "--- tear");
  // The tear line has no carriage return behind it; the end of the text is checked only after one
  // more read.
  std::ignore = message->ReadLine(78);
  EXPECT_TRUE(message->AtEndOfText());
}

TEST_F(NetmailWriteTest, AddressSetterWritesTheKludgeLines) {
  struct Case {
    std::string_view name;
    std::uint8_t kind;
    std::string before;  // body text written before the addresses
    bool twice;          // the addresses set a second time: their lines are appended again
    NetAddress dest;
    NetAddress orig;
    std::string body;
  };
  const Case cases[] = {
      {"point destination",
       2,
       "",
       false,
       {9, 240, 5, 1},
       {9, 240, 0, 0},
       "\x01TOPT 1\r\x01INTL 9:240/5 9:240/0\r"},
      {"both points",
       2,
       "",
       false,
       {1, 2, 3, 4},
       {1, 5, 6, 7},
       "\x01TOPT 4\r\x01"
       "FMPT 7\r\x01INTL 1:2/3 1:5/6\r"},
      {"set twice",
       2,
       "",
       true,
       {1, 2, 3, 4},
       {1, 5, 6, 7},
       "\x01TOPT 4\r\x01"
       "FMPT 7\r\x01INTL 1:2/3 1:5/6\r\x01TOPT 4\r\x01"
       "FMPT 7\r\x01INTL 1:2/3 1:5/6\r"},
      {"destination zone 0",
       2,
       "",
       false,
       {0, 2, 3, 0},
       {2, 5, 6, 7},
       "\x01"
       "FMPT 7\r"},
      // The INTL line is written because the destination has a zone.
      {"origin zone 0", 2, "", false, {2, 2, 3, 0}, {0, 5, 6, 0}, "\x01INTL 2:2/3 0:5/6\r"},
      {"both zones 0", 2, "", false, {0, 2, 3, 0}, {0, 5, 6, 0}, ""},
      {"mail kind 1", 1, "", false, {2, 2, 3, 4}, {2, 5, 6, 7}, ""},
      {"mail kind 0", 0, "", false, {2, 2, 3, 4}, {2, 5, 6, 7}, ""},
      {"line start made",
       2,
       "text",
       false,
       {2, 2, 3, 0},
       {2, 5, 6, 0},
       "text\r\x01INTL 2:2/3 2:5/6\r"},
      {"line start kept",
       2,
       "text\r",
       false,
       {2, 2, 3, 0},
       {2, 5, 6, 0},
       "text\r\x01INTL 2:2/3 2:5/6\r"},
  };
  // The cases share one area and each saves a message, so the numbers climb from case to case. The
  // file to check is therefore named from GetMessageNumber and not from a constant.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = OpenedArea();
    message->SetMailKind(c.kind);
    message->StartNewMessage();
    ASSERT_EQ(message->MessageStatus(), kStatusOk);
    // With "text" the body stands in the middle of a line, and the setter must add a carriage
    // return before its first kludge line. With "text\r" it must not add a second one.
    message->WriteText(c.before);
    message->SetAddresses(c.dest, c.orig);
    if (c.twice) message->SetAddresses(c.dest, c.orig);
    // The getters return the full addresses as set, zone and point included, even for kinds 0 and
    // 1, where no kludge line carries those parts.
    EXPECT_EQ(message->GetDestAddress(), c.dest);
    EXPECT_EQ(message->GetOrigAddress(), c.orig);
    ASSERT_EQ(message->SaveMessage(), kStatusOk);
    const auto written =
        scratch.ReadFile("NETMAIL/" + std::to_string(message->GetMessageNumber()) + ".msg");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->substr(190), c.body + Zeros(1));
    // The header words are written whatever the mail kind.
    EXPECT_EQ(static_cast<unsigned char>((*written)[166]), c.dest.node);
    // Comparing the low byte is enough because every node and net in the table is below 256.
    EXPECT_EQ(static_cast<unsigned char>((*written)[168]), c.orig.node);
    // The cast to unsigned char matters for net 240: as a signed char the byte 0xF0 would compare
    // as -16.
    EXPECT_EQ(static_cast<unsigned char>((*written)[172]), c.orig.net);
    EXPECT_EQ(static_cast<unsigned char>((*written)[174]), c.dest.net);
  }
}

TEST_F(NetmailWriteTest, DateAndTimeTexts) {
  struct Case {
    std::string_view date;
    std::string_view time;
    std::string_view header;
    std::uint16_t date_word;
  };
  const Case cases[] = {
      {"02-29-96", "12:00", "29 Feb 96  12:00:00", 8285},
      {"12-31-79", "23:59:58", "31 Dec 79  23:59:00", (2079 - 1980) * 512 + 12 * 32 + 31},
      {"01-01-80", "00:00", "01 Jan 80  00:00:00", 1 * 32 + 1},
      {"13-01-96", "10:00", "01 ??? 96  10:00:00", (1996 - 1980) * 512 + 13 * 32 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date));
    auto message = OpenedArea();
    message->StartNewMessage();
    message->SetDateText(c.date);
    message->SetTimeText(c.time);
    EXPECT_EQ(message->GetDateText(), c.date);
    // Seconds given to the setter are dropped: "23:59:58" reads back as "23:59", and the header
    // text shows 23:59:00.
    EXPECT_EQ(message->GetTimeText(), c.time.substr(0, 5));
    ASSERT_EQ(message->SaveMessage(), kStatusOk);
    const auto written =
        scratch.ReadFile("NETMAIL/" + std::to_string(message->GetMessageNumber()) + ".msg");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->substr(144, 20), std::string(c.header) + Zeros(1));
    // The date is the second word of the written stamp, which starts at 176 with the time. The
    // bytes go through unsigned char so that a high bit does not spread into the upper byte when
    // they are joined.
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>((*written)[178]) |
                                                 static_cast<unsigned char>((*written)[179]) << 8);
    EXPECT_EQ(word, c.date_word);
  }
}

TEST_F(NetmailWriteTest, NextNumberIsAboveTheHighestAndAtLeastTwo) {
  struct Case {
    std::vector<std::string_view> present;
    std::int32_t next;
  };
  // Only numbered .MSG names up to 31999 count, in any letter case. In the case that gives 32,
  // "ABC.MSG", "40000.MSG" and the extensionless "99" are passed over, which leaves 31 as the
  // highest.
  const Case cases[] = {
      {{}, 2},
      {{"1.MSG"}, 2},
      {{"2.MSG"}, 3},
      {{"1.MSG", "2.MSG", "7.MSG"}, 8},
      {{"5.Msg"}, 6},
      {{"31.msg", "ABC.MSG", "40000.MSG", "99"}, 32},
      // No number is left above 31999: the lowest free one above 1.
      {{"31999.MSG"}, 2},
      {{"1.MSG", "2.MSG", "3.MSG", "31999.MSG"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // The message saved by the previous case would raise the next number, so the whole folder is
    // removed and made again.
    std::filesystem::remove_all(scratch.Host("NETMAIL"));
    scratch.MakeDirs("NETMAIL");
    for (std::string_view name : c.present) WriteMessage(scratch, name, {});
    auto message = OpenedArea();
    message->StartNewMessage();
    ASSERT_EQ(message->SaveMessage(), kStatusOk);
    EXPECT_EQ(message->GetMessageNumber(), c.next);
    EXPECT_TRUE(scratch.Exists("NETMAIL/" + std::to_string(c.next) + ".msg"));
    EXPECT_TRUE(message->NumberExists(c.next));
  }
}

TEST_F(NetmailWriteTest, DeletedHighestNumberIsReusedBelowTheNextHighest) {
  for (const char* name : {"1.MSG", "2.MSG", "7.MSG"}) WriteMessage(scratch, name, {});
  auto message = OpenedArea();
  // The bookmark selects the message that ReadMessage then loads.
  message->SetBookmark(7);
  message->ReadMessage();
  message->DeleteMessage();
  EXPECT_FALSE(scratch.Exists("NETMAIL/7.MSG"));
  EXPECT_EQ(message->GetMessageNumber(), 7);  // stays current
  message->StartNewMessage();
  ASSERT_EQ(message->SaveMessage(), kStatusOk);
  // With 7 gone the highest number in the folder is 2, so the new message gets 2 + 1 = 3, although
  // 7 was still the current number when it was started.
  EXPECT_EQ(message->GetMessageNumber(), 3);
}

// A message is read through a read-only open; a write to it opens it for writing then.
TEST_F(NetmailWriteTest, AReadMessageIsOpenedForWritingAtItsFirstWrite) {
  WriteMessage(scratch, "2.MSG", {});
  auto message = OpenedArea();
  // No count is given, so every open for writing is refused until the faults are reset. The read
  // below can succeed only through the read-only open.
  scratch.fake().FailMatching("OpenFileForWriting", "2.MSG", platform::kAccessDenied);
  message->SetBookmark(2);
  message->ReadMessage();
  ASSERT_EQ(message->MessageStatus(), kStatusOk);  // read although it may not be written
  EXPECT_FALSE(message->HasAttrReceived());
  scratch.fake().ResetFaults();
  // The refusal is lifted before this first change, since this is where the file has to be opened
  // for writing.
  message->SetAttrReceived(true);
  message->ReadMessage();  // leaves it, writing it back, and reads it again
  EXPECT_EQ(message->MessageStatus(), kStatusOk);
  EXPECT_TRUE(message->HasAttrReceived());
  const std::string bytes = scratch.ReadFile(std::string(test::kAreaFolder) + "/2.MSG").value();
  // The bit is checked in the host file as well, so a value held only in the object would not
  // pass.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes.at(kAttributeOffset)) & kAttrReceived, kAttrReceived);
}

TEST_F(NetmailWriteTest, NumberTakenByAnotherProgramIsRechecked) {
  for (const char* name : {"1.MSG", "2.MSG", "7.MSG"}) WriteMessage(scratch, name, {});
  auto message = OpenedArea();
  message->StartNewMessage();
  message->WriteLine("ours");
  MessageFields theirs;
  theirs.body = "theirs\r";
  // Number 8 was the next free one when our message was started. Taking it before the save forces
  // the number to be looked up again, which gives 9.
  WriteMessage(scratch, "8.MSG", theirs);  // a tosser writes meanwhile
  ASSERT_EQ(message->SaveMessage(), kStatusOk);
  EXPECT_EQ(message->GetMessageNumber(), 9);
  // The other program's message must be byte for byte as it was; a save that renamed over it would
  // lose it.
  EXPECT_EQ(scratch.ReadFile("NETMAIL/8.MSG"), test::MessageBytes(theirs));
  EXPECT_EQ(scratch.ReadFile("NETMAIL/9.msg")->substr(190), "ours\r" + Zeros(1));
}

TEST_F(NetmailWriteTest, FailedRenameLeavesTheTemporaryFileUntilDiscarded) {
  auto message = OpenedArea();
  message->StartNewMessage();
  message->WriteLine("text");
  // The empty name matches any file and the count of 1 fails only the first rename, so the later
  // cleanup is not disturbed.
  scratch.fake().FailMatching("RenameFile", "", platform::kAccessDenied, 1);
  EXPECT_EQ(message->SaveMessage(), FromPlatform(platform::kAccessDenied));
  // The number chosen for the save stays current although the rename failed, so callers must look
  // at the status and not at the number.
  EXPECT_EQ(message->GetMessageNumber(), 2);
  EXPECT_FALSE(message->NumberExists(2));  // no file took the number
  ASSERT_EQ(AreaFiles().size(), 1u);
  EXPECT_EQ(AreaFiles()[0].find('.'), std::string::npos);  // still the temporary name
  message->ReadMessage();                                  // discards it
  EXPECT_TRUE(AreaFiles().empty());
}

TEST_F(NetmailWriteTest, AMessageNotWrittenWholeIsNotSaved) {
  // The window is written back when the file is closed at the save; a failure anywhere on the
  // way leaves the message unsaved, and the save says so.
  for (const char* operation : {"Write", "Close"}) {
    SCOPED_TRACE(operation);
    auto message = OpenedArea();
    message->StartNewMessage();
    message->WriteLine("text");
    scratch.fake().ResetFaults();
    // The fault is set after WriteLine because the text waits in the window until the save; only
    // then does the write or close go to the platform. The count of 1 leaves later operations
    // working.
    scratch.fake().FailMatching(operation, "", platform::kDiskWriteError, 1);
    EXPECT_EQ(message->SaveMessage(), kStatusNotWritten);
    EXPECT_FALSE(message->NumberExists(2));
    scratch.fake().ResetFaults();
    message->StartNewMessage();  // drops the unsaved one
    // One file remains, the temporary file of the message just started. Two would mean that the
    // unsaved one had been left behind.
    ASSERT_EQ(AreaFiles().size(), 1u);
    message.reset();
    EXPECT_TRUE(AreaFiles().empty());
  }
}

TEST_F(NetmailWriteTest, UnsavedMessageIsDiscarded) {
  for (const platform::Flavour& flavour : {platform::kDosFlavour, platform::kOs2Flavour}) {
    SCOPED_TRACE(flavour.version_text);
    {
      auto message = OpenedArea(flavour);
      message->StartNewMessage();
      message->WriteLine("draft");
      // The draft's temporary file lies in the area folder itself, which is why it is counted here
      // before any save.
      EXPECT_EQ(AreaFiles().size(), 1u);
      message->StartNewMessage();  // a second start drops the first
      EXPECT_EQ(AreaFiles().size(), 1u);
    }
    EXPECT_TRUE(AreaFiles().empty());  // and destroying the object drops the second
  }
}

TEST_F(NetmailWriteTest, NoTemporaryFileMeansNothingIsWritten) {
  struct Case {
    std::string_view operation;
    Status status;
  };
  for (const Case c :
       {Case{"CreateUniqueFile", kStatusNoTempName}, Case{"CreateFile", kStatusTempNotOpened}}) {
    SCOPED_TRACE(c.operation);
    auto message = OpenedArea();
    scratch.fake().ResetFaults();
    scratch.fake().FailMatching(std::string(c.operation), "", platform::kAccessDenied);
    // The start fails without a return value, so a caller learns of it from MessageStatus. The
    // setters and writes that follow are harmless, and SaveMessage answers with the same status as
    // the start.
    message->StartNewMessage();
    EXPECT_EQ(message->MessageStatus(), c.status);
    message->SetToName("nobody");
    message->WriteLine("lost");
    EXPECT_EQ(message->SaveMessage(), c.status);  // nothing saved, and it says so
    EXPECT_EQ(message->GetMessageNumber(), 2);
    scratch.fake().ResetFaults();
    EXPECT_TRUE(AreaFiles().empty());
  }
}

TEST_F(NetmailWriteTest, ReplyInTheMiddleOfASearch) {
  MessageFields request;
  for (const char* name : {"3.MSG", "5.MSG"}) WriteMessage(scratch, name, request);
  auto message = OpenedArea();
  message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ");
  ASSERT_TRUE(message->FoundAddressed());
  ASSERT_EQ(message->GetMessageNumber(), 3);
  message->DeleteMessage();
  // The bookmark is kept because writing the reply makes the new message 6 the current one.
  // Without putting it back, the search would go on from 6 and miss message 5.
  const std::int32_t bookmark = message->GetBookmark();
  ASSERT_EQ(WriteReply(*message, scratch.fake(), {2, 240, 7, 0}, {2, 241, 5, 0}), kStatusOk);
  EXPECT_EQ(message->GetMessageNumber(), 6);
  message->SetBookmark(bookmark);
  message->FindNextAddressedTo();
  ASSERT_TRUE(message->FoundAddressed());
  EXPECT_EQ(message->GetMessageNumber(), 5);
  // The reply, number 6, lies ahead of the search but is addressed to "SysOp Name", so it is not
  // found.
  message->FindNextAddressedTo();
  EXPECT_FALSE(message->FoundAddressed());
  EXPECT_EQ(AreaFiles(), (std::vector<std::string>{"5.MSG", "6.msg"}));
}

TEST_F(NetmailWriteTest, AttributeSettersChangeOneBitEach) {
  auto message = OpenedArea();
  message->StartNewMessage();
  message->SetAttrCrash(true);
  message->SetAttrFileRequest(true);
  message->SetAttrAuditRequest(true);
  message->SetAttrSent(true);
  // Setting and clearing Sent must leave the three bits set before it untouched; the whole word is
  // compared below to catch any stray bit.
  message->SetAttrSent(false);
  EXPECT_EQ(message->WordAt(kAttributeOffset), kAttrCrash | kAttrFileRequest | kAttrAuditRequest);
  EXPECT_TRUE(message->HasAttrCrash());
  EXPECT_FALSE(message->HasAttrSent());
  message->SetCost(0x1234);
  // The field is one 16-bit word, so 0x12345 loses its upper part and reads back as 0x2345.
  message->SetNextReply(0x12345);
  EXPECT_EQ(message->GetCost(), 0x1234);
  EXPECT_EQ(message->GetNextReply(), 0x2345);
}

}  // namespace
}  // namespace tvx::msgbase
