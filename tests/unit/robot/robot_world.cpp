/*
 * Sets up a small mail system on a scratch drive, runs the robot over it and reads the outcome
 * back from the files. The constructor comes first, since it writes and loads the configuration; a
 * test then stores requests in the net folder, calls Run and asks for replies, log or screen. The
 * message and log readers keep no copy between calls, so what they give reflects the disk at that
 * moment. Message bodies are cut by hand at the fixed header size.
 */
#include "robot_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/config.h"
#include "base/context.h"
#include "platform/files.h"
#include "robot/mgr_pass.h"

namespace tvx::robot::test {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeader = tvx::test::kMessageHeaderSize;

// The separator ends a piece rather than standing between two, so "a\r\rb\r" gives "a", "" and
// "b", with no empty piece at the end. Empty text gives no pieces.
Lines SplitAt(std::string_view text, char separator) {
  Lines pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

Request::Request() {
  from_name = "Joe Sysop";
  to_name = "DaveVad";
  subject.clear();
  date = "05 Mar 26  21:00:00";
  orig_net = 0;
  orig_node = 0;
  dest_net = kMain.net;
  dest_node = kMain.node;
  body.clear();
}

Lines DefaultNodeLines() {
  return {
      "NODE 9:9990/55.0 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=SECRET",
      "NODE 9:9990/55.1 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO PWD=POINT1",
      "NODE 9:9990/60 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=ABC",
      "NODE 9:9990/61 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=ABCDEFGH",
      "NODE 9:9990/62 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO",
      "NODE 9:9990/63 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=FIRST",
      "NODE 9:9990/63 D=0123456 T=0100-0200 MS=010 MR=010 A=FLO PWD=SECOND",
      "NODE 8:100/1 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=OTHER",
      "NODE 2:240/7 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=ZONE2",
  };
}

std::string Kludge(std::string_view text) {
  return "\x01" + std::string(text) + "\r";
}

std::string BodyLines(const Lines& lines) {
  std::string body;
  for (const std::string& line : lines) body += line + "\r";
  return body;
}

Request RequestFrom(const base::NetAddress& node, std::string_view subject, const Lines& lines) {
  Request request;
  request.subject = std::string(subject);
  request.orig_net = node.net;
  request.orig_node = node.node;
  if (node.zone != kMain.zone) {
    // The numeric fields set above hold net and node but no zone, so the zone travels here,
    // destination first: 2:240/7 gives "INTL 9:9990/0 2:240/7". The destination is spelled out and
    // must agree with kMain.
    request.body += Kludge("INTL 9:9990/0 " + std::to_string(node.zone) + ":" +
                           std::to_string(node.net) + "/" + std::to_string(node.node));
  }
  if (node.point != 0) request.body += Kludge("FMPT " + std::to_string(node.point));
  request.body += BodyLines(lines);
  return request;
}

std::string StoredMessage::Text(std::size_t offset, std::size_t maximum) const {
  return tvx::test::TextAt(bytes, offset, maximum);
}

std::uint16_t StoredMessage::Word(std::size_t offset) const {
  return tvx::test::WordAt(bytes, offset);
}

std::uint32_t StoredMessage::Long(std::size_t offset) const {
  return tvx::test::LongAt(bytes, offset);
}

Lines StoredMessage::BodyLines() const {
  // Throws std::out_of_range when the bytes are shorter than a header; exactly a header gives an
  // empty body.
  const std::string body = bytes.substr(kHeader);
  // Without a NUL, find gives npos and the whole rest is taken. The pieces are copied into strings
  // before the local body goes away.
  return SplitAt(std::string_view(body).substr(0, body.find('\0')), '\r');
}

Lines StoredMessage::TextLines() const {
  Lines lines = BodyLines();
  const auto first_text = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    // An empty line counts as text and must be tested first, as front() is undefined on it.
    // Control-A lines further down are kept.
    return line.empty() || line.front() != '\x01';
  });
  lines.erase(lines.begin(), first_text);
  return lines;
}

