// TListBox as Windows' own LISTBOX (extended multi-selection, both scroll bars). A press goes
// through the widget's MouseDown, as in the headless build, so its selection rules and event
// order hold; the keyboard is the control's, and its selection is read back into the widget.
// The rows keep the widget's item height, so the widget's ItemAtPos names the row under a point.
#include <algorithm>
#include <windowsx.h>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/win32/gdi.h"
#include "platform/ui/win32/native_internal.h"

namespace ui::win32::native {

namespace {

// Per-list backend data; shownCount is the number of items last written into the control by
// ShowItems, and stays -1 until the first fill.
struct ListData : NativeData {
  int shownCount = -1;
};

TListBox& L(Control& c) { return static_cast<TListBox&>(c); }

// Pushes the widget's selection into the control under a Syncing guard, so the LBN_SELCHANGE
// echoes are not read back. With multi-selection, only rows whose state differs get an LB_SETSEL.
// The caret and anchor go to ItemIndex, so that a Shift+arrow press extends from the widget's
// current item.
void ShowSelection(TListBox& list) {
  HWND window = HandleOf(list);
  Syncing syncing(*DataOf(list));
  if (list.MultiSelect) {
    for (int i = 0; i < list.Count(); ++i) {
      const bool selected = list.ItemSelected(i);
      if ((::SendMessageW(window, LB_GETSEL, i, 0) > 0) != selected)
        ::SendMessageW(window, LB_SETSEL, selected, i);
    }
    if (list.ItemIndex() >= 0) {
      ::SendMessageW(window, LB_SETCARETINDEX, list.ItemIndex(), TRUE);
      ::SendMessageW(window, LB_SETANCHORINDEX, list.ItemIndex(), 0);
    }
  } else {
    ::SendMessageW(window, LB_SETCURSEL, list.ItemIndex(), 0);
  }
}

// LB_GETTOPINDEX answers LB_ERR (-1) on failure; TopIndex then keeps its value.
void ReadTop(TListBox& list) {
  const LRESULT top = ::SendMessageW(HandleOf(list), LB_GETTOPINDEX, 0, 0);
  if (top >= 0) list.TopIndex = static_cast<int>(top);
}

// The widest item sets how far the list scrolls sideways.
void ShowExtent(TListBox& list) {
  HWND window = HandleOf(list);
  HDC dc = ::GetDC(window);
  int widest = 0;
  {
    GdiCanvas canvas(dc);
    for (const WideString& item : list.Items())
      widest = std::max(widest, canvas.TextExtent(item, list.Font()).Width);
  }
  ::ReleaseDC(window, dc);
  ::SendMessageW(window, LB_SETHORIZONTALEXTENT, widest + 6, 0);
}

// Refills the control in a fixed order: items with redraw off, then the selection, then the first
// row (a TopIndex of -1 is clamped to 0), then the sideways extent, and only then redraw. ReadTop
// comes last because the control may refuse the requested top; for example, with 20 rows and
// TopIndex 50 it shows the last page, and the widget takes that row.
void ShowItems(TListBox& list) {
  HWND window = HandleOf(list);
  auto* data = static_cast<ListData*>(DataOf(list));
  {
    Syncing syncing(*data);
    ::SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(window, LB_RESETCONTENT, 0, 0);
    ::SendMessageW(window, LB_INITSTORAGE, list.Count(), 0);
    for (const WideString& item : list.Items())
      ::SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(os::win32::W(item)));
    data->shownCount = list.Count();
  }
  ShowSelection(list);
  {
    Syncing syncing(*data);
    ::SendMessageW(window, LB_SETTOPINDEX, std::max(list.TopIndex, 0), 0);
  }
  ShowExtent(list);
  ::SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(window, nullptr, TRUE);
  ReadTop(list);
}

// The user's keys changed the control's selection: the widget takes it over.
void ReadSelection(TListBox& list) {
  HWND window = HandleOf(list);
  NativeData* data = DataOf(list);
  // The guard makes ListChanged skip the Change::Selection calls caused by the SetItemSelected and
  // SetItemIndex calls below.
  Syncing syncing(*data);
  // Each widget call may run handlers that destroy the list, so the loop stops once alive is
  // false.
  std::shared_ptr<const bool> alive = list.AliveToken();
  if (list.MultiSelect) {
    for (int i = 0; i < list.Count() && *alive; ++i)
      list.SetItemSelected(i, ::SendMessageW(window, LB_GETSEL, i, 0) > 0);
    if (*alive) list.SetItemIndex(static_cast<int>(::SendMessageW(window, LB_GETCARETINDEX, 0, 0)));
  } else {
    list.SetItemIndex(static_cast<int>(::SendMessageW(window, LB_GETCURSEL, 0, 0)));
  }
}

}  // namespace

