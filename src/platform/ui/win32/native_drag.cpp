// The drag from a native tree or list onto one of them: a press on an entry arms it, a move of
// a few pixels with the button held starts it (with a picture of the dragged texts under the
// cursor), the target's OnDragOver decides the cursor on every move, a target list or tree
// scrolls while the cursor stays near its top or bottom edge, and the release drops on the
// control under the cursor (its OnDragOver, then OnDragDrop). Escape or a lost capture cancel.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <windowsx.h>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/win32/gdi.h"
#include "platform/ui/win32/native_internal.h"

namespace ui::win32::native {

namespace {

constexpr UINT_PTR kScrollTimer = 0x4B44;  // "KD"
constexpr UINT kScrollPeriod = 80;

struct DragState {
  Control* source = nullptr;
  HWND window = nullptr;
  POINT start{};
  bool moving = false;
  HIMAGELIST image = nullptr;
};
DragState g_drag;

std::vector<WideString> DraggedTexts(Control& source) {
  std::vector<WideString> texts;
  if (source.Kind() == ControlKind::TreeView) {
    for (TTreeNode* node : static_cast<TTreeView&>(source).Selections()) texts.push_back(node->Text());
  } else if (source.Kind() == ControlKind::ListBox) {
    auto& list = static_cast<TListBox&>(source);
    const int index = list.ItemAtPos({g_drag.start.x, g_drag.start.y});
    if (index >= 0) texts.push_back(list.Item(index));
  }
  return texts;
}

// The dragged texts, one per line (a few at most), on the selection's colour.
HIMAGELIST MakeImage(Control& source) {
  std::vector<WideString> texts = DraggedTexts(source);
  if (texts.empty()) return nullptr;
  constexpr size_t kLines = 5;
  if (texts.size() > kLines) {
    const size_t more = texts.size() - (kLines - 1);
    texts.resize(kLines - 1);
    const std::string count = "+ " + std::to_string(more);
    texts.emplace_back(count.begin(), count.end());
  }
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  int width = 0, line = 0;
  {
    GdiCanvas canvas(dc);
    for (const WideString& text : texts) {
      const TSize size = canvas.TextExtent(text, source.Font());
      width = std::max(width, size.Width);
      line = std::max(line, size.Height);
    }
  }
  width = std::min(width + 8, 400);
  line += 2;
  const int height = line * static_cast<int>(texts.size());
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HIMAGELIST image = nullptr;
  if (bitmap) {
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    {
      GdiCanvas canvas(dc);
      canvas.FillRect({0, 0, width, height}, clHighlight);
      TFont font = source.Font();
      font.Color = clHighlightText;
      const TRect clip{0, 0, width, height};
      for (size_t i = 0; i < texts.size(); ++i)
        canvas.TextOut(4, static_cast<int>(i) * line + 1, texts[i], font, clNone, &clip);
    }
    ::SelectObject(dc, old);
    image = ImageList_Create(width, height, ILC_COLOR32, 1, 0);
    if (image) ImageList_Add(image, bitmap, nullptr);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return image;
}

// The drag image is drawn over the source's top-level window, which stays locked against
// other drawing while the image shows (so it never leaves trails).
HWND LockWindow() { return ::GetAncestor(g_drag.window, GA_ROOT); }

// The image sits right below the cursor's tip, so the target under the tip stays visible; the
// place is counted from the locked window's corner.
POINT ImageAt(POINT screen) {
  RECT r{};
  ::GetWindowRect(LockWindow(), &r);
  return {screen.x - r.left + 12, screen.y - r.top + 18};
}

Control* TargetAt(POINT screen, POINT& client) {
  HWND window = ::WindowFromPoint(screen);
  Control* target = NativeControlOf(window);
  if (!target || (target->Kind() != ControlKind::TreeView && target->Kind() != ControlKind::ListBox))
    return nullptr;
  client = screen;
  ::ScreenToClient(window, &client);
  return target;
}

void Finish() {
  DragState drag = g_drag;
  g_drag = {};
  if (drag.window) ::KillTimer(drag.window, kScrollTimer);
  if (drag.image) {
    ImageList_DragLeave(::GetAncestor(drag.window, GA_ROOT));
    ImageList_EndDrag();
    ImageList_Destroy(drag.image);
  }
  if (drag.window && ::GetCapture() == drag.window) ::ReleaseCapture();
}

// Near the top or bottom edge of a target (within one row, or beyond it), the target scrolls a
// line; the scrolling timer repeats it while the cursor stays there.
void ScrollNearEdge(POINT screen) {
  POINT client{};
  HWND window = ::WindowFromPoint(screen);
  Control* target = TargetAt(screen, client);
  if (!target) return;
  RECT area{};
  ::GetClientRect(window, &area);
  const int row = target->Kind() == ControlKind::ListBox ? static_cast<TListBox*>(target)->ItemHeight
                                                         : static_cast<TTreeView*>(target)->ItemHeight;
  int direction = 0;
  if (client.y < row) direction = -1;
  else if (client.y >= area.bottom - row) direction = 1;
  if (direction == 0) return;
  // The lock goes for the scrolling, so that the target draws its new rows at once.
  if (g_drag.image) ImageList_DragLeave(LockWindow());
  ScrollLine(*target, direction);
  ::UpdateWindow(window);
  if (g_drag.image) {
    const POINT at = ImageAt(screen);
    ImageList_DragEnter(LockWindow(), at.x, at.y);
  }
}

void Moved(Control& source, POINT screen) {
  POINT client{};
  Control* target = TargetAt(screen, client);
  const bool accept = target && DragOver(*target, &source, {client.x, client.y});
  ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(accept ? IDC_ARROW : IDC_NO)));
  if (g_drag.image) {
    const POINT at = ImageAt(screen);
    ImageList_DragMove(at.x, at.y);
  }
  ScrollNearEdge(screen);
}

}  // namespace

