// The status as one JSON document. The schema is fixed (the man page gives it): fields are
// only ever added, never renamed or dropped. Sizes are bytes, ages seconds, times ISO 8601
// with the offset; texts from the outbound and the backup list are escaped strings.
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "stat/status_view.h"
#include "util/text.h"

namespace tvx::stat {

namespace {

constexpr int kSchemaVersion = 1;

/// A text of the program's (code page 437 or UTF-8) as a JSON string.
std::string Text(std::string_view text) {
  // The conversion has to come first, because JsonString passes bytes from 0x80 up through as they
  // are.
  return util::JsonString(console::ToUtf8(text));
}

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// An unknown age becomes null, which keeps it apart from an age of 0 seconds.
std::string Age(const std::optional<std::int64_t>& age) {
  return age ? std::to_string(*age) : std::string("null");
}

std::string Time(const std::optional<platform::LocalTime>& time) {
  // The time is put between quotes directly, without the escaping that Text does.
  return time ? "\"" + base::IsoTime(*time) + "\"" : std::string("null");
}

/// {"bytes": .., "lines": ..}
std::string Sum(std::uint64_t bytes, std::size_t lines) {
  return "{\"bytes\": " + Number(bytes) + ", \"lines\": " + Number(lines) + "}";
}

// Writes a JSON array with one item a line. The items must already be JSON text, as they are not
// escaped here. `indent` is that of the line the array starts on: the items stand two blanks
// deeper and the closing bracket stands level with it. The opening bracket gets no indent because
// it follows its key.
std::string Joined(const std::vector<std::string>& items, std::string_view indent) {
  // Without this an empty list would be spread over two lines.
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // JSON allows no comma after the last item.
    out += std::string(indent) + "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + std::string(indent) + "]";
}

/// Appends a JSON object for each attach: its line as written, its size and its flavour (none
/// for held lines).
void AddFiles(std::vector<std::string>& items, const std::vector<base::QueuedAttach>& attaches,
              std::string_view flavour) {
  for (const base::QueuedAttach& attach : attaches) {
    std::string item = "{\"line\": " + Text(attach.line) + ", \"size\": " + Number(attach.size);
    // The key is left out altogether for an empty flavour, not written as an empty string. The
    // flavour goes in unescaped, so it must be plain text such as the entries of kFlowTypes.
    if (!flavour.empty()) item += ", \"flavour\": \"" + std::string(flavour) + "\"";
    items.push_back(item + "}");
  }
}

// Builds the object of one node, already indented by four blanks for its place in the "nodes"
// array. Each field but the last ends in a comma and a line break, so a field added at the end
// needs a comma on the one before it.
std::string NodeJson(const NodeStatus& status) {
  const base::NodeEntry& node = status.node;
  const base::NodeQueue& queue = status.queue;
  std::string out = "    {\n";
  out += "      \"address\": " + Text(base::AddressText(node.address)) + ",\n";
  out += "      \"zone\": " + Number(node.address.zone) + ", \"net\": " + Number(node.address.net) +
         ", \"node\": " + Number(node.address.node) + ", \"point\": " + Number(node.address.point) +
         ",\n";
  // The window text is cut by position: four characters for the start, one separator skipped, the
  // rest for the end.
  out += "      \"window\": {\"from\": " + Text(base::WindowField(node).substr(0, 4)) +
         ", \"until\": " + Text(base::WindowField(node).substr(5)) +
         ", \"open\": " + (queue.window.open ? "true" : "false") +
         ", \"next_open\": " + Time(queue.window.next_open) +
         ", \"next_close\": " + Time(queue.window.next_close) + "},\n";
  out += "      \"limits\": {\"max_save\": " + Number(node.max_save) +
         ", \"max_restore\": " + Number(node.max_restore) +
         ", \"max_save_bytes\": " + Number(node.max_save * base::kLimitUnit) +
         ", \"max_restore_bytes\": " + Number(node.max_restore * base::kLimitUnit) + "},\n";
  std::string flavours;
  // queue.waiting runs parallel to kFlowTypes, so one index serves both. A flavour with nothing
  // waiting is still written, with 0 bytes and 0 lines, and a reader finds the same keys for each
  // node.
  for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
    std::uint64_t bytes = 0;
    for (const base::QueuedAttach& attach : queue.waiting[i]) bytes += attach.size;
    if (!flavours.empty()) flavours += ", ";
    flavours +=
        "\"" + std::string(base::kFlowTypes[i]) + "\": " + Sum(bytes, queue.waiting[i].size());
  }
  std::vector<std::string> waiting_files;
  // The files of all flavours go into one list, grouped in the order of kFlowTypes; the "flavour"
  // key tells them apart.
  for (std::size_t i = 0; i < base::kFlowTypes.size(); ++i) {
    AddFiles(waiting_files, queue.waiting[i], base::kFlowTypes[i]);
  }
  std::vector<std::string> held_files;
  AddFiles(held_files, queue.held, "");
  out += "      \"waiting\": {\"bytes\": " + Number(queue.WaitingBytes()) +
         ", \"lines\": " + Number(queue.WaitingLines()) + ",\n        \"by_flavour\": {" +
         flavours + "},\n        \"files\": " + Joined(waiting_files, "        ") + "},\n";
  // The backup list can have an age while it holds no lines. The age is null then, as there is no
  // held line for it to describe.
  out += "      \"held\": {\"bytes\": " + Number(queue.HeldBytes()) +
         ", \"lines\": " + Number(queue.held.size()) +
         ", \"oldest_age\": " + Age(queue.held.empty() ? std::nullopt : status.held_age) +
         ",\n        \"files\": " + Joined(held_files, "        ") + "},\n";
  std::string flags;
  // An absent flag is null, while a flag that stands but whose age is unknown is {"age": null}.
  // The two cases must stay distinct for a reader of the document.
  for (std::size_t i = 0; i < kMailerFlags.size(); ++i) {
    if (!flags.empty()) flags += ", ";
    flags += "\"" + std::string(kMailerFlags[i]) + "\": " +
             (status.flags[i].present ? "{\"age\": " + Age(status.flags[i].age) + "}"
                                      : std::string("null"));
  }
  out += "      \"flags\": {" + flags + "},\n";
  out += std::string("      \"journal_unsettled\": ") + (status.journal ? "true" : "false") + ",\n";
  std::vector<std::string> attention;
  for (const std::string& text : status.attention) attention.push_back(Text(text));
  out += "      \"attention\": " + Joined(attention, "      ") + "\n";
  return out + "    }";
}

}  // namespace