void ListCreated(Control& c, HWND window) {
  Attach(c, window, new ListData);
  ApplyFont(c);
  ::SendMessageW(window, LB_SETITEMHEIGHT, 0, L(c).ItemHeight);
  ShowItems(L(c));
}

bool ListChanged(Control& c, Change what) {
  TListBox& list = L(c);
  auto* data = static_cast<ListData*>(DataOf(c));
  // A selection change raised while our code syncs is the widget taking the control's own state,
  // so there is nothing to write back.
  if (data->syncing > 0 && what == Change::Selection) return true;
  switch (what) {
    case Change::Items: ShowItems(list); return true;
    case Change::Selection: ShowSelection(list); return true;
    case Change::Font:
      ApplyFont(c);
      ::SendMessageW(HandleOf(c), LB_SETITEMHEIGHT, 0, list.ItemHeight);
      ShowExtent(list);
      return true;
    case Change::Color: ApplyColor(c); return true;
    case Change::Repaint:
      // Only a top row that differs is sent, and the row the control accepted is read back.
      if (::SendMessageW(HandleOf(c), LB_GETTOPINDEX, 0, 0) != list.TopIndex) {
        ::SendMessageW(HandleOf(c), LB_SETTOPINDEX, std::max(list.TopIndex, 0), 0);
        ReadTop(list);
      }
      ::InvalidateRect(HandleOf(c), nullptr, TRUE);
      return true;
    default: return false;
  }
}

bool ListMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TListBox& list = L(c);
  bool dragged = false;
  // While a press is armed or dragging, DragMessage consumes the moves, the release, Escape and
  // the scroll timer before the list's own handling.
  if (DragMessage(c, window, message, wParam, lParam, dragged)) {
    result = 0;
    return true;
  }
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      ::SetFocus(window);
      const TPoint point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      TShiftState shift;
      shift.Ctrl = (wParam & MK_CONTROL) != 0;
      shift.Shift = (wParam & MK_SHIFT) != 0;
      std::shared_ptr<const bool> alive = list.AliveToken();
      list.MouseDown(point, shift, message == WM_RBUTTONDOWN ? TMouseButton::Right : TMouseButton::Left);
      // A drag is armed only by a left press on an item, and only if MouseDown's handlers left
      // both the widget and its window alive.
      if (*alive && message != WM_RBUTTONDOWN && list.ItemAtPos(point) >= 0 && ::IsWindow(window))
        DragArm(c, window, {point.X, point.Y});
      result = 0;
      return true;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SIZE:
      // The control scrolls first, and then the widget takes its new first row.
      result = ::DefSubclassProc(window, message, wParam, lParam);
      if (DataOf(c)->syncing == 0) ReadTop(list);  // code that fills the list reads it at its end
      return true;
    default: return false;
  }
}

bool ListNotify(Control& c, UINT code) {
  NativeData* data = DataOf(c);
  if (code != LBN_SELCHANGE) return false;
  if (data->syncing == 0) ReadSelection(L(c));
  return true;
}

}  // namespace ui::win32::native
