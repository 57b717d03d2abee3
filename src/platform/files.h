// File helpers built on `Platform` alone, so that the fault double sees every step they take:
// an RAII handle, text lines as the program reads and writes them, appending one line, and
// the atomic replacement of a whole file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tvx::platform {

/// An open file that closes itself. `Close()` reports the close; the destructor ignores it.
class File {
 public:
  File() = default;
  File(Platform& platform, FileHandle handle) : m_platform(&platform), m_handle(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool IsOpen() const { return m_handle != kNoHandle; }
  FileHandle Handle() const { return m_handle; }
  /// Closes the file now; kOk when it was not open.
  [[nodiscard]] Status Close();
  /// Gives up ownership of the handle without closing it.
  FileHandle Release();

 private:
  Platform* m_platform = nullptr;
  FileHandle m_handle = kNoHandle;
};

/// A batch of changes that follow each other at once, for as long as it stands.
class ChangeBatch {
 public:
  explicit ChangeBatch(Platform& platform) : m_platform(platform) { m_platform.BeginChanges(); }
  ChangeBatch(const ChangeBatch&) = delete;
  ChangeBatch& operator=(const ChangeBatch&) = delete;
  ~ChangeBatch() { m_platform.EndChanges(); }

 private:
  Platform& m_platform;
};

/// Splits text into lines: CR LF, LF alone and CR alone end a line, a Ctrl-Z (byte 26) ends
/// the text, a last line without a line end counts. Empty text gives no line. Bytes pass
/// unchanged.
std::vector<std::string> SplitTextLines(std::string_view text);

/// Splits text into lines as `SplitTextLines` does, but a Ctrl-Z is an ordinary byte of its
/// line: for lists whose every byte belongs to a line (flow files, backup lists).
std::vector<std::string> SplitAllTextLines(std::string_view text);

/// Whether `a` and `b` name one and the same regular file (by its identity, so also two
/// spellings of one name on a file system that ignores letter case, or two hard links); false
/// when either is missing or the host does not tell identities.
[[nodiscard]] bool SameFile(Platform& platform, std::string_view a, std::string_view b);

/// Reads a whole file into `content`.
[[nodiscard]] Status ReadWholeFile(Platform& platform, std::string_view path, std::string& content);

/// Reads a text file as lines (`SplitTextLines`).
[[nodiscard]] Status ReadTextLines(Platform& platform, std::string_view path,
                                   std::vector<std::string>& lines);

/// The program's reading loop reads a line before it tests for the end, so a file of zero
/// length reads as one empty line: gives `lines`, or one empty line when there is none.
std::vector<std::string> AtLeastOneLine(std::vector<std::string> lines);

/// Joins lines into text, each ended by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);

/// Appends `line` and CR LF to the file, creating it when missing: one open, one write and
/// one close, so the line is in the file when this answers kOk.
[[nodiscard]] Status AppendLine(Platform& platform, std::string_view path, std::string_view line);

/// Replaces the file at `path` by `content` so that at every moment either the old or the
/// new file stands under the name: the content goes to a temporary file beside it
/// (`Platform::CreateTemporaryFile`: a unique name, made exclusively, with the old file's
/// owner, group and permission bits, or its folder's owner and group and `kSharedFileMode`
/// for a new file), is flushed to the disk and renamed over the target; then the directory is
/// flushed. On failure the temporary file is removed and the old file is untouched. A file
/// that did not exist before is named as `new_name` says.
[[nodiscard]] Status ReplaceFileContent(Platform& platform, std::string_view path,
                                        std::string_view content,
                                        NewName new_name = NewName::kLowerCase);
/// The same, in the form its callers knew when a temporary file could be named: the name is
/// no longer used (a fixed temporary name is one that another user can plant a link at).
[[nodiscard]] Status ReplaceFileContent(Platform& platform, std::string_view path,
                                        std::string_view content,
                                        std::string_view unused_temporary_name, NewName new_name);
/// `ReplaceFileContent` but the last step: the new content stands under the name (flushed to
/// the disk), the folder's entry is not flushed yet; a caller that replaces several files of
/// one folder flushes it once.
[[nodiscard]] Status WriteReplacement(Platform& platform, std::string_view path,
                                      std::string_view content,
                                      NewName new_name = NewName::kLowerCase);
/// `WriteReplacement` of a file that the caller found missing: the new file is renamed into
/// place without replacing anything, so that a file made there since, in any spelling, is
/// never lost under content that does not hold it (kAccessDenied then, and it stays).
[[nodiscard]] Status WriteNewFile(Platform& platform, std::string_view path,
                                  std::string_view content);

/// Writes `content` to a new temporary file beside `path`, made as `ReplaceFileContent` makes
/// it, and closes it without flushing; `temporary` receives its name. A caller that writes many
/// files makes them durable together (`Platform::SyncPaths`, the file and its folder) before
/// it puts them in place. On failure nothing is left.
[[nodiscard]] Status WriteTemporary(Platform& platform, std::string_view path,
                                    std::string_view content, std::string& temporary);

/// Whether `name` (a last component) is one that `Platform::CreateTemporaryFile` makes for
/// the file `target_name`: "<target>.<process id>.$$$" or "<target>.<process id>-<8 hex>.$$$",
/// the target's name in any letter case.
bool IsTemporaryNameFor(std::string_view name, std::string_view target_name);

/// The directory to flush after a change of `path`'s entry: its directory part, the root for
/// "\X" or "/X", the drive for "C:X", the current directory for a bare name.
std::string DirectoryToSync(std::string_view path);

/// Permission bits of a file the program makes for the folder's users: read and write for its
/// owner and group.
inline constexpr std::uint32_t kSharedFileMode = 0660;

}  // namespace tvx::platform
