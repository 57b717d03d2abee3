// The platform contract on the Win32 host, one table or one group of cases per rule: the text
// rules that need no system call (remap, reserved names, the error table, console colours),
// then the host itself over a scratch folder mapped as C: (exclusive create, the rename that
// never replaces, the atomic replacement, the attribute-mask search, names through code page
// 437, devices, free space, text lines, unique names, long paths). The tests look at the disk
// with std::filesystem, past the platform, to see what really happened.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>  // SetFileAttributesW, to give the scratch files their attributes

#include <aclapi.h>  // a private access list on a scratch file
#undef CreateFile
#undef DeleteFile
#undef GetCurrentDirectory

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "platform/host_platform.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_process.h"
#include "support/scratch_folder.h"

namespace tvx::platform::test {
namespace {

namespace fs = std::filesystem;
using tvx::test::ScratchFolder;

// ---- Text rules ----------------------------------------------------------------------------

TEST(Win32Remap, ParsedAppliedAndReportedBack) {
  // Five entries go in and two come out. The relative target and the one without a drive or share
  // are dropped, and the second entry for c replaces the first and takes its place at the end, so
  // E comes before C.
  const std::vector<DriveMapping> drives =
      win32::ParseRemap(" c = D:\\Fido\\ ; x=relative; E=\\\\srv\\share\\mail;Q=/unix;c=D:\\FIDO2");
  ASSERT_EQ(drives.size(), 2U);
  EXPECT_EQ(drives[0].letter, 'E');
  EXPECT_EQ(drives[0].host_directory, "\\\\srv\\share\\mail");
  EXPECT_EQ(drives[1].letter, 'C');
  EXPECT_EQ(drives[1].host_directory, "D:\\FIDO2");
  EXPECT_TRUE(win32::ParseRemap("").empty());

  // The F mapping ends in a separator because it is a drive root, and F:\x must still come out
  // with a single one. Drives without a mapping, relative paths and network shares keep their
  // place, and forward slashes become backslashes.
  const std::vector<DriveMapping> map = {{'C', "D:\\fido"}, {'F', "F:\\"}};
  const struct {
    const char* path;
    const char* host;
  } applied[] = {
      {"C:\\OUT\\a.flo", "D:\\fido\\OUT\\a.flo"},
      {"c:/out/a.flo", "D:\\fido\\out\\a.flo"},
      {"C:", "D:\\fido"},
      {"C:NET\\x", "D:\\fido\\NET\\x"},
      {"F:\\x", "F:\\x"},
      {"E:\\x", "E:\\x"},
      {"rel/x", "rel\\x"},
      {"\\\\srv\\s\\x", "\\\\srv\\s\\x"},
  };
  for (const auto& c : applied) EXPECT_EQ(win32::ApplyRemap(map, c.path), c.host) << c.path;

  // The way back ignores case when it matches a host folder, but the match must end at a whole
  // component: D:\fidonet does not lie under D:\fido. A path that gets a drive form has its
  // remainder in upper case, while one without a mapping keeps its spelling.
  const struct {
    const char* host;
    const char* form;
  } reported[] = {
      {"D:\\fido", "C:"},
      {"d:\\FIDO\\net", "C:\\NET"},
      {"D:\\fidonet", "D:\\fidonet"},
      {"F:\\", "F:"},
      {"F:\\x", "F:\\X"},
      {"G:\\", "G:"},
      {"\\\\srv\\s", "\\\\srv\\s"},
  };
  for (const auto& c : reported) EXPECT_EQ(win32::ProgramFormOf(map, c.host), c.form) << c.host;
}

TEST(Win32Names, ReservedDevicesAndNewNames) {
  // Up to Windows 10 a device name with an extension is the device; Windows 11 (build 22000)
  // takes the name alone. The superscript digit of code page 437 (0xFD, "²") makes a port
  // name on every version.
  EXPECT_EQ(win32::DeviceNamesOfBuild(19045), win32::DeviceNames::kWithExtension);
  EXPECT_EQ(win32::DeviceNamesOfBuild(22000), win32::DeviceNames::kExactName);
  const struct {
    const char* name;
    bool up_to_windows_10;
    bool windows_11;
  } cases[] = {
      {"NUL", true, true},       {"nul", true, true},
      {"Nul.txt", true, false},  {"CON", true, true},
      {"con.msg", true, false},  {"AUX", true, true},
      {"PRN", true, true},       {"COM1", true, true},
      {"lpt9.flo", true, false}, {"NUL .", true, true},
      {"nul.", true, true},      {"CONOUT$", true, true},
      {"COM\xFD", true, true},   {"lpt\xFD.txt", true, false},
      {"COM\xFC", false, false}, {"COM0", false, false},
      {"COM10", false, false},   {"NULL", false, false},
      {"CONSOLE", false, false}, {"a.nul", false, false},
      {"", false, false},        {"03e71234.flo", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::IsReservedDeviceName(c.name, win32::DeviceNames::kWithExtension),
              c.up_to_windows_10)
        << c.name;
    EXPECT_EQ(win32::IsReservedDeviceName(c.name, win32::DeviceNames::kExactName), c.windows_11)
        << c.name;
  }

  EXPECT_EQ(win32::WithLowerLastComponent("C:\\FIDO\\OUT.BAK"), "C:\\FIDO\\out.bak");
  EXPECT_EQ(win32::WithLowerLastComponent("C:TOLVANIX.LOG"), "C:tolvanix.log");
  EXPECT_EQ(win32::WithLowerLastComponent("A.B"), "a.b");
  EXPECT_EQ(win32::SplitLast("C:\\A\\*.MSG").directory, "C:\\A\\");
  EXPECT_EQ(win32::SplitLast("C:*.*").directory, "C:");
  EXPECT_EQ(win32::SplitLast("C:*.*").name, "*.*");
}

TEST(Win32Names, ErrorTable) {
  const struct {
    std::uint32_t error;
    win32::Side side;
    Status status;
  } cases[] = {
      {0, win32::Side::kOther, kOk},
      {2, win32::Side::kOther, kFileNotFound},
      {3, win32::Side::kOther, kPathNotFound},
      {15, win32::Side::kOther, kPathNotFound},   // invalid drive
      {267, win32::Side::kOther, kPathNotFound},  // a file where a folder was named
      {123, win32::Side::kOther, kPathNotFound},  // a character names cannot hold
      {4, win32::Side::kOther, kTooManyOpenFiles},
      {5, win32::Side::kOther, kAccessDenied},
      {32, win32::Side::kOther, kInUse},         // sharing violation
      {33, win32::Side::kOther, kInUse},         // lock violation
      {303, win32::Side::kOther, kInUse},        // delete pending
      {19, win32::Side::kOther, kAccessDenied},  // write protected
      {6, win32::Side::kOther, kInvalidHandle},
      {17, win32::Side::kOther, kNotSameDevice},
      {30, win32::Side::kOther, kReadFault},
      {1117, win32::Side::kRead, kReadFault},
      {1117, win32::Side::kWrite, kDiskWriteError},
      {112, win32::Side::kWrite, kDiskWriteError},  // disk full
      {39, win32::Side::kOther, kDiskWriteError},
      {1295, win32::Side::kOther, kDiskWriteError},  // quota
      {80, win32::Side::kOther, kFileExists},
      {183, win32::Side::kOther, kFileExists},
      {206, win32::Side::kOther, kNameTooLong},
      {1921, win32::Side::kOther, kUnsafeLink},
      {87, win32::Side::kOther, kHostError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::StatusFromWin32Error(c.error, c.side), c.status) << c.error;
  }
}

TEST(Win32Names, IdentityTagsAndTemporaries) {
  // The 128-bit file id: ids that differ in either half are two files (ReFS gives ids that
  // differ in the high half alone); a 64-bit index is the id with a high half of 0.
  const win32::FileId ntfs = win32::IdentityOf(0x1234, 0x50000000000007ULL, 0);
  EXPECT_EQ(ntfs.device, 0x1234U);
  EXPECT_EQ(ntfs.file_number, 0x50000000000007ULL);
  const struct {
    std::uint64_t serial, low, high;
  } ids[] = {{1, 7, 0}, {1, 7, 1}, {1, 7, 2}, {1, 8, 1}, {2, 7, 0}, {2, 7, 1}};
  for (const auto& a : ids) {
    for (const auto& b : ids) {
      const win32::FileId x = win32::IdentityOf(a.serial, a.low, a.high);
      const win32::FileId y = win32::IdentityOf(b.serial, b.low, b.high);
      const bool same_file = a.serial == b.serial && a.low == b.low && a.high == b.high;
      EXPECT_EQ(x.device == y.device && x.file_number == y.file_number, same_file)
          << a.serial << ":" << a.low << ":" << a.high << " " << b.serial << ":" << b.low << ":"
          << b.high;
    }
  }

  // Links are never followed; placeholders and deduplicated files are read through their
  // filter.
  const struct {
    std::uint32_t tag;
    bool link;
  } tags[] = {
      {0xA000000CU, true},   // IO_REPARSE_TAG_SYMLINK
      {0xA0000003U, true},   // IO_REPARSE_TAG_MOUNT_POINT (junction)
      {0xA000001DU, true},   // IO_REPARSE_TAG_LX_SYMLINK
      {0x9000601AU, false},  // IO_REPARSE_TAG_CLOUD_6 (a OneDrive placeholder)
      {0x80000013U, false},  // IO_REPARSE_TAG_DEDUP
      {0x80000023U, false},  // IO_REPARSE_TAG_AF_UNIX
  };
  for (const auto& c : tags) EXPECT_EQ(win32::IsNameSurrogateTag(c.tag), c.link) << c.tag;

  const struct {
    const char* name;
    std::uint32_t pid;
  } temporaries[] = {
      {"tolvanix.cfg.1234-0123abcd.$$$", 1234},
      {"TOLVANIX.CFG.77.$$$", 77},
      {"tolvanix.cfg.1234-0123ABCD.$$$", 1234},
      {"tolvanix.cfg.1234-0123abc.$$$", 0},
      {"tolvanix.cfg.-0123abcd.$$$", 0},
      {"tolvanix.cfg.12x4.$$$", 0},
      {"tolvanix.cfg.1234-0123abcd.tmp", 0},
      {"tolvanix.cfgx.1234.$$$", 0},
      {"other.cfg.1234.$$$", 0},
      {"tolvanix.cfg.99999999999.$$$", 0},
  };
  for (const auto& c : temporaries) {
    EXPECT_EQ(win32::TemporaryOwner(c.name, "Tolvanix.Cfg"), c.pid) << c.name;
  }
}

TEST(Win32Console, ColourSequencesBecomeAttributes) {
  std::uint16_t current = 0x07;
  // The second argument is the attribute that a reset returns to, and current carries the colour
  // in and out across calls. Sequence 93 gives bright yellow (0x0E) and 44 a blue background
  // (0x10), together 0x1E. The screen clearing sequence leaves no text, and the closing 31 has no
  // text after it, so neither adds a run.
  const std::vector<win32::ConsoleRun> runs = win32::SplitColourRuns(
      "plain\x1b[93;44mbright yellow on blue\x1b[0m\x1b[2Jback\x1b[31m", 0x07, current);
  ASSERT_EQ(runs.size(), 3U);
  EXPECT_EQ(runs[0].text, "plain");
  EXPECT_EQ(runs[0].attribute, 0x07);
  EXPECT_EQ(runs[1].text, "bright yellow on blue");
  EXPECT_EQ(runs[1].attribute, 0x1E);  // background blue (1), foreground red+green+bright
  EXPECT_EQ(runs[2].text, "back");
  EXPECT_EQ(runs[2].attribute, 0x07);
  EXPECT_EQ(current, 0x04);  // the last sequence holds for the next write
}

// ---- The host ------------------------------------------------------------------------------

/// The rule of device names of the running system, from its build number.
win32::DeviceNames RunningDeviceNames() {
  using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  const FARPROC address = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (address != nullptr) {
    reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void (*)()>(address))(&info);
  }
  return win32::DeviceNamesOfBuild(info.dwBuildNumber);
}

class Win32HostTest : public ::testing::Test {
 protected:
  // The scratch folder must be declared before the reference below it, since members are
  // initialised in declaration order and the reference comes from this object.
  ScratchFolder scratch;
  Platform& host = scratch.host();

