// Input of the painted list controls: presses become the controls' own user actions; a press
// on a tree or list that moves a few pixels with the button held is a drag, dropped on the
// control of ours under the cursor when the button is released.
#include "platform/ui/win32/lists_input.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "platform/ui/lists.h"

namespace ui::win32 {

namespace {

struct DragState {
  Control* source = nullptr;
  POINT start{};
  bool moving = false;
};
DragState g_drag;

TShiftState ShiftOf(WPARAM wParam) {
  TShiftState shift;
  shift.Ctrl = (wParam & MK_CONTROL) != 0;
  shift.Shift = (wParam & MK_SHIFT) != 0;
  return shift;
}

// A control of this library under a screen point, or null (other windows are not ours to read).
Control* OurControlAt(POINT screen, HWND& window) {
  window = ::WindowFromPoint(screen);
  if (!window) return nullptr;
  wchar_t name[32] = {};
  ::GetClassNameW(window, name, 32);
  if (std::wcscmp(name, L"KorvexControl") != 0) return nullptr;
  return reinterpret_cast<Control*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool IsList(const Control& c) {
  return c.Kind() == ControlKind::TreeView || c.Kind() == ControlKind::ListBox;
}

}  // namespace

bool ListsMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const ControlKind kind = c.Kind();
  if (kind != ControlKind::Edit && kind != ControlKind::PushButton && !IsList(c)) return false;
  const TPoint point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  result = 0;
  switch (message) {
    case WM_GETDLGCODE:
      result = kind == ControlKind::Edit ? DLGC_WANTCHARS : 0;
      return kind == ControlKind::Edit;
    case WM_CHAR:
      if (kind != ControlKind::Edit) return false;
      {
        auto& edit = static_cast<TEdit&>(c);
        WideString text = edit.Text();
        if (wParam == VK_BACK) {
          if (!text.empty()) text.pop_back();
        } else if (wParam >= 32) {
          text.push_back(static_cast<char16_t>(wParam));
        }
        edit.UserType(text);
      }
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      const TMouseButton button = message == WM_LBUTTONDOWN ? TMouseButton::Left : TMouseButton::Right;
      ::SetFocus(window);
      if (kind == ControlKind::PushButton) {
        if (button == TMouseButton::Left) ::SetCapture(window);
      } else if (kind == ControlKind::TreeView) {
        static_cast<TTreeView&>(c).MouseDown(point, ShiftOf(wParam), button);
      } else if (kind == ControlKind::ListBox) {
        static_cast<TListBox&>(c).MouseDown(point, ShiftOf(wParam), button);
      }
      if (IsList(c) && button == TMouseButton::Left && ::IsWindow(window)) {
        g_drag = {&c, {point.X, point.Y}, false};
        ::SetCapture(window);
      }
      return true;
    }
    case WM_MOUSEMOVE:
      if (g_drag.source == &c && (wParam & MK_LBUTTON) &&
          (std::abs(point.X - g_drag.start.x) > 4 || std::abs(point.Y - g_drag.start.y) > 4)) {
        g_drag.moving = true;
        ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
      }
      return false;
    case WM_LBUTTONUP: {
      if (::GetCapture() == window) ::ReleaseCapture();
      if (kind == ControlKind::PushButton) {
        RECT client;
        ::GetClientRect(window, &client);
        if (::PtInRect(&client, POINT{point.X, point.Y})) static_cast<TButton&>(c).Click();
        return true;
      }
      const DragState drag = g_drag;
      g_drag = {};
      if (drag.source != &c || !drag.moving) return true;
      POINT screen{point.X, point.Y};
      ::ClientToScreen(window, &screen);
      HWND targetWindow = nullptr;
      Control* target = OurControlAt(screen, targetWindow);
      if (!target || !IsList(*target)) return true;
      ::ScreenToClient(targetWindow, &screen);
      DropOn(*target, &c, {screen.x, screen.y});
      return true;
    }
    case WM_CAPTURECHANGED:
      if (g_drag.source == &c && reinterpret_cast<HWND>(lParam) != window) g_drag = {};
      return false;
    case WM_MOUSEWHEEL: {
      const int rows = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      if (kind == ControlKind::TreeView) {
        auto& tree = static_cast<TTreeView&>(c);
        const int count = static_cast<int>(tree.VisibleNodes().size());
        tree.TopItem = std::max(0, std::min(tree.TopItem + rows, count - 1));
        tree.Invalidate();
        return true;
      }
      if (kind == ControlKind::ListBox) {
        auto& list = static_cast<TListBox&>(c);
        list.TopIndex = std::max(0, std::min(list.TopIndex + rows, list.Count() - 1));
        list.Invalidate();
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace ui::win32
