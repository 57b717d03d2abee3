// The Win32 host's text rules: the drive remap, reserved device names, new names and the
// table of Win32 error codes.
//
// Sections: drive remap, names, status codes.
#include "platform/win32/win32_names.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/drive_entries.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::platform::win32 {

namespace {

// ASCII ranges only, so bytes above 0x7F never count as drive letters, whatever the locale or the
// signedness of char.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Looks at the first two characters alone: "C:", "C:X" and "C:\X" all pass, so a caller that needs
// a rooted path must check the third itself.
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

std::string WithBackslashes(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

/// Whether `host` is `folder` or lies below it, letters compared without regard to case.
bool IsInsideFolder(std::string_view host, std::string_view folder) {
  if (!util::StartsWithIgnoringCase(host, folder)) return false;
  // A bare prefix match would put "D:\mailbox" inside "D:\mail", so the match must end at a
  // separator. A root such as "D:\" brings its own. The index stays in range because the host is
  // longer than the folder here; the folder must not be empty.
  return host.size() == folder.size() || folder.back() == '\\' || host[folder.size()] == '\\';
}

}  // namespace

// ---- Drive remap ---------------------------------------------------------------------------

std::string NormalWindowsFolder(std::string_view text) {
  // Separators are unified first so that the loop need only look for "\". Its floor of three
  // characters keeps the root: "D:/fido/" gives "D:\fido", but "D:/" gives "D:\".
  std::string folder = WithBackslashes(text);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

bool IsAbsoluteWindowsPath(std::string_view text) {
  // "C:" and "C:X" are refused, since they depend on the drive's current folder.
  if (HasDrive(text)) return text.size() >= 3 && util::IsSeparator(text[2]);
  return text.size() >= 3 && util::IsSeparator(text[0]) && util::IsSeparator(text[1]) &&
         !util::IsSeparator(text[2]);
}

namespace {

/// Whether the remap takes an entry: one letter, "=", an absolute Windows folder.
bool IsTaken(const DriveEntry& entry) {
  // ParseRemap and RejectedDriveEntries both decide by this test, so an entry is either mapped or
  // reported, never both. The size test comes first because it guards the index.
  return entry.letter.size() == 1 && IsLetter(entry.letter[0]) &&
         IsAbsoluteWindowsPath(entry.folder);
}

}  // namespace

std::vector<DriveMapping> ParseRemap(std::string_view text) {
  std::vector<DriveMapping> drives;
  for (const DriveEntry& entry : SplitDriveEntries(text)) {
    if (!IsTaken(entry)) continue;
    const char drive = util::AsciiUpper(entry.letter[0]);
    // Erasing before adding keeps at most one mapping per letter: "C=D:\a;c=E:\b" leaves only C on
    // "E:\b".
    std::erase_if(drives, [drive](const DriveMapping& d) { return d.letter == drive; });
    drives.push_back({drive, NormalWindowsFolder(entry.folder)});
  }
  return drives;
}

std::string ApplyRemap(const std::vector<DriveMapping>& drives, std::string_view path) {
  if (HasDrive(path)) {
    // The stored letters must be upper case for this comparison to match; ParseRemap and the
    // Win32Platform constructor both store them so.
    const char letter = util::AsciiUpper(path[0]);
    const auto mapped = std::find_if(drives.begin(), drives.end(), [letter](const DriveMapping& d) {
      return d.letter == letter;
    });
    if (mapped != drives.end()) {
      // "C:" alone, "C:\X" and the drive-relative "C:X" all stand below the folder.
      std::string_view rest = path.substr(2);
      while (!rest.empty() && util::IsSeparator(rest.front())) rest.remove_prefix(1);
      std::string host = mapped->host_directory;
      if (!rest.empty()) {
        // A folder that is a drive root already ends in "\", so none is added. With C on
        // "D:\fido", "C:/net/a.msg" becomes "D:\fido\net/a.msg" here, and the conversion below
        // turns the last "/".
        if (host.back() != '\\') host.push_back('\\');
        host.append(rest);
      }
      return WithBackslashes(host);
    }
  }
  return WithBackslashes(path);
}

std::string ProgramFormOf(const std::vector<DriveMapping>& drives, std::string_view host) {
  const DriveMapping* best = nullptr;
  for (const DriveMapping& drive : drives) {
    if (!IsInsideFolder(host, drive.host_directory)) continue;
    // The longest folder wins, and on equal length the earlier mapping stays. With C on "D:\fido"
    // and E on "D:\fido\mail", "D:\fido\mail\net" comes out as "E:\NET".
    if (best == nullptr || drive.host_directory.size() > best->host_directory.size()) best = &drive;
  }
  if (best != nullptr) {
    std::string form{best->letter, ':'};
    // Cutting a root folder such as "D:\" takes the separator along, cutting "D:\fido" leaves it
    // in front. The loop evens this out, so exactly one "\" is put back.
    std::string_view rest = host.substr(best->host_directory.size());
    while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    if (!rest.empty()) form.append("\\").append(util::AsciiUpperCase(rest));
    return form;
  }
  if (host.size() == 3 && HasDrive(host) && host[2] == '\\') return std::string(host.substr(0, 2));
  return std::string(host);
}

// ---- Names ---------------------------------------------------------------------------------

DeviceNames DeviceNamesOfBuild(std::uint32_t build) {
  constexpr std::uint32_t kWindows11 = 22000;
  return build >= kWindows11 ? DeviceNames::kExactName : DeviceNames::kWithExtension;
}

bool IsReservedDeviceName(std::string_view name, DeviceNames rule) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
  // The base ends at the first dot, so "nul.tar.gz" is judged by "nul". It is trimmed once more
  // below, because "nul .txt" leaves a blank at its end.
  std::string_view base = name.substr(0, std::min(name.find('.'), name.size()));
  // Trailing dots are already gone, so a difference in length means a real extension: "nul.txt" is
  // turned down here, while "nul." still counts as the device.
  if (rule == DeviceNames::kExactName && base.size() != name.size()) return false;
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kPlain) {
    if (util::EqualsIgnoringCase(base, device)) return true;
  }
  constexpr char kSuperscriptTwo = '\xFD';  // code page 437's only superscript digit
  // The length of exactly four keeps "COM10" out, and the range from 1 keeps "COM0" out.
  if (base.size() == 4 && ((base[3] >= '1' && base[3] <= '9') || base[3] == kSuperscriptTwo)) {
    const std::string_view stem = base.substr(0, 3);
    return util::EqualsIgnoringCase(stem, "COM") || util::EqualsIgnoringCase(stem, "LPT");
  }
  return false;
}