  /// Writes a whole file through the platform.
  Status Put(std::string_view path, std::string_view content) {
    FileHandle handle = kNoHandle;
    if (const Status status = host.CreateFile(path, handle); status != kOk) return status;
    // The handle is closed even when the write failed, so that a failed test does not hold the
    // file open. The write's status is reported first, as the earlier cause.
    const Status written = host.Write(handle, content);
    const Status closed = host.Close(handle);
    return written != kOk ? written : closed;
  }
  std::vector<std::string> Found(std::string_view pattern, std::uint8_t mask) {
    std::vector<DirEntry> found;
    // A search without a match must also return kOk with an empty list, so this helper does not
    // suit a missing folder. The names keep the order the platform gave them, and the tests
    // compare that order too.
    EXPECT_EQ(host.FindFiles(pattern, mask, found), kOk) << pattern;
    std::vector<std::string> names;
    for (const DirEntry& entry : found) names.push_back(entry.name);
    return names;
  }
  void SetAttributes(std::string_view relative, std::uint32_t bits) {
    const std::wstring wide = scratch.Host(relative).wstring();
    // A failed ASSERT returns from this helper alone; the test that called it goes on, with the
    // failure recorded.
    ASSERT_NE(::SetFileAttributesW(wide.c_str(), bits), 0) << relative;
  }
};

TEST_F(Win32HostTest, ExclusiveCreateAndNewNamesInLowerCase) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.CreateNewFile("C:\\NEW.MSG", handle), kOk);
  ASSERT_EQ(host.Close(handle), kOk);
  // The program asked for NEW.MSG, and the disk shows that a newly made name is stored in lower
  // case.
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{"new.msg"});
  EXPECT_EQ(host.CreateNewFile("C:\\new.msg", handle), kFileExists);
  // A device name counts as existing already, so an exclusive create refuses it with the same
  // status as a real file. Both refusals leave the handle at kNoHandle.
  EXPECT_EQ(host.CreateNewFile("C:\\NUL", handle), kFileExists);
  EXPECT_EQ(handle, kNoHandle);
  // An existing file keeps its spelling when it is emptied.
  scratch.WriteFile("Keep.TXT", "old");
  ASSERT_EQ(Put("C:\\KEEP.TXT", "new"), kOk);
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"Keep.TXT", "new.msg"}));
  EXPECT_EQ(scratch.ReadFile("Keep.TXT"), "new");
}