void DragArm(Control& source, HWND window, POINT clientPoint) {
  Finish();
  g_drag.source = &source;
  g_drag.window = window;
  g_drag.start = clientPoint;
  ::SetCapture(window);
}

void DragCancel(const Control& c) {
  if (g_drag.source == &c) Finish();
}

bool DragMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& dragged) {
  dragged = false;
  if (g_drag.source != &c || g_drag.window != window) return false;
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT screen = point;
  ::ClientToScreen(window, &screen);
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!(wParam & MK_LBUTTON)) {
        Finish();
        return false;
      }
      if (!g_drag.moving) {
        const int dx = ::GetSystemMetrics(SM_CXDRAG), dy = ::GetSystemMetrics(SM_CYDRAG);
        if (std::abs(point.x - g_drag.start.x) <= dx && std::abs(point.y - g_drag.start.y) <= dy) return true;
        g_drag.moving = true;
        g_drag.image = MakeImage(c);
        if (g_drag.image && ImageList_BeginDrag(g_drag.image, 0, 0, 0)) {
          const POINT at = ImageAt(screen);
          ImageList_DragEnter(LockWindow(), at.x, at.y);
        }
        ::SetTimer(window, kScrollTimer, kScrollPeriod, nullptr);
      }
      Moved(c, screen);
      return true;
    }
    case WM_TIMER:
      if (wParam != kScrollTimer) return false;
      if (g_drag.moving) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ScrollNearEdge(cursor);
      }
      return true;
    case WM_LBUTTONUP: {
      const bool moving = g_drag.moving;
      Finish();
      dragged = moving;
      if (!moving) return false;
      POINT client{};
      if (Control* target = TargetAt(screen, client)) DropOn(*target, &c, {client.x, client.y});
      return true;
    }
    case WM_KEYDOWN:
      if (wParam != VK_ESCAPE || !g_drag.moving) return false;
      Finish();
      return true;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window) Finish();
      return false;
    default: return false;
  }
}

}  // namespace ui::win32::native
