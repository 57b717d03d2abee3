// The message object's reading against the kludge scan that built every line
// (support/reference_kludge_scan.h) and against an object with a line tap, which is handed
// every line: over the fuzz corpus and over generated messages whose lines are long, broken,
// ended by CR LF, full of soft carriage returns, line feeds and NULs, and lie across the ends
// of the read buffers, every field the object reports must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "msg_builder.h"
#include "msgbase/netmail_message.h"
#include "support/line_recording_message.h"
#include "support/message_report.h"
#include "support/reference_kludge_scan.h"

namespace tvx::msgbase {
namespace {

using test::MessageFields;

using Inputs = std::vector<std::pair<std::string, std::string>>;  // name, file bytes

/// The committed fuzz corpus of the message target.
Inputs CorpusInputs() {
  const std::filesystem::path folder =
      std::filesystem::path(TOLVANIX_SOURCE_DIR) / "tests/fuzz/corpus/message";
  Inputs inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back("corpus " + entry.path().filename().string(),
                        std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return inputs;
}

/// A message file with `body` behind a header that names a point on both sides.
std::string WithHeader(std::string body) {
  MessageFields fields;
  fields.body = std::move(body);
  return test::MessageBytes(fields);
}

/// Text of words up to `length` bytes.
std::string Words(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i) text += (i % 7 == 6) ? ' ' : 'w';
  return text.substr(0, length);
}

/// A body of `length` lines ending exactly `before` bytes ahead of `edge` (a buffer's end,
/// counted in the file), then the kludge line `line` across it.
std::string AcrossTheEdge(std::size_t edge, std::size_t before, const std::string& line) {
  std::string body;
  const std::size_t target = edge - kHeaderSize - before;
  while (body.size() + 61 < target) body += Words(60) + "\r";
  body += Words(target - body.size() - 1) + "\r";
  return body + line + "\r" + Words(50) + "\r";
}

Inputs GeneratedInputs() {
  Inputs inputs = {
      {"empty file", ""},
      {"header only", std::string(kHeaderSize, 'A')},
      {"a header cut inside an address word", WithHeader("x").substr(0, 173)},
      {"no body", WithHeader("")},
      {"plain kludges", WithHeader("\x01INTL 3:1/2 4:5/6\r\x01TOPT 7\r\x01"
                                   "FMPT 8\rtext\r")},
      {"any case, no Control-A",
       WithHeader("intl 9:240/5 8:1/2\rtOpT 12\rfmPT 13\rINTLX 1:1/1 1:1/1\r")},
      {"words split by dropped bytes",
       WithHeader("I\nN\x8dT\nL 5:1/1 6:1/1\r\n\x01T\x8dOPT 3\r\x8d\x8d\x01\nFM\nPT 4\r")},
      {"a head behind many dropped bytes",
       WithHeader(std::string(250, '\n') + "INTL 1:1/1 2:2/2\r" + std::string(254, '\x8d') +
                  "TOPT 9\r" + std::string(260, '\n') + "FMPT 9\r")},
      {"a NUL in the head", WithHeader(std::string("IN\0TL 7:1/1 7:1/1\r", 18))},
      {"a NUL behind the kludge word", WithHeader(std::string("TOPT 3\0 4\rFMPT 5\r", 17))},
      {"CR LF lines", WithHeader("one\r\n\x01"
                                 "FMPT 7\r\n\r\n\x01INTL 1:2/3 4:5/6\r\ntwo\r\n")},
      {"long kludge lines",
       WithHeader("INTL " + std::string(300, '1') + ":1/1 2:2/2\r\x01TOPT" + std::string(200, ' ') +
                  "5\rINT " + std::string(200, 'L') + "\r" +
                  "\x01"
                  "FMPT 6" +
                  std::string(130, ' ') + "x\r")},
      {"broken lines that go on with a kludge word",
       WithHeader(Words(127) + "INTL 1:1/1 1:1/1 " + Words(200) + "\r" + std::string(128, 'x') +
                  "TOPT 4\r")},
      {"a semicolon before the numbers", WithHeader("INTL ;3:1/1 4:1/1\rTOPT ;5\rFMPT\t6\r")},
      {"no NUL at the end", WithHeader("").substr(0, kHeaderSize) + "\x01INTL 2:2/2 3:3/3\rFMPT 1"},
      {"the text ends at a NUL before a kludge line",
       WithHeader(std::string("first\rsec\0ond\r\x01INTL 9:9/9 9:9/9\r", 31))},
      {"a kludge line across the 4000-byte window's end",
       WithHeader(AcrossTheEdge(4000, 3, "\x01INTL 7:7/7 8:8/8"))},
      {"a kludge word across the 64 KB buffer's end",
       WithHeader(AcrossTheEdge(64 * 1024, 2, "\x01TOPT 11"))},
      {"a line start right at the 64 KB buffer's end",
       WithHeader(AcrossTheEdge(64 * 1024, 0, "FMPT 12"))},
      {"a file of exactly 64 KB",
       [] {
         std::string bytes = WithHeader(AcrossTheEdge(60000, 0, "TOPT 13"));
         bytes.resize(64 * 1024, 'z');
         bytes[bytes.size() - 20] = '\r';
         bytes.replace(bytes.size() - 19, 8, "INTL 1:1");
         return bytes;
       }()},
      {"a file larger than 64 KB",
       WithHeader(Words(70000) + "\r\x01INTL 5:5/5 6:6/6\r" + AcrossTheEdge(9000, 1, "TOPT 2"))},
  };
  // Bytes drawn mostly from those that the kludge words, the numbers and the line rule care
  // about, in lines of every length.
  const std::string alphabet = "\r\r\r\n\x8d \x01INTLTOPFMintopfm0123456789:/;\tx";
  std::uint64_t seed = 16;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 33;
  };
  for (int round = 0; round < 400; ++round) {
    std::string body;
    const std::size_t length = round < 390 ? next() % 1500 : 60000 + next() % 10000;
    while (body.size() < length) {
      const std::uint64_t kind = next() % 10;
      if (kind == 0) {
        body += Words(next() % 300);
      } else if (kind == 1) {
        body += std::string(1, "\x01\r\n"[next() % 3]) + std::string(1, "ITFitf"[next() % 6]);
      } else {
        body += alphabet[next() % alphabet.size()];
      }
    }
    if (next() % 8 == 0) body[next() % body.size()] = '\0';
    inputs.emplace_back(
        "generated " + std::to_string(round),
        next() % 16 == 0 ? WithHeader("").substr(0, kHeaderSize) + body : WithHeader(body));
  }
  return inputs;
}

class KludgeScanDiffTest : public ::testing::Test {
 protected:
  KludgeScanDiffTest() { scratch.MakeDirs(test::kAreaFolder); }

