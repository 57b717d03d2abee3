// bench_gen: writes the synthetic systems that the benchmarks run on, the same bytes for the
// same seed and scale on every machine.
//
//   bench_gen area     --root DIR --messages N [--seed S]
//   bench_gen outbound --root DIR --nodes M --lines L [--seed S]
//
// DIR becomes drive C: of the run (TOLVANIX_DRIVES=C=DIR). Every name on disk is lower case,
// as Unix mail software writes them; the texts inside (configuration, flow lines) use the DOS
// form a sysop writes.
//
// The area system: DIR/fido/netmail/1.msg .. N.msg (bodies of 0.5 to 8 KB with INTL, FMPT,
// TOPT and MSGID kludges), a few requests to DAVEVAD among the last messages (one valid for a
// NODE line of DIR/tolvanix.cfg; DIR/scan/tolvanix.cfg has that node's password changed, so a
// run there is the full search alone), DIR/crashmail.prefs for crashmail's SCAN of the same
// area, and DIR/bench.manifest naming the valid request.
//
// The outbound system: M nodes (about one in six a point, one in five in another zone), each
// with all four flow files of L lines (a bundle inside the outbound, file attaches outside it,
// some followed by a TIC line), attach files of 100 bytes to 8 MB (sparse, a few missing), a
// backup list per node already holding some lines, DIR/tolvanix.cfg with a NODE line per node
// and DIR/bench.manifest listing each node's directories for the floor programs.
//
// Sections: random numbers, texts, the area, the outbound, the command line.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- Random numbers ------------------------------------------------------------------------

/// splitmix64: small, fast and the same on every compiler (the standard distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// A whole number from low to high, both included.
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(Next() % (std::uint64_t{high} - low + 1));
  }
  /// True with the chance percent / 100.
  bool Chance(std::uint32_t percent) { return Between(1, 100) <= percent; }

 private:
  std::uint64_t m_state;
};

// ---- Texts ---------------------------------------------------------------------------------

constexpr std::array<std::string_view, 16> kFirstNames = {
    "Vasko", "Bobo",  "Ilse",   "Marek", "Tuula",  "Jens",  "Anouk", "Pietro",
    "Oleg",  "Maren", "Dragan", "Ester", "Lassie", "Hanno", "Rudi",  "Kalle"};
constexpr std::array<std::string_view, 16> kLastNames = {
    "Bobo",   "Kowalski", "Virtanen", "Brandt", "de Vries", "Rossi", "Petrov", "Lund",
    "Horvat", "Nagel",    "Svensson", "Maier",  "Dupont",   "Novak", "Berg",   "Ilves"};
