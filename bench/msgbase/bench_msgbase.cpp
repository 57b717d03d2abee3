// Benchmark of the message library on a large netmail area: builds an area of N stored
// messages (default 31,999; --quick: 500) in a scratch folder, then measures
//   - a plain loop that opens, reads and closes every message file once (the floor),
//   - a full FindFirstAddressedTo/FindNextAddressedTo search through the message object,
//   - the save of one new message into the full area,
// and prints the figures and the ratio of the search to the floor. Each figure is the best of
// three runs, so that all of them see a warm file cache.
//
// Usage: bench_msgbase [--quick] [--count N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "msgbase/netmail_message.h"
#include "platform/files.h"
#include "platform/flavour.h"
#include "platform/host_platform.h"

namespace {

using tvx::msgbase::NetmailMessage;
namespace fs = std::filesystem;

constexpr std::string_view kArea = "C:\\NETMAIL\\";

/// One stored message as other systems leave them: header, kludge lines, a few text lines.
std::string MessageBytes(int number, bool addressed) {
  std::string header(190, '\0');
  const std::string to = addressed ? "DAVEVAD" : "Sysop " + std::to_string(number % 97);
  header.replace(0, 6, "Sender");
  header.replace(36, to.size(), to);
  header.replace(72, 7, "subject");
  header.replace(144, 19, "01 Jan 26  12:00:00");
  std::string body = "\x01INTL 2:240/5 2:241/" + std::to_string(number % 500) +
                     "\r\x01MSGID: 2:241/1 " + std::to_string(number) + "\r";
  for (int line = 0; line < 8; ++line) {
    body += "This is line " + std::to_string(line) + " of message " + std::to_string(number) +
            ", with some text to make it a typical size.\r";
  }
  return header + body + std::string(1, '\0');
}

/// Seconds taken by the best of three runs of `work`.
double BestOfThree(const std::function<void()>& work) {
  double best = 1e100;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    best = std::min(best, taken.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 31999;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      count = 500;
    } else if (arg == "--count" && i + 1 < argc) {
      count = std::clamp(std::atoi(argv[++i]), 1, 31998);
    } else {
      std::fprintf(stderr, "usage: bench_msgbase [--quick] [--count N]\n");
      return 2;
    }
  }

  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("tvx-bench-" + std::to_string(random()));
  fs::create_directories(root / "netmail");
  std::printf("building an area of %d messages in %s\n", count, root.string().c_str());
  for (int n = 1; n <= count; ++n) {
    std::ofstream out(root / "netmail" / (std::to_string(n) + ".msg"), std::ios::binary);
    out << MessageBytes(n, n == count);
  }
  tvx::platform::HostOptions options;
  options.drives.push_back({'C', root.string()});
  const auto platform = tvx::platform::MakeHostPlatform(options);

  // The floor: every file opened, read whole and closed once through the same platform.
  std::size_t bytes_read = 0;
  const double plain = BestOfThree([&] {
    bytes_read = 0;
    std::vector<char> buffer(8192);
    for (int n = 1; n <= count; ++n) {
      tvx::platform::FileHandle handle = tvx::platform::kNoHandle;
      const std::string name = std::string(kArea) + std::to_string(n) + ".msg";
      if (platform->OpenFile(name, tvx::platform::Access::kReadOnly, handle) != 0) continue;
      tvx::platform::File file(*platform, handle);
      for (std::size_t got = 1; got > 0;) {
        if (platform->Read(handle, buffer, got) != 0) break;
        bytes_read += got;
      }
    }
  });

  int found = 0;
  const double search = BestOfThree([&] {
    found = 0;
    NetmailMessage message(*platform, tvx::platform::kDosFlavour);
    message.SetAreaPath(kArea);
    if (message.OpenArea() != tvx::msgbase::kStatusOk) return;
    for (message.FindFirstAddressedTo("DAVEVAD", "VOVIRIZ"); message.FoundAddressed();
         message.FindNextAddressedTo()) {
      ++found;
    }
  });

  NetmailMessage writer(*platform, tvx::platform::kDosFlavour);
  writer.SetAreaPath(kArea);
  std::ignore = writer.OpenArea();  // the search above has just read the same area
  std::int32_t saved_as = 0;
  const double save = BestOfThree([&] {
    writer.SetMailKind(2);
    writer.StartNewMessage();
    writer.SetFromName("DaveVad");
    writer.SetAddresses({2, 241, 1, 0}, {2, 240, 5, 0});
    writer.SetToName("Sysop");
    writer.SetSubject("benchmark");
    const std::uint32_t now = tvx::msgbase::NowPacked(*platform);
    writer.SetDateText(tvx::msgbase::DateTextOf(now));
    writer.SetTimeText(tvx::msgbase::TimeTextOf(now));
    writer.SetAttrLocal(true);
    writer.SetAttrPrivate(true);
    writer.WriteKludgeLine("\x01PID: Tolvanix V0.26 DOS");
    for (int line = 0; line < 20; ++line) writer.WriteLine("A line of the reply's text.");
    std::ignore = writer.SaveMessage();  // the number it was saved as is checked below
    saved_as = writer.GetMessageNumber();
  });

  std::error_code ignored;
  fs::remove_all(root, ignored);
  if (found != 1 || saved_as <= count) {
    std::fprintf(stderr, "unexpected result: %d found, saved as %d\n", found, saved_as);
    return 1;
  }
  std::printf("messages:                              %d (%zu bytes)\n", count, bytes_read);
  std::printf("plain open, read and close of each:    %.3f s\n", plain);
  std::printf("full search FindFirst/FindNext:        %.3f s\n", search);
  std::printf("ratio search / plain:                  %.2f\n", search / plain);
  std::printf("save of one new message:               %.3f ms\n", save * 1000.0);
  return 0;
}
