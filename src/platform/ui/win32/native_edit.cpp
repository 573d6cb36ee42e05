// TEdit as Windows' own single-line EDIT: caret, selection, clipboard, undo and IME are the
// control's. Each change of its text by the user becomes the widget's UserType (OnChange); a
// text set by code is written into the control without an echo.
#include <string>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/win32/native_internal.h"

namespace ui::win32::native {

namespace {

WideString WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return WideString(text.begin(), text.end());
}

void ShowText(TEdit& edit) {
  HWND window = HandleOf(edit);
  if (WindowText(window) == edit.Text()) return;
  Syncing syncing(*DataOf(edit));
  ::SetWindowTextW(window, os::win32::W(edit.Text()));
}

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Backspace with no selection right after a surrogate pair removes the whole pair: a half pair
// is no character and would reach every later use of the text.
bool BackspaceOverPair(HWND window) {
  DWORD start = 0, end = 0;
  ::SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start != end || start < 2) return false;
  const WideString text = WindowText(window);
  if (end > text.size() || !IsLowSurrogate(text[end - 1]) || !IsHighSurrogate(text[end - 2])) return false;
  ::SendMessageW(window, EM_SETSEL, end - 2, end);
  ::SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  return true;
}

}  // namespace

void EditCreated(Control& c, HWND window) {
  Attach(c, window, new NativeData);
  ApplyFont(c);
  ShowText(static_cast<TEdit&>(c));
}

bool EditChanged(Control& c, Change what) {
  switch (what) {
    case Change::Caption: ShowText(static_cast<TEdit&>(c)); return true;
    case Change::Font: ApplyFont(c); return true;
    case Change::Color: ApplyColor(c); return true;
    case Change::Repaint: ::InvalidateRect(HandleOf(c), nullptr, TRUE); return true;
    default: return false;
  }
}

bool EditMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  auto& edit = static_cast<TEdit&>(c);
  switch (message) {
    // A handler of typed keys wants Enter too, also inside a dialog's message loop.
    case WM_GETDLGCODE:
      if (edit.OnKeyPress && wParam == VK_RETURN) {
        result = DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        return true;
      }
      return false;
    case WM_CHAR: {
      if (wParam > 0xFFFF) return false;
      std::shared_ptr<const bool> alive = edit.AliveToken();
      const char16_t key = edit.KeyPress(static_cast<char16_t>(wParam));
      if (!*alive || key == 0) {
        result = 0;
        return true;
      }
      if (key == u'\r' || key == u'\n') {  // a single line: nothing to insert, no beep
        result = 0;
        return true;
      }
      if (key == 0x01) {  // Ctrl+A: everything (not every system's edit does it itself)
        ::SendMessageW(window, EM_SETSEL, 0, -1);
        result = 0;
        return true;
      }
      if (key == u'\b' && BackspaceOverPair(window)) {
        result = 0;
        return true;
      }
      if (key != wParam) {
        result = ::DefSubclassProc(window, message, key, lParam);
        return true;
      }
      return false;
    }
    default: return false;
  }
}

bool EditNotify(Control& c, UINT code) {
  NativeData* data = DataOf(c);
  if (code != EN_CHANGE || !data || data->syncing > 0) return code == EN_CHANGE;
  static_cast<TEdit&>(c).UserType(WindowText(HandleOf(c)));
  return true;
}

}  // namespace ui::win32::native
