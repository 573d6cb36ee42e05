// The process on Windows: the system's message box, the run time's exit and the command line.
#include <optional>
#include <windows.h>

#include <cstdlib>

#include "platform/os/os.h"
#include "platform/os/win32/wide_win.h"

namespace os {

using win32::W;

// MessageBoxW's answer is dropped, so callers cannot tell which button closed the box.
void SystemMessageBox(WindowHandle owner, const WideString& text, const WideString& caption,
                      unsigned style) {
  ::MessageBoxW(static_cast<HWND>(owner), W(text), W(caption), style);
}

// The hook is accepted and has no effect on this build.
void SetSystemMessageBoxHook(MessageBoxHook) {}

// std::exit runs atexit handlers and destroys static objects before the process ends.
void ExitProcessNormally(int code) { std::exit(code); }

namespace {
std::optional<WideString> g_commandLineForTests;
}

void SetProcessCommandLineForTests(const WideString* line) {
  if (line) g_commandLineForTests = *line;
  else g_commandLineForTests.reset();
}

WideString ProcessCommandLine() {
  // A line set by a test takes the place of the real one until a null pointer resets it.
  if (g_commandLineForTests) return *g_commandLineForTests;
  const wchar_t* line = ::GetCommandLineW();
  if (!line) return {};
  // wchar_t is 16 bits here, so the system's text is read as UTF-16 units up to its terminator.
  return WideString(reinterpret_cast<const char16_t*>(line));
}

}  // namespace os
