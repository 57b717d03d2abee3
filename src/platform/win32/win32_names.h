// The Win32 host's name rules that need no system call: the drive remap of TOLVANIX_DRIVES,
// the device names that Windows reserves in every directory, the spelling of a new name, and
// the table of Win32 error codes. Kept apart from the calls so that they read (and test) as
// plain text functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_platform.h"
#include "platform/platform.h"

namespace tvx::platform::win32 {

// ---- Drive remap ---------------------------------------------------------------------------
// On Windows a DOS path is the host path. TOLVANIX_DRIVES may still put a drive letter onto
// another folder ("C=D:\fido;E=\\server\share\mail"), for a system moved from another machine
// and for tests that run in a scratch folder. Unset or empty: no remap.

/// Parses a remap text. Entries that are not LETTER=ABSOLUTE-WINDOWS-FOLDER ("D:\x", "\\srv\x")
/// are skipped; a letter given twice takes the later folder. No valid entry: an empty list.
std::vector<DriveMapping> ParseRemap(std::string_view text);

/// A folder with "\" separators and none at its end, except the one of a drive root ("D:\").
std::string NormalWindowsFolder(std::string_view text);

/// Whether `text` is an absolute Windows folder: a drive letter, ":" and a separator, or a
/// UNC name ("\\server\share").
bool IsAbsoluteWindowsPath(std::string_view text);

/// The host path of a program path: a remapped drive replaced by its folder, "/" turned into
/// "\". Paths on drives that are not remapped, UNC and relative paths stay as they are.
std::string ApplyRemap(const std::vector<DriveMapping>& drives, std::string_view path);

/// The program's form of a host directory: the remapped drive whose folder holds it (the
/// longest folder wins, letters compared without regard to case) in front of the rest in upper
/// case, as DOS reports it and as the POSIX host's drive map does ("C:\NET"; the folder itself
/// gives "C:"); without a remap a drive root "X:\" as "X:", anything else as the system
/// spells it.
std::string ProgramFormOf(const std::vector<DriveMapping>& drives, std::string_view host);

// ---- Names ---------------------------------------------------------------------------------

/// How the running system tells a device name: up to Windows 10 a device name with an
/// extension is the device too ("nul.txt"); Windows 11 (build 22000) takes only the name
/// itself, and "nul.txt" is a file.
enum class DeviceNames { kWithExtension, kExactName };

/// The rule of the Windows build `build` (RtlGetVersion's build number).
DeviceNames DeviceNamesOfBuild(std::uint32_t build);

/// Whether a last component names one of the devices Windows reserves in every directory:
/// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (the superscript digits too, code page 437's
/// 0xFD for COM² and LPT²; ¹ and ³ have no place in code page 437), CONIN$, CONOUT$, any case,
/// trailing blanks and dots ignored as Windows ignores them; with an extension ("nul.txt") as
/// `rule` says.
bool IsReservedDeviceName(std::string_view name, DeviceNames rule = DeviceNames::kWithExtension);

/// Whether a reparse tag makes its entry another name for something else (a symbolic link, a
/// junction, a WSL link: IsReparseTagNameSurrogate), which the program never follows as a
/// last name. Any other tag (a cloud placeholder, a deduplicated file) is a file that its
/// file system filter shows as it is.
inline bool IsNameSurrogateTag(std::uint32_t tag) {
  return (tag & 0x20000000U) != 0;
}

/// A file's identity from its volume serial and its 128-bit file id (`high` 0 where the file
/// system gives 64 bits): `file_number` the low half of the id, `device` the serial with the
/// high half mixed in by a one-to-one step, so that two files of one volume whose ids differ in
/// either half never compare equal (ReFS ids differ in the high half).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file_number = 0;
};
FileId IdentityOf(std::uint64_t volume_serial, std::uint64_t low, std::uint64_t high);

/// The directory part and the last component of a search pattern or path ("C:\A\*.MSG" gives
/// "C:\A\" and "*.MSG"; "C:*.*" gives "C:" and "*.*").
struct SplitName {
  std::string_view directory;
  std::string_view name;
};
SplitName SplitLast(std::string_view path);

/// `path` with its last component in lower case (ASCII letters): how a new name is spelled.
std::string WithLowerLastComponent(std::string_view path);

/// The process id that the name of a temporary file beside the file `target_name` holds:
/// "<target_name>.<pid>-<8 hex>.$$$" as this host makes them, or "<target_name>.<pid>.$$$",
/// letters compared without regard to case. 0 when `name` is no such temporary.
std::uint32_t TemporaryOwner(std::string_view name, std::string_view target_name);

// ---- Console colours ----------------------------------------------------------------------
// Where the console cannot interpret ANSI sequences (before Windows 10), the colours of the
// renderers' lines are set through the console's text attribute instead.

/// A piece of output: its text, and the console attribute to show it in.
struct ConsoleRun {
  std::string text;
  std::uint16_t attribute = 0;
};

/// Splits output into runs of one colour: "ESC [ ... m" (select graphic rendition) changes the
/// attribute, starting from `current` and updating it (0 resets to `initial`, 30-37/90-97 set
/// the foreground, 40-47/100-107 the background, 1 makes the foreground bright); every other
/// escape sequence is dropped.
std::vector<ConsoleRun> SplitColourRuns(std::string_view text, std::uint16_t initial,
                                        std::uint16_t& current);

// ---- Status codes --------------------------------------------------------------------------

/// What a failed call was doing, where one Win32 error means different things (a device
/// error on read is a read fault, on write a disk write error).
enum class Side { kRead, kWrite, kOther };

/// The one mapping of Win32 error codes (GetLastError) onto the DOS status codes of
/// platform.h. Win32 kept the DOS numbers for the DOS errors, so most pass unchanged.
Status StatusFromWin32Error(std::uint32_t error, Side side = Side::kOther);

/// Whether a Win32 error tells that another program holds the file (a sharing or lock
/// violation, a delete pending until its holder closes it): what a rename, replacement or
/// delete waits out.
bool IsInUseError(std::uint32_t error);

}  // namespace tvx::platform::win32
