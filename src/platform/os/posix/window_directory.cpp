// The window directory of the POSIX build. When the hosting program offers a desktop (the
// stand-in host exports `korvex_desktop`), every window lives there, shared with the host's own
// windows as on Windows; otherwise an in-process directory stands in for the desktop. Either way
// sending a message calls the window's handler directly.
#include <map>
#include <memory>
#include <vector>

#include "platform/os/desktop_abi.h"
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

// ---- the host's desktop ----

const KorvexDesktopApi* HostDesktop() {
  static const KorvexDesktopApi* desktop = [] {
    auto entry = reinterpret_cast<KorvexDesktopEntry>(FindExport(MainExecutableModule(), "korvex_desktop"));
    const KorvexDesktopApi* api = entry ? entry() : nullptr;
    return api && api->Size >= sizeof(KorvexDesktopApi) ? api : nullptr;
  }();
  return desktop;
}

// Handlers of the windows registered on the host's desktop, by window.
std::map<WindowHandle, std::shared_ptr<WindowMessageHandler>>& HostHandlers() {
  static std::map<WindowHandle, std::shared_ptr<WindowMessageHandler>> handlers;
  return handlers;
}

std::intptr_t HostWindowProc(void* context, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  // A copy: the handler may unregister its own window.
  WindowMessageHandler handler = *static_cast<WindowMessageHandler*>(context);
  if (!handler) return 0;
  try {
    return handler(message, wParam, lParam);
  } catch (...) {
    return 0;  // nothing unwinds into the sender's frames
  }
}

WideString HostText(std::size_t (*get)(void*, char16_t*, std::size_t), WindowHandle window) {
  const std::size_t length = get(window, nullptr, 0);
  WideString text(length + 1, u'\0');
  get(window, text.data(), text.size());
  text.resize(length);
  return text;
}

}  // namespace

std::vector<WindowHandle> TopLevelWindows() {
  if (const KorvexDesktopApi* d = HostDesktop()) {
    std::vector<WindowHandle> handles(d->Windows(nullptr, 0));
    handles.resize(d->Windows(handles.data(), handles.size()));
    return handles;
  }
  std::vector<WindowHandle> handles;
  for (const auto& entry : Dir().windows) handles.push_back(entry.get());
  return handles;
}

WideString WindowTitle(WindowHandle window) {
  if (const KorvexDesktopApi* d = HostDesktop()) return HostText(d->Title, window);
  auto entry = Find(window);
  return entry ? entry->title : WideString();
}

WideString WindowClassName(WindowHandle window) {
  if (const KorvexDesktopApi* d = HostDesktop()) return HostText(d->ClassName, window);
  auto entry = Find(window);
  return entry ? entry->className : WideString();
}

bool IsWindowHandle(WindowHandle window) {
  if (const KorvexDesktopApi* d = HostDesktop()) return window && d->IsWindow(window) != 0;
  return Find(window) != nullptr;
}

WindowHandle FindTopLevelWindow(const char16_t* className, const char16_t* title) {
  if (HostDesktop()) {
    for (WindowHandle window : TopLevelWindows()) {
      if (className && !SameIgnoringCase(WindowClassName(window), className)) continue;
      if (title && !SameIgnoringCase(WindowTitle(window), title)) continue;
      return window;
    }
    return nullptr;
  }
  for (const auto& entry : Dir().windows) {
    if (className && !SameIgnoringCase(entry->className, className)) continue;
    if (title && !SameIgnoringCase(entry->title, title)) continue;
    return entry.get();
  }
  return nullptr;
}

std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  if (const KorvexDesktopApi* d = HostDesktop()) return window ? d->Send(window, message, wParam, lParam) : 0;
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
  if (const KorvexDesktopApi* d = HostDesktop()) d->PostQuit(exitCode);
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
  if (const KorvexDesktopApi* d = HostDesktop()) {
    auto stored = std::make_shared<WindowMessageHandler>(std::move(handler));
    WindowHandle window = d->Register(className.c_str(), title.c_str(), HostWindowProc, stored.get());
    if (window) HostHandlers()[window] = std::move(stored);
    return window;
  }
  auto entry = std::make_shared<Entry>(Entry{className, title, std::move(handler)});
  Dir().windows.insert(Dir().windows.begin(), entry);
  return entry.get();
}

void SetWindowTitle(WindowHandle window, const WideString& title) {
  if (const KorvexDesktopApi* d = HostDesktop()) {
    if (window) d->SetTitle(window, title.c_str());
    return;
  }
  if (auto entry = Find(window)) entry->title = title;
}

void UnregisterWindow(WindowHandle window) {
  if (const KorvexDesktopApi* d = HostDesktop()) {
    auto& handlers = HostHandlers();
    auto found = handlers.find(window);
    if (found == handlers.end()) return;  // not ours
    d->Unregister(window);
    handlers.erase(found);
    return;
  }
  auto& windows = Dir().windows;
  for (auto it = windows.begin(); it != windows.end(); ++it)
    if (it->get() == window) {
      windows.erase(it);
      return;
    }
}

}  // namespace os