  /// Reads `bytes` as message 4 with `message` and reports what it gives.
  test::MessageReport Read(NetmailMessage& message, std::size_t size) {
    message.SetAreaPath(test::kArea);
    EXPECT_EQ(message.OpenArea(), kStatusOk);
    message.SetFallbackZone(2);
    message.SetBookmark(4);
    message.ReadMessage();
    return test::ReportOf(message, size);
  }

  void Compare(const Inputs& inputs) {
    for (const auto& [name, bytes] : inputs) {
      SCOPED_TRACE(name);
      scratch.WriteFile("NETMAIL/4.MSG", bytes);
      auto own = NetmailMessage::Create(scratch.host(), platform::kDosFlavour);
      const test::MessageReport report = Read(*own, bytes.size());
      test::LineRecordingMessage tapped(scratch.host(), platform::kDosFlavour);
      EXPECT_TRUE(report == Read(tapped, bytes.size()));
      EXPECT_FALSE(report.endless);
      EXPECT_EQ(report.status, kStatusOk);

      const test::ReferenceKludges reference =
          test::ReferenceKludgeScan(scratch.host(), "C:\\NETMAIL\\4.MSG", 2);
      EXPECT_EQ(report.dest, reference.dest);
      EXPECT_EQ(report.orig, reference.orig);
      // ReadChar stops at the end of the text, and never moves before its start.
      EXPECT_EQ(static_cast<std::uint32_t>(report.text_end),
                std::max<std::uint32_t>(kHeaderSize, reference.text_end));
    }
  }