TEST_F(Win32HostTest, RenameNeverReplacesAndReplaceIsAtomic) {
  scratch.WriteFile("a.txt", "A");
  scratch.WriteFile("B.TXT", "B");
  // The target differs from B.TXT in case alone and still counts as taken. The next case goes
  // further: a file cannot be renamed to another spelling of its own name.
  EXPECT_EQ(host.RenameFile("C:\\a.txt", "C:\\b.txt"), kAccessDenied);
  EXPECT_EQ(host.RenameFile("C:\\a.txt", "C:\\A.TXT"), kAccessDenied);  // itself, other case
  EXPECT_EQ(host.RenameFile("C:\\none.txt", "C:\\c.txt"), kFileNotFound);
  // A missing source gives kFileNotFound, while a missing target folder gives kPathNotFound, so a
  // caller can tell the two apart.
  EXPECT_EQ(host.RenameFile("C:\\a.txt", "C:\\NODIR\\c.txt"), kPathNotFound);
  EXPECT_EQ(scratch.ReadFile("a.txt"), "A");
  EXPECT_EQ(scratch.ReadFile("B.TXT"), "B");
  ASSERT_EQ(host.RenameFile("C:\\a.txt", "C:\\C.TXT"), kOk);
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"B.TXT", "c.txt"}));

  // The replaced file keeps its name as it stands; a new one is named as asked.
  ASSERT_EQ(host.ReplaceFile("C:\\c.txt", "C:\\b.txt", NewName::kLowerCase), kOk);
  // c.txt has moved over B.TXT: one name is left, in the spelling of the replaced file, with the
  // content "A" of the source.
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{"B.TXT"});
  EXPECT_EQ(scratch.ReadFile("B.TXT"), "A");
  // No file has the target name here, so the last argument decides the spelling: kAsGiven keeps
  // Given.Txt, and kLowerCase in the next step turns LOWER.TXT into lower.txt.
  ASSERT_EQ(host.ReplaceFile("C:\\B.TXT", "C:\\Given.Txt", NewName::kAsGiven), kOk);
  ASSERT_EQ(host.ReplaceFile("C:\\Given.Txt", "C:\\LOWER.TXT", NewName::kLowerCase), kOk);
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{"lower.txt"});
  scratch.MakeDirs("dir");
  EXPECT_EQ(host.ReplaceFile("C:\\lower.txt", "C:\\DIR", NewName::kLowerCase), kAccessDenied);
}

