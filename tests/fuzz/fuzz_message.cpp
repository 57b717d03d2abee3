// Fuzz target: any bytes as a stored message. The bytes become 4.msg of a scratch netmail
// area on the host; the message object reads it, every getter is asked, and the body is read
// to its end with ReadLine, ReadTextLine and ReadChar. Nothing may crash, read out of bounds
// or fail to reach the end of the text, and the kludge scan must hand over every line start up
// to the first NUL just as ReadLine reads the line there. An object without a line tap, whose scan
// builds only the lines that can be kludge lines, must report every field as an object with a
// line tap does (it is handed every line), and its addresses and text end must be those
// of the scan that built every line (support/reference_kludge_scan.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/netmail_message.h"
#include "platform/files.h"
#include "platform/flavour.h"
#include "platform/host_platform.h"
#include "support/line_recording_message.h"
#include "support/message_report.h"
#include "support/reference_kludge_scan.h"

namespace {

using tvx::msgbase::NetmailMessage;
using tvx::test::LineRecordingMessage;

/// A scratch folder mapped as drive C:, made once for the whole run and removed at its end.
class Area {
 public:
  Area() {
    std::random_device random;
    m_root = std::filesystem::temp_directory_path() /
             ("tvx-fuzz-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_root / "netmail");
    tvx::platform::HostOptions options;
    options.drives.push_back({'C', m_root.string()});
    m_platform = tvx::platform::MakeHostPlatform(options);
  }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  ~Area() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  tvx::platform::Platform& Host() { return *m_platform; }

 private:
  std::filesystem::path m_root;
  std::unique_ptr<tvx::platform::Platform> m_platform;
};

void WriteBytes(tvx::platform::Platform& platform, std::span<const char> bytes) {
  tvx::platform::FileHandle handle = tvx::platform::kNoHandle;
  if (platform.CreateFile("C:\\NETMAIL\\4.msg", handle) != tvx::platform::kOk) __builtin_trap();
  tvx::platform::File file(platform, handle);
  if (!bytes.empty() && platform.Write(handle, bytes) != tvx::platform::kOk) __builtin_trap();
}

/// Every line read must move the text on: more reads than bytes mean a reader that never ends.
template <typename Read>
void ReadToTheEnd(NetmailMessage& message, std::size_t size, Read read) {
  message.RewindText();
  for (std::size_t reads = 0; !message.AtEndOfText(); ++reads) {
    if (reads > size + 2) __builtin_trap();
    read();
  }
}

/// The lines the kludge scan should have handed over: at offset 190 and behind every carriage
/// return before the first NUL, the line ReadLine(128) reads there.
std::vector<std::string> ExpectedKludgeLines(NetmailMessage& message, std::span<const char> bytes) {
  constexpr std::size_t kTextStart = 190;
  std::vector<std::string> lines;
  for (std::size_t at = kTextStart; at < bytes.size() && bytes[at] != '\0'; ++at) {
    if (at != kTextStart && bytes[at - 1] != '\r') continue;
    message.RewindText();
    message.SetTextPosition(static_cast<std::int32_t>(at));
    lines.push_back(message.ReadLine(128));
  }
  message.RewindText();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Area area;  // one folder for the whole run, as libFuzzer calls this many times
  WriteBytes(area.Host(), std::span(reinterpret_cast<const char*>(data), size));

  LineRecordingMessage message(area.Host(), tvx::platform::kDosFlavour);
  message.SetAreaPath("C:\\NETMAIL");
  if (message.OpenArea() != tvx::msgbase::kStatusOk) __builtin_trap();
  message.SetFallbackZone(2);
  message.FindFirstAddressedTo("DAVEVAD", "VOVIRIZ");
  message.lines.clear();
  message.SetBookmark(4);
  message.ReadMessage();
  if (message.MessageStatus() != tvx::msgbase::kStatusOk) __builtin_trap();
  const std::vector<std::string> scanned = std::move(message.lines);
  if (scanned !=
      ExpectedKludgeLines(message, std::span(reinterpret_cast<const char*>(data), size))) {
    __builtin_trap();
  }

  std::size_t sink = message.GetFromName().size() + message.GetToName().size() +
                     message.GetSubject().size() + message.GetDateText().size() +
                     message.GetTimeText().size();
  if (message.GetFromName().size() > 35 || message.GetSubject().size() > 71) __builtin_trap();
  sink += message.GetCost() + message.GetReplyTo() + message.GetNextReply();
  sink += message.GetOrigAddress().zone + message.GetDestAddress().point;
  sink += static_cast<std::size_t>(message.HasAttrLocal()) + message.HasAttrCrash() +
          message.HasAttrKillSent() + message.HasAttrSent() + message.HasAttrFileAttached() +
          message.HasAttrReturnReceiptRequest() + message.HasAttrAuditRequest() +
          message.HasAttrIsReturnReceipt() + message.HasAttrFileRequest() +
          message.HasAttrReceived() + message.HasAttrPrivate() + message.IsDeleted();

  ReadToTheEnd(message, size, [&] {
    const std::string line = message.ReadLine(78);
    if (line.size() > 78) __builtin_trap();
    sink += line.size();
  });
  ReadToTheEnd(message, size, [&] { sink += message.ReadTextLine(254).size(); });
  ReadToTheEnd(message, size, [&] { sink += static_cast<unsigned char>(message.ReadChar()); });
  message.SkipLineStart();

  const auto own = NetmailMessage::Create(area.Host(), tvx::platform::kDosFlavour);
  own->SetAreaPath("C:\\NETMAIL");
  if (own->OpenArea() != tvx::msgbase::kStatusOk) __builtin_trap();
  own->SetFallbackZone(2);
  own->SetBookmark(4);
  own->ReadMessage();
  message.SetBookmark(4);
  message.ReadMessage();
  const tvx::test::MessageReport report = tvx::test::ReportOf(*own, size);
  if (report.endless || !(report == tvx::test::ReportOf(message, size))) __builtin_trap();
  const tvx::test::ReferenceKludges reference =
      tvx::test::ReferenceKludgeScan(area.Host(), "C:\\NETMAIL\\4.msg", 2);
  if (report.dest != reference.dest || report.orig != reference.orig ||
      static_cast<std::uint32_t>(report.text_end) !=
          std::max<std::uint32_t>(tvx::msgbase::kHeaderSize, reference.text_end)) {
    __builtin_trap();
  }
  return sink == SIZE_MAX ? 1 : 0;
}