constexpr std::array<std::string_view, 24> kWords = {
    "the",     "mailer",  "poll",     "node",     "files",   "echo",  "bundle", "tosser",
    "netmail", "sysop",   "point",    "zone",     "modem",   "binkp", "night",  "window",
    "attach",  "request", "outbound", "nodelist", "archive", "route", "crash",  "hold"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string PersonName(Random& random) {
  return std::string(kFirstNames[random.Between(0, kFirstNames.size() - 1)]) + " " +
         std::string(kLastNames[random.Between(0, kLastNames.size() - 1)]);
}

std::string Hex(std::uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15u];
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string TwoDigits(std::uint32_t value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

bool WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// ---- The area ------------------------------------------------------------------------------

struct Address {
  std::uint32_t zone = 2;
  std::uint32_t net = 0;
  std::uint32_t node = 0;
  std::uint32_t point = 0;
  std::string Text() const {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
           std::to_string(point);
  }
};

const Address kOwnAddress{2, 5020, 1, 0};

/// The settings both systems share: the folders of drive C:, log level 2 (no line per moved
/// file), no statistics netmail; `limits` is MAXSAVE and MAXREST as three digits.
std::string ConfigHead(std::string_view system, std::string_view statistics,
                       std::string_view limits) {
  return "; Benchmark system: " + std::string(system) + " (written by bench_gen)\r\nADDRESS " +
         kOwnAddress.Text() +
         "\r\nSYSOP Vasko Bobo\r\nOUTBOUND C:\\FIDO\\OUTBOUND\r\nNETMAIL C:\\FIDO\\NETMAIL\r\n"
         "BACKUP C:\\FIDO\\SAVE\r\nLOGFILE C:\\FIDO\\TOLVANIX.LOG\r\nLOGLEVEL 2\r\nSTATIST " +
         std::string(statistics) + "\r\nSTATMAIL FALSE\r\nMAXSAVE " + std::string(limits) +
         "\r\nMAXREST " + std::string(limits) + "\r\n";
}

/// One stored message: the 190-byte header, then the body, then a NUL.
struct Message {
  std::string from;
  std::string to;
  std::string subject;
  Address orig;
  Address dest;
  std::uint16_t attributes = 0;
  std::string body;
};

void PutText(std::string& header, std::size_t offset, std::size_t field, std::string_view text) {
  header.replace(offset, std::min(text.size(), field - 1), text.substr(0, field - 1));
}

void PutWord(std::string& header, std::size_t offset, std::uint32_t value) {
  header[offset] = static_cast<char>(value & 0xFFu);
  header[offset + 1] = static_cast<char>((value >> 8) & 0xFFu);
}

std::string MessageBytes(const Message& message, Random& random) {
  std::string header(190, '\0');
  PutText(header, 0, 36, message.from);
  PutText(header, 36, 36, message.to);
  PutText(header, 72, 72, message.subject);
  const std::string date =
      TwoDigits(random.Between(1, 28)) + " " + std::string(kMonths[random.Between(0, 11)]) +
      " 25  " + TwoDigits(random.Between(0, 23)) + ":" + TwoDigits(random.Between(0, 59)) + ":" +
      TwoDigits(random.Between(0, 59));
  PutText(header, 144, 20, date);
  PutWord(header, 166, message.dest.node);
  PutWord(header, 168, message.orig.node);
  PutWord(header, 172, message.orig.net);
  PutWord(header, 174, message.dest.net);
  PutWord(header, 176, message.dest.zone);
  PutWord(header, 178, message.orig.zone);
  PutWord(header, 180, message.dest.point);
  PutWord(header, 182, message.orig.point);
  PutWord(header, 186, message.attributes);
  return header + message.body + std::string(1, '\0');
}

std::string KludgeLines(const Message& message, std::uint32_t serial) {
  std::string lines =
      "\x01INTL " + std::to_string(message.dest.zone) + ":" + std::to_string(message.dest.net) +
      "/" + std::to_string(message.dest.node) + " " + std::to_string(message.orig.zone) + ":" +
      std::to_string(message.orig.net) + "/" + std::to_string(message.orig.node) + "\r";
  if (message.orig.point != 0)
    lines +=
        "\x01"
        "FMPT " +
        std::to_string(message.orig.point) + "\r";
  if (message.dest.point != 0) lines += "\x01TOPT " + std::to_string(message.dest.point) + "\r";
  lines += "\x01MSGID: " + message.orig.Text() + " " + Hex(serial, 8) + "\r";
  return lines;
}

/// Body text of about `bytes` bytes in lines of up to 76 characters.
std::string BodyText(Random& random, std::size_t bytes) {
  std::string text;
  std::string line;
  while (text.size() + line.size() < bytes) {
    const std::string_view word = kWords[random.Between(0, kWords.size() - 1)];
    if (line.size() + word.size() + 1 > 76) {
      text += line + "\r";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  return text + line + "\r";
}

/// A node that sends requests; its NODE line stands in both configurations.
struct Requester {
  Address address;
  std::string password;
};

std::string AreaConfig(const std::vector<Requester>& requesters, std::size_t changed) {
  std::string cfg = ConfigHead("the netmail area", "C:\\FIDO\\TOLVSTAT", "030");
  for (std::size_t i = 0; i < requesters.size(); ++i) {
    const std::string password = i == changed ? "CHANGED" : requesters[i].password;
    cfg += "NODE " + requesters[i].address.Text() +
           " T=2200-0600 MS=030 MR=030 A=HLO PWD=" + password + "\r\n";
  }
  return cfg;
}

std::string CrashmailPrefs(const fs::path& root) {
  const std::string dir = root.string();
  return "SYSOP \"Vasko Bobo\"\n"
         "LOGFILE \"" +
         dir +
         "/crashmail.log\"\n"
         "LOGLEVEL 1\n"
         "DUPEFILE \"" +
         dir +
         "/crashmail.dupes\" 200\n"
         "DEFAULTZONE 2\n"
         "INBOUND \"" +
         dir +
         "/cm/inbound\"\n"
         "OUTBOUND \"" +
         dir +
         "/cm/outbound\"\n"
         "TEMPDIR \"" +
         dir +
         "/cm/temp\"\n"
         "CREATEPKTDIR \"" +
         dir +
         "/cm/temp\"\n"
         "PACKETDIR \"" +
         dir +
         "/cm/outbound\"\n"
         "STATSFILE \"" +
         dir +
         "/cm/crashmail.stats\"\n"
         "AKA " +
         kOwnAddress.Text() +
         "\n"
         "DOMAIN \"FidoNet\"\n"
         "NETMAIL \"NETMAIL\" " +
         kOwnAddress.Text() + " MSG \"" + dir +
         "/fido/netmail\"\n"
         "AREA \"BAD\" " +
         kOwnAddress.Text() + " MSG \"" + dir + "/cm/bad\"\n";
}

int GenerateArea(const fs::path& root, std::uint32_t messages, std::uint64_t seed) {
  Random random(seed);
  const fs::path area = root / "fido" / "netmail";
  for (const char* dir : {"fido/netmail", "fido/outbound", "fido/save", "scan", "cm/inbound",
                          "cm/outbound", "cm/temp", "cm/bad"}) {
    fs::create_directories(root / dir);
  }
  std::vector<Requester> requesters;
  for (std::uint32_t i = 0; i < 20; ++i) {
    requesters.push_back(
        {{2, 5020 + i % 4, 100 + i, i % 5 == 0 ? 1u : 0u}, "PW" + std::to_string(1000 + i)});
  }
  // The last messages carry the requests: one valid, then a wrong password, an unknown
  // sender and one sent to another system; all of them stay but the valid one.
  constexpr std::size_t kValid = 3;
  const std::uint32_t first_request = messages > 8 ? messages - 6 : 1;
  std::string manifest = "messages " + std::to_string(messages) + "\n";
  for (std::uint32_t number = 1; number <= messages; ++number) {
    Message message;
    message.from = PersonName(random);
    message.to = PersonName(random);
    message.orig = {2, random.Between(5000, 5099), random.Between(1, 400),
                    random.Chance(15) ? random.Between(1, 20) : 0};
    message.dest = kOwnAddress;
    if (random.Chance(10)) message.dest.point = random.Between(1, 3);
    message.subject = "Re: " + std::string(kWords[random.Between(0, kWords.size() - 1)]);
    message.attributes = 0x0001;                          // private
    if (random.Chance(70)) message.attributes |= 0x0004;  // received: already read
    std::string body = BodyText(random, random.Between(500, 8000));
    const std::uint32_t request = number >= first_request ? number - first_request : 99;
    if (request < 4) {
      const std::size_t index = request == 0 ? kValid : random.Between(0, 19);
      message.to = request % 2 == 0 ? "DaveVad" : "DAVEVAD";
      message.orig = requesters[index].address;
      message.dest = kOwnAddress;
      message.attributes = 0x0001;
      message.subject = requesters[index].password;
      if (request == 1) message.subject = "WRONGPW";
      if (request == 2) message.orig.node = 999;  // not a defined node
      if (request == 3) message.dest.node = 2;    // not one of the own addresses
      body = "%STATUS\r%TIME 2300-0500\r";
      manifest +=
          std::string(request == 0 ? "valid " : "request ") + std::to_string(number) + ".msg\n";
    }
    message.body = KludgeLines(message, number) + body;
    const std::string bytes = MessageBytes(message, random);
    if (!WriteFile(area / (std::to_string(number) + ".msg"), bytes)) return 1;
  }
  if (!WriteFile(root / "tolvanix.cfg", AreaConfig(requesters, 99)) ||
      !WriteFile(root / "scan" / "tolvanix.cfg", AreaConfig(requesters, kValid)) ||
      !WriteFile(root / "crashmail.prefs", CrashmailPrefs(root)) ||
      !WriteFile(root / "bench.manifest", manifest)) {
    return 1;
  }
  return 0;
}

// ---- The outbound --------------------------------------------------------------------------

constexpr std::array<std::string_view, 4> kFlowTypes = {"flo", "hlo", "dlo", "clo"};

struct OutboundNode {
  Address address;
  std::string outbound_dir;  // relative to the root, lower case ("fido/outbound.001")
  std::string base;          // "03e71234" or "03e71234.pnt/00000001"
};

std::string ZoneDir(std::uint32_t zone) {
  return zone == kOwnAddress.zone ? "fido/outbound" : "fido/outbound." + Hex(zone, 3);
}

/// The DOS form of a path below the root: C:\ + upper case + backslashes.
std::string DosPath(std::string_view relative) {
  std::string text = "C:\\" + Upper(std::string(relative));
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

/// Attach sizes spread over five orders of magnitude, 100 bytes to 8 MB.
std::uint64_t AttachBytes(Random& random) {
  const std::uint32_t decade = random.Between(2, 6);
  std::uint64_t scale = 1;
  for (std::uint32_t i = 0; i < decade; ++i) scale *= 10;
  return std::min<std::uint64_t>(scale * random.Between(1, 9), 8'000'000);
}

int GenerateOutbound(const fs::path& root, std::uint32_t nodes, std::uint32_t lines,
                     std::uint64_t seed) {
  Random random(seed);
  std::vector<OutboundNode> table;
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> taken;
  while (table.size() < nodes) {
    Address address{2, random.Between(5000, 5099), random.Between(1, 999), 0};
    if (random.Chance(20)) address.zone = random.Chance(50) ? 1 : 3;
    if (random.Chance(16)) address.point = random.Between(1, 50);
    if (!taken.insert({address.zone, address.net, address.node, address.point}).second) continue;
    std::string base = Hex(address.net, 4) + Hex(address.node, 4);
    if (address.point != 0) base += ".pnt/" + Hex(address.point, 8);
    table.push_back({address, ZoneDir(address.zone), base});
  }
  std::string cfg = ConfigHead("the outbound", "C:\\FIDO\\TOLVSTAT.TXT", "999");
  std::string manifest = "root " + root.string() + "\n";
  fs::create_directories(root / "fido" / "netmail");
  fs::create_directories(root / "fido" / "ticout");
  fs::create_directories(root / "fido" / "save" / "tic");
  std::uint32_t tic_serial = 0;
  std::uint64_t flow_lines = 0;    // every line of every flow file
  std::uint64_t bundle_lines = 0;  // the outbound lines among them, which never move
  std::uint64_t backup_lines = 0;  // the lines already held in backup lists
  for (std::size_t n = 0; n < table.size(); ++n) {
    const OutboundNode& node = table[n];
    const std::string flow_type = std::string(kFlowTypes[random.Between(0, 3)]);
    cfg +=
        "NODE " + node.address.Text() + " T=2200-0600 MS=999 MR=999 A=" + Upper(flow_type) + "\r\n";
    const std::string files_dir = "files/n" + std::to_string(10000 + n).substr(1);
    const std::string backup_dir = "fido/save/" + node.outbound_dir;
    const fs::path base_path = root / node.outbound_dir / node.base;
    const fs::path backup_base = root / backup_dir / node.base;
    fs::create_directories(base_path.parent_path());
    fs::create_directories(backup_base.parent_path());
    fs::create_directories(root / files_dir);
    std::uint32_t attach_serial = 0;
    // One attach line; its file is written unless it is one of the few missing ones.
    auto attach_line = [&](std::string& text) {
      const std::string name = files_dir + "/f" + std::to_string(1000 + attach_serial++) + ".zip";
      if (!random.Chance(2)) {
        std::ofstream(root / name, std::ios::binary | std::ios::trunc).close();
        fs::resize_file(root / name, AttachBytes(random));
      }
      text += (random.Chance(70) ? "^" : "") + DosPath(name) + "\r\n";
    };
    for (const std::string_view type : kFlowTypes) {
      std::string text;
      std::uint32_t written = 0;
      if (lines > 0) {
        text += '^';
        text += DosPath(node.outbound_dir + "/" + Hex(node.address.net, 4) +
                        Hex(node.address.node, 4) + ".mo0");
        text += "\r\n";
        ++written;
        ++bundle_lines;
      }
      while (written < lines) {
        attach_line(text);
        ++written;
        if (written < lines && random.Chance(25)) {
          const std::string tic = "fido/ticout/tv" + Hex(++tic_serial, 6) + ".tic";
          if (!WriteFile(root / tic, "Area BENCHFILES\r\nFile X.ZIP\r\nDesc a file\r\n")) return 1;
          text += '^';
          text += DosPath(tic);
          text += "\r\n";
          ++written;
        }
      }
      flow_lines += written;
      if (!WriteFile(root / (node.outbound_dir + "/" + node.base + "." + std::string(type)),
                     text)) {
        return 1;
      }
    }
    // The backup list already holds a quarter of L attach lines, in upper case as saved.
    std::string held;
    for (std::uint32_t i = 0; i < lines / 4; ++i) attach_line(held);
    backup_lines += lines / 4;
    if (!held.empty() && !WriteFile(root / (backup_dir + "/" + node.base + ".tmp"), held)) {
      return 1;
    }
    manifest +=
        "node " + node.outbound_dir + " " + backup_dir + " " + node.base + " " + flow_type + "\n";
  }
  manifest += "flow_lines " + std::to_string(flow_lines) + "\nmovable_lines " +
              std::to_string(flow_lines - bundle_lines) + "\nbackup_lines " +
              std::to_string(backup_lines) + "\n";
  if (!WriteFile(root / "tolvanix.cfg", cfg) || !WriteFile(root / "bench.manifest", manifest)) {
    return 1;
  }
  return 0;
}

// ---- The command line ----------------------------------------------------------------------

bool NumberOf(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int Usage() {
  std::cerr << "usage: bench_gen area --root DIR --messages N [--seed S]\n"
               "       bench_gen outbound --root DIR --nodes M --lines L [--seed S]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view kind = argv[1];
  fs::path root;
  std::uint64_t seed = 1;
  std::uint64_t messages = 0;
  std::uint64_t nodes = 0;
  std::uint64_t lines = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const std::string_view value = argv[i + 1];
    bool good = true;
    if (option == "--root") {
      root = value;
    } else if (option == "--seed") {
      good = NumberOf(value, seed);
    } else if (option == "--messages") {
      good = NumberOf(value, messages) && messages >= 1 && messages <= 31999;
    } else if (option == "--nodes") {
      good = NumberOf(value, nodes) && nodes >= 1 && nodes <= 500;
    } else if (option == "--lines") {
      good = NumberOf(value, lines) && lines <= 1000;
    } else {
      good = false;
    }
    if (!good) return Usage();
  }
  if (root.empty()) return Usage();
  if (kind == "area" && messages > 0) {
    return GenerateArea(root, static_cast<std::uint32_t>(messages), seed);
  }
  if (kind == "outbound" && nodes > 0) {
    return GenerateOutbound(root, static_cast<std::uint32_t>(nodes),
                            static_cast<std::uint32_t>(lines), seed);
  }
  return Usage();
}
