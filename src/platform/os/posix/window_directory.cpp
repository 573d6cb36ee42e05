// The in-process window directory of the POSIX build: registered windows stand in for the
// desktop's top-level windows, and sending a message calls the window's handler directly.
#include <memory>
#include <vector>

#include "platform/os/window_directory.h"

namespace os {

namespace {

struct Entry {
  WideString className;
  WideString title;
  WindowMessageHandler handler;
};

struct Directory {
  // Front to back: the most recently registered window first, as a new window comes to the top.
  std::vector<std::shared_ptr<Entry>> windows;
  bool quitRequested = false;
  int quitCode = 0;
};

Directory& Dir() {
  static Directory directory;
  return directory;
}

std::shared_ptr<Entry> Find(WindowHandle window) {
  if (!window) return nullptr;
  for (const auto& entry : Dir().windows)
    if (entry.get() == window) return entry;
  return nullptr;
}

char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  // Latin-1 and Cyrillic capitals, enough for window titles.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  return c;
}

bool SameIgnoringCase(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::vector<WindowHandle> TopLevelWindows() {
  std::vector<WindowHandle> handles;
  for (const auto& entry : Dir().windows) handles.push_back(entry.get());
  return handles;
}

WideString WindowTitle(WindowHandle window) {
  auto entry = Find(window);
  return entry ? entry->title : WideString();
}

WideString WindowClassName(WindowHandle window) {
  auto entry = Find(window);
  return entry ? entry->className : WideString();
}

bool IsWindowHandle(WindowHandle window) { return Find(window) != nullptr; }

WindowHandle FindTopLevelWindow(const char16_t* className, const char16_t* title) {
  for (const auto& entry : Dir().windows) {
    if (className && !SameIgnoringCase(entry->className, className)) continue;
    if (title && !SameIgnoringCase(entry->title, title)) continue;
    return entry.get();
  }
  return nullptr;
}

std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  // The entry stays alive while its handler runs, even when the window is unregistered meanwhile.
  std::shared_ptr<Entry> entry = Find(window);
  if (!entry || !entry->handler) return 0;
  WindowMessageHandler handler = entry->handler;
  return handler(message, wParam, lParam);
}

std::intptr_t SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t kind,
                           std::string_view bytes) {
  if (bytes.size() > 0xFFFFFFFFu) return 0;
  // The receiver gets its own copy, as a real copy-data message hands over a copy.
  const std::vector<char> copy(bytes.begin(), bytes.end());
  CopyDataRecord record;
  record.Kind = kind;
  record.Size = static_cast<std::uint32_t>(copy.size());
  record.Data = copy.empty() ? nullptr : copy.data();
  return SendWindowMessage(window, kCopyDataMessage, wParam,
                           reinterpret_cast<std::intptr_t>(&record));
}

void PostQuit(int exitCode) {
  Dir().quitRequested = true;
  Dir().quitCode = exitCode;
}

bool TakeQuitRequest(int& exitCode) {
  if (!Dir().quitRequested) return false;
  Dir().quitRequested = false;
  exitCode = Dir().quitCode;
  return true;
}

WindowHandle RegisterWindow(const WideString& className, const WideString& title,
                            WindowMessageHandler handler) {
  auto entry = std::make_shared<Entry>(Entry{className, title, std::move(handler)});
  Dir().windows.insert(Dir().windows.begin(), entry);
  return entry.get();
}

void SetWindowTitle(WindowHandle window, const WideString& title) {
  if (auto entry = Find(window)) entry->title = title;
}

void UnregisterWindow(WindowHandle window) {
  auto& windows = Dir().windows;
  for (auto it = windows.begin(); it != windows.end(); ++it)
    if (it->get() == window) {
      windows.erase(it);
      return;
    }
}

}  // namespace os
