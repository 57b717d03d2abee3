// Files by name, with the retry rule on "access denied". Presence and size come from a
// file's status (one call per question, never a listing of its directory).
#include "msgbase/file_helpers.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "util/path.h"

namespace tvx::msgbase {

namespace {

using platform::EntryInfo;
using platform::EntryKind;
using platform::FileHandle;

/// Tries `attempt` until it answers something other than "access denied" (or a file in use by
/// another program, which a host that tells them apart answers instead), at most kRetryCount
/// times; keeps the final status in `last`.
template <typename Attempt>
platform::Status Retried(platform::Status& last, Attempt attempt) {
  platform::Status status = platform::kAccessDenied;
  for (int tries = 0;
       tries < kRetryCount && (status == platform::kAccessDenied || status == platform::kInUse);
       ++tries) {
    status = attempt();
  }
  last = status;
  return status;
}

}  // namespace

FileHelpers::FileHelpers(platform::Platform& platform, const platform::Flavour& flavour)
    : m_platform(platform), m_flavour(flavour) {}

platform::Status FileHelpers::OpenRetried(std::string_view name, std::uint8_t mode,
                                          FileHandle& handle) {
  // Access is in the low bits of the mode byte: 0 read-only, anything else read/write.
  const auto access =
      (mode & 0x03) == 0 ? platform::Access::kReadOnly : platform::Access::kReadWrite;
  return Retried(m_last_file_error, [&] { return m_platform.OpenFile(name, access, handle); });
}

platform::Status FileHelpers::CreateRetried(std::string_view name, FileHandle& handle) {
  return Retried(m_last_file_error, [&] { return m_platform.CreateFile(name, handle); });
}

platform::Status FileHelpers::ReadRetried(FileHandle handle, std::span<char> buffer,
                                          std::size_t& count) {
  return Retried(m_last_file_error, [&] {
    count = 0;
    return m_platform.Read(handle, buffer, count);
  });
}

platform::Status FileHelpers::WriteRetried(FileHandle handle, std::span<const char> data) {
  return Retried(m_last_file_error, [&] { return m_platform.Write(handle, data); });
}

bool FileHelpers::FilePresent(std::string_view name) {
  EntryInfo info;
  if (m_platform.Stat(name, info) != platform::kOk) return false;
  return info.kind == EntryKind::kFile || info.kind == EntryKind::kDevice;
}

bool FileHelpers::DirectoryPresent(std::string_view directory) {
  if (m_flavour.directory_test == platform::DirectoryTest::kNulDevice) {
    // The NUL device is found inside every existing directory.
    return FilePresent(std::string(directory) + "Nul");
  }
  // The directory's own "." entry.
  std::vector<platform::DirEntry> found;
  if (m_platform.FindFiles(std::string(directory) + ".", platform::kAttrDirectory, found) !=
      platform::kOk) {
    return false;
  }
  return std::any_of(found.begin(), found.end(), [](const platform::DirEntry& entry) {
    return entry.name == "." && (entry.attributes & platform::kAttrDirectory) != 0;
  });
}

std::int32_t FileHelpers::FileSizeOf(std::string_view name) {
  EntryInfo info;
  if (m_platform.Stat(name, info) != platform::kOk || info.kind == EntryKind::kNone) return -1;
  if (info.kind == EntryKind::kDirectory) return 0;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(info.size, kLargest));
}

Status FileHelpers::ReadFileAt(std::string_view name, std::span<char> destination,
                               std::uint32_t offset) {
  if (!FilePresent(name)) return kStatusFileToReadMissing;
  return FromPlatform(ReadPresentFile(name, destination, offset));
}