FileId IdentityOf(std::uint64_t volume_serial, std::uint64_t low, std::uint64_t high) {
  // An odd factor is one-to-one modulo 2^64: distinct high halves give distinct devices.
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
  // With `high` 0 the product is 0, and the device is the plain volume serial.
  return FileId{volume_serial ^ (high * kOdd), low};
}

SplitName SplitLast(std::string_view path) {
  std::size_t split = util::LastSeparator(path);
  // In "C:X" the colon ends the directory part, so the drive is not taken for part of the name.
  if (split == std::string_view::npos && HasDrive(path)) split = 1;
  if (split == std::string_view::npos) return {{}, path};
  // The separator stays with the directory, so the two parts joined give `path` again, which
  // WithLowerLastComponent relies on. "C:\A\" gives an empty name. Both parts are views and live
  // no longer than the caller's text.
  return {path.substr(0, split + 1), path.substr(split + 1)};
}

std::string WithLowerLastComponent(std::string_view path) {
  const SplitName parts = SplitLast(path);
  // Only the name changes: "C:\Net\NEW.MSG" gives "C:\Net\new.msg".
  return std::string(parts.directory) + util::AsciiLowerCase(parts.name);
}

std::uint32_t TemporaryOwner(std::string_view name, std::string_view target_name) {
  constexpr std::string_view kEnd = ".$$$";
  // Any name starts with an empty target, so that case is refused first.
  if (target_name.empty() || !util::StartsWithIgnoringCase(name, target_name)) return 0;
  std::string_view rest = name.substr(target_name.size());
  if (!rest.starts_with('.') || !rest.ends_with(kEnd)) return 0;
  // "a.msg.1234-0badf00d.$$$" beside "a.msg" leaves "1234-0badf00d". If the rest is just ".$$$",
  // the length wraps round to npos and "$$$" is left, which the number parse below refuses.
  rest = rest.substr(1, rest.size() - 1 - kEnd.size());
  const std::size_t dash = rest.find('-');
  // Without a dash the count is npos and the whole rest is the process id, which serves the
  // shorter form of the name.
  const std::string_view digits = rest.substr(0, dash);
  if (dash != std::string_view::npos) {
    const std::string_view hex = rest.substr(dash + 1);
    if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != hex.npos) return 0;
  }
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // from_chars stops at the first character that is no digit, so the end is compared too: "12x"
  // gives 0, as do no digits and a number beyond 32 bits.
  return error == std::errc() && end == digits.data() + digits.size() ? pid : 0;
}

