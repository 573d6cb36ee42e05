// TComboBox as Windows' own drop-down list (COMBOBOX, CBS_DROPDOWNLIST). Its list is a pop-up
// window of the system, so it opens above everything; the closed field is raised above its
// siblings whenever it is shown (the tasks editor shows it over a grid cell). A choice of the
// user becomes UserSelect; an index set by code is written without an echo.
#include <algorithm>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/win32/native_internal.h"

namespace ui::win32::native {

namespace {

TComboBox& C(Control& c) { return static_cast<TComboBox&>(c); }

void ShowIndex(TComboBox& combo) {
  Syncing syncing(*DataOf(combo));
  ::SendMessageW(HandleOf(combo), CB_SETCURSEL, combo.ItemIndex(), 0);
}

void ShowItems(TComboBox& combo) {
  HWND window = HandleOf(combo);
  {
    Syncing syncing(*DataOf(combo));
    ::SendMessageW(window, CB_RESETCONTENT, 0, 0);
    for (const WideString& item : combo.Items())
      ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(os::win32::W(item)));
    ::SendMessageW(window, CB_SETMINVISIBLE, combo.DropDownCount(), 0);
  }
  ShowIndex(combo);
}

void Place(TComboBox& combo) {
  ::MoveWindow(HandleOf(combo), combo.Left(), combo.Top(), combo.Width(), ComboWindowHeight(combo), TRUE);
}

void ShowOnTop(TComboBox& combo) {
  HWND window = HandleOf(combo);
  if (combo.Visible()) {
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    if (::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0)) ::SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
    ::ShowWindow(window, SW_HIDE);
  }
}

}  // namespace

// The window's height holds the dropped list too: the field's own height comes from its font.
int ComboWindowHeight(const Control& c) {
  const auto& combo = static_cast<const TComboBox&>(c);
  const int line = c.Font().Height < 0 ? -c.Font().Height + 4 : c.Font().Height + 2;
  return c.Height() + combo.DropDownCount() * std::max(line, 13) + 4;
}

void ComboCreated(Control& c, HWND window) {
  Attach(c, window, new NativeData);
  ApplyFont(c);
  ShowItems(C(c));
}

bool ComboChanged(Control& c, Change what) {
  TComboBox& combo = C(c);
  switch (what) {
    case Change::Items: ShowItems(combo); return true;
    case Change::Value: ShowIndex(combo); return true;
    case Change::Font: ApplyFont(c); Place(combo); return true;
    case Change::Color: ApplyColor(c); return true;
    case Change::Bounds: Place(combo); return true;
    case Change::Visible: ShowOnTop(combo); return true;
    case Change::Repaint: ::InvalidateRect(HandleOf(c), nullptr, TRUE); return true;
    default: return false;
  }
}

bool ComboMessage(Control& c, HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (message) {
    // The dropped list and the field ask their combo box for colours.
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      result = ColorAnswer(c, reinterpret_cast<HDC>(wParam));
      return true;
    default: return false;
  }
}

bool ComboNotify(Control& c, UINT code) {
  NativeData* data = DataOf(c);
  TComboBox& combo = C(c);
  HWND window = HandleOf(c);
  if (code != CBN_SELENDOK && code != CBN_SELCHANGE) return false;
  if (data->syncing > 0) return true;
  const int index = static_cast<int>(::SendMessageW(window, CB_GETCURSEL, 0, 0));
  // A choice from the open list ends with CBN_SELENDOK (also for the item chosen before, as the
  // list does); the keys on the closed field change it at once.
  if (code == CBN_SELENDOK) {
    combo.UserSelect(index);
  } else if (!::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) && index != combo.ItemIndex()) {
    combo.UserSelect(index);
  }
  return true;
}

}  // namespace ui::win32::native