// Formats each node and adds up the totals in the same pass, so the totals cover exactly the nodes
// that are listed.
std::string StatusJson(const StatusReport& report, std::string_view version_text) {
  std::uint64_t waiting_bytes = 0;
  std::uint64_t held_bytes = 0;
  std::size_t waiting_lines = 0;
  std::size_t held_lines = 0;
  std::vector<std::string> nodes;
  for (const NodeStatus& status : report.nodes) {
    waiting_bytes += status.queue.WaitingBytes();
    held_bytes += status.queue.HeldBytes();
    waiting_lines += status.queue.WaitingLines();
    held_lines += status.queue.held.size();
    nodes.push_back(NodeJson(status));
  }
  std::string out = "{\n";
  out += "  \"schema\": " + std::to_string(kSchemaVersion) + ",\n";
  out += "  \"version\": " + Text(version_text) + ",\n";
  out += "  \"now\": \"" + base::IsoTime(report.now) + "\",\n";
  out += std::string("  \"outbound_present\": ") + (report.outbound_present ? "true" : "false") +
         ",\n";
  out += "  \"nodes\": [";
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The node objects bring their own indent, which Joined would add to, so the array is put
    // together here. The line break goes before each object, and the closing one follows the loop.
    out += (i == 0 ? "\n" : ",\n") + nodes[i];
  }
  // Without nodes the bracket closes at once and gives "[]".
  out += nodes.empty() ? "],\n" : "\n  ],\n";
  // The attention total counts a missing outbound folder as one, so it can be one more than the
  // texts listed under the nodes.
  out += "  \"totals\": {\"nodes\": " + Number(report.nodes.size()) +
         ", \"waiting\": " + Sum(waiting_bytes, waiting_lines) +
         ", \"held\": " + Sum(held_bytes, held_lines) +
         ", \"bytes\": " + Number(waiting_bytes + held_bytes) +
         ", \"attention\": " + Number(report.AttentionCount()) + "}\n";
  return out + "}\n";
}

}  // namespace tvx::stat