// ---- Console colours ----------------------------------------------------------------------

namespace {

// ANSI colour numbers (bit 0 red, bit 1 green, bit 2 blue) to the console's bits (blue 1,
// green 2, red 4).
std::uint16_t ConsoleColour(int ansi) {
  // Red and blue trade places while green keeps its bit: 3 (red and green) gives 6, 6 (green and
  // blue) gives 3.
  return static_cast<std::uint16_t>(((ansi & 1) != 0 ? 4 : 0) | ((ansi & 2) != 0 ? 2 : 0) |
                                    ((ansi & 4) != 0 ? 1 : 0));
}

// The low four bits of the attribute are the foreground, the next four the background. Codes
// without a branch here leave it unchanged.
void ApplySgr(int code, std::uint16_t initial, std::uint16_t& attribute) {
  constexpr std::uint16_t kForeground = 0x0F;
  constexpr std::uint16_t kBackground = 0xF0;
  constexpr std::uint16_t kBright = 0x08;
  if (code == 0) {
    attribute = initial;
  } else if (code == 1) {
    attribute = static_cast<std::uint16_t>(attribute | kBright);
  } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
    const std::uint16_t bright = code >= 90 ? kBright : 0;
    // The last digit is the colour in both ranges: on 0x07, code 31 gives 0x04 and code 91 gives
    // 0x0C.
    attribute =
        static_cast<std::uint16_t>((attribute & kBackground) | bright | ConsoleColour(code % 10));
  } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
    const std::uint16_t bright = code >= 100 ? kBright : 0;
    // The same bits, shifted into the background half: on 0x07, code 44 gives 0x17 and code 104
    // gives 0x97.
    attribute = static_cast<std::uint16_t>((attribute & kForeground) |
                                           ((bright | ConsoleColour(code % 10)) << 4U));
  } else if (code == 39) {
    attribute = static_cast<std::uint16_t>((attribute & kBackground) | (initial & kForeground));
  } else if (code == 49) {
    attribute = static_cast<std::uint16_t>((attribute & kForeground) | (initial & kBackground));
  }
}

}  // namespace

std::vector<ConsoleRun> SplitColourRuns(std::string_view text, std::uint16_t initial,
                                        std::uint16_t& current) {
  std::vector<ConsoleRun> runs;
  std::string piece;
  const auto flush = [&] {
    // Empty pieces make no run, so colour changes in direct succession leave nothing behind. The
    // clear below is needed because a moved-from string has no defined content.
    if (!piece.empty()) runs.push_back({std::move(piece), current});
    piece.clear();
  };
  std::size_t k = 0;
  while (k < text.size()) {
    if (text[k] != '\x1b') {
      piece.push_back(text[k++]);
      continue;
    }
    if (k + 1 >= text.size() || text[k + 1] != '[') {
      k += 2;  // a two-character escape: nothing the console could show
      continue;
    }
    // Parameters (digits and ";"), then one final character.
    std::size_t end = k + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) {
      ++end;
    }
    // A sequence cut off by the end of the text is dropped. Leaving the loop rather than the
    // function lets the last flush still deliver the text before it.
    if (end >= text.size()) break;
    if (text[end] == 'm') {
      // The text so far belongs to the old colour, so it must go out before `current` changes.
      flush();
      const std::string_view parameters = text.substr(k + 2, end - k - 2);
      // A missing number counts as 0, so "ESC [ m" resets like "ESC [ 0 m".
      int code = 0;
      for (const char c : parameters) {
        if (c == ';') {
          ApplySgr(code, initial, current);
          code = 0;
        } else {
          // Growth stops once the value reaches 1000, so it never passes 9999 and cannot overflow;
          // no such value matches a code.
          if (code < 1000) code = code * 10 + (c - '0');
        }
      }
      // The last parameter has no ";" behind it and is applied here.
      ApplySgr(code, initial, current);
    }
    k = end + 1;
  }
  flush();
  return runs;
}

