// Files by name for the message library: presence, size, a few bytes at a position, growing
// a file, a free temporary name and whole directory paths. Other programs of a mail system
// open the same files, so every open, read and write that the system refuses with "access
// denied" (status 5) is tried again, at once, up to `kRetryCount` times; `LastFileError` keeps
// the final status of the last retried operation. The state lives in one `FileHelpers` object
// (owned by the message object and handed to its record file), never in a global.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/status.h"
#include "platform/flavour.h"
#include "platform/platform.h"

namespace tvx::msgbase {

/// Tries of an operation that the system refuses with status 5 (access denied), or with kInUse
/// where the host tells a file held by another program apart. They wait for another program
/// of the mail system (tosser, mailer, message editor) that has the same file open in a mode
/// that shuts others out for the short moment of its own read or write. The tries follow each
/// other at once, without a pause: 150 of them cover such a moment, yet a refusal that stays
/// (a file this user may not open at all, the only refusal a POSIX host gives) costs no more
/// than 149 quick calls before the caller goes on. The number is the message library's own,
/// kept as it was.
inline constexpr int kRetryCount = 150;

// DOS open-mode bytes: access in the low bits, sharing in bits 4 to 6.
inline constexpr std::uint8_t kOpenReadWriteDenyNone = 0x42;
inline constexpr std::uint8_t kOpenReadOnlyDenyNone = 0x40;

class FileHelpers {
 public:
  /// Works through `platform`; the flavour picks the temporary-name and directory tests.
  FileHelpers(platform::Platform& platform, const platform::Flavour& flavour);

  /// Whether `name` is an ordinary file or a device (false for directories and missing names).
  bool FilePresent(std::string_view name);
  /// Whether `directory` (ending with a backslash, or empty for the current directory) exists.
  bool DirectoryPresent(std::string_view directory);
  /// The size of the entry `name` (0 for a directory), -1 when there is none.
  std::int32_t FileSizeOf(std::string_view name);
  /// Reads `destination.size()` bytes of `name` at `offset`: 0, 8888 for a missing file, or
  /// the failing step's status.
  [[nodiscard]] Status ReadFileAt(std::string_view name, std::span<char> destination,
                                  std::uint32_t offset);
  /// Writes `source` into `name` at `offset`, creating the file when missing; 0 or the first
  /// failing status. An empty `source` at offset 0 only makes sure that the file exists.
  [[nodiscard]] Status WriteFileAt(std::string_view name, std::span<const char> source,
                                   std::uint32_t offset);
  /// Grows `name` (created when missing) with zero bytes to `size`; a longer file stays.
  [[nodiscard]] Status ExtendFile(std::string_view name, std::uint32_t size);
  /// A full file name that is free in `directory` and has no extension; empty when none.
  std::string UniqueFileName(std::string_view directory);
  /// Makes every missing level of `directory`; answers whether it exists afterwards.
  [[nodiscard]] bool MakePath(std::string_view directory);

  /// The platform's final status of the last retried operation (0 = success).
  [[nodiscard]] platform::Status LastFileError() const { return m_last_file_error; }

  // The retried primitives (also used by the record file). Each answers the platform's status,
  // which it keeps as `LastFileError`.

  /// Opens an existing file in the DOS `mode` (kOpenReadWriteDenyNone, kOpenReadOnlyDenyNone).
  [[nodiscard]] platform::Status OpenRetried(std::string_view name, std::uint8_t mode,
                                             platform::FileHandle& handle);
  /// Reads up to `buffer.size()` bytes at the file position; `count` is what was read.
  [[nodiscard]] platform::Status ReadRetried(platform::FileHandle handle, std::span<char> buffer,
                                             std::size_t& count);
  /// Writes all of `data` at the file position.
  [[nodiscard]] platform::Status WriteRetried(platform::FileHandle handle,
                                              std::span<const char> data);
  /// Creates `name` empty, read/write.
  [[nodiscard]] platform::Status CreateRetried(std::string_view name, platform::FileHandle& handle);

  /// The platform underneath.
  platform::Platform& Host() { return m_platform; }

 private:
  // The steps of ReadFileAt (of a present file), WriteFileAt and ExtendFile, each answering
  // the platform's status of the failing step.
  platform::Status ReadPresentFile(std::string_view name, std::span<char> destination,
                                   std::uint32_t offset);
  platform::Status WriteOrCreate(std::string_view name, std::span<const char> source,
                                 std::uint32_t offset);
  platform::Status ExtendWithZeros(std::string_view name, std::uint32_t size);
  /// Opens `name` read/write, creating it when missing.
  platform::Status OpenOrCreate(std::string_view name, platform::FileHandle& handle);

  platform::Platform& m_platform;
  platform::Flavour m_flavour;
  platform::Status m_last_file_error = platform::kOk;
};

}  // namespace tvx::msgbase
