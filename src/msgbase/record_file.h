// A random-access byte file seen through one in-memory window: reads and writes of a few
// bytes at a time are served from the window, and the file itself is read or written a
// window at a time. Only `Flush` puts window bytes into the file; every move of the window,
// `Fill` and `Close` write a dirty window back first. The operations call each other through
// the object, so an override of one is seen by the others.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/file_helpers.h"
#include "platform/platform.h"

namespace tvx::msgbase {

class RecordFile {
 public:
  /// A closed file with a window of `window_size` bytes; `files` does the retried calls.
  RecordFile(FileHelpers& files, std::uint32_t window_size);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  /// Closes an open file (its result is not looked at).
  virtual ~RecordFile();

  /// Opens `name` in the DOS `mode`, creating it empty when missing; closes a previous file
  /// first. Answers success.
  [[nodiscard]] virtual bool Open(std::string_view name, std::uint8_t mode);
  /// Writes a dirty window back and closes; false (and still open) when the write-back fails.
  [[nodiscard]] virtual bool Close();
  /// Reads up to `destination.size()` bytes at the position; `count_read` tells how many. A
  /// read at or beyond the end of the data answers true with 0 bytes.
  [[nodiscard]] virtual bool ReadBlock(std::span<char> destination, std::size_t& count_read);
  /// Writes `source` at the position (through the window).
  [[nodiscard]] virtual bool WriteBlock(std::span<const char> source);
  /// Moves the position to `offset`, moving the window when needed.
  [[nodiscard]] virtual bool Seek(std::uint32_t offset);
  /// Writes the window back to the file.
  [[nodiscard]] virtual bool Flush();
  /// Loads the window from the file at its start.
  [[nodiscard]] virtual bool Fill();
  /// The file's size as the system reports it (0 when it is not open).
  virtual std::uint32_t Size();
  /// The offset of the next read or write.
  virtual std::uint32_t Position();

  /// Closes the handle without writing the window back, for a file that is thrown away
  /// (a temporary file being discarded) when its write-back has failed.
  void Abandon();

  /// Opens `name` in the DOS `mode` like `Open`, but only when it exists: a file that another
  /// program has just deleted is not made again, empty. Answers success.
  [[nodiscard]] bool OpenExisting(std::string_view name, std::uint8_t mode);

  /// Opens the existing `name` like `OpenExisting` for reading it through, and loads the
  /// window with the file's first bytes at once: up to `read_ahead` of them (the window grows
  /// to that size while the file is read; the next `Open` or `OpenExisting` gives it back
  /// its own size). A read that gives fewer bytes than asked for has met the end of the file
  /// (the host opens only regular files), so the file's size is asked for only when it fills
  /// all of them. Answers whether the file is open; `loaded` tells whether its first bytes
  /// could be read (a failed load leaves the window empty, as `Fill` does).
  [[nodiscard]] bool OpenToRead(std::string_view name, std::uint8_t mode, std::uint32_t read_ahead,
                                bool& loaded);

  /// Reads `destination.size()` bytes at `offset` as Seek and ReadBlock do, when the window
  /// holds them and at least one byte behind them (so that the position after the read lies
  /// in the window too, and neither would move it): the position is then `offset` plus the
  /// count. Answers false, having done nothing, otherwise.
  bool ReadHeld(std::uint32_t offset, std::span<char> destination) {
    if (!m_is_open || offset < m_window_start ||
        offset - m_window_start + destination.size() >= m_window_count) {
      return false;
    }
    std::copy_n(m_window.data() + (offset - m_window_start), destination.size(),
                destination.data());
    m_position = offset + static_cast<std::uint32_t>(destination.size());
    return true;
  }

  /// The bytes from `offset` on that the window holds, read in for the purpose: at least
  /// `wanted` of them (at most a window) unless the data ends first. Empty at or beyond the
  /// data's end and when the bytes cannot be read. A clean window that ends where the file
  /// was last read slides forward (the bytes from `offset` move to its front and the rest is
  /// read behind them), so that reading through a file reads each byte from the disk once.
  /// The view is valid until the next operation on the file.
  std::string_view View(std::uint32_t offset, std::uint32_t wanted);

  // The window's state, as the rules above keep it.

  /// Whether a file is open.
  bool IsOpen() const { return m_is_open; }
  /// File offset of the window's first byte.
  std::uint32_t WindowStart() const { return m_window_start; }
  /// Valid bytes in the window, from its start.
  std::uint32_t WindowCount() const { return m_window_count; }
  /// Logical size of the file: its size at the open, raised by write-backs beyond it.
  std::uint32_t DataEnd() const { return m_data_end; }
  /// Whether the window holds bytes that are not yet in the file.
  bool Dirty() const { return m_dirty; }
  /// The name the file was opened with.
  const std::string& Name() const { return m_name; }

  /// Asserts (in builds with assertions: debug and sanitizer builds) what holds between any
  /// two calls: the window holds no more than its buffer, a kept start no more than its
  /// place, nothing unwritten without an open file, and no handle without an open file.
  void CheckWindow() const;

 private:
  /// Positions the host file at `offset`, unless it stands there already.
  bool SeekFile(std::uint64_t offset);
  /// WriteBlock's work: `source` into the window, the window moved on as it fills.
  bool WriteThroughWindow(std::span<const char> source);
  /// Opens the existing `name` with a fresh, empty window; with `size_known` false the data's
  /// end is left for the caller to set.
  bool OpenHandle(std::string_view name, std::uint8_t mode, bool size_known = true);
  /// Gives the window its own size again after a read-ahead.
  void RestoreWindowSize();
  /// The file's size as the data's end; when the size cannot be told, the file is closed
  /// and counts as not opened (false).
  bool TakeSizeAsDataEnd();

  /// How many of the file's first bytes are kept aside.
  static constexpr std::uint32_t kHeadSize = 256;

  FileHelpers& m_files;
  // The file's first bytes as the last read of its start gave them, kept while nothing is
  // written: a header field asked for after the window has moved on through the file is
  // answered from here instead of by moving the window back and reading again.
  std::array<char, kHeadSize> m_head{};
  std::uint32_t m_head_count = 0;  // 0: none kept
  platform::FileHandle m_handle = platform::kNoHandle;
  std::string m_name;
  std::vector<char> m_window;
  std::uint32_t m_window_size;  // the window's own size, fixed at creation
  std::uint32_t m_window_start = 0;
  std::uint32_t m_window_count = 0;
  std::uint32_t m_data_end = 0;
  bool m_dirty = false;
  bool m_is_open = false;
  std::uint32_t m_position = 0;
  std::optional<std::uint64_t> m_file_offset;  // the host's file position, when known
};

}  // namespace tvx::msgbase
