// The search's read-ahead: the headers of the messages to come are read many at once, and a
// message that they show to be no match is passed over unopened. The search must find, and
// list as unreadable, what a search of one message after another finds and lists: on the host
// with its threads, and under the fault double, whose faults reach the read-ahead's own opens
// and reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "msg_builder.h"
#include "msgbase/netmail_message.h"

namespace tvx::msgbase {
namespace {

using test::MessageFields;
using test::ScratchFolder;

struct Outcome {
  std::vector<std::int32_t> found;
  std::vector<std::int32_t> unreadable;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "found";
  for (const std::int32_t n : outcome.found) *out << ' ' << n;
  *out << ", unreadable";
  for (const std::int32_t n : outcome.unreadable) *out << ' ' << n;
}

/// A whole search of the area C:\<folder>\ for DAVEVAD and VOVIRIZ. `opened` runs once the
/// area is open, `at_match` at every message found, as the robot answers it.
Outcome Search(platform::Platform& platform, const std::string& folder, bool read_ahead,
               const std::function<void()>& opened = {},
               const std::function<void(NetmailMessage&)>& at_match = {}) {
  auto message = NetmailMessage::Create(platform, platform::kDosFlavour);
  message->SetAreaPath("C:\\" + folder + "\\");
  EXPECT_EQ(message->OpenArea(), kStatusOk);
  message->SetReadAhead(read_ahead);
  if (opened) opened();
  Outcome outcome;
  for (message->FindFirstAddressedTo("DAVEVAD", "VOVIRIZ"); message->FoundAddressed();
       message->FindNextAddressedTo()) {
    outcome.found.push_back(message->GetMessageNumber());
    if (at_match) at_match(*message);
  }
  outcome.unreadable = message->UnreadableFound();
  return outcome;
}

/// The file of message `n` in `folder`, spelled three ways in turn.
std::string MessageFile(const std::string& folder, int n) {
  static constexpr const char* kExtensions[] = {".msg", ".MSG", ".Msg"};
  return folder + "/" + std::to_string(n) + kExtensions[n % 3];
}

MessageFields To(std::string name, std::uint16_t attributes = 0) {
  MessageFields fields;
  fields.to_name = std::move(name);
  fields.attributes = attributes;
  return fields;
}

/// 900 numbers of mostly other people's mail, with messages to either name in any letter
/// case, received ones, files shorter than a header (whose to-name is still there), empty
/// files, directories in the place of messages, and gaps: enough for every step of the
/// read-ahead, the longest among them.
void WriteArea(const ScratchFolder& scratch, const std::string& folder) {
  scratch.MakeDirs(folder);
  for (int n = 1; n <= 900; ++n) {
    const std::string file = MessageFile(folder, n);
    if (n % 89 == 0) continue;
    if (n % 71 == 0) {
      scratch.MakeDirs(file);
    } else if (n % 67 == 0) {
      scratch.WriteFile(file, "");
    } else if (n % 61 == 0) {
      scratch.WriteFile(file, test::MessageBytes(To("DAVEVAD")).substr(0, 100));
    } else if (n % 41 == 0) {
      scratch.WriteFile(file, test::MessageBytes(To("DaveVad", kAttrReceived)));
    } else {
      const char* to = n % 37 == 0 ? "DAVEVAD" : n % 53 == 0 ? "voviriz" : "Somebody";
      scratch.WriteFile(file, test::MessageBytes(To(to)));
    }
  }
}

// On the host, whose read-ahead runs on threads. Between the search's steps the area changes
// as it does in a run: files deleted after the open (their numbers still in the map), and at
// a match, as the robot answers, a later message rewritten and a new one saved. The search
// must see those changes, so what it read ahead before a match is never used after it.
TEST(SearchAheadTest, OnTheHostItFindsWhatASearchOfOneMessageAfterAnotherFinds) {
  ScratchFolder scratch;
  const auto run = [&](const std::string& folder, bool read_ahead) {
    WriteArea(scratch, folder);
    const auto remove_some = [&] {
      for (const int n : {111, 400, 401, 899}) {
        std::filesystem::remove(scratch.Host(MessageFile(folder, n)));
      }
    };
    const auto answer = [&](NetmailMessage& message) {
      const std::int32_t n = message.GetMessageNumber();
      if (n == 37 || n == 370) {
        scratch.WriteFile(MessageFile(folder, n + 5), test::MessageBytes(To("DAVEVAD")));
      }
      if (n == 74) {
        const std::int32_t bookmark = message.GetBookmark();
        message.StartNewMessage();
        message.SetToName("VOVIRIZ");
        EXPECT_EQ(message.SaveMessage(), kStatusOk);
        message.SetBookmark(bookmark);
      }
    };
    return Search(scratch.host(), folder, read_ahead, remove_some, answer);
  };
  const Outcome in_turn = run("INTURN", false);
  const Outcome ahead = run("AHEAD", true);
  EXPECT_EQ(ahead, in_turn);
  // The cases that a wrong read-ahead would get wrong are among them.
  for (const std::int32_t n : {42, 61, 375, 901}) {
    EXPECT_NE(std::find(ahead.found.begin(), ahead.found.end(), n), ahead.found.end()) << n;
  }
  for (const std::int32_t n : {41, 67, 111, 410}) {
    EXPECT_EQ(std::find(ahead.found.begin(), ahead.found.end(), n), ahead.found.end()) << n;
  }
}

// Under the fault double, which reads ahead one file after another through its own
// operations: a failed open or read of the read-ahead is never the answer. The message is
// read again, and only that read's own failure makes it unreadable.
TEST(SearchAheadTest, AFailedReadAheadIsReadAgainAndNeverTakenAsTheAnswer) {
  constexpr std::uint64_t kAlways = UINT64_MAX;
  const struct {
    const char* operation;
    const char* file;
    platform::Status status;
    std::uint64_t times;
    Outcome expected;
  } cases[] = {
      {"", "", platform::kOk, 0, {{5, 7, 11}, {}}},
      {"OpenFile", "5.Msg", platform::kAccessDenied, 1, {{5, 7, 11}, {}}},
      {"Read", "7.Msg", platform::kReadFault, 1, {{5, 7, 11}, {}}},
      {"Read", "9.Msg", platform::kReadFault, 1, {{5, 7, 11}, {}}},
      {"Read", "11.Msg", platform::kReadFault, kAlways, {{5, 7}, {11}}},
      {"OpenFile", "3.Msg", platform::kAccessDenied, kAlways, {{5, 7, 11}, {3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.file);
    // A lasting fault gives the same outcome without the read-ahead; a fault once would hit
    // that search's only read.
    const bool lasting = c.times == 0 || c.times == kAlways;
    for (const bool read_ahead : {false, true}) {
      if (!read_ahead && !lasting) continue;
      SCOPED_TRACE(read_ahead ? "read ahead" : "one after another");
      ScratchFolder scratch;
      scratch.MakeDirs(test::kAreaFolder);
      for (const int n : {3, 5, 7, 9, 11}) {
        const char* to = n == 3 || n == 9 ? "Somebody" : "DAVEVAD";
        test::WriteMessage(scratch, std::to_string(n) + ".MSG", To(to));
      }
      scratch.fake().ReadAheadInTurn(read_ahead);
      const auto fail = [&] {
        scratch.fake().ResetFaults();
        if (c.times > 0) scratch.fake().FailMatching(c.operation, c.file, c.status, c.times);
      };
      EXPECT_EQ(Search(scratch.fake(), "NETMAIL", true, fail), c.expected);
      if (c.times == 0 && read_ahead) {
        // Message 3, before the first match, is opened by the read-ahead alone. (What was read
        // ahead beyond a match is read again after it.)
        const auto& journal = scratch.fake().Journal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "OpenFile C:\\NETMAIL\\3.Msg"), 1);
      }
    }
  }
}

}  // namespace
}  // namespace tvx::msgbase
