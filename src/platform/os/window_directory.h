// Top-level windows of the desktop and the messages sent between them. On Windows these are the
// real windows and window messages; on POSIX an in-process directory stands in for the desktop, so
// that forms and test doubles (other viewers, companion programs) can find and message each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/os/os.h"
#include "platform/wide.h"

namespace os {

constexpr unsigned kCopyDataMessage = 0x004A;  // WM_COPYDATA
constexpr unsigned kUserMessage = 0x0400;      // WM_USER

// The record that a copy-data message points to; the same layout as Windows' COPYDATASTRUCT.
struct CopyDataRecord {
  std::uintptr_t Kind = 0;     // dwData
  std::uint32_t Size = 0;      // cbData: bytes at Data
  const void* Data = nullptr;  // lpData
};

// A window's message handler: gets every message sent to the window and gives its result.
using WindowMessageHandler =
    std::function<std::intptr_t(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;

// Every top-level window, front to back (on POSIX: the most recently registered first).
std::vector<WindowHandle> TopLevelWindows();
// The window's title; empty when it has none or the handle is no window.
WideString WindowTitle(WindowHandle window);
WideString WindowClassName(WindowHandle window);
bool IsWindowHandle(WindowHandle window);
// The first top-level window whose class and title equal the given texts, letter case ignored;
// a null text matches any. Null when there is none.
WindowHandle FindTopLevelWindow(const char16_t* className, const char16_t* title);

// Sends a message and waits until the window has handled it (also across processes on Windows).
// 0 when the handle is no window.
std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam);
// Sends a copy-data message carrying the bytes (the receiver sees exactly bytes.size() of them).
std::intptr_t SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t kind,
                           std::string_view bytes);
// Asks the current thread's message loop to end with the code (PostQuitMessage on Windows; on
// POSIX the request is kept until TakeQuitRequest reads it).
void PostQuit(int exitCode);
bool TakeQuitRequest(int& exitCode);

// Registers a top-level window of the class with the title whose messages go to the handler:
// a real (hidden) window on Windows, an entry of the directory on POSIX. The handler runs on the
// registering thread. Null when the window could not be made.
WindowHandle RegisterWindow(const WideString& className, const WideString& title,
                            WindowMessageHandler handler);
void SetWindowTitle(WindowHandle window, const WideString& title);
// Removes a window made by RegisterWindow; a message being handled finishes first.
void UnregisterWindow(WindowHandle window);

}  // namespace os