  test::ScratchFolder scratch;
};

TEST_F(KludgeScanDiffTest, TheFuzzCorpusReadsAsWithEveryLineBuilt) {
  const Inputs inputs = CorpusInputs();
  ASSERT_FALSE(inputs.empty());
  Compare(inputs);
}

TEST_F(KludgeScanDiffTest, GeneratedMessagesReadAsWithEveryLineBuilt) {
  Compare(GeneratedInputs());
}

// An object without a line tap scans a message held whole in its window only when something
// asks for what the scan gives. Whatever comes between the read and that question (the file
// rewritten on disk, a header write, an address set, a line parsed from outside, a read
// beyond the file, the message deleted) must leave every answer as an object with a line
// tap gives it, which scans at the read.
TEST_F(KludgeScanDiffTest, WhatComesBetweenTheReadAndTheScanChangesNoAnswer) {
  const std::string bytes = WithHeader(
      "\x01INTL 3:1/2 4:5/6\r\x01TOPT 7\rhello\r\x01"
      "FMPT 8\rworld\r");
  const NetAddress set{9, 90, 900, 9000};
  struct Case {
    const char* name;
    void (*between)(NetmailMessage&, test::ScratchFolder&, const NetAddress&);
  };
  const Case cases[] = {
      {"the file rewritten on disk",
       [](NetmailMessage&, test::ScratchFolder& folder, const NetAddress&) {
         folder.WriteFile("NETMAIL/4.MSG", WithHeader("\x01INTL 5:5/5 6:6/6\rother\r"));
       }},
      {"the Received bit set",
       [](NetmailMessage& m, test::ScratchFolder&, const NetAddress&) { m.SetAttrReceived(true); }},
      {"the destination set", [](NetmailMessage& m, test::ScratchFolder&,
                                 const NetAddress& a) { m.SetAddresses(a, NetAddress{}); }},
      {"the origin set", [](NetmailMessage& m, test::ScratchFolder&,
                            const NetAddress& a) { m.SetAddresses(NetAddress{}, a); }},
      {"a line parsed from outside",
       [](NetmailMessage& m, test::ScratchFolder&, const NetAddress&) {
         m.ParseKludgeLine("\x01INTL 11:1/1 12:2/2");
         m.ParsePointLine("TOPT 13");
       }},
      {"a byte read beyond the file, then the file rewritten",
       [](NetmailMessage& m, test::ScratchFolder& folder, const NetAddress&) {
         EXPECT_EQ(m.ByteAt(100000), 0);
         folder.WriteFile("NETMAIL/4.MSG", WithHeader("\x01INTL 5:5/5 6:6/6\rother\r"));
       }},
      {"the text position moved",
       [](NetmailMessage& m, test::ScratchFolder&, const NetAddress&) { m.SetTextPosition(200); }},
      {"the message deleted",
       [](NetmailMessage& m, test::ScratchFolder&, const NetAddress&) { m.DeleteMessage(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answers = [&](NetmailMessage& message) {
      scratch.WriteFile("NETMAIL/4.MSG", bytes);
      message.SetAreaPath(test::kArea);
      EXPECT_EQ(message.OpenArea(), kStatusOk);
      message.SetFallbackZone(2);
      message.SetBookmark(4);
      message.ReadMessage();
      c.between(message, scratch, set);
      std::vector<std::string> lines;
      while (!message.AtEndOfText()) lines.push_back(message.ReadLine(78));
      return std::tuple(message.GetDestAddress(), message.GetOrigAddress(), lines,
                        message.GetTextPosition());
    };
    auto own = NetmailMessage::Create(scratch.host(), platform::kDosFlavour);
    test::LineRecordingMessage tapped(scratch.host(), platform::kDosFlavour);
    EXPECT_EQ(answers(*own), answers(tapped));
  }
}

}  // namespace
}  // namespace tvx::msgbase