TEST_F(Win32HostTest, AFileHeldOpenCanBeRenamedAndDeletedByOthers) {
  scratch.WriteFile("held.pkt", "data");
  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.OpenFile("C:\\HELD.PKT", Access::kReadOnly, handle), kOk);
  // Another program (the mailer) renames and deletes it while this one reads.
  std::error_code error;
  // Windows allows this rename and the removal below only if the open handle shares delete access,
  // so a platform that opened files without that sharing would fail here.
  fs::rename(scratch.Host("held.pkt"), scratch.Host("sent.pkt"), error);
  EXPECT_FALSE(error) << error.message();
  fs::remove(scratch.Host("sent.pkt"), error);
  EXPECT_FALSE(error) << error.message();
  std::string buffer(16, '\0');
  std::size_t count = 0;
  // The open handle still reaches the data after the name is gone. The buffer is larger than the
  // file, so count, here 4, marks how much of it was filled.
  EXPECT_EQ(host.Read(handle, buffer, count), kOk);
  EXPECT_EQ(buffer.substr(0, count), "data");
  EXPECT_EQ(host.Close(handle), kOk);
  // A second close of the same handle must be reported as kInvalidHandle instead of passing as a
  // success.
  EXPECT_EQ(host.Close(handle), kInvalidHandle);
}

TEST_F(Win32HostTest, SearchSelectsByTheRealAttributes) {
  scratch.WriteFile("plain.msg", "12345");
  scratch.WriteFile("hidden.msg", "");
  scratch.WriteFile("system.msg", "");
  scratch.WriteFile("readonly.msg", "");
  scratch.WriteFile("LongFileName.Message", "");
  scratch.MakeDirs("sub.msg");
  SetAttributes("hidden.msg", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes("system.msg", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes("readonly.msg", FILE_ATTRIBUTE_READONLY);

  // With a mask of 0, hidden files, system files and folders are left out, but a read-only file is
  // still listed. A mask bit adds entries to the plain ones: kAttrHidden brings in hidden.msg and
  // still omits system.msg and the folder.
  EXPECT_EQ(Found("C:\\*.MSG", 0), (std::vector<std::string>{"plain.msg", "readonly.msg"}));
  EXPECT_EQ(Found("C:\\*.msg", kAttrHidden),
            (std::vector<std::string>{"hidden.msg", "plain.msg", "readonly.msg"}));
  // The pattern *.* also matches names without a dot in the middle, such as the two folder
  // entries. The expected order is by byte value, so the capital L comes before the lower-case
  // names.
  EXPECT_EQ(Found("C:\\*.*", kAttrAll),
            (std::vector<std::string>{".", "..", "LongFileName.Message", "hidden.msg", "plain.msg",
                                      "readonly.msg", "sub.msg", "system.msg"}));
  // Only the long name counts: its short name (LONGFI~1.MES) is not matched.
  EXPECT_TRUE(Found("C:\\*.MES", kAttrAll).empty());
  EXPECT_TRUE(Found("C:\\LONGFI~1.MES", kAttrAll).empty());
  EXPECT_EQ(Found("C:\\PLAIN.MSG", 0), std::vector<std::string>{"plain.msg"});

  std::vector<DirEntry> found;
  ASSERT_EQ(host.FindFiles("C:\\p*.msg", 0, found), kOk);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].size, 5U);
  // The attributes are tested bit by bit, because the file system may set further ones, such as
  // the archive bit.
  EXPECT_EQ(found[0].attributes & kAttrDirectory, 0);
  ASSERT_EQ(host.FindFiles("C:\\readonly.msg", 0, found), kOk);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_NE(found[0].attributes & kAttrReadOnly, 0);
  // A missing folder is an error, unlike a pattern that matches nothing in an existing folder,
  // which gives kOk and no entries.
  EXPECT_EQ(host.FindFiles("C:\\MISSING\\*.*", kAttrAll, found), kPathNotFound);
  EXPECT_EQ(Found("C:\\SUB.MSG\\*.*", kAttrDirectory), (std::vector<std::string>{".", ".."}));
  // A search for a device name finds it although the folder holds no such file, and the name comes
  // back as it was asked for.
  EXPECT_EQ(Found("C:\\NUL", 0), std::vector<std::string>{"NUL"});

  // What DOS refuses on a read-only file.
  FileHandle handle = kNoHandle;
  EXPECT_EQ(host.OpenFile("C:\\READONLY.MSG", Access::kReadWrite, handle), kAccessDenied);
  EXPECT_EQ(host.DeleteFile("C:\\READONLY.MSG"), kAccessDenied);
  // The owner's write bit in 0644 clears the read-only attribute, which is what lets the following
  // delete succeed.
  ASSERT_EQ(host.SetPermissions("C:\\READONLY.MSG", 0644), kOk);
  EXPECT_EQ(host.DeleteFile("C:\\READONLY.MSG"), kOk);
}

