// The Win32 host's changes of names (win32_platform.h): deletes, the rename that never
// replaces, the atomic replacement, and the flushes that make them durable.
//
// Scanners, the indexer, sync clients and tossers hold files open for moments at a time, and
// a file held without delete sharing cannot be renamed, replaced or deleted meanwhile: each of
// these steps is tried again while the system answers that another program holds the file,
// for about two seconds in short waits, then fails "in use by another program". A rename goes
// through the source's own handle with POSIX semantics where the system and the volume have
// them (Windows 10 1607 and later, NTFS), so that a reader that shares deleting does not stop
// the replacement of the file it reads; elsewhere it is MoveFileExW. The handle is then
// flushed (FlushFileBuffers), which on NTFS writes the file system's log, the rename with it.
#include "platform/win32/win32_calls.h"  // first: it brings <windows.h>

#include <cstddef>
#include <vector>

#include "platform/win32/win32_platform.h"

namespace tvx::platform {

using namespace win32;  // the helpers of win32_calls.h

namespace {

// About two seconds in all, counted in tries rather than by the clock.
constexpr int kInUseTries = 40;
constexpr DWORD kInUseWaitMilliseconds = 50;

/// Runs `attempt` (a call answering a Win32 error, 0 for success) again while `in_use` says
/// that another program holds the file, up to kInUseTries times in all.
template <typename Attempt, typename InUse>
DWORD RetriedWhileInUse(Attempt attempt, InUse in_use) {
  DWORD error = attempt();
  for (int tries = 1; tries < kInUseTries && error != 0 && in_use(error); ++tries) {
    ::Sleep(kInUseWaitMilliseconds);
    error = attempt();
  }
  return error;
}

DWORD ErrorOf(BOOL done) {
  return done != 0 ? 0 : ::GetLastError();
}

/// FILE_RENAME_INFO with the flags of FileRenameInfoEx (the first member is a BOOLEAN of the
/// classic call, a DWORD of flags in the new one; the layout is the same).
struct RenameInformation {
  DWORD flags;
  HANDLE root;
  DWORD length;
  WCHAR name[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
// The information class of the call (the headers name it only for newer targets).
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

/// Renames the open file `file` to the full path `to` with POSIX semantics: the name changes
/// at once, also when another program holds the replaced file with delete sharing.
DWORD PosixRename(HANDLE file, const std::wstring& to, bool replace) {
  const std::size_t bytes = to.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(RenameInformation, name) + bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
  info->flags = kRenamePosixSemantics | (replace ? kRenameReplaceIfExists : 0);
  info->root = nullptr;
  info->length = static_cast<DWORD>(bytes);
  std::memcpy(info->name, to.c_str(), bytes + sizeof(wchar_t));
  return ErrorOf(::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                              static_cast<DWORD>(buffer.size())));
}

/// One try of moving `from` to `to` (replacing a file there when `replace`), the moved file's
/// handle flushed afterwards where it could be opened for writing. A Win32 error, 0 when moved.
DWORD MoveOnce(const std::wstring& from, const std::wstring& to, bool replace) {
  constexpr DWORD kMoveAccess = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
  constexpr DWORD kFlags = FILE_FLAG_OPEN_REPARSE_POINT;  // a link moves as itself
  HANDLE file = ::CreateFileW(from.c_str(), kMoveAccess | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, kFlags, nullptr);
  bool flushable = file != INVALID_HANDLE_VALUE;
  // A read-only file, or one a reader holds without write sharing, still moves, unflushed.
  if (file == INVALID_HANDLE_VALUE &&
      (::GetLastError() == ERROR_ACCESS_DENIED || IsInUseError(::GetLastError()))) {
    file = ::CreateFileW(from.c_str(), kMoveAccess, kShareAll, nullptr, OPEN_EXISTING, kFlags,
                         nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
  // A system or volume without the POSIX rename (before Windows 10 1607, FAT, exFAT, network
  // drives, wine) answers "invalid parameter" or "not supported"; any refusal of it is asked
  // again the classic way, whose answer is the one that counts.
  DWORD error = PosixRename(file, FullPath(to), replace);
  if (error != 0) {
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0;
    error = ErrorOf(::MoveFileExW(from.c_str(), to.c_str(), flags));
  }
  // A failed flush leaves the rename made all the same; SyncDirectory follows where it counts.
  if (error == 0 && flushable) ::FlushFileBuffers(file);
  ::CloseHandle(file);
  return error;
}

/// Whether `path` is held by another program that shares no deleting: what a replacement's
/// "access denied" means when the replaced file is not read-only.
bool HeldWithoutDeleteSharing(const std::wstring& path) {
  const HANDLE probe = ::CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  return IsInUseError(::GetLastError());
}

}  // namespace

Status Win32Platform::DeleteFile(std::string_view path) {
  if (const Status status = NotADevice(path); status != kOk) return status;
  const std::wstring wide = Wide(path);
  Attributes attributes;
  if (const Status status = ReadAttributes(wide, attributes); status != kOk) return status;
  if (attributes.IsDirectory()) return kAccessDenied;
  const DWORD error =
      RetriedWhileInUse([&] { return ErrorOf(::DeleteFileW(wide.c_str())); }, IsInUseError);
  return StatusFromWin32Error(error);
}

Status Win32Platform::RenameFile(std::string_view from, std::string_view to, NewName new_name) {
  std::wstring source;
  if (const Status status = MoveSource(from, to, source); status != kOk) return status;
  // DOS never replaces: a target in any spelling (the source itself too) is access denied.
  Attributes present;
  const Status target = ReadAttributes(Wide(to), present);
  if (target == kOk) return kAccessDenied;
  if (target != kFileNotFound) return target;
  const std::wstring wide_to =
      Wide(new_name == NewName::kAsGiven ? std::string(to) : win32::WithLowerLastComponent(to));
  const DWORD error =
      RetriedWhileInUse([&] { return MoveOnce(source, wide_to, false); }, IsInUseError);
  const Status status = StatusFromWin32Error(error);
  return status == kFileExists ? kAccessDenied : status;
}

Status Win32Platform::ReplaceFile(std::string_view from, std::string_view to, NewName new_name) {
  std::wstring source;
  if (const Status status = MoveSource(from, to, source); status != kOk) return status;
  std::wstring target = Wide(to);
  Attributes present;
  const Status target_status = ReadAttributes(target, present);
  const bool replacing = target_status == kOk;
  if (replacing) {
    if (present.IsDirectory()) return kAccessDenied;
    if (const Status status = KeepPrivateAccessList(target, source); status != kOk) return status;
    // The replaced file's name stays as it stands on the disk.
    const std::wstring spelling = SpellingOnDisk(target);
    const std::size_t split = target.find_last_of(L"\\:");
    if (!spelling.empty()) {
      target =
          (split == std::wstring::npos ? std::wstring() : target.substr(0, split + 1)) + spelling;
    }
  } else if (target_status != kFileNotFound) {
    return target_status;
  } else if (new_name == NewName::kLowerCase) {
    target = Wide(win32::WithLowerLastComponent(to));
  }
  // The classic replacement answers "access denied" while another program holds the replaced
  // file; a read-only one stays refused at once.
  const bool may_be_held = replacing && (present.bits & FILE_ATTRIBUTE_READONLY) == 0;
  const DWORD error = RetriedWhileInUse([&] { return MoveOnce(source, target, true); },
                                        [&](DWORD answer) {
                                          return IsInUseError(answer) ||
                                                 (answer == ERROR_ACCESS_DENIED && may_be_held);
                                        });
  if (error == ERROR_ACCESS_DENIED && may_be_held && HeldWithoutDeleteSharing(target)) {
    return kInUse;
  }
  return StatusFromWin32Error(error);
}

// The folder's own handle (backup semantics opens a folder) is flushed: NTFS then writes its
// log, with the renames and creations in the folder. A volume that refuses it (FAT, exFAT and
// network drives have no such flush; an account may lack the right to open the folder for
// writing) is left as it is: its renames were flushed with their files' handles where that
// could be done.
Status Win32Platform::SyncDirectory(std::string_view directory) {
  if (const Status status = DirectoryExists(directory); status != kOk) return status;
  const std::wstring wide = directory.empty() ? std::wstring(L".") : Wide(directory);
  const HANDLE folder = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return kOk;
  ::FlushFileBuffers(folder);
  ::CloseHandle(folder);
  return kOk;
}

// Windows has no flush of a whole volume for an ordinary account: each file's buffers are
// flushed through a handle of its own, each folder as above.
Status Win32Platform::SyncPaths(std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    EntryInfo info;
    if (Stat(path, info) != kOk || info.kind == EntryKind::kNone) continue;
    if (info.kind == EntryKind::kDirectory) {
      if (const Status status = SyncDirectory(path); status != kOk) return status;
      continue;
    }
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;  // a read-only file: nothing of ours to flush
    const bool flushed = ::FlushFileBuffers(file) != 0;
    const DWORD error = flushed ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (!flushed) return StatusFromWin32Error(error);
  }
  return kOk;
}

}  // namespace tvx::platform
