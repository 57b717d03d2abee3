// File helpers on top of `Platform`: every step they take goes through the interface, so a
// fault test sees (and can fail) each of them.
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "util/path.h"
#include "util/text.h"

namespace tvx::platform {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

std::string DirectoryToSync(std::string_view path) {
  const std::string_view directory = util::DirectoryOf(path);
  if (!directory.empty()) return std::string(directory);
  if (!path.empty() && util::IsSeparator(path.front())) return std::string(path.substr(0, 1));
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  return ".";
}

// ---- File --------------------------------------------------------------------------------

File::File(File&& other) noexcept
    : m_platform(other.m_platform), m_handle(std::exchange(other.m_handle, kNoHandle)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    std::ignore = Close();  // the file this one held; its close status has no one to go to
    m_platform = other.m_platform;
    m_handle = std::exchange(other.m_handle, kNoHandle);
  }
  return *this;
}

File::~File() {
  std::ignore = Close();
}

Status File::Close() {
  if (m_handle == kNoHandle || m_platform == nullptr) return kOk;
  return m_platform->Close(std::exchange(m_handle, kNoHandle));
}

FileHandle File::Release() {
  return std::exchange(m_handle, kNoHandle);
}

// ---- Text lines --------------------------------------------------------------------------

std::vector<std::string> SplitTextLines(std::string_view text) {
  if (const std::size_t end = text.find(kCtrlZ); end != std::string_view::npos) {
    text = text.substr(0, end);
  }
  return SplitAllTextLines(text);
}

std::vector<std::string> SplitAllTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // The line ends at its first carriage return or line feed: one fast search for each.
    const char* from = text.data() + start;
    const std::size_t left = text.size() - start;
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', left));
    const std::size_t up_to = cr == nullptr ? left : static_cast<std::size_t>(cr - from);
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', up_to));
    const std::size_t length = lf != nullptr ? static_cast<std::size_t>(lf - from) : up_to;
    lines.emplace_back(text.substr(start, length));
    std::size_t i = start + length;
    if (i == text.size()) break;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

Status ReadWholeFile(Platform& platform, std::string_view path, std::string& content) {
  content.clear();
  FileHandle handle = kNoHandle;
  if (const Status status = platform.OpenFile(path, Access::kReadOnly, handle); status != kOk) {
    return status;
  }
  File file(platform, handle);
  // A block on the stack takes most lists and messages whole, so that their content is
  // allocated once, at its size; a read that fills it goes on in blocks of 64 KiB. A buffer
  // is only ever read up to what the read filled, so it is not cleared first.
  std::array<char, 4096> block;
  std::unique_ptr<char[]> chunk;
  std::span<char> buffer(block);
  for (;;) {
    std::size_t count = 0;
    if (const Status status = platform.Read(handle, buffer, count); status != kOk) {
      content.clear();
      return status;
    }
    if (count == 0) break;
    content.append(buffer.data(), count);
    if (count == buffer.size() && !chunk) {
      constexpr std::size_t kChunk = 64 * 1024;
      chunk = std::make_unique_for_overwrite<char[]>(kChunk);
      buffer = std::span(chunk.get(), kChunk);
    }
  }
  return file.Close();
}

Status ReadTextLines(Platform& platform, std::string_view path, std::vector<std::string>& lines) {
  lines.clear();
  std::string content;
  const Status status = ReadWholeFile(platform, path, content);
  if (status == kOk) lines = SplitTextLines(content);
  return status;
}