TEST_F(Win32HostTest, NamesGoThroughCodePage437) {
  // 0x84 is "a" with diaeresis in code page 437.
  ASSERT_EQ(Put("C:\\\x84RGER.TXT", "x"), kOk);
  // The wide name on the disk proves the conversion: byte 0x84 became the letter U+00E4, not
  // whatever the ANSI code page of the machine has at 0x84.
  EXPECT_TRUE(fs::exists(scratch.Root() / fs::path(L"\u00e4rger.txt")));
  EXPECT_EQ(Found("C:\\*.TXT", 0), std::vector<std::string>{"\x84rger.txt"});
  // A name code page 437 cannot spell is left out: the program could not name it again.
  std::ofstream(scratch.Root() / fs::path(L"\u4e2d.txt")) << "x";
  // The same search as before must give the same result, although the folder now holds two files
  // that match the pattern.
  EXPECT_EQ(Found("C:\\*.TXT", 0), std::vector<std::string>{"\x84rger.txt"});
}

TEST_F(Win32HostTest, StatusCodesAndDevices) {
  scratch.MakeDirs("dir");
  FileHandle handle = kNoHandle;
  EXPECT_EQ(host.OpenFile("C:\\none.txt", Access::kReadOnly, handle), kFileNotFound);
  EXPECT_EQ(host.OpenFile("C:\\NODIR\\none.txt", Access::kReadOnly, handle), kPathNotFound);
  EXPECT_EQ(host.OpenFile("C:\\DIR", Access::kReadOnly, handle), kAccessDenied);
  EXPECT_EQ(host.MakeDirectory("C:\\DIR"), kFileExists);
  EXPECT_EQ(host.MakeDirectory("C:\\NODIR\\SUB"), kPathNotFound);
  EXPECT_EQ(host.DeleteFile("C:\\DIR"), kAccessDenied);
  EXPECT_EQ(host.DeleteFile("C:\\none.txt"), kFileNotFound);
  EXPECT_EQ(handle, kNoHandle);

  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\DIR\\NUL", info), kOk);
  EXPECT_EQ(info.kind, EntryKind::kDevice);
  EXPECT_EQ(host.Stat("C:\\NODIR\\nul", info), kPathNotFound);
  EXPECT_EQ(info.kind, EntryKind::kNone);
  ASSERT_EQ(host.Stat("C:\\DIR", info), kOk);
  EXPECT_EQ(info.kind, EntryKind::kDirectory);
  // The NUL device swallows what is written; the other devices are refused, so that no name
  // from outside can make the program write to a port or the console.
  EXPECT_EQ(Put("C:\\DIR\\NUL", "gone"), kOk);
  EXPECT_EQ(host.OpenFile("C:\\DIR\\CON", Access::kReadOnly, handle), kAccessDenied);
  EXPECT_EQ(host.OpenFile("C:\\DIR\\COM\xFD", Access::kReadOnly, handle), kAccessDenied);
  // With an extension, as the running system has it: a device up to Windows 10, a file (here
  // a missing one) on Windows 11.
  EXPECT_EQ(
      host.OpenFile("C:\\DIR\\CON.MSG", Access::kReadOnly, handle),
      RunningDeviceNames() == win32::DeviceNames::kWithExtension ? kAccessDenied : kFileNotFound);
  EXPECT_EQ(host.CreateFile("C:\\COM1", handle), kAccessDenied);
  EXPECT_EQ(host.RenameFile("C:\\DIR\\NUL", "C:\\x"), kAccessDenied);
  EXPECT_TRUE(scratch.Names("dir").empty());
}

