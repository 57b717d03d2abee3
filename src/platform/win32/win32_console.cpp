// Text conversion through code page 437 and the console streams (win32_console.h).
//
// Sections: code page 437, console streams.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_names.h"

namespace tvx::platform::win32 {

// ---- Code page 437 -------------------------------------------------------------------------
// The system's own table of code page 437 (the OEM code page of US DOS): every byte has its
// character, so a name goes to UTF-16 and back unchanged.

namespace {

constexpr UINT kCp437 = 437;

std::wstring Widen(UINT code_page, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), length);
  return wide;
}

/// Output text as UTF-16: valid UTF-8 as UTF-8 (what the console renderers write), anything
/// else as code page 437 (the program's own texts).
std::wstring WidenOutput(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::wstring wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, bytes);
  return wide.empty() ? WidenCp437(bytes) : wide;
}

}  // namespace

std::wstring WidenCp437(std::string_view text) {
  return Widen(kCp437, 0, text);
}

bool NarrowCp437(std::wstring_view wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  const int length = ::WideCharToMultiByte(kCp437, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, &used_default);
  if (length <= 0 || used_default) return false;
  text.assign(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCp437, WC_NO_BEST_FIT_CHARS, wide.data(), size, text.data(), length,
                        nullptr, nullptr);
  return true;
}

std::string NarrowCp437Lossy(std::wstring_view wide) {
  std::string text;
  if (NarrowCp437(wide, text)) return text;
  for (const wchar_t c : wide) {
    std::string one;
    text += NarrowCp437(std::wstring_view(&c, 1), one) ? one : std::string("?");
  }
  return text;
}

// ---- Console streams -----------------------------------------------------------------------

namespace {

// What the console control handler puts back when the console ends the program (Ctrl+C,
// Ctrl+Break, the window closed, a logoff or shutdown), which runs no destructor: the mode of
// each stream whose virtual-terminal mode was switched on, and the colour of each stream
// coloured through its text attribute. The system calls the handler on a thread of its own and
// gives it no argument, so this record of the console's state is the process's own: written
// before the handler is installed and after it is removed, only read meanwhile.
struct ConsoleRestore {
  HANDLE handle = nullptr;
  DWORD mode = 0;
  bool restore_mode = false;
  bool restore_attribute = false;
  WORD attribute = 0x07;
};
ConsoleRestore g_restore[2];

BOOL WINAPI RestoreConsoleOnEnd(DWORD /*event*/) {
  for (const ConsoleRestore& stream : g_restore) {
    if (stream.restore_attribute) ::SetConsoleTextAttribute(stream.handle, stream.attribute);
    if (stream.restore_mode) ::SetConsoleMode(stream.handle, stream.mode);
  }
  return FALSE;  // the system's own handler then ends the program, as before
}

}  // namespace

// The output code page is left as it is: the console gets UTF-16 through WriteConsoleW, which
// no code page changes, and a pipe or file gets the bytes as they are. What is changed (the
// virtual-terminal mode, the colour) is put back at the end, also by the control handler when
// the console ends the program; only a kill or a crash leaves it (the mode is harmless
// there: the window keeps interpreting escape sequences, as Windows Terminal does anyway).
ConsoleOutput::ConsoleOutput() {
  const DWORD ids[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int k = 0; k < 2; ++k) {
    Stream& stream = m_streams[k];
    stream.handle = ::GetStdHandle(ids[k]);
    DWORD mode = 0;
    if (stream.handle == nullptr || stream.handle == INVALID_HANDLE_VALUE ||
        ::GetConsoleMode(stream.handle, &mode) == 0) {
      continue;
    }
    stream.console = true;
    stream.old_mode = mode;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
      stream.virtual_terminal = true;
    } else if (::SetConsoleMode(stream.handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
      stream.virtual_terminal = true;
      stream.mode_changed = true;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(stream.handle, &info) != 0) {
      stream.initial_attribute = info.wAttributes;
      stream.attribute = info.wAttributes;
    }
  }
  if (m_streams[0].mode_changed || m_streams[1].mode_changed ||
      (m_streams[0].console && !m_streams[0].virtual_terminal) ||
      (m_streams[1].console && !m_streams[1].virtual_terminal)) {
    for (int k = 0; k < 2; ++k) {
      const Stream& stream = m_streams[k];
      g_restore[k] = {stream.handle, static_cast<DWORD>(stream.old_mode), stream.mode_changed,
                      stream.console && !stream.virtual_terminal, stream.initial_attribute};
    }
    m_handler_installed = ::SetConsoleCtrlHandler(RestoreConsoleOnEnd, TRUE) != 0;
  }
}

ConsoleOutput::~ConsoleOutput() {
  if (m_handler_installed) ::SetConsoleCtrlHandler(RestoreConsoleOnEnd, FALSE);
  for (Stream& stream : m_streams) {
    if (!stream.console) continue;
    if (!stream.virtual_terminal && stream.attribute != stream.initial_attribute) {
      ::SetConsoleTextAttribute(stream.handle, stream.initial_attribute);
    }
    if (stream.mode_changed) ::SetConsoleMode(stream.handle, stream.old_mode);
  }
}

void ConsoleOutput::Write(Stream& stream, std::string_view bytes) {
  if (stream.handle == nullptr || stream.handle == INVALID_HANDLE_VALUE || bytes.empty()) return;
  if (!stream.console) {
    // A pipe or a file: the bytes as they are; errors dropped (there is no one to tell).
    while (!bytes.empty()) {
      DWORD put = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
      if (::WriteFile(stream.handle, bytes.data(), wanted, &put, nullptr) == 0 || put == 0) return;
      bytes.remove_prefix(put);
    }
    return;
  }
  const auto put_wide = [&stream](std::wstring_view wide) {
    while (!wide.empty()) {
      DWORD put = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(wide.size(), 8192U));
      if (::WriteConsoleW(stream.handle, wide.data(), wanted, &put, nullptr) == 0 || put == 0) {
        return;
      }
      wide.remove_prefix(put);
    }
  };
  if (stream.virtual_terminal) {
    put_wide(WidenOutput(bytes));
    return;
  }
  for (const ConsoleRun& run : SplitColourRuns(bytes, stream.initial_attribute, stream.attribute)) {
    ::SetConsoleTextAttribute(stream.handle, run.attribute);
    put_wide(WidenOutput(run.text));
  }
}

}  // namespace tvx::platform::win32