// ---- Status codes --------------------------------------------------------------------------

Status StatusFromWin32Error(std::uint32_t error, Side side) {
  switch (error) {
    case 0:
      return kOk;
    case 2:  // ERROR_FILE_NOT_FOUND
      // OpenOrCreate goes on to create a file on this status alone; a missing folder must
      // therefore map to something else.
      return kFileNotFound;
    case 3:    // ERROR_PATH_NOT_FOUND
    case 15:   // ERROR_INVALID_DRIVE
    case 21:   // ERROR_NOT_READY (no medium)
    case 53:   // ERROR_BAD_NETPATH
    case 55:   // ERROR_DEV_NOT_EXIST
    case 67:   // ERROR_BAD_NET_NAME
    case 123:  // ERROR_INVALID_NAME (a character Windows does not allow in names)
    case 161:  // ERROR_BAD_PATHNAME
    case 267:  // ERROR_DIRECTORY (a file where a directory was named)
      return kPathNotFound;
    case 4:  // ERROR_TOO_MANY_OPEN_FILES
      return kTooManyOpenFiles;
    case 5:    // ERROR_ACCESS_DENIED
    case 16:   // ERROR_CURRENT_DIRECTORY
    case 19:   // ERROR_WRITE_PROTECT
    case 145:  // ERROR_DIR_NOT_EMPTY
      return kAccessDenied;
    case 32:   // ERROR_SHARING_VIOLATION (another program holds it without sharing)
    case 33:   // ERROR_LOCK_VIOLATION
    case 303:  // ERROR_DELETE_PENDING (deleted while another program holds it open)
      return kInUse;
    case 6:  // ERROR_INVALID_HANDLE
      return kInvalidHandle;
    case 17:  // ERROR_NOT_SAME_DEVICE
      return kNotSameDevice;
    case 23:    // ERROR_CRC
    case 25:    // ERROR_SEEK
    case 27:    // ERROR_SECTOR_NOT_FOUND
    case 31:    // ERROR_GEN_FAILURE
    case 64:    // ERROR_NETNAME_DELETED
    case 1117:  // ERROR_IO_DEVICE
      // Without a side the direction is unknown, and the general host error is given.
      return side == Side::kWrite ? kDiskWriteError : side == Side::kRead ? kReadFault : kHostError;
    case 30:  // ERROR_READ_FAULT
      return kReadFault;
    case 29:    // ERROR_WRITE_FAULT
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      return kDiskWriteError;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      // CreateFirstFree answers this status with another candidate name, and OpenOrCreate with a
      // second round.
      return kFileExists;
    case 111:  // ERROR_BUFFER_OVERFLOW
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return kNameTooLong;
    case 1921:  // ERROR_CANT_RESOLVE_FILENAME (a loop of links)
      return kUnsafeLink;
    default:
      // An unlisted code still counts as a failure, never as kOk.
      return kHostError;
  }
}

bool IsInUseError(std::uint32_t error) {
  // The side can be left out, since it matters only for device errors.
  return StatusFromWin32Error(error) == kInUse;
}

}  // namespace tvx::platform::win32

namespace tvx::platform {

std::vector<std::string> RejectedDriveEntries(std::string_view text) {
  std::vector<std::string> rejected;
  for (const DriveEntry& entry : SplitDriveEntries(text)) {
    // Entries come back in the order of the text. One that a later entry for the same letter
    // replaces is valid and not listed.
    if (!win32::IsTaken(entry)) rejected.emplace_back(entry.text);
  }
  return rejected;
}

}  // namespace tvx::platform