RobotWorld::RobotWorld(const Lines& node_lines, platform::LocalTime now) : m_scratch(now) {
  Lines config = {
      "; Robot test system", "ADDRESS 9:9990/0", "ADDRESS 9:9990/0.5",   "ADDRESS 2:240/5",
      "SYSOP Test Sysop",    "NETMAIL C:\\NET",  "OUTBOUND C:\\FD\\OUT", "BACKUP C:\\SAVE",
      "LOGFILE C:\\TVX.LOG", "LOGLEVEL 3",       "MAXSAVE 30",           "MAXREST 30",
      "; the nodes",
  };
  config.insert(config.end(), node_lines.begin(), node_lines.end());
  config.emplace_back("; end of the nodes");
  m_scratch.WriteFile("tolvanix.cfg", platform::JoinTextLines(config));
  m_scratch.WriteFile("tvx.log", "");  // an existing log: no first line of a new one
  // MessageNumbers lists this folder, and the directory iterator throws when it does not exist.
  m_scratch.MakeDirs("net");
  // ASSERT macros cannot be used in a constructor, so a failed load is recorded and the test still
  // goes on.
  EXPECT_EQ(base::ReadConfiguration(ctx()), base::ConfigResult::kLoaded);
}

void RobotWorld::WriteRequest(int number, const Request& request) {
  m_scratch.WriteFile("net/" + std::to_string(number) + ".msg", MessageBytes(request));
}

// A second call works on the same context and on the files the first one left.
void RobotWorld::Run() {
  MgrPass(ctx());
}

std::vector<int> RobotWorld::MessageNumbers() const {
  std::vector<int> numbers;
  for (const auto& entry : fs::directory_iterator(m_scratch.Host("net"))) {
    const std::string name = entry.path().filename().string();
    // The first dot counts: "1.msg.bak" has the extension "MSG.BAK" and is passed over.
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0) continue;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string stem = name.substr(0, dot);
    if (extension == "MSG" && !stem.empty() &&
        std::all_of(stem.begin(), stem.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
      numbers.push_back(std::stoi(stem));
    }
  }
  // Directory order is unspecified; Replies and OnlyReply rely on ascending numbers.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::optional<StoredMessage> RobotWorld::Message(int number) const {
  // The number has no leading zeros, so a file "007.msg" is listed as 7 but looked up as "7.msg".
  const std::string stem = "net/" + std::to_string(number);
  for (const char* extension : {".msg", ".MSG", ".Msg"}) {
    if (auto bytes = m_scratch.ReadFile(stem + extension)) return StoredMessage{*bytes};
  }
  return std::nullopt;
}

std::vector<StoredMessage> RobotWorld::Replies() const {
  std::vector<StoredMessage> replies;
  for (const int number : MessageNumbers()) {
    // The sender's name alone marks a reply, so a request written with that name would count too.
    if (auto message = Message(number); message && message->FromName() == "DaveVad") {
      replies.push_back(*message);
    }
  }
  return replies;
}

StoredMessage RobotWorld::OnlyReply() const {
  const auto replies = Replies();
  EXPECT_EQ(replies.size(), 1u);
  // The check above does not stop the test, so a header of NULs stands in for a missing reply and
  // its BodyLines is empty instead of throwing. With several replies, the lowest number is
  // returned.
  return replies.empty() ? StoredMessage{std::string(kHeader, '\0')} : replies.front();
}

Lines RobotWorld::LogLines() const {
  Lines lines;
  constexpr std::string_view kId = "TVANX  ";
  const auto text = m_scratch.ReadFile("tvx.log");
  for (const std::string& line : platform::SplitTextLines(text.value_or(""))) {
    const auto id = line.find(kId);
    // The 7 is the length of kId. "+ 22:10:01 TVANX  Begin" becomes "+ Begin"; a line without the
    // id stays whole.
    lines.push_back(id == std::string::npos ? line : line.substr(0, 2) + line.substr(id + 7));
  }
  return lines;
}

Lines RobotWorld::ScreenLines() {
  return platform::SplitTextLines(m_scratch.ScreenText());
}

Lines RobotWorld::ConfigLines() const {
  return platform::SplitTextLines(m_scratch.ReadFile("tolvanix.cfg").value_or(""));
}

}  // namespace tvx::robot::test