platform::Status FileHelpers::ReadPresentFile(std::string_view name, std::span<char> destination,
                                              std::uint32_t offset) {
  FileHandle handle = platform::kNoHandle;
  if (OpenRetried(name, kOpenReadOnlyDenyNone, handle) != platform::kOk) return m_last_file_error;
  platform::File file(m_platform, handle);  // closed on every way out
  const platform::Status status = m_platform.Seek(handle, offset);
  if (status != platform::kOk) return status;
  std::size_t count = 0;
  if (ReadRetried(handle, destination, count) != platform::kOk) return m_last_file_error;
  // Fewer bytes than asked for is a failed read, as the system's block read reports it.
  if (count != destination.size()) return platform::kReadFault;
  return file.Close();
}

platform::Status FileHelpers::OpenOrCreate(std::string_view name, FileHandle& handle) {
  return FilePresent(name) ? OpenRetried(name, kOpenReadWriteDenyNone, handle)
                           : CreateRetried(name, handle);
}

Status FileHelpers::WriteFileAt(std::string_view name, std::span<const char> source,
                                std::uint32_t offset) {
  return FromPlatform(WriteOrCreate(name, source, offset));
}

platform::Status FileHelpers::WriteOrCreate(std::string_view name, std::span<const char> source,
                                            std::uint32_t offset) {
  FileHandle handle = platform::kNoHandle;
  const platform::Status opened = OpenOrCreate(name, handle);
  if (opened != platform::kOk) return opened;
  platform::File file(m_platform, handle);
  const platform::Status status = m_platform.Seek(handle, offset);
  if (status != platform::kOk) return status;
  if (!source.empty() && WriteRetried(handle, source) != platform::kOk) return m_last_file_error;
  return file.Close();
}

Status FileHelpers::ExtendFile(std::string_view name, std::uint32_t size) {
  return FromPlatform(ExtendWithZeros(name, size));
}

platform::Status FileHelpers::ExtendWithZeros(std::string_view name, std::uint32_t size) {
  constexpr std::size_t kChunk = 8000;
  const std::vector<char> zeros(kChunk, '\0');
  FileHandle handle = platform::kNoHandle;
  const platform::Status opened = OpenOrCreate(name, handle);
  if (opened != platform::kOk) return opened;
  platform::File file(m_platform, handle);
  std::uint64_t length = 0;
  platform::Status status = m_platform.Size(handle, length);
  if (status == platform::kOk) status = m_platform.Seek(handle, length);
  if (status != platform::kOk) return status;
  // Whole chunks while more than a chunk is missing, then the rest in one write.
  while (length + kChunk < size) {
    if (WriteRetried(handle, zeros) != platform::kOk) return m_last_file_error;
    length += kChunk;
  }
  if (length < size) {
    const auto rest = static_cast<std::size_t>(size - length);
    if (WriteRetried(handle, std::span(zeros).first(rest)) != platform::kOk) {
      return m_last_file_error;
    }
  }
  return file.Close();
}

std::string FileHelpers::UniqueFileName(std::string_view directory) {
  const std::string prefix = util::WithTrailingSeparator(directory);
  if (m_flavour.temporary_names == platform::TemporaryNames::kFromSystem) {
    // The system makes a new uniquely named file; the name is taken and the file given back.
    std::string name;
    FileHandle handle = platform::kNoHandle;
    if (m_platform.CreateUniqueFile(prefix, name, handle) != platform::kOk) return {};
    if (m_platform.Close(handle) != platform::kOk) return {};
    if (m_platform.DeleteFile(name) != platform::kOk) return {};
    return name;
  }
  for (int counter = 1; counter < 1000; ++counter) {
    std::string name = prefix + std::to_string(counter);
    if (!FilePresent(name)) return name;
  }
  return {};
}

bool FileHelpers::MakePath(std::string_view directory) {
  const std::string path = util::WithTrailingSeparator(directory);
  if (!DirectoryPresent(path)) {
    // Every level in turn, from the top; a level that exists already just fails.
    for (std::size_t i = 1; i < path.size(); ++i) {
      if (util::IsSeparator(path[i]) && path[i - 1] != ':') {
        std::ignore = m_platform.MakeDirectory(std::string_view(path).substr(0, i));
      }
    }
  }
  return DirectoryPresent(path);
}

}  // namespace tvx::msgbase
