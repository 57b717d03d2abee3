// The host platform over a scratch folder: the drive map, letter case, status codes, presence
// by status and the current directory in DOS form (the cost of lookups: host_lookups_test.cpp).
#include <stdlib.h>  // setenv, unsetenv

#include "platform/host_platform.h"
#include "unit/platform/host_helpers.h"

namespace tvx::platform::test {
namespace {

// ---- The drive map -------------------------------------------------------------------------

TEST(ParseDriveMap, Table) {
  // The expected drives are compared as an ordered list, so a row fixes the order of the mappings
  // as well as their letters and directories.
  struct Case {
    const char* text;
    std::vector<std::pair<char, std::string>> drives;
  };
  // A repeated letter keeps its last directory: "C=/a;C=/b" gives one entry, C as /b. The root as
  // C: is what remains when no entry can be used, as for "" and "nonsense". One usable entry is
  // enough to displace it, so "D=/x" gives D: and no C: at all.
  const Case cases[] = {
      {"", {{'C', "/"}}},
      {"C=/srv/fido;D=/mnt/backup", {{'C', "/srv/fido"}, {'D', "/mnt/backup"}}},
      {"c=/srv/fido;d=/mnt", {{'C', "/srv/fido"}, {'D', "/mnt"}}},
      {"C=/srv/fido/", {{'C', "/srv/fido"}}},
      {"C=/srv//fido//", {{'C', "/srv/fido"}}},
      {"C=/", {{'C', "/"}}},
      {" C = /srv/fido ; ", {{'C', "/srv/fido"}}},
      {"C=/a;C=/b", {{'C', "/b"}}},
      {"D=/x", {{'D', "/x"}}},
      // Entries that are not LETTER=ABSOLUTE-DIRECTORY are skipped.
      {"C=relative;D=/ok;CD=/x;=/y;E=;F", {{'D', "/ok"}}},
      {"nonsense", {{'C', "/"}}},
  };
  for (const Case& c : cases) {
    // The mappings are flattened into pairs, which the vector comparison and the failure message
    // can handle without an operator or a printer for DriveMapping.
    std::vector<std::pair<char, std::string>> got;
    for (const DriveMapping& d : ParseDriveMap(c.text))
      got.emplace_back(d.letter, d.host_directory);
    EXPECT_EQ(got, c.drives) << "text: \"" << c.text << "\"";
  }
}

TEST(MakeHostPlatform, TakesTheDriveMapFromTheEnvironment) {
  ScratchFolder scratch;
  scratch.WriteFile("fido/x.cfg", "x");
  // An optional keeps a variable that was unset apart from one that was set to nothing, and the
  // two need different calls to put back.
  const std::optional<std::string> saved = HostScratchEnvironment("TOLVANIX_DRIVES");
  ::setenv("TOLVANIX_DRIVES", ("d=" + scratch.Root().string()).c_str(), 1);
  // The variable is put back before the first Stat below, so the map has to be taken during this
  // call and not at the first use of a path.
  const std::unique_ptr<Platform> platform = MakeHostPlatform();
  // The environment belongs to the whole process, so it is put back before the checks; a failing
  // check then cannot carry the scratch map into later tests.
  if (saved) {
    ::setenv("TOLVANIX_DRIVES", saved->c_str(), 1);
  } else {
    ::unsetenv("TOLVANIX_DRIVES");
  }
  EntryInfo info;
  // The entry was written with a small "d", and the folder and file stand in lower case on the
  // disk, so this one path goes through both foldings.
  EXPECT_EQ(platform->Stat("D:\\FIDO\\X.CFG", info), kOk);
  // The map named D: alone. C: must therefore be a missing path, not the host root that an empty
  // map would give.
  EXPECT_EQ(platform->Stat("C:\\", info), kPathNotFound);
}

// ---- Paths and letter case -----------------------------------------------------------------

TEST_F(HostPlatformTest, BothSeparatorsDriveFormAndHostPathsNameTheSameFile) {
  scratch.WriteFile("fido/outbound/03e71234.hlo", "x");
  // This string serves twice: as the last of the inputs, where a host path must pass through as it
  // is, and as the answer expected from HostPath for every form.
  const std::string host_form = scratch.Host("fido/outbound/03e71234.hlo").string();
  for (const std::string& path : {std::string("C:\\FIDO\\OUTBOUND\\03E71234.HLO"),
                                  std::string("C:/fido/outbound/03e71234.hlo"),
                                  std::string("c:\\Fido/OutBound\\03E71234.hlo"),
                                  std::string("C:FIDO\\OUTBOUND\\03E71234.HLO"), host_form}) {
    // A fresh EntryInfo for each form keeps a kind found for an earlier path from satisfying the
    // check of a later one.
    EntryInfo info;
    EXPECT_EQ(host.Stat(path, info), kOk) << path;
    EXPECT_EQ(info.kind, EntryKind::kFile) << path;
    // HostPath must answer with the spelling on the disk and not the caller's, so all five forms
    // come to the same string.
    EXPECT_EQ(host.HostPath(path), host_form) << path;
  }
}

TEST_F(HostPlatformTest, ExactSpellingWinsThenLowerThenUpperThenAnyCase) {
  // Twin.msg and twin.msg differ in case alone, so this test needs a scratch folder on a file
  // system that tells letter case apart.
  scratch.WriteFile("area/Twin.msg", "exact");
  scratch.WriteFile("area/twin.msg", "lower");
  scratch.WriteFile("area/LOW.MSG", "upper only");
  scratch.WriteFile("area/MiXeD.MsG", "mixed only");
  struct Case {
    const char* path;
    const char* content;
  };
  // TWIN.MSG has no exact match, so the lower-case twin.msg is taken although Twin.msg would fit
  // as well. For low.msg the exact and the lower spelling are the same missing name, and the
  // upper-case LOW.MSG answers. The order of the rows matters: the mixed-case rows bring about the
  // listing that the last three rows are then answered from.
  const Case cases[] = {
      {"C:\\AREA\\Twin.msg", "exact"},
      {"C:\\AREA\\twin.msg", "lower"},
      {"C:\\AREA\\TWIN.MSG", "lower"},
      {"C:\\AREA\\tWIN.MSG", "lower"},
      {"C:\\AREA\\low.msg", "upper only"},
      {"C:\\area\\mixed.msg", "mixed only"},
      {"C:\\AREA\\MIXED.MSG", "mixed only"},
      {"C:\\Area\\mIxEd.mSg", "mixed only"},
      // The same rules when the listing made for MiXeD answers from memory.
      {"C:\\AREA\\Twin.msg", "exact"},
      {"C:\\AREA\\TWIN.MSG", "lower"},
      {"C:\\AREA\\Low.Msg", "upper only"},
  };
  // ReadThrough gives nullopt when the open fails, so a name that is not found fails the
  // comparison just as the wrong twin does.
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(host, c.path), c.content) << c.path;
  // Missing components are named in lower case.
  EXPECT_EQ(host.HostPath("C:\\AREA\\NEW\\SUB\\FILE.TXT"),
            scratch.Host("area/new/sub/file.txt").string());
}

TEST_F(HostPlatformTest, WhatIsCreatedGetsALowerCaseNameAndExistingNamesKeepTheirs) {
  scratch.MakeDirs("Fido");
  scratch.WriteFile("Fido/Keep.CFG", "old");
  FileHandle handle = kNoHandle;

  // This file is created under one name and renamed at the end, so the final list of names must
  // show tolvanix.bak and no new.msg.
  ASSERT_EQ(host.CreateFile("C:\\FIDO\\NEW.MSG", handle), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
  ASSERT_EQ(host.CreateNewFile("C:\\FIDO\\03E71234.BSY", handle), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
  // OpenAppend makes the file when it is missing, so it has to follow the same naming rule as the
  // two create calls.
  ASSERT_EQ(host.OpenAppend("C:\\FIDO\\LIST.TMP", handle), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
  // Keep.CFG is found under its mixed-case name and emptied in place. Creating it by the
  // lower-case rule would leave a keep.cfg beside it, which the list of names below would show.
  ASSERT_EQ(WriteThrough(host, "C:\\FIDO\\KEEP.CFG", "new"), kOk);
  ASSERT_EQ(host.MakeDirectory("C:\\FIDO\\OUTBOUND.PNT"), kOk);
  ASSERT_EQ(host.RenameFile("C:\\FIDO\\NEW.MSG", "C:\\FIDO\\TOLVANIX.BAK"), kOk);

  EXPECT_EQ(scratch.Names("Fido"), (std::vector<std::string>{"03e71234.bsy", "Keep.CFG", "list.tmp",
                                                             "outbound.pnt", "tolvanix.bak"}));
  EXPECT_EQ(scratch.ReadFile("Fido/Keep.CFG"), "new");
  // The parent spelled otherwise on the host is found, not made again.
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{"Fido"});
}

TEST_F(HostPlatformTest, ARenamedFolderIsFoundUnderItsNewNameAndNoLongerUnderTheOld) {
  // The spellings of folders found are remembered, and kept when a file is renamed; a path
  // below a renamed folder resolves by its new name only.
  scratch.WriteFile("Old/Sub/x.txt", "x");
  scratch.WriteFile("Old/Sub/y.txt", "y");
  // The checks below follow one another: each rename starts from the names that the one before it
  // left, so the steps cannot be reordered.
  EntryInfo info;
  // This walk makes the platform learn the spellings of Old and Sub. Without it nothing would be
  // remembered, and the renames below would have no stale memory to expose.
  ASSERT_EQ(host.Stat("C:\\OLD\\SUB\\X.TXT", info), kOk);
  ASSERT_EQ(host.RenameFile("C:\\OLD\\SUB\\X.TXT", "C:\\OLD\\SUB\\Z.TXT"), kOk);
  EXPECT_EQ(host.Stat("C:\\OLD\\SUB\\Y.TXT", info), kOk);
  ASSERT_EQ(host.RenameFile("C:\\OLD\\SUB", "C:\\OLD\\MOVED"), kOk);
  // The missing component is now the folder and not the file, hence kPathNotFound; kFileNotFound
  // would mean that Sub was still taken to exist.
  EXPECT_EQ(host.Stat("C:\\OLD\\SUB\\Y.TXT", info), kPathNotFound);
  EXPECT_EQ(host.Stat("C:\\OLD\\MOVED\\Y.TXT", info), kOk);
  EXPECT_EQ(host.Stat("C:\\OLD\\MOVED\\Z.TXT", info), kOk);
  // Renaming the upper folder must also drop what is remembered below it: OLD\MOVED was walked
  // just before under the old parent.
  ASSERT_EQ(host.RenameFile("C:\\OLD", "C:\\NEW"), kOk);
  EXPECT_EQ(host.Stat("C:\\OLD\\MOVED\\Y.TXT", info), kPathNotFound);
  EXPECT_EQ(host.Stat("C:\\NEW\\MOVED\\Y.TXT", info), kOk);
  // The content was written as x.txt, became z.txt and moved with both folder renames. The path is
  // in lower case because each rename here uses the default rule for new names.
  EXPECT_EQ(scratch.ReadFile("new/moved/z.txt"), "x");
}

// ---- Status codes --------------------------------------------------------------------------

TEST_F(HostPlatformTest, StatusCodes) {
  scratch.WriteFile("dir/a.txt", "a");
  scratch.WriteFile("dir/b.txt", "b");
  FileHandle handle = kNoHandle;
  // The two codes tell where a path breaks: kFileNotFound when the last component alone is
  // missing, kPathNotFound when a folder before it is missing or, as in A.TXT\X, is a file.
  EXPECT_EQ(host.OpenFile("C:\\DIR\\MISSING.TXT", Access::kReadOnly, handle), kFileNotFound);
  // A caller that tests the handle instead of the status must not find a usable one after a failed
  // open.
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_EQ(host.OpenFile("C:\\NODIR\\A.TXT", Access::kReadOnly, handle), kPathNotFound);
  EXPECT_EQ(host.OpenFile("C:\\DIR\\A.TXT\\X", Access::kReadOnly, handle), kPathNotFound);
  EXPECT_EQ(host.OpenFile("C:\\DIR", Access::kReadOnly, handle), kAccessDenied);
  EXPECT_EQ(host.CreateFile("C:\\DIR", handle), kAccessDenied);
  EXPECT_EQ(host.CreateFile("C:\\NODIR\\NEW.TXT", handle), kPathNotFound);
  // CreateNewFile is the exclusive form: an existing name is an error here, where CreateFile would
  // empty the file.
  EXPECT_EQ(host.CreateNewFile("C:\\DIR\\A.TXT", handle), kFileExists);
  EXPECT_EQ(host.DeleteFile("C:\\DIR\\MISSING.TXT"), kFileNotFound);
  EXPECT_EQ(host.DeleteFile("C:\\DIR"), kAccessDenied);
  EXPECT_EQ(host.MakeDirectory("C:\\DIR"), kFileExists);
  EXPECT_EQ(host.MakeDirectory("C:\\NODIR\\SUB"), kPathNotFound);
  EXPECT_EQ(host.ChangeDirectory("C:\\NODIR"), kPathNotFound);
  std::size_t count = 0;
  // No open has succeeded in this test, so the number belongs to no open file. The buffer is empty
  // as well, and the bad handle must still be reported instead of a read of 0 bytes.
  EXPECT_EQ(host.Read(12345, {}, count), kInvalidHandle);
  EXPECT_EQ(host.Close(12345), kInvalidHandle);

  // A rename never replaces, whatever the case of the target.
  EXPECT_EQ(host.RenameFile("C:\\DIR\\A.TXT", "C:\\DIR\\B.TXT"), kAccessDenied);
  // This is the exact spelling on the disk, where the line before needed case folding. Both must
  // be seen as taken, since a plain POSIX rename would silently replace the target.
  EXPECT_EQ(host.RenameFile("C:\\DIR\\A.TXT", "C:\\DIR\\b.txt"), kAccessDenied);
  EXPECT_EQ(host.RenameFile("C:\\DIR\\MISSING", "C:\\DIR\\C.TXT"), kFileNotFound);
  EXPECT_EQ(host.RenameFile("C:\\DIR\\A.TXT", "C:\\NODIR\\C.TXT"), kPathNotFound);
  EXPECT_EQ(host.RenameFile("C:\\DIR\\A.TXT", "C:\\DIR\\b.txt", NewName::kAsGiven), kAccessDenied);
  // Both contents are read back to show that the refused renames moved nothing, not merely that
  // they answered an error.
  EXPECT_EQ(scratch.ReadFile("dir/a.txt"), "a");
  EXPECT_EQ(scratch.ReadFile("dir/b.txt"), "b");
  // A new name as given keeps its spelling; the other rule spells it in lower case.
  scratch.WriteFile("ren/c.txt", "c");
  ASSERT_EQ(host.RenameFile("C:\\REN\\C.TXT", "C:\\REN\\Up.TIC", NewName::kAsGiven), kOk);
  EXPECT_EQ(scratch.Names("ren"), std::vector<std::string>{"Up.TIC"});
  // The source is given as UP.TIC and found as Up.TIC. The rule for names concerns the new name
  // alone; the old one is looked up in any case.
  ASSERT_EQ(host.RenameFile("C:\\REN\\UP.TIC", "C:\\REN\\DOWN.TIC"), kOk);
  EXPECT_EQ(scratch.Names("ren"), std::vector<std::string>{"down.tic"});

  // A move takes a regular file alone; the host's own answers are those of a status call and
  // a rename (the interface's way, which the fault double takes).
  scratch.MakeDirs("mov/folder");
  // Both platforms work on the same scratch folder and must give the same answers, so a test
  // written against the double holds for the host too.
  for (Platform* platform : {&host, static_cast<Platform*>(&scratch.fake())}) {
    scratch.WriteFile("mov/file.tic", "t");
    // A plain rename would accept a folder, so the kind of the source has to be checked before
    // anything is moved.
    EXPECT_EQ(platform->MoveFile("C:\\MOV\\FOLDER", "C:\\MOV\\F2", NewName::kAsGiven),
              kAccessDenied);
    EXPECT_EQ(platform->MoveFile("C:\\MOV\\NONE.TIC", "C:\\MOV\\N2.TIC", NewName::kAsGiven),
              kFileNotFound);
    EXPECT_EQ(platform->MoveFile("C:\\NOMOV\\FILE.TIC", "C:\\MOV\\N2.TIC", NewName::kAsGiven),
              kPathNotFound);
    EXPECT_EQ(
        platform->MoveFile("C:\\MOV\\FILE.TIC", "C:\\MOV\\FOLDER\\File.TIC", NewName::kAsGiven),
        kOk);
    EXPECT_EQ(scratch.Names("mov/folder"), std::vector<std::string>{"File.TIC"});
    // The moved file is taken away so that the second platform finds the target free; otherwise
    // its move would be refused as one over an existing name.
    fs::remove(scratch.Host("mov/folder/File.TIC"));
  }

  // Replacing is the one operation that puts a file in another's place.
  EXPECT_EQ(host.ReplaceFile("C:\\DIR\\A.TXT", "C:\\DIR\\B.TXT", NewName::kAsGiven), kOk);
  EXPECT_EQ(scratch.Names("dir"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(scratch.ReadFile("dir/b.txt"), "a");

  // A name that does not exist yet is lower case, unless the caller asks for its spelling.
  scratch.WriteFile("dir/c.txt", "c");
  EXPECT_EQ(host.ReplaceFile("C:\\DIR\\C.TXT", "C:\\DIR\\New.Txt", NewName::kLowerCase), kOk);
  scratch.WriteFile("dir/d.txt", "d");
  // The target is new here, so the asked spelling counts and AB0001.TIC stays in capitals, while
  // New.Txt above became new.txt under the other rule.
  EXPECT_EQ(host.ReplaceFile("C:\\DIR\\D.TXT", "C:\\DIR\\AB0001.TIC", NewName::kAsGiven), kOk);
  EXPECT_EQ(scratch.Names("dir"), (std::vector<std::string>{"AB0001.TIC", "b.txt", "new.txt"}));
}

TEST_F(HostPlatformTest, UnmappedDriveIsAMissingPathAndNothingIsMadeThere) {
  FileHandle handle = kNoHandle;
  EntryInfo info;
  std::vector<DirEntry> found;
  std::uint64_t bytes = 0;
  EXPECT_EQ(host.MakeDirectory("Q:\\FIDO"), kPathNotFound);
  EXPECT_EQ(host.CreateFile("Q:\\FIDO.TXT", handle), kPathNotFound);
  EXPECT_EQ(host.OpenAppend("Q:\\LOG.TXT", handle), kPathNotFound);
  std::string name;
  EXPECT_EQ(host.CreateUniqueFile("Q:\\", name, handle), kPathNotFound);
  EXPECT_EQ(host.Stat("Q:\\", info), kPathNotFound);
  EXPECT_EQ(host.FindFiles("Q:\\*.*", kAttrAll, found), kPathNotFound);
  EXPECT_EQ(host.ChangeDirectory("Q:\\"), kPathNotFound);
  EXPECT_EQ(host.FreeSpace("Q:", bytes), kPathNotFound);
  // An unmapped drive has no host path, and the empty string says so; any other text could be
  // taken for a real place on the disk.
  EXPECT_EQ(host.HostPath("Q:\\X"), "");
  EXPECT_EQ(handle, kNoHandle);
  // The scratch folder is the root of C:, so it would show a file or folder made there had Q: been
  // treated as the mapped drive.
  EXPECT_TRUE(scratch.Names().empty());
}

TEST_F(HostPlatformTest, StatIsByStatusWhateverThePermissionBits) {
  scratch.WriteFile("locked.msg", "twelve bytes");
  // Reading a file's status needs no permission on the file itself, so a test for presence must
  // not open it: an open would fail here for an ordinary user.
  fs::permissions(scratch.Host("locked.msg"), fs::perms::none);
  scratch.MakeDirs("sub");
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\LOCKED.MSG", info), kOk);
  EXPECT_EQ(info.kind, EntryKind::kFile);
  EXPECT_EQ(info.size, 12U);
  // The mode holds the permission bits alone. With the file type included it could not be 0 for a
  // regular file.
  EXPECT_EQ(info.mode, 0U);
  ASSERT_EQ(host.Stat("C:\\SUB", info), kOk);
  EXPECT_EQ(info.kind, EntryKind::kDirectory);
  EXPECT_EQ(host.Stat("C:\\MISSING", info), kFileNotFound);
  // The variable still holds kDirectory from the Stat of SUB, so this shows that a failed Stat
  // clears the kind and leaves no old answer behind.
  EXPECT_EQ(info.kind, EntryKind::kNone);
  EXPECT_EQ(host.Stat("C:\\MISSING\\X", info), kPathNotFound);
}

TEST_F(HostPlatformTest, NulIsADeviceExactlyWhereItsDirectoryExists) {
  scratch.MakeDirs("net");
  scratch.WriteFile("file", "");
  // The name is recognised in any letter case and after a "." component, and no entry called nul
  // exists in any of these folders.
  for (const char* path : {"C:\\NET\\NUL", "C:\\net\\nul", "C:\\Nul", "C:\\NET\\.\\NuL"}) {
    EntryInfo info;
    EXPECT_EQ(host.Stat(path, info), kOk) << path;
    EXPECT_EQ(info.kind, EntryKind::kDevice) << path;
  }
  // One parent is missing and the other is a file. In neither case is there a directory for the
  // device to be in, so programs can use NUL to test whether a directory exists.
  for (const char* path : {"C:\\MISSING\\NUL", "C:\\FILE\\NUL"}) {
    EntryInfo info;
    EXPECT_EQ(host.Stat(path, info), kPathNotFound) << path;
    EXPECT_EQ(info.kind, EntryKind::kNone) << path;
  }
  // Writing to NUL goes nowhere.
  EXPECT_EQ(WriteThrough(host, "C:\\NET\\NUL", "gone"), kOk);
  // The folder must still be empty: the write was accepted, but no file named nul may come of it.
  EXPECT_EQ(scratch.Names("net"), std::vector<std::string>{});
}

TEST_F(HostPlatformTest, FilesByHandle) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(host.CreateFile("C:\\DATA.BIN", handle), kOk);
  EXPECT_EQ(host.Write(handle, std::string_view("0123456789")), kOk);
  std::uint64_t size = 0;
  EXPECT_EQ(host.Size(handle, size), kOk);
  EXPECT_EQ(size, 10U);
  // A handle from CreateFile can be read as well as written. From offset 4 a buffer of three
  // characters takes "456".
  EXPECT_EQ(host.Seek(handle, 4), kOk);
  std::string buffer(3, '\0');
  std::size_t count = 0;
  EXPECT_EQ(host.Read(handle, buffer, count), kOk);
  EXPECT_EQ(buffer.substr(0, count), "456");
  // Offset 2 lies inside the file, so "ab" overwrites "23" and the length stays 10: 0123456789
  // becomes 01ab456789.
  EXPECT_EQ(host.Seek(handle, 2), kOk);
  EXPECT_EQ(host.Write(handle, std::string_view("ab")), kOk);
  EXPECT_EQ(host.Sync(handle), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
  EXPECT_EQ(scratch.ReadFile("data.bin"), "01ab456789");

  // Append handles write at the end; read-only handles cannot write.
  ASSERT_EQ(host.OpenAppend("C:\\DATA.BIN", handle), kOk);
  EXPECT_EQ(host.Write(handle, std::string_view("!")), kOk);
  EXPECT_EQ(host.Close(handle), kOk);
  EXPECT_EQ(scratch.ReadFile("data.bin"), "01ab456789!");
  // Opened as found by status calls, and by the word of a listing (read and written at the
  // handle's own offset then).
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    std::vector<std::string> names;
    // FindNames leaves a listing that holds data.bin, so the opens of the second pass can rely on
    // it. The first pass runs without this step, and both must behave alike.
    if (listed) {
      ASSERT_EQ(host.FindNames("C:\\*.BIN", kAttrArchive, names), kOk);
    }
    ASSERT_EQ(host.OpenFile("C:\\DATA.BIN", Access::kReadOnly, handle), kOk);
    EXPECT_NE(host.Write(handle, std::string_view("x")), kOk);
    // The refused write must not have moved the offset: the read still starts at 0 and fills the
    // three characters with "01a".
    EXPECT_EQ(host.Read(handle, buffer, count), kOk);
    EXPECT_EQ(buffer.substr(0, count), "01a");
    EXPECT_EQ(host.Close(handle), kOk);

    // Moves, reads and writes; the last read answers 0 bytes at the end.
    ASSERT_EQ(host.OpenFile("C:\\DATA.BIN", Access::kReadWrite, handle), kOk);
    // Reads and writes share one offset: the write at 1 takes one byte, so the read after it
    // starts at 2 and gives "ab4".
    EXPECT_EQ(host.Seek(handle, 1), kOk);
    // The first pass writes the "1" that already stands there and the second a "2", so the content
    // checked at the end of each pass tells the two apart.
    EXPECT_EQ(host.Write(handle, std::string_view(listed ? "2" : "1")), kOk);
    EXPECT_EQ(host.Read(handle, buffer, count), kOk);
    EXPECT_EQ(buffer.substr(0, count), "ab4");
    // The file has 11 bytes, ten characters and the appended "!", so offset 11 is exactly its end.
    // Reading there is a success with a count of 0, not an error.
    EXPECT_EQ(host.Seek(handle, 11), kOk);
    EXPECT_EQ(host.Read(handle, buffer, count), kOk);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(host.Size(handle, size), kOk);
    EXPECT_EQ(size, 11U);
    EXPECT_EQ(host.Close(handle), kOk);
    EXPECT_EQ(scratch.ReadFile("data.bin"), listed ? "02ab456789!" : "01ab456789!");

    // A read that came up short is the end only until the platform writes the file again.
    ASSERT_EQ(host.OpenFile("C:\\DATA.BIN", Access::kReadOnly, handle), kOk);
    // The buffer is larger than the 11 bytes of the file, so the very first read comes up short
    // and already tells the platform where the end is.
    std::string whole(64, '\0');
    EXPECT_EQ(host.Read(handle, whole, count), kOk);
    EXPECT_EQ(count, 11U);
    EXPECT_EQ(host.Read(handle, whole, count), kOk);
    EXPECT_EQ(count, 0U);
    FileHandle writer = kNoHandle;
    ASSERT_EQ(host.OpenAppend("C:\\DATA.BIN", writer), kOk);
    EXPECT_EQ(host.Write(writer, std::string_view("?")), kOk);
    EXPECT_EQ(host.Close(writer), kOk);
    // The reader stands at offset 11 and has seen the end twice. The byte appended through the
    // other handle must still reach it, so a remembered end has to be given up when the file is
    // written.
    EXPECT_EQ(host.Read(handle, whole, count), kOk);
    EXPECT_EQ(whole.substr(0, count), "?");
    EXPECT_EQ(host.Close(handle), kOk);
    // The appended "?" is cut off again, because the second pass expects 11 bytes at the start
    // just as the first did.
    fs::resize_file(scratch.Host("data.bin"), 11);
  }
}

TEST_F(HostPlatformTest, UniqueFilesAreNewLowerCaseAndNamedInTheProgramsForm) {
  scratch.MakeDirs("Net");
  struct Case {
    const char* directory;
    const char* prefix;
  };
  // The name returned is the directory as the caller wrote it, with a separator added if it had
  // none, and in the caller's own style: "C:/net" gives "C:/net/", not a backslash.
  const Case cases[] = {{"C:\\NET", "C:\\NET\\"},
                        {"C:\\NET\\", "C:\\NET\\"},
                        {"C:/net/", "C:/net/"},
                        {"C:/net", "C:/net/"}};
  std::vector<std::string> names;
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\NET", info), kOk);  // lists the root for the mixed-case "Net"
  const std::uint64_t listings = Counters().listings;
  for (const Case& c : cases) {
    std::string name;
    FileHandle handle = kNoHandle;
    ASSERT_EQ(host.CreateUniqueFile(c.directory, name, handle), kOk) << c.directory;
    EXPECT_EQ(host.Close(handle), kOk);
    ASSERT_TRUE(name.starts_with(c.prefix)) << name;
    // What follows the prefix is the generated part: eight characters, each a digit or a small
    // letter from a to f, a form that fits a DOS name without an extension.
    const std::string last = name.substr(std::string_view(c.prefix).size());
    EXPECT_EQ(last.size(), 8U) << name;
    EXPECT_EQ(last.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    names.push_back(last);
  }
  // The names were collected in the order they were made, while the folder's names come sorted, so
  // they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  // Equality also shows that the four names differ, since a name given twice would leave fewer
  // files than names collected.
  EXPECT_EQ(scratch.Names("Net"), names);
  EXPECT_EQ(Counters().listings, listings);  // a generated name is tried by status calls
  FileHandle handle = kNoHandle;
  std::string name;
  EXPECT_EQ(host.CreateUniqueFile("C:\\MISSING", name, handle), kPathNotFound);
}

// ---- Directories ---------------------------------------------------------------------------

class CurrentDirectoryTest : public HostPlatformTest {
 protected:
  // As a member of the derived class the guard is destroyed before the scratch folder of the base,
  // so the process has left the folder by the time the folder goes away.
  CurrentDirectoryGuard guard;
};

TEST_F(CurrentDirectoryTest, ReportedInDosFormThroughTheLongestMappedDrive) {
  scratch.MakeDirs("x/fido/Net");
  scratch.MakeDirs("xfido");
  HostOptions options;
  // D: lies inside C:, so a directory below x/fido/Net can be named through either drive. The
  // overlap is what puts the choice of the longest mapping to the test.
  options.drives = {{'C', scratch.Host("x").string()}, {'D', scratch.Host("x/fido/Net").string()}};
  const std::unique_ptr<Platform> platform = MakeHostPlatform(options);
  struct Case {
    const char* change_to;
    std::string expected;
  };
  // The root of a drive is reported as "C:" without a backslash. C:\fido\net is the very directory
  // that D: is mapped to, so it comes back as "D:" and not as C:\FIDO\NET.
  const Case cases[] = {
      {"C:\\FIDO", "C:\\FIDO"}, {"C:\\", "C:"},          {"C:", "C:"},
      {"D:\\", "D:"},           {"C:\\fido\\net", "D:"},  // the longer drive holds it
      {"C:\\FIDO\\..", "C:"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(platform->ChangeDirectory(c.change_to), kOk) << c.change_to;
    std::string directory;
    EXPECT_EQ(platform->GetCurrentDirectory(directory), kOk);
    EXPECT_EQ(directory, c.expected) << c.change_to;
  }
  // Outside every drive (also a sibling whose name starts alike): the host path itself.
  const std::string sibling = fs::canonical(scratch.Host("xfido")).string();
  ASSERT_EQ(platform->ChangeDirectory(sibling), kOk);
  std::string directory;
  EXPECT_EQ(platform->GetCurrentDirectory(directory), kOk);
  EXPECT_EQ(directory, sibling);
  // Relative names and "\" then go from there.
  ASSERT_EQ(platform->ChangeDirectory("C:\\FIDO"), kOk);
  // "NET" has neither drive nor separator, so it is taken from C:\FIDO and leads to the directory
  // on which D: is mapped.
  ASSERT_EQ(platform->ChangeDirectory("NET"), kOk);
  EXPECT_EQ(platform->GetCurrentDirectory(directory), kOk);
  EXPECT_EQ(directory, "D:");
  // The step back matters: the current directory was on D:, and the name with a leading backslash
  // below must land in the root of C:.
  ASSERT_EQ(platform->ChangeDirectory("C:\\FIDO"), kOk);
  ASSERT_EQ(WriteThrough(*platform, "HERE.TXT", "h"), kOk);
  ASSERT_EQ(WriteThrough(*platform, "\\ROOT.TXT", "r"), kOk);
  EXPECT_EQ(scratch.ReadFile("x/fido/here.txt"), "h");
  EXPECT_EQ(scratch.ReadFile("x/root.txt"), "r");
}

TEST_F(CurrentDirectoryTest, ADriveMappedThroughASymbolicLinkIsStillRecognised) {
  scratch.MakeDirs("real/fido");
  // The system reports the current directory as real/fido, a text that does not begin with the
  // mapped link. The drive is recognised only if its own directory is resolved before the two are
  // compared.
  fs::create_directory_symlink(scratch.Host("real"), scratch.Host("link"));
  HostOptions options;
  options.drives = {{'C', scratch.Host("link").string()}};
  const std::unique_ptr<Platform> platform = MakeHostPlatform(options);
  ASSERT_EQ(platform->ChangeDirectory("C:\\FIDO"), kOk);
  std::string directory;
  EXPECT_EQ(platform->GetCurrentDirectory(directory), kOk);
  EXPECT_EQ(directory, "C:\\FIDO");
}

TEST_F(CurrentDirectoryTest, TheDefaultMapIsTheHostRoot) {
  // Options without any drive give the same map as an empty text: C: is the root of the host.
  const std::unique_ptr<Platform> platform = MakeHostPlatform(HostOptions{});
  scratch.MakeDirs("Fido");
  const std::string real = fs::canonical(scratch.Root()).string();
  ASSERT_EQ(platform->ChangeDirectory(real + "/FIDO"), kOk);
  std::string directory;
  EXPECT_EQ(platform->GetCurrentDirectory(directory), kOk);
  std::string expected = "C:" + real + "/FIDO";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  // The expected text is folded in ASCII alone: a small letter lies 32 above its capital, so 'a'
  // (97) becomes 'A' (65), and other bytes stay as they are.
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  EXPECT_EQ(directory, expected);
  // The upper-case text leads back to the same directory.
  ASSERT_EQ(platform->ChangeDirectory(directory), kOk);
  EXPECT_EQ(fs::current_path(), fs::path(real + "/Fido"));
}

TEST_F(HostPlatformTest, FreeSpaceOfADriveAndOfADirectory) {
  scratch.MakeDirs("sub");
  for (const char* path : {"C:", "C:\\", "C:\\SUB"}) {
    // Starting from 0 makes the check below mean something: a call that answered kOk without
    // filling in the value would fail it.
    std::uint64_t bytes = 0;
    EXPECT_EQ(host.FreeSpace(path, bytes), kOk) << path;
    EXPECT_GT(bytes, 0U) << path;
  }
  std::uint64_t bytes = 0;
  EXPECT_EQ(host.FreeSpace("C:\\MISSING", bytes), kPathNotFound);
}

TEST_F(HostPlatformTest, SyncAndPermissions) {
  scratch.WriteFile("a.cfg", "x");
  EXPECT_EQ(host.SyncDirectory("C:\\"), kOk);
  EXPECT_EQ(host.SyncDirectory("C:"), kOk);
  EXPECT_EQ(host.SyncDirectory("C:\\MISSING"), kPathNotFound);
  // A whole step's flush: files and folders together, what is gone passed over.
  scratch.MakeDirs("sub");
  // The step mixes a file, a folder, the root of the drive and a path whose folder is missing.
  // That last one must not turn the whole answer into an error, unlike in SyncDirectory above.
  const std::vector<std::string> step{"C:\\A.CFG", "C:\\SUB", "C:\\", "C:\\MISSING\\B"};
  EXPECT_EQ(host.SyncPaths(step), kOk);
  EXPECT_EQ(host.SetPermissions("C:\\A.CFG", 0640), kOk);
  EntryInfo info;
  ASSERT_EQ(host.Stat("C:\\A.CFG", info), kOk);
  // The mode read back equals the mode set, as changing permissions, unlike creating a file, is
  // not subject to the umask of the process.
  EXPECT_EQ(info.mode, 0640U);
  EXPECT_EQ(host.SetPermissions("C:\\MISSING", 0640), kFileNotFound);
}

// ---- Clock and system ----------------------------------------------------------------------

TEST_F(HostPlatformTest, ClockAndSystemAnswerPlausibly) {
  const LocalTime now = host.Now();
  // The bounds are wide because the real clock and system answer here; they catch fields that were
  // left unfilled or shifted, such as a year counted from 1900.
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.weekday >= 0 && now.weekday <= 6);
  EXPECT_GE(host.HostOsVersion().major, 2);
  EXPECT_EQ(host.Environment("TVX_SURELY_NOT_SET_ANYWHERE"), std::nullopt);
  // This relies on the test being run with PATH set. Together with the line before, it tells a
  // variable that is missing from one that has a value.
  EXPECT_TRUE(host.Environment("PATH").has_value());
}

}  // namespace
}  // namespace tvx::platform::test
