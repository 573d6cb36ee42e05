// The process on POSIX: no windowing system, so the system message box becomes a line on
// standard error (or a test's hook), and the command line is rebuilt from /proc.
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/os/os.h"
#include "platform/os/posix/command_line.h"

namespace os {

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

void SetSystemMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void SystemMessageBox(WindowHandle, const WideString& text, const WideString& caption, unsigned) {
  if (Hook()) {
    Hook()(text, caption);
    return;
  }
  const std::string line = WideToUtf8(caption) + ": " + WideToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ExitProcessNormally(int code) { std::exit(code); }

namespace {
std::optional<WideString> g_commandLineForTests;
}

void SetProcessCommandLineForTests(const WideString* line) {
  if (line) g_commandLineForTests = *line;
  else g_commandLineForTests.reset();
}

WideString ProcessCommandLine() {
  if (g_commandLineForTests) return *g_commandLineForTests;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return posix::JoinQuotedArguments(raw);
}

namespace posix {

WideString JoinQuotedArguments(std::string_view nulSeparated) {
  WideString line;
  size_t start = 0;
  while (start < nulSeparated.size()) {
    size_t end = nulSeparated.find('\0', start);
    if (end == std::string_view::npos) end = nulSeparated.size();
    if (!line.empty()) line.push_back(u' ');
    line.push_back(u'"');
    line += Utf8ToWide(nulSeparated.substr(start, end - start));
    line.push_back(u'"');
    start = end + 1;
  }
  return line;
}

}  // namespace posix

}  // namespace os
