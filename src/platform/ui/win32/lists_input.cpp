// Input of the painted push button (TButton): a press takes the mouse, a release over the
// button clicks it. The edit, tree view and list box are Windows' own controls (native_*.cpp).
#include "platform/ui/win32/lists_input.h"

#include <windowsx.h>

#include "platform/ui/lists.h"

namespace ui::win32 {

bool ListsMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (c.Kind() != ControlKind::PushButton) return false;
  result = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ::SetFocus(window);
      if (message == WM_LBUTTONDOWN) ::SetCapture(window);
      return true;
    case WM_LBUTTONUP: {
      if (::GetCapture() == window) ::ReleaseCapture();
      RECT client;
      ::GetClientRect(window, &client);
      if (::PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
        static_cast<TButton&>(c).Click();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ui::win32
