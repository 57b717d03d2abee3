// The windowed record file. The rules that keep the window coherent:
// - while open, the window covers WindowStart .. WindowStart + WindowCount - 1;
// - only Flush writes window bytes into the file, and every move of the window, Fill and
//   Close write a dirty window back first;
// - DataEnd is the size at the open, raised when a write-back reaches beyond it.
#include "msgbase/record_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <tuple>

namespace tvx::msgbase {

namespace {

/// Checks the window when a call of the record file ends, by whatever return.
class WindowCheck {
 public:
  explicit WindowCheck(const RecordFile& file) : m_file(file) {}
  WindowCheck(const WindowCheck&) = delete;
  WindowCheck& operator=(const WindowCheck&) = delete;
  ~WindowCheck() { m_file.CheckWindow(); }

 private:
  const RecordFile& m_file;
};

}  // namespace

void RecordFile::CheckWindow() const {
  assert(m_window_count <= m_window.size());
  assert(m_head_count <= kHeadSize);
  assert(!m_dirty || m_is_open);
  assert(m_is_open || m_handle == platform::kNoHandle);
}

RecordFile::RecordFile(FileHelpers& files, std::uint32_t window_size)
    : m_files(files), m_window(window_size, '\0'), m_window_size(window_size) {}

RecordFile::~RecordFile() {
  if (m_is_open && !Close()) Abandon();
}

void RecordFile::Abandon() {
  // The handle is given up whatever the close answers.
  if (m_handle != platform::kNoHandle) std::ignore = m_files.Host().Close(m_handle);
  m_handle = platform::kNoHandle;
  m_head_count = 0;
  m_is_open = false;
  m_dirty = false;
  m_window_count = 0;
}

bool RecordFile::Open(std::string_view name, std::uint8_t mode) {
  bool ok = true;
  if (m_is_open) ok = Close();
  if (ok) RestoreWindowSize();
  if (ok && !m_files.FilePresent(name)) ok = m_files.WriteFileAt(name, {}, 0) == kStatusOk;
  return ok && OpenHandle(name, mode);
}

bool RecordFile::OpenExisting(std::string_view name, std::uint8_t mode) {
  if (m_is_open && !Close()) return false;
  RestoreWindowSize();
  return OpenHandle(name, mode);
}

bool RecordFile::OpenToRead(std::string_view name, std::uint8_t mode, std::uint32_t read_ahead,
                            bool& loaded) {
  loaded = false;
  if (m_is_open && !Close()) return false;
  // The window only grows here: shrinking it and growing it again for every message would
  // clear the new bytes each time.
  if (m_window.size() < read_ahead) m_window.resize(read_ahead, '\0');
  if (!OpenHandle(name, mode, false)) return false;
  std::size_t count = 0;
  if (m_files.ReadRetried(m_handle, m_window, count) != platform::kOk) {
    // Open, with nothing loaded; the size stands as for any open.
    m_file_offset.reset();
    return TakeSizeAsDataEnd();
  }
  m_window_count = static_cast<std::uint32_t>(count);
  m_file_offset = count;
  m_head_count = std::min(m_window_count, kHeadSize);
  std::memcpy(m_head.data(), m_window.data(), m_head_count);
  loaded = true;
  // Fewer bytes than the window holds: the file ends there. A full window may go on.
  if (count < m_window.size()) {
    m_data_end = m_window_count;
    return true;
  }
  return TakeSizeAsDataEnd();
}

bool RecordFile::TakeSizeAsDataEnd() {
  std::uint64_t size = 0;
  if (m_files.Host().Size(m_handle, size) != platform::kOk) {
    // A file whose size cannot be told cannot be read whole: it counts as not opened, so that
    // no caller takes it for an empty one.
    std::ignore = m_files.Host().Close(m_handle);
    m_is_open = false;
    m_handle = platform::kNoHandle;
    m_window_count = 0;
    m_head_count = 0;
    return false;
  }
  m_data_end = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
  return true;
}

void RecordFile::RestoreWindowSize() {
  // Only while nothing is open, so the window holds no bytes that the cut could lose.
  m_window.resize(m_window_size);
}

bool RecordFile::OpenHandle(std::string_view name, std::uint8_t mode, bool size_known) {
  m_head_count = 0;
  m_is_open = m_files.OpenRetried(name, mode, m_handle) == platform::kOk;
  if (!m_is_open) m_handle = platform::kNoHandle;
  m_name = name;
  m_file_offset = 0;
  m_position = 0;
  m_window_start = 0;
  m_window_count = 0;
  m_dirty = false;
  m_data_end = 0;
  if (m_is_open && size_known) std::ignore = TakeSizeAsDataEnd();
  // A file that could not be opened is a failed open, not a success with nothing open.
  return m_is_open;
}

bool RecordFile::Close() {
  const WindowCheck check(*this);
  if (!m_is_open) return false;
  if (m_dirty && !Flush()) return false;
  m_head_count = 0;
  const platform::Status status = m_files.Host().Close(m_handle);
  // The handle is gone either way; only a clean close counts as success.
  m_handle = platform::kNoHandle;
  m_is_open = false;
  m_window_count = 0;
  return status == platform::kOk;
}

bool RecordFile::ReadBlock(std::span<char> destination, std::size_t& count_read) {
  const WindowCheck check(*this);
  count_read = 0;
  const bool window_holds_it = m_position >= m_window_start &&
                               m_position - m_window_start + destination.size() <= m_window_count;
  if (!window_holds_it && m_is_open && m_position + destination.size() <= m_head_count) {
    // The file's start, unchanged since it was read: no need to move the window back.
    std::memcpy(destination.data(), m_head.data() + m_position, destination.size());
    count_read = destination.size();
    m_position += static_cast<std::uint32_t>(count_read);
    return true;
  }
  bool ok = Seek(m_position);
  while (count_read < destination.size() && ok) {
    if (m_window_count == 0) ok = Fill();
    const std::uint32_t in_window = m_window_count - (m_position - m_window_start);
    const auto k = static_cast<std::uint32_t>(
        std::min<std::size_t>(destination.size() - count_read, in_window));
    std::memcpy(destination.data() + count_read, m_window.data() + (m_position - m_window_start),
                k);
    count_read += k;
    ok = Seek(m_position + k);
    if (m_position >= m_data_end) break;  // no more data
    // Nothing to take although the data should go on: the file has shrunk under us (another
    // program truncated it). Stop rather than move the window on the spot for ever.
    if (k == 0 && m_window_count == 0) break;
  }
  return ok;
}

std::string_view RecordFile::View(std::uint32_t offset, std::uint32_t wanted) {
  if (!m_is_open || offset >= m_data_end) return {};
  const auto window_size = static_cast<std::uint32_t>(m_window.size());
  wanted = std::min(wanted, window_size);
  const std::uint32_t window_end = m_window_start + m_window_count;
  if (!m_dirty && m_window_count > 0 && offset >= m_window_start && offset <= window_end &&
      window_end - offset < wanted && window_end < m_data_end && m_file_offset == window_end) {
    // Slide: the bytes still wanted stay, the file is read on from where it stands.
    const std::uint32_t kept = window_end - offset;
    std::memmove(m_window.data(), m_window.data() + (offset - m_window_start), kept);
    m_window_start = offset;
    m_window_count = kept;
    std::size_t count = 0;
    if (m_files.ReadRetried(m_handle, std::span(m_window).subspan(kept), count) == platform::kOk) {
      m_window_count += static_cast<std::uint32_t>(count);
      m_file_offset = window_end + count;
    } else {
      m_file_offset.reset();
    }
  }
  if (!Seek(offset)) return {};
  if (m_window_count == 0 && !Fill()) return {};
  const std::uint32_t end = std::min(m_window_start + m_window_count, m_data_end);
  if (offset < m_window_start || offset >= end) return {};
  return {m_window.data() + (offset - m_window_start), end - offset};
}

bool RecordFile::WriteBlock(std::span<const char> source) {
  const WindowCheck check(*this);
  const bool ok = WriteThroughWindow(source);
  m_head_count = 0;  // the kept start may no longer be what the file holds
  return ok;
}

bool RecordFile::WriteThroughWindow(std::span<const char> source) {
  std::size_t written = 0;
  bool ok = m_is_open;
  bool stalled = false;
  const auto window_size = static_cast<std::uint32_t>(m_window.size());
  while (written < source.size() && ok) {
    std::size_t k = source.size() - written;
    const std::uint32_t offset = m_position - m_window_start;
    if (m_position >= m_data_end) {
      // Appending: the window grows over the bytes about to be written.
      const std::size_t wanted = std::min<std::size_t>(offset + k, window_size);
      m_window_count = std::max(m_window_count, static_cast<std::uint32_t>(wanted));
    }
    k = std::min<std::size_t>(k, m_window_count - offset);
    if (k > 0) {
      std::memcpy(m_window.data() + offset, source.data() + written, k);
      written += k;
      m_dirty = true;
    } else if (stalled) {
      return false;  // the window cannot take a byte even after a fresh fill: give up
    }
    stalled = k == 0;
    ok = Seek(m_position + static_cast<std::uint32_t>(k));
    if (ok && m_window_count == 0) {
      // The window moved. A window that the rest of the write covers whole is not read first.
      if (source.size() - written < window_size) {
        ok = Fill();
      } else {
        m_window_count = window_size;
      }
    }
  }
  return ok;
}

bool RecordFile::Seek(std::uint32_t offset) {
  const WindowCheck check(*this);
  const auto window_size = static_cast<std::uint32_t>(m_window.size());
  bool flushed = true;
  if (offset >= m_window_start && offset - m_window_start < m_window_count) {
    m_position = offset;
  } else if (offset >= m_data_end && offset >= m_window_start &&
             offset - m_window_start + 1 < window_size) {
    // Appending within the window's capacity; a gap behind the valid bytes reads as zeros.
    m_position = offset;
    const std::uint32_t needed = offset - m_window_start;
    if (m_window_count < needed) {
      std::fill(m_window.begin() + m_window_count, m_window.begin() + needed, '\0');
      m_window_count = needed;
    }
  } else {
    if (m_window_count > 0 && m_dirty) flushed = Flush();
    m_window_start = offset;
    m_position = offset;
    m_window_count = 0;
  }
  return m_is_open && flushed;
}

bool RecordFile::Flush() {
  const WindowCheck check(*this);
  if (!m_is_open) return false;
  if (!SeekFile(m_window_start)) return false;
  if (m_window_count > 0) {
    const bool written =
        m_files.WriteRetried(m_handle, std::span(m_window).first(m_window_count)) == platform::kOk;
    m_file_offset =
        written ? std::optional<std::uint64_t>(m_window_start + m_window_count) : std::nullopt;
    if (!written) return false;
  }
  m_data_end = std::max(m_data_end, m_window_start + m_window_count);
  m_dirty = false;
  return true;
}

bool RecordFile::Fill() {
  const WindowCheck check(*this);
  if (m_dirty && !Flush()) return false;
  if (!m_is_open || !SeekFile(m_window_start)) return false;
  // A window at or behind the end of the file reads nothing and stays empty; the read itself
  // tells, so the file's size is not asked for first (one system call less per window).
  std::size_t count = 0;
  const bool ok = m_files.ReadRetried(m_handle, m_window, count) == platform::kOk;
  m_window_count = ok ? static_cast<std::uint32_t>(count) : 0;
  if (ok && m_window_start == 0) {
    m_head_count = std::min(m_window_count, kHeadSize);
    std::memcpy(m_head.data(), m_window.data(), m_head_count);
  }
  m_file_offset = ok ? std::optional<std::uint64_t>(m_window_start + count) : std::nullopt;
  return ok;
}

bool RecordFile::SeekFile(std::uint64_t offset) {
  // The host's position is known after the open and after every read and write of the
  // window, and a window is most often read or written just where the last one ended: only
  // a jump costs a system call.
  if (m_file_offset == offset) return true;
  const bool ok = m_files.Host().Seek(m_handle, offset) == platform::kOk;
  m_file_offset = ok ? std::optional<std::uint64_t>(offset) : std::nullopt;
  return ok;
}

std::uint32_t RecordFile::Size() {
  if (!m_is_open) return 0;
  std::uint64_t size = 0;
  if (m_files.Host().Size(m_handle, size) != platform::kOk) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t RecordFile::Position() {
  return m_position;
}

}  // namespace tvx::msgbase
