// A small FidoNet system for the robot's tests: a scratch drive C: with the configuration
// C:\tolvanix.cfg (own addresses 9:9990/0, 9:9990/0.5 and 2:240/5, netmail area C:\NET, a log
// at level 3) and the NODE lines a test gives, read with the configuration reader. Requests
// are written byte by byte by the test itself (header and body), not by the message library,
// and replies are read back the same way, so that the robot is not checked against the
// library alone (support/message_bytes.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "support/message_bytes.h"
#include "support/scratch.h"

namespace tvx::robot::test {

using Lines = std::vector<std::string>;

/// Thursday 5 March 2026, 22:10:01.
inline constexpr platform::LocalTime kEvening{2026, 3, 5, 22, 10, 1, 4};

inline constexpr base::NetAddress kMain{9, 9990, 0, 0};
inline constexpr base::NetAddress kOwnPoint{9, 9990, 0, 5};
inline constexpr base::NetAddress kOwnZone2{2, 240, 5, 0};

/// The NODE lines most tests use (every day of the week):
///   9:9990/55.0 SECRET, 9:9990/55.1 POINT1 (HLO), 9:9990/60 ABC, 9:9990/61 ABCDEFGH,
///   9:9990/62 without a password, 9:9990/63 twice (FIRST, then SECOND), 8:100/1 OTHER,
///   2:240/7 ZONE2.
Lines DefaultNodeLines();

/// A message as a node's sysop would write it to the robot: from "Joe Sysop" to "DaveVad" at
/// the main address, dated 21:00 that evening, with an empty body unless a test gives one.
struct Request : tvx::test::MessageFields {
  Request();
};

using tvx::test::MessageBytes;
using tvx::test::PutLong;
using tvx::test::PutText;
using tvx::test::PutWord;

/// Control-A + `text` + CR.
std::string Kludge(std::string_view text);
/// Whether any of `lines` holds `text`.
inline bool AnyLineHas(const Lines& lines, std::string_view text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

/// `text` + CR for each line.
std::string BodyLines(const Lines& lines);
/// A request from `node` to the main address with `subject` and the body `lines`; an FMPT
/// line when the node is a point, an INTL line when its zone is not 9.
Request RequestFrom(const base::NetAddress& node, std::string_view subject,
                    const Lines& lines = {"%STATUS"});

/// A stored message read back by hand.
struct StoredMessage {
  std::string bytes;
  std::string Text(std::size_t offset, std::size_t maximum) const;
  std::uint16_t Word(std::size_t offset) const;
  std::uint32_t Long(std::size_t offset) const;
  std::string FromName() const { return Text(0, 36); }
  std::string ToName() const { return Text(36, 36); }
  std::string Subject() const { return Text(72, 72); }
  std::uint16_t Attributes() const { return Word(186); }
  /// The body up to its NUL, split at the carriage returns (the last, empty piece dropped).
  Lines BodyLines() const;
  /// The body lines after the leading kludge lines.
  Lines TextLines() const;
};

class RobotWorld {
 public:
  explicit RobotWorld(const Lines& node_lines = DefaultNodeLines(),
                      platform::LocalTime now = kEvening);

  tvx::test::Scratch& scratch() { return m_scratch; }
  base::RunContext& ctx() { return m_scratch.ctx(); }

  /// Writes message `number` of the area.
  void WriteRequest(int number, const Request& request);
  /// Runs the robot pass once.
  void Run();

  /// The numbers of the *.MSG files of the area, ascending.
  std::vector<int> MessageNumbers() const;
  std::optional<StoredMessage> Message(int number) const;
  /// The messages of the area from "DaveVad", ascending.
  std::vector<StoredMessage> Replies() const;
  /// The one reply; a failure when there is not exactly one.
  StoredMessage OnlyReply() const;

  /// The log's lines as mark + text, date and time left out.
  Lines LogLines() const;
  /// The screen rows written so far.
  Lines ScreenLines();
  /// The configuration file's lines.
  Lines ConfigLines() const;

 private:
  tvx::test::Scratch m_scratch;
};

}  // namespace tvx::robot::test
