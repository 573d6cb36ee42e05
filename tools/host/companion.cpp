/*
 * Implements the companion window on two back ends. On Windows it is a real top-level window whose
 * procedure unpacks WM_COPYDATA; elsewhere it registers a handler with the simulated desktop that
 * unpacks the same record layout. Either way, each copy-data message reaches Received, which logs
 * it and, when an answer is set, sends one message back to the viewer from inside the receipt
 * while counting how deeply those answers nest. The viewer is found by searching window titles,
 * and the first match receives every send.
 */
#include "companion.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "sim/utf.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "sim/desktop.h"
#endif

namespace hostapp {
namespace {

// WM_COPYDATA's message number, also used as the copy-data message on the simulated desktop.
constexpr unsigned kCopyData = 0x004A;
constexpr const char16_t* kViewerTitle = u"Korvex 4D Viewer";

// The layout of Windows' COPYDATASTRUCT, which the POSIX desktop's senders use too.
struct CopyData {
  std::uintptr_t Kind;
  std::uint32_t Size;
  const void* Data;
};

#if defined(_WIN32)
LRESULT CALLBACK CompanionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The creation parameter is the CompanionWindow. It is stored in the window's user data at
  // WM_NCCREATE, so later messages can reach the object.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_COPYDATA) {
    auto* self = reinterpret_cast<CompanionWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Every copy-data message is answered TRUE, even when no object or record is attached.
    if (self && record) self->Received(wParam, record->dwData, record->lpData, record->cbData);
    return TRUE;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}
#endif

}  // namespace

std::string HexBytes(const void* data, std::size_t size) {
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // A null pointer gives an empty string whatever the size. The bytes print as upper-case hex
  // joined by single spaces; for example, 0x0A and 0xFF give "0A FF".
  for (std::size_t i = 0; bytes && i < size; ++i) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, i ? " %02X" : "%02X", bytes[i]);
    out += buffer;
  }
  return out;
}

CompanionWindow::CompanionWindow(const std::string& className, const std::string& title)
    : className_(className) {
  const WideString cls = sim::Utf8ToUtf16(className), text = sim::Utf8ToUtf16(title);
#if defined(_WIN32)
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CompanionProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = reinterpret_cast<const wchar_t*>(cls.c_str());
  ::RegisterClassExW(&wc);  // a second window of the class finds it registered
  // Passes this as the creation parameter that CompanionProc stores in the user data.
  window_ = ::CreateWindowExW(0, wc.lpszClassName, reinterpret_cast<const wchar_t*>(text.c_str()),
                              WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, nullptr,
                              nullptr, wc.hInstance, this);
#else
  // The handler captures this, so the object must stay where it is while registered; copying is
  // deleted. The handler returns 1 for a copy-data message that carries a record and 0 for
  // anything else.
  window_ = sim::Desktop::Instance().Register(cls, text, [this](unsigned m, std::uintptr_t w, std::intptr_t l) {
    if (m == kCopyData && l) {
      const auto* record = reinterpret_cast<const CopyData*>(l);
      Received(w, record->Kind, record->Data, record->Size);
      return std::intptr_t{1};
    }
    return std::intptr_t{0};
  });
#endif
}

CompanionWindow::~CompanionWindow() {
#if defined(_WIN32)
  if (window_) ::DestroyWindow(static_cast<HWND>(window_));
#else
  if (window_) sim::Desktop::Instance().Unregister(window_);
#endif
}

void CompanionWindow::Received(std::uintptr_t wParam, std::uintptr_t kind, const void* data,
                               std::uint32_t size) {
  Log.push_back("wParam " + std::to_string(wParam) + " dwData " + std::to_string(kind) + " bytes " +
                HexBytes(data, size));
  // The log line is written before this check, so a companion with no answer still records every
  // message.
  if (AnswerMessage == 0) return;
  ++Answers;
  // The nesting count rises before the send and falls after it. If the viewer's handling sends a
  // message back here, the nested Received sees the higher count, so DeepestAnswerNesting records
  // how deep that recursion went.
  DeepestAnswerNesting = std::max(DeepestAnswerNesting, ++AnswerNesting);
  if (AnswerMessage == kCopyData) {
    std::string error;
    // The highlight answer uses kind 1, and any error from the send is discarded.
    SendCopyDataToViewer(1, AnswerText, error);
  } else {
    SendToViewer(AnswerMessage, AnswerWParam, AnswerLParam);
  }
  --AnswerNesting;
}

std::vector<void*> ViewerWindows(bool visibleOnly) {
  struct Search {
    bool visibleOnly;
    std::vector<void*> found;
  } search{visibleOnly, {}};
#if defined(_WIN32)
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        if (s.visibleOnly && !::IsWindowVisible(window)) return TRUE;
        wchar_t title[512] = {};
        ::GetWindowTextW(window, title, 512);
        // A title matches when it contains the viewer's title text anywhere. Titles are read into
        // 512 units, so longer ones are cut before the search.
        if (std::u16string_view(reinterpret_cast<const char16_t*>(title)).find(kViewerTitle) !=
            std::u16string_view::npos)
          s.found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
#else
  // The headless desktop keeps no visibility: every viewer window counts.
  auto& desktop = sim::Desktop::Instance();
  for (void* window : desktop.Windows())
    if (desktop.Title(window).find(kViewerTitle) != WideString::npos) search.found.push_back(window);
#endif
  return search.found;
}

namespace {

void* FindViewer() {
  // Hidden windows count too, so a hidden viewer window can be the one that receives sends.
  const std::vector<void*> windows = ViewerWindows(false);
  return windows.empty() ? nullptr : windows.front();
}

}  // namespace

bool SendToViewer(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  void* window = FindViewer();
  if (!window) return false;
#if defined(_WIN32)
  ::SendMessageW(static_cast<HWND>(window), message, wParam, lParam);
#else
  sim::Desktop::Instance().Send(window, message, wParam, lParam);
#endif
  return true;
}

bool SendCopyDataToViewer(std::uintptr_t kind, const std::string& text, std::string& error) {
  // The NUL is counted in the size, so "abc" travels as four bytes.
  const std::string bytes = text + '\0';
  // The record points into bytes, so both must outlive the send below.
  CopyData record{kind, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
  void* window = FindViewer();
  if (!window) {
    error = "no viewer window";
    return false;
  }
#if defined(_WIN32)
  COPYDATASTRUCT cds{record.Kind, record.Size, const_cast<char*>(bytes.data())};
  ::SendMessageW(static_cast<HWND>(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
#else
  sim::Desktop::Instance().Send(window, kCopyData, 0, reinterpret_cast<std::intptr_t>(&record));
#endif
  return true;
}

}  // namespace hostapp