std::vector<std::string> AtLeastOneLine(std::vector<std::string> lines) {
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

// ---- Writing -----------------------------------------------------------------------------

Status AppendLine(Platform& platform, std::string_view path, std::string_view line) {
  FileHandle handle = kNoHandle;
  if (const Status status = platform.OpenAppend(path, handle); status != kOk) return status;
  std::string text(line);
  text.append("\r\n");
  const Status written = platform.Write(handle, text);
  const Status closed = platform.Close(handle);
  return written != kOk ? written : closed;
}

// The steps of an atomic replacement; a step that fails ends it, removes the temporary file and
// leaves the target as it was. A failure of the final directory flush is answered too, though
// the new content already stands under the name then.
Status ReplaceFileContent(Platform& platform, std::string_view path, std::string_view content,
                          NewName new_name) {
  const Status status = WriteReplacement(platform, path, content, new_name);
  return status != kOk ? status : platform.SyncDirectory(DirectoryToSync(path));
}

namespace {

/// Writes `content` to a temporary file beside `path`, flushes it, and renames it to `path`:
/// over what stands there (`replace`), or only into a free name.
Status WriteAndRename(Platform& platform, std::string_view path, std::string_view content,
                      NewName new_name, bool replace) {
  std::string temporary;
  FileHandle handle = kNoHandle;
  if (const Status status = platform.CreateTemporaryFile(path, kSharedFileMode, temporary, handle);
      status != kOk) {
    return status;
  }
  Status status = platform.Write(handle, content);
  if (status == kOk) status = platform.Sync(handle);
  const Status closed = platform.Close(handle);
  if (status == kOk) status = closed;
  if (status == kOk) {
    status = replace ? platform.ReplaceFile(temporary, path, new_name)
                     : platform.RenameFile(temporary, path, new_name);
  }
  if (status != kOk) {
    std::ignore = platform.DeleteFile(temporary);  // the target is untouched either way
    return status;
  }
  return kOk;
}

}  // namespace

Status WriteReplacement(Platform& platform, std::string_view path, std::string_view content,
                        NewName new_name) {
  return WriteAndRename(platform, path, content, new_name, true);
}

Status WriteNewFile(Platform& platform, std::string_view path, std::string_view content) {
  return WriteAndRename(platform, path, content, NewName::kLowerCase, false);
}

Status ReplaceFileContent(Platform& platform, std::string_view path, std::string_view content,
                          std::string_view /*unused_temporary_name*/, NewName new_name) {
  return ReplaceFileContent(platform, path, content, new_name);
}

Status WriteTemporary(Platform& platform, std::string_view path, std::string_view content,
                      std::string& temporary) {
  FileHandle handle = kNoHandle;
  temporary.clear();
  if (const Status status = platform.CreateTemporaryFile(path, kSharedFileMode, temporary, handle);
      status != kOk) {
    return status;
  }
  Status status = platform.Write(handle, content);
  const Status closed = platform.Close(handle);
  if (status == kOk) status = closed;
  if (status != kOk) {
    std::ignore = platform.DeleteFile(temporary);
    temporary.clear();
  }
  return status;
}

bool IsTemporaryNameFor(std::string_view name, std::string_view target_name) {
  constexpr std::string_view kEnd = ".$$$";
  constexpr std::size_t kUniqueDigits = 8;
  if (name.size() <= target_name.size() + 1 + kEnd.size() || !name.ends_with(kEnd) ||
      name[target_name.size()] != '.') {
    return false;
  }
  for (std::size_t i = 0; i < target_name.size(); ++i) {
    if (util::AsciiUpper(name[i]) != util::AsciiUpper(target_name[i])) return false;
  }
  std::string_view middle = name.substr(target_name.size() + 1);
  middle.remove_suffix(kEnd.size());
  const std::size_t dash = middle.find('-');
  const std::string_view pid = middle.substr(0, dash);
  const auto digits = [](std::string_view text, bool hex) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
      return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
  };
  if (!digits(pid, false)) return false;
  return dash == std::string_view::npos ||
         (middle.size() - dash - 1 == kUniqueDigits && digits(middle.substr(dash + 1), true));
}

bool SameFile(Platform& platform, std::string_view a, std::string_view b) {
  EntryInfo first;
  EntryInfo second;
  if (platform.Stat(a, first) != kOk || platform.Stat(b, second) != kOk) return false;
  if (first.kind != EntryKind::kFile || second.kind != EntryKind::kFile) return false;
  // Hosts whose status call does not tell the identity are asked for it only here.
  for (auto [path, info] : {std::pair{a, &first}, std::pair{b, &second}}) {
    if (info->file_number == 0 &&
        platform.FileIdentity(path, info->device, info->file_number) != kOk) {
      return false;
    }
  }
  return first.file_number != 0 && first.device == second.device &&
         first.file_number == second.file_number;
}

}  // namespace tvx::platform