TEST_F(Win32HostTest, ALinkAsTheLastNameIsNeverFollowed) {
  scratch.WriteFile("secret.txt", "secret");
  std::error_code error;
  fs::create_symlink(scratch.Host("secret.txt"), scratch.Host("planted.flo"), error);
  // Creating a link can fail for want of a privilege, and some systems do not report the link as a
  // reparse point. GetFileAttributesW describes the link itself, not its target, so it answers the
  // second question.
  if (error || !(::GetFileAttributesW(scratch.Host("planted.flo").wstring().c_str()) &
                 FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no symbolic links that the system reports as links here";
  }
  FileHandle handle = kNoHandle;
  EXPECT_EQ(host.OpenFile("C:\\PLANTED.FLO", Access::kReadOnly, handle), kUnsafeLink);
  // CreateFile empties an existing file, so following the link here would destroy secret.txt. The
  // content check at the end would show it.
  EXPECT_EQ(host.CreateFile("C:\\planted.flo", handle), kUnsafeLink);
  EXPECT_EQ(host.OpenAppend("C:\\planted.flo", handle), kUnsafeLink);
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_EQ(Found("C:\\*.FLO", kAttrAll), std::vector<std::string>{});
  EXPECT_EQ(scratch.ReadFile("secret.txt"), "secret");
}

TEST_F(Win32HostTest, FilesByHandleAreBinaryWithTextLinesEndedByCrLf) {
  // The first append creates the file, in lower case although the call names LOG.TXT, and the
  // second one finds it under another spelling.
  ASSERT_EQ(AppendLine(host, "C:\\LOG.TXT", "one"), kOk);
  ASSERT_EQ(AppendLine(host, "C:\\log.txt", "two\x84"), kOk);
  EXPECT_EQ(scratch.ReadFile("log.txt"), "one\r\ntwo\x84\r\n");
  // The length of 11 covers the text with its 0x1A byte, the DOS end-of-text mark. CR LF, a lone
  // LF and a lone CR each end a line, and the mark and what follows it add neither text nor
  // another line.
  scratch.WriteFile("mixed.txt", std::string("a\r\nb\nc\rd\x1a\r\n", 11));
  std::vector<std::string> lines;
  ASSERT_EQ(ReadTextLines(host, "C:\\MIXED.TXT", lines), kOk);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));

  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.OpenFile("C:\\log.txt", Access::kReadWrite, handle), kOk);
  // Offset 3 is the CR after "one". The single byte written replaces it without being widened to
  // CR LF, so the size stays at 5 + 6 = 11 bytes.
  ASSERT_EQ(host.Seek(handle, 3), kOk);
  ASSERT_EQ(host.Write(handle, std::string_view("\n")), kOk);
  std::uint64_t size = 0;
  ASSERT_EQ(host.Size(handle, size), kOk);
  EXPECT_EQ(size, 11U);
  ASSERT_EQ(host.Sync(handle), kOk);
  ASSERT_EQ(host.Close(handle), kOk);
  EXPECT_EQ(scratch.ReadFile("log.txt"), "one\n\ntwo\x84\r\n");
  // An append handle writes at the end as it stands at each write, after another program's
  // lines too.
  ASSERT_EQ(host.OpenAppend("C:\\LOG.TXT", handle), kOk);
  // The stream is a temporary that closes at the end of this statement, so its line is on the disk
  // before the handle writes again. A handle that kept the end it saw when opened would overwrite
  // that line.
  std::ofstream(scratch.Host("log.txt"), std::ios::binary | std::ios::app) << "other\r\n";
  ASSERT_EQ(host.Write(handle, std::string_view("ours\r\n")), kOk);
  ASSERT_EQ(host.Sync(handle), kOk);
  ASSERT_EQ(host.Close(handle), kOk);
  EXPECT_EQ(scratch.ReadFile("log.txt"), "one\n\ntwo\x84\r\nother\r\nours\r\n");
  ASSERT_EQ(ReplaceFileContent(host, "C:\\LOG.TXT", "new\r\n"), kOk);
  // The listing also shows that replacing the content left no helper file behind in the folder.
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"log.txt", "mixed.txt"}));
  EXPECT_EQ(scratch.ReadFile("log.txt"), "new\r\n");
}

/// Whether a file's access list is private (inherits nothing from its folder).
bool HasPrivateAccessList(const fs::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The list returned points into the descriptor, so releasing the descriptor releases both. A
  // failure here answers false, just like a list that inherits.
  if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // The protected bit in the control word is what cuts a list off from the entries of its folder.
  const bool closed = ::GetSecurityDescriptorControl(descriptor, &control, &revision) != 0 &&
                      (control & SE_DACL_PROTECTED) != 0;
  ::LocalFree(descriptor);
  return closed;
}

TEST_F(Win32HostTest, AReplacedFileKeepsItsPrivateAccessList) {
  scratch.WriteFile("tolvanix.cfg", "old\r\n");
  scratch.WriteFile("open.cfg", "old\r\n");
  // The owner alone may use the configuration: a list of one entry, closed to inheritance.
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // The name is a writable array because the trustee field takes a pointer to non-const text. It
  // must live until SetEntriesInAclW has read it.
  wchar_t owner[] = L"CURRENT_USER";
  entry.Trustee.ptstrName = owner;
  PACL list = nullptr;
  // With no old list to merge into, the new one holds this single entry. The system allocates it,
  // and it has to be given back with LocalFree.
  ASSERT_EQ(::SetEntriesInAclW(1, &entry, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring path = scratch.Host("tolvanix.cfg").wstring();
  // The protected flag does the closing: without it the file would go on inheriting entries from
  // its folder, and the check below would find an open list.
  ASSERT_EQ(::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, list, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(list);
  if (!HasPrivateAccessList(scratch.Host("tolvanix.cfg"))) {
    GTEST_SKIP() << "the file system keeps no access lists here (wine on a Linux folder)";
  }

  ASSERT_EQ(ReplaceFileContent(host, "C:\\TOLVANIX.CFG", "new\r\n"), kOk);
  ASSERT_EQ(ReplaceFileContent(host, "C:\\OPEN.CFG", "new\r\n"), kOk);
  EXPECT_EQ(scratch.ReadFile("tolvanix.cfg"), "new\r\n");
  EXPECT_TRUE(HasPrivateAccessList(scratch.Host("tolvanix.cfg")));
  // The second file is the counterpart: its list was inherited before, and a replacement must not
  // turn it into a private one.
  EXPECT_FALSE(HasPrivateAccessList(scratch.Host("open.cfg")));
}

TEST_F(Win32HostTest, UniqueNamesAreNewAndInTheProgramsForm) {
  scratch.MakeDirs("tmp");
  std::string first;
  std::string second;
  FileHandle a = kNoHandle;
  FileHandle b = kNoHandle;
  ASSERT_EQ(host.CreateUniqueFile("C:\\TMP", first, a), kOk);
  // The folder may be given with or without a trailing separator, and the name returned has
  // exactly one in either case.
  ASSERT_EQ(host.CreateUniqueFile("C:\\TMP\\", second, b), kOk);
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    ASSERT_EQ(name.size(), 15U) << name;
    EXPECT_EQ(name.substr(0, 7), "C:\\TMP\\");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 7), std::string::npos) << name;
  }
  EXPECT_EQ(host.Close(a), kOk);
  EXPECT_EQ(host.Close(b), kOk);
  EXPECT_EQ(scratch.Names("tmp").size(), 2U);
  std::string none;
  EXPECT_EQ(host.CreateUniqueFile("C:\\NODIR", none, a), kPathNotFound);
  EXPECT_TRUE(none.empty());
}

