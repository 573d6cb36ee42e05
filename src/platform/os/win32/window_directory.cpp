// Top-level windows and window messages of the Windows desktop.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/os/win32/this_module.h"
#include "platform/os/win32/wide_win.h"
#include "platform/os/window_directory.h"

// These checks keep CopyDataRecord laid out like COPYDATASTRUCT, so the pointer in a WM_COPYDATA
// message can be read as either type.
static_assert(sizeof(os::CopyDataRecord) == sizeof(COPYDATASTRUCT));
static_assert(offsetof(os::CopyDataRecord, Kind) == offsetof(COPYDATASTRUCT, dwData));
static_assert(offsetof(os::CopyDataRecord, Size) == offsetof(COPYDATASTRUCT, cbData));
static_assert(offsetof(os::CopyDataRecord, Data) == offsetof(COPYDATASTRUCT, lpData));

namespace os {

namespace win32 {

// Asks for the module that holds this function's own code, so a DLL gets its own handle rather
// than the host program's. Because the reference count is left unchanged, the handle needs no
// FreeLibrary. The result is null if the call fails.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

}  // namespace win32

namespace {

using win32::ThisModule;
using win32::W;

HWND H(WindowHandle window) { return static_cast<HWND>(window); }

// Windows made by RegisterWindow, with their handlers. A class registered here is unregistered
// when its last window goes, so that an unloaded module leaves no class pointing into it.
struct Registered {
  // Gets every message that reaches the window's procedure.
  WindowMessageHandler handler;
  // UnregisterWindow compares this name to decide whether the class can be unregistered.
  WideString className;
};
// The map is keyed by handle. Entries are shared so that the window procedure can keep one alive
// while its handler runs, even if the handler unregisters its own window.
std::unordered_map<HWND, std::shared_ptr<Registered>>& Windows() {
  static std::unordered_map<HWND, std::shared_ptr<Registered>> windows;
  return windows;
}

LRESULT CALLBACK RegisteredWindowProc(HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) noexcept {
  try {
    auto it = Windows().find(window);
    if (it != Windows().end() && it->second->handler) {
      // Copies of the entry and the handler keep the handler's captured state alive if the call
      // erases the entry from the map.
      std::shared_ptr<Registered> keep = it->second;
      WindowMessageHandler handler = keep->handler;
      const std::intptr_t result = handler(message, wParam, lParam);
      // For WM_COPYDATA and application messages the handler's result is the answer, zero
      // included. For system messages a zero result means the message was not handled, so
      // DefWindowProcW still runs.
      if (message == WM_COPYDATA || message >= WM_USER) return result;
      if (result != 0) return result;
    }
  } catch (...) {
    // A handler's failure must not leave the window procedure.
  }
  // Also reached by messages that arrive before the window is in the map, such as those sent
  // during CreateWindowExW.
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Returning TRUE keeps EnumWindows going through every top-level window. The list is the vector
// passed through LPARAM.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<WindowHandle> TopLevelWindows() {
  std::vector<WindowHandle> handles;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&handles));
  return handles;
}

WideString WindowTitle(WindowHandle window) {
  if (!window || !::IsWindow(H(window))) return {};
  const int length = ::GetWindowTextLengthW(H(window));
  if (length <= 0) return {};
  // One unit more than the length leaves room for the terminator. The count actually copied, n,
  // decides the length of the result.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  const int n = ::GetWindowTextW(H(window), buffer.data(), length + 1);
  if (n <= 0) return {};
  return WideString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(n));
}

WideString WindowClassName(WindowHandle window) {
  if (!window) return {};
  // A class name has at most 256 characters, plus the terminator.
  wchar_t buffer[257] = {};
  const int n = ::GetClassNameW(H(window), buffer, 257);
  if (n <= 0) return {};
  return WideString(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
}

bool IsWindowHandle(WindowHandle window) { return window && ::IsWindow(H(window)); }

WindowHandle FindTopLevelWindow(const char16_t* className, const char16_t* title) {
  return ::FindWindowW(reinterpret_cast<const wchar_t*>(className),
                       reinterpret_cast<const wchar_t*>(title));
}

std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  if (!window) return 0;
  return ::SendMessageW(H(window), message, wParam, lParam);
}

std::intptr_t SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t kind,
                           std::string_view bytes) {
  // cbData is a DWORD, so more than 0xFFFFFFFF bytes cannot be described. An empty text is sent as
  // a null pointer with size 0.
  if (!window || bytes.size() > 0xFFFFFFFFu) return 0;
  COPYDATASTRUCT record{};
  record.dwData = kind;
  record.cbData = static_cast<DWORD>(bytes.size());
  record.lpData = bytes.empty() ? nullptr : const_cast<char*>(bytes.data());
  // SendMessageW waits for the receiver, so the record on the stack stays valid for as long as the
  // receiver reads it.
  return ::SendMessageW(H(window), WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&record));
}

void PostQuit(int exitCode) { ::PostQuitMessage(exitCode); }

bool TakeQuitRequest(int& exitCode) {
  MSG message;
  // Only WM_QUIT is removed; other messages stay queued. When nothing is found, exitCode is left
  // untouched.
  if (!::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  exitCode = static_cast<int>(message.wParam);
  return true;
}

WindowHandle RegisterWindow(const WideString& className, const WideString& title,
                            WindowMessageHandler handler) {
  if (className.empty()) return nullptr;
  HMODULE module = ThisModule();
  WNDCLASSEXW info{};
  // A class already registered in this module is reused, handler procedure included. Only a new
  // class gets RegisteredWindowProc.
  if (!::GetClassInfoExW(module, W(className), &info)) {
    info = {};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = RegisteredWindowProc;
    info.hInstance = module;
    info.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A system colour is given as a brush by its index plus one.
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = W(className);
    if (!::RegisterClassExW(&info)) return nullptr;
  }
  HWND window = ::CreateWindowExW(0, W(className), W(title), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 320, 200, nullptr, nullptr, module, nullptr);
  if (!window) return nullptr;
  // The handler is attached only after creation, so messages sent while the window is being
  // created reach DefWindowProcW.
  Windows()[window] = std::make_shared<Registered>(Registered{std::move(handler), className});
  return window;
}

void SetWindowTitle(WindowHandle window, const WideString& title) {
  if (window) ::SetWindowTextW(H(window), W(title));
}

void UnregisterWindow(WindowHandle window) {
  auto it = Windows().find(H(window));
  if (it == Windows().end()) return;
  // The name is copied before the erase frees the entry.
  const WideString className = it->second->className;
  // The entry goes before DestroyWindow, so the destruction messages no longer reach the handler.
  Windows().erase(it);
  ::DestroyWindow(H(window));
  // The class stays registered while another registered window still uses it.
  for (const auto& [other, entry] : Windows())
    if (entry->className == className) return;
  ::UnregisterClassW(W(className), ThisModule());
}

}  // namespace os
