// Standard output and standard error on Windows. A console gets UTF-16 through
// WriteConsoleW (its output code page is left as it is), colours as ANSI sequences where the
// console interprets them (ENABLE_VIRTUAL_TERMINAL_ PROCESSING, Windows 10 and later) and through
// its text attribute otherwise. A pipe or a file gets the bytes as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::platform::win32 {

/// Code page 437 text as UTF-16, byte for byte.
std::wstring WidenCp437(std::string_view text);
/// UTF-16 as code page 437; false (and `text` cut short of nothing) when a character has no
/// place in code page 437.
bool NarrowCp437(std::wstring_view wide, std::string& text);
/// UTF-16 as code page 437, a character without a place in it as "?".
std::string NarrowCp437Lossy(std::wstring_view wide);

class ConsoleOutput {
 public:
  /// Looks at the standard handles and sets up each console among them.
  ConsoleOutput();
  /// Puts the console's modes and colour back (a console control handler does the same when
  /// Ctrl+C, Ctrl+Break or the closing of the window ends the program).
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  bool StdoutIsConsole() const { return m_streams[0].console; }
  void WriteStdout(std::string_view bytes) { Write(m_streams[0], bytes); }
  void WriteStderr(std::string_view bytes) { Write(m_streams[1], bytes); }

 private:
  struct Stream {
    void* handle = nullptr;  // HANDLE
    bool console = false;
    bool virtual_terminal = false;  // the console interprets ANSI sequences
    bool mode_changed = false;
    std::uint32_t old_mode = 0;
    std::uint16_t initial_attribute = 0x07;
    std::uint16_t attribute = 0x07;
  };
  static void Write(Stream& stream, std::string_view bytes);

  Stream m_streams[2];
  bool m_handler_installed = false;
};

}  // namespace tvx::platform::win32