TEST_F(Win32HostTest, FreeSpaceCurrentDirectoryAndHostPaths) {
  scratch.MakeDirs("Net");
  std::uint64_t bytes = 0;
  ASSERT_EQ(host.FreeSpace("C:", bytes), kOk);
  EXPECT_GT(bytes, 0U);
  ASSERT_EQ(host.FreeSpace("C:\\NET", bytes), kOk);
  EXPECT_GT(bytes, 0U);
  EXPECT_EQ(host.FreeSpace("C:\\NODIR", bytes), kPathNotFound);

  // The current directory belongs to the whole process, so it is kept here and put back below.
  // Windows also refuses to remove a folder that is current, which would get in the way of
  // clearing the scratch folder.
  const fs::path saved = fs::current_path();
  ASSERT_EQ(host.ChangeDirectory("C:\\NET"), kOk);
  std::string directory;
  ASSERT_EQ(host.GetCurrentDirectory(directory), kOk);
  EXPECT_EQ(directory, "C:\\NET");  // as the change named it, as Windows keeps it
  ASSERT_EQ(host.ChangeDirectory("C:"), kOk);
  ASSERT_EQ(host.GetCurrentDirectory(directory), kOk);
  // The root of the mapped drive is reported as the bare drive, with no separator after the colon.
  EXPECT_EQ(directory, "C:");
  EXPECT_EQ(host.ChangeDirectory("C:\\NODIR"), kPathNotFound);
  fs::current_path(saved);

  // Two spellings of one file give one host path, in the file's own spelling.
  scratch.WriteFile("Net/Mail.Pkt", "");
  const std::string one = host.HostPath("C:\\NET\\MAIL.PKT");
  EXPECT_EQ(one, host.HostPath("c:/net/mail.pkt"));
  EXPECT_TRUE(one.ends_with("\\Net\\Mail.Pkt")) << one;
  // Components that exist take their spelling from the disk, here Net, and those still to be made
  // take lower case, as a new file would.
  EXPECT_TRUE(host.HostPath("C:\\NET\\NEW\\FILE.TXT").ends_with("\\Net\\new\\file.txt"));
}

TEST_F(Win32HostTest, PathsBeyondTheClassicLimit) {
  std::string path = "C:";
  for (int depth = 0; depth < 12; ++depth) {
    path += "\\a_rather_long_folder_name_" + std::to_string(depth);
    // The folders are made one level at a time, because MakeDirectory needs the parent to exist. A
    // level adds 28 characters, or 29 from number 10 on, so the path grows to 2 + 280 + 58 = 340,
    // past the classic limit of 260.
    ASSERT_EQ(host.MakeDirectory(path), kOk) << path.size();
  }
  ASSERT_GT(scratch.Root().string().size() + path.size(), 300U);
  const std::string file = path + "\\deep.txt";
  ASSERT_EQ(Put(file, "deep"), kOk);
  EntryInfo info;
  ASSERT_EQ(host.Stat(file, info), kOk);
  EXPECT_EQ(info.size, 4U);
  // The mask of 0 leaves out the two folder entries, so the file is the one result.
  EXPECT_EQ(Found(path + "\\*.*", 0), std::vector<std::string>{"deep.txt"});
  ASSERT_EQ(host.RenameFile(file, path + "\\moved.txt"), kOk);
  EXPECT_EQ(host.DeleteFile(path + "\\moved.txt"), kOk);
}

TEST_F(Win32HostTest, ARelativePathIsLongByItsFullPath) {
  // A current folder near the classic limit and a short relative path below it: together
  // beyond it.
  std::string folder = "C:";
  while (scratch.Root().string().size() + folder.size() < 200) {
    folder += "\\f" + std::string(40, 'x');
    ASSERT_EQ(host.MakeDirectory(folder), kOk) << folder.size();
  }
  const fs::path saved = fs::current_path();
  ASSERT_EQ(host.ChangeDirectory(folder), kOk);
  const std::string relative = std::string(70, 'r') + "\\deep.txt";
  ASSERT_EQ(host.MakeDirectory(std::string(70, 'r')), kOk);
  ASSERT_EQ(Put(relative, "deep"), kOk);
  EntryInfo info;
  EXPECT_EQ(host.Stat(relative, info), kOk);
  EXPECT_EQ(info.size, 4U);
  EXPECT_EQ(host.RenameFile(relative, std::string(70, 'r') + "\\moved.txt"), kOk);
  fs::current_path(saved);
}

