// Another program that holds a file open, as a scanner, an indexer or a tosser does: the
// Win32 tests start it to see what the host does while a file is held.
//   file_holder FILE SHARING READY RELEASE
// opens FILE for reading with the sharing SHARING ("-" none, else any of the letters r, w, d:
// read, write, delete), makes the file READY once it holds FILE, and lets go when the file
// RELEASE appears (looked for every 10 ms, for at most two minutes, so that a test that ends
// early leaves no holder behind for long). Exit code 0 after letting go, 2 on a wrong call,
// 3 when FILE cannot be opened.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  DWORD sharing = 0;
  for (const wchar_t* letter = argv[2]; *letter != L'\0'; ++letter) {
    if (*letter == L'r') sharing |= FILE_SHARE_READ;
    if (*letter == L'w') sharing |= FILE_SHARE_WRITE;
    if (*letter == L'd') sharing |= FILE_SHARE_DELETE;
  }
  const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;
  const HANDLE ready = ::CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  for (int polls = 0; polls < 12000; ++polls) {
    if (::GetFileAttributesW(argv[4]) != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(10);
  }
  ::CloseHandle(held);
  return 0;
}