TEST_F(Win32HostTest, TwoSpellingsOfOneFileHaveOneIdentity) {
  scratch.WriteFile("Net/Mail.Pkt", "");
  scratch.WriteFile("Net/other.pkt", "");
  std::uint64_t device[3] = {};
  std::uint64_t number[3] = {};
  ASSERT_EQ(host.FileIdentity("C:\\NET\\MAIL.PKT", device[0], number[0]), kOk);
  ASSERT_EQ(host.FileIdentity("c:/net/mail.pkt", device[1], number[1]), kOk);
  ASSERT_EQ(host.FileIdentity("C:\\NET\\OTHER.PKT", device[2], number[2]), kOk);
  EXPECT_NE(number[0], 0U);
  EXPECT_EQ(device[0], device[1]);
  EXPECT_EQ(number[0], number[1]);
  EXPECT_TRUE(device[0] != device[2] || number[0] != number[2]);
  EXPECT_EQ(host.FileIdentity("C:\\NET\\NONE.PKT", device[2], number[2]), kFileNotFound);
}

TEST_F(Win32HostTest, ClockAndSystem) {
  const LocalTime now = host.Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.weekday, 0);
  EXPECT_LE(now.weekday, 6);
  EXPECT_GT(host.HostOsVersion().major, 0);
  EXPECT_TRUE(host.Environment("PATH").has_value());
  // An unset variable gives no value at all, which keeps it apart from one that is set to empty
  // text.
  EXPECT_FALSE(host.Environment("TOLVANIX_SURELY_UNSET_VARIABLE").has_value());
}

// ---- Process services ----------------------------------------------------------------------

// The start stamp tells a process from a later one with the same id: it stays while the
// process lives, and another process has its own.
TEST(Win32Process, AProcessKeepsItsStartStampForItsLife) {
  const std::uint64_t own = win32::ProcessStartStamp(win32::ProcessId());
  ASSERT_NE(own, 0U);
  EXPECT_EQ(win32::ProcessStartStamp(win32::ProcessId()), own);
  EXPECT_EQ(win32::ProcessStartStamp(0), 0U);
  EXPECT_EQ(win32::ProcessStartStamp(0xFFFFFFF0U), 0U);
  std::wstring command = L"cmd.exe /c exit 0";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_NE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &child),
            0);
  const std::uint64_t started = win32::ProcessStartStamp(child.dwProcessId);
  EXPECT_GE(started, own);
  EXPECT_EQ(win32::ProcessStartStamp(child.dwProcessId), started);
  ::TerminateProcess(child.hProcess, 0);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
}

TEST(Win32Process, IdsHostNameAndLocks) {
  EXPECT_NE(win32::ProcessId(), 0U);
  EXPECT_TRUE(win32::ProcessAlive(win32::ProcessId()));
  // Process id 0 counts as not alive, so a lock record without an id does not look as if it had an
  // owner.
  EXPECT_FALSE(win32::ProcessAlive(0));
  EXPECT_FALSE(win32::ProcessAlive(0xFFFFFFF0U));
  EXPECT_FALSE(win32::HostName().empty());

  ScratchFolder scratch;
  scratch.WriteFile("tolvanix.lck", "");
  const std::wstring path = scratch.Host("tolvanix.lck").wstring();
  // Both handles share reading, writing and deleting, so the second open succeeds and a refusal
  // later can come from the lock alone.
  const auto open = [&path] {
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE first = open();
  const HANDLE second = open();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(win32::LockExclusive(first), kOk);
  // The lock belongs to the handle, not the process, so a second handle in the same process is
  // refused. The call must return at once: waiting would hang the test, since this same thread
  // holds the first lock.
  EXPECT_EQ(win32::LockExclusive(second), kLocked);
  ::CloseHandle(first);  // the lock goes with its handle
  EXPECT_EQ(win32::LockExclusive(second), kOk);
  ::CloseHandle(second);
}

// The command line's words come from the wide command line in code page 437, as the program's
// paths and texts are, not in the ANSI code page of argv.
TEST(Win32Process, CommandWordsAreReadWideInCodePage437) {
  struct Case {
    const wchar_t* command_line;
    std::vector<std::string> words;
  };
  // The program's own name is dropped, even when it is quoted and contains a blank. Several blanks
  // between words count as one, quotes hold a word together and are removed, and a character
  // without a place in the code page becomes a question mark.
  const Case cases[] = {
      {L"tolvanix.exe", {}},
      {L"tolvanix.exe SAVE  MGR", {"SAVE", "MGR"}},
      {L"\"C:\\Program Files\\tolvanix.exe\" -c \"C:\\FIDO NET\\T.CFG\" STAT",
       {"-c", "C:\\FIDO NET\\T.CFG", "STAT"}},
      {L"tolvanix.exe -c C:\\M\u00c4H\\T.CFG", {"-c", "C:\\M\x8eH\\T.CFG"}},  // Ä is 0x8E
      {L"tolvanix.exe \u20ac", {"?"}},  // no euro sign in code page 437
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::WordsOfCommandLine(c.command_line), c.words);
  }
}

}  // namespace
}  // namespace tvx::platform::test
