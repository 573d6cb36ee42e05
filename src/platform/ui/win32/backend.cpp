// The Win32 backend: forms are owned top-level windows of the host's window, the track bar and
// the check box are common controls, the edit, list box, tree view and combo box are Windows'
// own controls (native_*.cpp), and the other controls are windows of one class of ours painted
// by the shared drawing code. Native notifications become the shared setters' calls.
// Nothing throws out of a window procedure.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <map>
#include <set>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/backend.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/lists.h"
#include "platform/ui/win32/dialog_keys.h"
#include "platform/ui/win32/gdi.h"
#include "platform/ui/win32/lists_input.h"
#include "platform/ui/win32/modal.h"
#include "platform/ui/win32/native.h"

namespace ui {
bool HasModalDriver();
int RunDrivenModal(TForm& form);
}  // namespace ui

namespace ui::win32 {
void FreeImageBitmaps(TImageList& images);
UINT CaptureRequestMessage();
}

namespace ui::backend {

namespace {

using namespace ui::win32;
using os::win32::W;

constexpr wchar_t kControlClass[] = L"KorvexControl";

HWND H(const Control& control) { return static_cast<HWND>(control.NativeHandle()); }
Control* ControlOf(HWND window) {
  return reinterpret_cast<Control*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The control a message is for; the first message of a window brings it (the creation
// parameter) and it is kept with the window from then on.
Control* ControlOfMessage(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return ControlOf(window);
}

struct FormData {
  HWND tooltip = nullptr;
  std::map<UINT_PTR, TTimer*> timers;
  int dpi = 96;
  SIZE frame{0, 0};  // the real frame, in device pixels
};

// A control painted by us asks Windows for one repaint however many changes come before it (a
// grid being filled changes thousands of cells, and each request is a trip to the window
// server); the grid's scroll bar is brought up to date at that repaint too. The flag says "an
// update region is pending", so it may only drop once BeginPaint has taken that region: a change
// made earlier (showing or hiding the scroll bar resizes the client area and invalidates it)
// would otherwise be validated by BeginPaint while the flag stays set, and every later change
// would be swallowed until something else repainted the control.
struct PaintData {
  bool invalid = false;
  bool scrollStale = false;
  int sizingCol = -1;      // the grid column whose edge the user drags
  int sizingLeft = 0;      // that column's left edge
  int wheel = 0;           // wheel turn not yet worth a row (a touchpad sends small deltas)
  int pressTop = 0;        // the grid's top row before the last press scrolled it
};
PaintData* PaintDataOf(Control& c) { return static_cast<PaintData*>(c.BackendData()); }

void UpdateScroll(TStringGrid& grid);

void Repaint(Control& c, bool scroll) {
  PaintData* data = PaintDataOf(c);
  if (!data) {
    ::InvalidateRect(static_cast<HWND>(c.NativeHandle()), nullptr, FALSE);
    return;
  }
  data->scrollStale = data->scrollStale || scroll;
  if (data->invalid) return;
  data->invalid = true;
  ::InvalidateRect(static_cast<HWND>(c.NativeHandle()), nullptr, FALSE);
}

// Before BeginPaint: the scroll bar first, since its showing or hiding changes the client area
// (and so the rows that fit, and so the scroll bar again: a few rounds at most).
void BeforePaint(Control& c) {
  PaintData* data = PaintDataOf(c);
  if (!data || c.Kind() != ControlKind::StringGrid) return;
  for (int round = 0; round < 3 && data->scrollStale; ++round) {
    data->scrollStale = false;
    UpdateScroll(static_cast<TStringGrid&>(c));
  }
}

// After BeginPaint: the pending region is gone, so the next change must ask again.
void Painting(Control& c) {
  if (PaintData* data = PaintDataOf(c)) data->invalid = false;
}

FormData* DataOf(TForm& form) { return static_cast<FormData*>(form.BackendData()); }

// The DPI of a window: its own where the system tells it (per-monitor aware hosts), else the
// screen's.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow && window)
    if (const UINT dpi = getDpiForWindow(window); dpi >= 48 && dpi <= 960) return static_cast<int>(dpi);
  return SystemDpi();
}

// Device pixels of a form's outer size from its size in 96-DPI units: the client area scales,
// the frame is what the system gives.
SIZE FormDeviceSize(TForm& form, const FormData& data) {
  return {ToDevice(form.Width() - form.FrameSize().Width, data.dpi) + data.frame.cx,
          ToDevice(form.Height() - form.FrameSize().Height, data.dpi) + data.frame.cy};
}

// A child's rectangle in device pixels: its edges scaled, so that neighbours stay neighbours.
RECT ChildDeviceRect(Control& c) {
  const int dpi = DpiOf(c);
  return {ToDevice(c.Left(), dpi), ToDevice(c.Top(), dpi), ToDevice(c.Left() + c.Width(), dpi),
          ToDevice(c.Top() + c.Height(), dpi)};
}

void ApplyChildBounds(Control& c) {
  const RECT r = ChildDeviceRect(c);
  ::MoveWindow(H(c), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// Windows of the library alive now; with the last one go the classes and the GDI caches, so
// that an unloaded DLL leaves nothing behind that points into it.
int& LiveWindows() {
  static int count = 0;
  return count;
}
std::set<WideString>& FormClasses() {
  static std::set<WideString> classes;
  return classes;
}
std::map<TColor, HBRUSH>& Brushes() {
  static std::map<TColor, HBRUSH> brushes;
  return brushes;
}
HBRUSH BrushOf(TColor color) {
  auto it = Brushes().find(color);
  if (it != Brushes().end()) return it->second;
  return Brushes()[color] = ::CreateSolidBrush(color);
}

void WindowGone() {
  if (--LiveWindows() > 0) return;
  DialogKeysDetach();
  HMODULE module = ThisModule();
  for (const WideString& name : FormClasses()) ::UnregisterClassW(W(name), module);
  FormClasses().clear();
  ::UnregisterClassW(kControlClass, module);
  ReleaseNativeResources();
  for (auto& [color, brush] : Brushes()) ::DeleteObject(brush);
  Brushes().clear();
  ReleaseGdiCaches();
}

void InitCommonControlsOnce() {
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX info{sizeof(info), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  done = ::InitCommonControlsEx(&info) != FALSE;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

bool RegisterOnce(const wchar_t* name, WNDPROC proc) {
  HMODULE module = ThisModule();
  WNDCLASSEXW info{};
  if (::GetClassInfoExW(module, name, &info)) return true;
  info = {};
  info.cbSize = sizeof(info);
  info.style = CS_DBLCLKS;
  info.lpfnWndProc = proc;
  info.hInstance = module;
  info.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  info.lpszClassName = name;
  return ::RegisterClassExW(&info) != 0;
}

// ---- hints ----

void UpdateTool(Control& control) {
  TForm* form = control.Form();
  if (!form || form == &control || !DataOf(*form) || !DataOf(*form)->tooltip || !H(control)) return;
  HWND tooltip = DataOf(*form)->tooltip;
  TTTOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = H(*form);
  info.uId = reinterpret_cast<UINT_PTR>(H(control));
  ::SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  if (!control.ShowHint() || control.Hint().empty()) return;
  WideString text = control.Hint();
  info.lpszText = const_cast<wchar_t*>(W(text));
  ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// ---- the grid's scroll bar ----

void UpdateScroll(TStringGrid& grid) {
  HWND window = H(grid);
  if (!window || (grid.ScrollBars != TScrollStyle::Vertical && grid.ScrollBars != TScrollStyle::Both))
    return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // Always there, disabled when every row fits: the client width, and so the columns' layout,
  // does not change with the number of rows.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = std::max(grid.RowCount() - grid.FixedRows() - 1, 0);
  info.nPage = static_cast<UINT>(grid.VisibleRowCount());
  info.nPos = grid.TopRow() - grid.FixedRows();
  ::SetScrollInfo(window, SB_VERT, &info, TRUE);
}

void GridScroll(TStringGrid& grid, HWND window, int code) {
  const int page = grid.VisibleRowCount();
  switch (code) {
    case SB_LINEUP: grid.ScrollBy(-1); break;
    case SB_LINEDOWN: grid.ScrollBy(1); break;
    case SB_PAGEUP: grid.ScrollBy(-page); break;
    case SB_PAGEDOWN: grid.ScrollBy(page); break;
    case SB_TOP: grid.SetTopRow(0); break;
    case SB_BOTTOM: grid.SetTopRow(grid.RowCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      if (::GetScrollInfo(window, SB_VERT, &info)) grid.SetTopRow(grid.FixedRows() + info.nTrackPos);
      break;
    }
    default: break;
  }
}

// The keys move the current cell as a click on the new cell would select it (OnSelectCell
// decides), and scroll it into view.
void GridKey(TStringGrid& grid, WPARAM key) {
  const int page = grid.VisibleRowCount();
  const int first = grid.FixedRows(), last = grid.RowCount() - 1;
  const int firstCol = grid.FixedCols(), lastCol = grid.ColCount() - 1;
  switch (key) {
    case VK_UP: grid.SetRow(std::max(grid.Row() - 1, first)); break;
    case VK_DOWN: grid.SetRow(std::min(grid.Row() + 1, last)); break;
    case VK_PRIOR: grid.SetRow(std::max(grid.Row() - page, first)); break;
    case VK_NEXT: grid.SetRow(std::min(grid.Row() + page, last)); break;
    case VK_HOME: grid.SetRow(first); break;
    case VK_END: grid.SetRow(last); break;
    case VK_LEFT:
      if (!grid.Options.RowSelect) grid.SetCol(std::max(grid.Col() - 1, firstCol));
      break;
    case VK_RIGHT:
      if (!grid.Options.RowSelect) grid.SetCol(std::min(grid.Col() + 1, lastCol));
      break;
    default: break;
  }
}

// Rows to scroll for a wheel turn: the system's lines per notch, the remainder kept for the next
// turn so that a touchpad's or a fine wheel's small deltas add up.
int WheelRows(PaintData& data, int delta) {
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (lines == WHEEL_PAGESCROLL || lines > 100) lines = 3;
  if ((data.wheel < 0) != (delta < 0)) data.wheel = 0;  // a turn the other way starts afresh
  data.wheel += delta * static_cast<int>(lines);
  const int rows = data.wheel / WHEEL_DELTA;
  data.wheel -= rows * WHEEL_DELTA;
  return -rows;
}

// ---- notifications that native children send to their parent ----

bool HandleChildNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (NativeParentNotification(message, wParam, lParam, result)) return true;
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL: {
      HWND child = reinterpret_cast<HWND>(lParam);
      Control* c = child ? ControlOf(child) : nullptr;
      if (!c || c->Kind() != ControlKind::TrackBar) return false;
      const int position = static_cast<int>(::SendMessageW(child, TBM_GETPOS, 0, 0));
      static_cast<TTrackBar*>(c)->UserSetPosition(position);
      result = 0;
      return true;
    }
    case WM_COMMAND: {
      HWND child = reinterpret_cast<HWND>(lParam);
      Control* c = child ? ControlOf(child) : nullptr;
      if (!c || c->Kind() != ControlKind::CheckBox || HIWORD(wParam) != BN_CLICKED) return false;
      static_cast<TCheckBox*>(c)->Click();
      result = 0;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HWND child = reinterpret_cast<HWND>(lParam);
      Control* c = child ? ControlOf(child) : nullptr;
      if (!c) return false;
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkColor(dc, c->Color());
      ::SetTextColor(dc, c->Font().Color);
      result = reinterpret_cast<LRESULT>(BrushOf(c->Color()));
      return true;
    }
    default: return false;
  }
}

// ---- window procedures ----

// A new DPI: every child is placed, and given its font, again.
void RescaleChildren(Control& parent) {
  for (Control* child : parent.Controls()) {
    if (!H(*child)) continue;
    ApplyChildBounds(*child);
    if (child->Kind() == ControlKind::CheckBox)
      ::SendMessageW(H(*child), WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(child->Font(), DpiOf(*child))), TRUE);
    RescaleChildren(*child);
  }
}

LRESULT FormMessage(TForm& form, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Another module of this process (the stand-in host) asks the form for its picture; the path
  // pointer is only trusted from this very thread.
  if (message == CaptureRequestMessage() && lParam && ::InSendMessageEx(nullptr) == ISMEX_NOSEND)
    return CaptureWindowToPng(window, reinterpret_cast<const char16_t*>(lParam)) ? 1 : 0;
  std::shared_ptr<const bool> alive = form.AliveToken();
  bool handled = false;
  const LRESULT hooked = form.DeliverMessage(message, wParam, lParam, handled);
  if (handled) return hooked;
  if (!*alive) return 0;
  LRESULT result = 0;
  if (HandleChildNotification(message, wParam, lParam, result)) return result;
  switch (message) {
    // "If an application processes this message, it should return zero."
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (FormData* data = DataOf(form)) {
        const TSize frame = form.FrameSize();
        info->ptMinTrackSize.x = std::max<LONG>(
            info->ptMinTrackSize.x, ToDevice(std::max(form.MinWidth() - frame.Width, 0), data->dpi) + data->frame.cx);
        info->ptMinTrackSize.y = std::max<LONG>(
            info->ptMinTrackSize.y, ToDevice(std::max(form.MinHeight() - frame.Height, 0), data->dpi) + data->frame.cy);
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      RECT r{};
      FormData* data = DataOf(form);
      if (data && !::IsIconic(window) && ::GetWindowRect(window, &r)) {
        const TSize frame = form.FrameSize();
        form.SetBounds(r.left, r.top,
                       FromDevice(r.right - r.left - data->frame.cx, data->dpi) + frame.Width,
                       FromDevice(r.bottom - r.top - data->frame.cy, data->dpi) + frame.Height);
      }
      if (!*alive) return 0;
      break;
    }
    // "lParam: a pointer to a RECT structure that provides a suggested size and position of the
    // current window scaled for the new DPI."
    case 0x02E0: {  // WM_DPICHANGED
      FormData* data = DataOf(form);
      if (!data) break;
      data->dpi = std::clamp<int>(LOWORD(wParam), 48, 960);
      RECT outer{}, client{};
      ::GetWindowRect(window, &outer);
      ::GetClientRect(window, &client);
      data->frame = {(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
      RescaleChildren(form);
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested)
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
      return 0;
    }
    case WM_CLOSE:
      form.Close();
      return 0;
    case WM_TIMER: {
      FormData* data = DataOf(form);
      auto it = data ? data->timers.find(wParam) : decltype(data->timers.end()){};
      if (data && it != data->timers.end()) it->second->Tick();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      RECT client;
      ::GetClientRect(window, &client);
      PaintBuffered(form, dc, client);
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // The focus comes back to the control that had it (a native one included).
        if (Control* focus = ControlOfWindow(form, ::GetFocus())) form.SetActiveControl(focus);
        break;
      }
      if (form.ActiveControl() && H(*form.ActiveControl())) {
        ::SetFocus(H(*form.ActiveControl()));
        return 0;
      }
      break;
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    Control* c = ControlOfMessage(window, message, lParam);
    if (c && c->Kind() == ControlKind::Form)
      return FormMessage(*static_cast<TForm*>(c), window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

TMouseButton ButtonOf(UINT message) {
  switch (message) {
    case WM_RBUTTONDOWN: return TMouseButton::Right;
    case WM_MBUTTONDOWN: return TMouseButton::Middle;
    default: return TMouseButton::Left;
  }
}

// The list of a drop-down list: a popup menu of its items under it; a choice goes through the
// same entry as the headless build's.
void DropDownList(TComboBox& combo, HWND window) {
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  const std::vector<WideString>& items = combo.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    UINT flags = MF_STRING;
    if (static_cast<int>(i) == combo.ItemIndex()) flags |= MF_CHECKED;
    ::AppendMenuW(menu, flags, i + 1, W(items[i]));
  }
  RECT bounds;
  ::GetWindowRect(window, &bounds);
  const int chosen = static_cast<int>(::TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, bounds.left, bounds.bottom,
      0, window, nullptr));
  ::DestroyMenu(menu);
  if (chosen > 0) combo.UserSelect(chosen - 1);
}

LRESULT ControlMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleChildNotification(message, wParam, lParam, result)) return result;
  // Mouse points reach the shared code in 96-DPI units.
  const int dpi = DpiOf(c);
  const bool mouse = message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL &&
                     message != WM_MOUSEHWHEEL;
  if (mouse && dpi != 96)
    lParam = MAKELPARAM(FromDevice(GET_X_LPARAM(lParam), dpi), FromDevice(GET_Y_LPARAM(lParam), dpi));
  if (ListsMessage(c, window, message, wParam, lParam, result)) return result;
  const TPoint point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      BeforePaint(c);
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      Painting(c);
      RECT client;
      ::GetClientRect(window, &client);
      PaintBuffered(c, dc, client);
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      ::GetClientRect(window, &client);
      PaintBuffered(c, reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_SIZE:
      if (c.Kind() == ControlKind::StringGrid) {
        auto& grid = static_cast<TStringGrid&>(c);
        grid.SetNativeClientSize({FromDevice(LOWORD(lParam), dpi), FromDevice(HIWORD(lParam), dpi)});
        Repaint(grid, true);
      }
      return 0;
    case WM_GETDLGCODE:
      return c.Kind() == ControlKind::StringGrid || c.Kind() == ControlKind::TabSet ? DLGC_WANTARROWS : 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      switch (c.Kind()) {
        case ControlKind::StringGrid: {
          auto& grid = static_cast<TStringGrid&>(c);
          ::SetFocus(window);
          if (const int edge = grid.ColumnEdgeAt(point); edge >= 0 && message == WM_LBUTTONDOWN) {
            PaintDataOf(c)->sizingCol = edge;
            PaintDataOf(c)->sizingLeft = grid.CellRect(edge, 0).Left;
            ::SetCapture(window);
            return 0;
          }
          // The second press of a double click comes as WM_LBUTTONDBLCLK instead of a press: it
          // is a click too (a flag clicked twice toggles twice), then the double click.
          // A first press on a row cut at the bottom scrolls it into view; the second press of
          // the double click means that same row.
          TPoint at = point;
          PaintData* data = PaintDataOf(c);
          if (message == WM_LBUTTONDBLCLK && at.Y >= grid.FixedRows() * (grid.DefaultRowHeight() + 1))
            at.Y -= (grid.TopRow() - data->pressTop) * (grid.DefaultRowHeight() + 1);
          else
            data->pressTop = grid.TopRow();
          std::shared_ptr<const bool> alive = grid.AliveToken();
          grid.ClickAt(at, ButtonOf(message));
          if (message == WM_LBUTTONDBLCLK && *alive) grid.DblClickAt(at);
          return 0;
        }
        case ControlKind::TabSet: {
          ::SetFocus(window);
          if (message != WM_RBUTTONDOWN) static_cast<TTabSet&>(c).ClickAt(point);
          return 0;
        }
        case ControlKind::SpeedButton:
        case ControlKind::Button:
          if (message != WM_RBUTTONDOWN) ::SetCapture(window);
          return 0;
        case ControlKind::ComboBox:
          if (message != WM_RBUTTONDOWN) DropDownList(static_cast<TComboBox&>(c), window);
          return 0;
        default: break;
      }
      break;
    case WM_LBUTTONUP:
      if (c.Kind() == ControlKind::StringGrid && PaintDataOf(c)->sizingCol >= 0) {
        PaintDataOf(c)->sizingCol = -1;
        ::ReleaseCapture();
        return 0;
      }
      if ((c.Kind() == ControlKind::SpeedButton || c.Kind() == ControlKind::Button) &&
          ::GetCapture() == window) {
        ::ReleaseCapture();
        if (c.ClientRect().Contains(point)) {
          if (c.Kind() == ControlKind::Button)
            static_cast<TBitBtn&>(c).Click();
          else
            static_cast<TSpeedButton&>(c).Click();
        }
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (c.Kind() == ControlKind::StringGrid) {
        auto& grid = static_cast<TStringGrid&>(c);
        if (PaintData* data = PaintDataOf(c); data->sizingCol >= 0) {
          grid.SetColWidth(data->sizingCol, std::max(point.X - data->sizingLeft, 0));
          return 0;
        }
        grid.MouseMoveTo(point.X, point.Y);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (c.Kind() == ControlKind::StringGrid && LOWORD(lParam) == HTCLIENT) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(window, &p);
        const bool edge = static_cast<TStringGrid&>(c).ColumnEdgeAt({FromDevice(p.x, dpi), FromDevice(p.y, dpi)}) >= 0 ||
                          PaintDataOf(c)->sizingCol >= 0;
        ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(edge ? IDC_SIZEWE : IDC_ARROW)));
        return TRUE;
      }
      break;
    case WM_CAPTURECHANGED:
      if (c.Kind() == ControlKind::StringGrid) PaintDataOf(c)->sizingCol = -1;
      break;
    case WM_VSCROLL:
      if (c.Kind() == ControlKind::StringGrid && lParam == 0) {
        GridScroll(static_cast<TStringGrid&>(c), window, LOWORD(wParam));
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (c.Kind() == ControlKind::StringGrid) {
        if (const int rows = WheelRows(*PaintDataOf(c), GET_WHEEL_DELTA_WPARAM(wParam)))
          static_cast<TStringGrid&>(c).ScrollBy(rows);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (c.Kind() == ControlKind::StringGrid) {
        GridKey(static_cast<TStringGrid&>(c), wParam);
        return 0;
      }
      if (c.Kind() == ControlKind::TabSet && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
        auto& tabs = static_cast<TTabSet&>(c);
        const int next = tabs.TabIndex() + (wParam == VK_LEFT ? -1 : 1);
        if (next >= 0 && next < static_cast<int>(tabs.Tabs().size())) tabs.ClickTab(next);
        return 0;
      }
      if (wParam == VK_SPACE && c.Kind() == ControlKind::Button) {
        static_cast<TBitBtn&>(c).Click();
        return 0;
      }
      if (wParam == VK_SPACE && c.Kind() == ControlKind::PushButton) {
        static_cast<TButton&>(c).Click();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (TForm* form = c.Form(); form && form != &c) form->SetActiveControl(&c);
      ::InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_KILLFOCUS:
      ::InvalidateRect(window, nullptr, FALSE);
      break;
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (Control* c = ControlOfMessage(window, message, lParam))
      return ControlMessage(*c, window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// ---- creation ----

void CreateForm(TForm& form) {
  InitCommonControlsOnce();
  if (!RegisterOnce(W(form.ClassName()), FormProc)) return;
  FormClasses().insert(form.ClassName());
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (form.Sizeable()) style |= WS_THICKFRAME;
  if (form.MaximizeBox()) style |= WS_MAXIMIZEBOX;
  const DWORD exStyle = form.ToolWindow() ? WS_EX_TOOLWINDOW : 0;
  const int clientWidth = form.ClientWidth(), clientHeight = form.ClientHeight();
  HWND window = ::CreateWindowExW(exStyle, W(form.ClassName()), W(form.Caption()), style,
                                  form.Left(), form.Top(), form.Width(), form.Height(),
                                  static_cast<HWND>(form.ParentWindow()), nullptr, ThisModule(),
                                  &form);
  if (!window) return;
  ++LiveWindows();
  DialogKeysAttach();
  form.SetNativeHandle(window);
  auto* data = new FormData;
  form.SetBackendData(data);
  data->tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                    ThisModule(), nullptr);
  // The real frame replaces the assumed one; the client size stays as asked.
  data->dpi = WindowDpi(window);
  RECT outer{}, client{};
  ::GetWindowRect(window, &outer);
  ::GetClientRect(window, &client);
  data->frame = {(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
  form.SetFrameSize({FromDevice(data->frame.cx, data->dpi), FromDevice(data->frame.cy, data->dpi)});
  form.SetClientSize(clientWidth, clientHeight);
  const SIZE size = FormDeviceSize(form, *data);
  ::SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void CreateChild(Control& c) {
  if (!c.Parent() || !H(*c.Parent())) return;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  if (c.Visible()) style |= WS_VISIBLE;
  if (!c.Enabled()) style |= WS_DISABLED;
  if (IsNativeKind(c.Kind())) {
    if (!CreateNativeControl(c, H(*c.Parent()), style)) return;
    ++LiveWindows();
    UpdateTool(c);
    return;
  }
  const wchar_t* className = kControlClass;
  const wchar_t* text = L"";
  void* param = &c;
  switch (c.Kind()) {
    case ControlKind::Panel: style |= WS_CLIPCHILDREN; break;
    case ControlKind::TabSet:
    case ControlKind::Button:
    case ControlKind::PushButton:
    case ControlKind::ComboBox:
    case ControlKind::Edit:
    case ControlKind::TreeView:
    case ControlKind::ListBox:
      style |= WS_TABSTOP;
      break;
    case ControlKind::StringGrid: {
      auto& grid = static_cast<TStringGrid&>(c);
      style |= WS_TABSTOP;
      if (grid.ScrollBars == TScrollStyle::Vertical || grid.ScrollBars == TScrollStyle::Both)
        style |= WS_VSCROLL;
      break;
    }
    case ControlKind::TrackBar:
      className = TRACKBAR_CLASSW;
      style |= WS_TABSTOP | TBS_HORZ | TBS_TOP | TBS_AUTOTICKS | TBS_ENABLESELRANGE;
      if (static_cast<TTrackBar&>(c).PositionToolTip()) style |= TBS_TOOLTIPS;
      param = nullptr;
      break;
    case ControlKind::CheckBox:
      className = WC_BUTTONW;
      style |= WS_TABSTOP | BS_CHECKBOX;
      text = W(c.Caption());
      param = nullptr;
      break;
    default: break;
  }
  if (className == kControlClass && !RegisterOnce(kControlClass, ControlProc)) return;
  const RECT place = ChildDeviceRect(c);
  HWND window = ::CreateWindowExW(0, className, text, style, place.left, place.top, place.right - place.left,
                                  place.bottom - place.top, H(*c.Parent()), nullptr, ThisModule(), param);
  if (!window) return;
  ++LiveWindows();
  c.SetNativeHandle(window);
  if (!param)
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&c));
  else
    c.SetBackendData(new PaintData);
  switch (c.Kind()) {
    case ControlKind::TrackBar: {
      auto& bar = static_cast<TTrackBar&>(c);
      ::SendMessageW(window, TBM_SETRANGEMIN, FALSE, bar.Min());
      ::SendMessageW(window, TBM_SETRANGEMAX, FALSE, bar.Max());
      ::SendMessageW(window, TBM_SETPOS, TRUE, bar.Position());
      ::SendMessageW(window, TBM_SETSELSTART, FALSE, bar.SelStart());
      ::SendMessageW(window, TBM_SETSELEND, TRUE, bar.SelEnd());
      ::SendMessageW(window, TBM_SETTIPSIDE, TBTS_TOP, 0);
      break;
    }
    case ControlKind::CheckBox:
      ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(c.Font(), DpiOf(c))), FALSE);
      ::SendMessageW(window, BM_SETCHECK, static_cast<TCheckBox&>(c).Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case ControlKind::StringGrid: {
      auto& grid = static_cast<TStringGrid&>(c);
      UpdateScroll(grid);
      RECT client;
      ::GetClientRect(window, &client);
      grid.SetNativeClientSize({FromDevice(client.right, DpiOf(c)), FromDevice(client.bottom, DpiOf(c))});
      break;
    }
    default: break;
  }
  UpdateTool(c);
}

}  // namespace

void ControlCreated(Control& control) {
  if (control.Kind() == ControlKind::Form)
    CreateForm(static_cast<TForm&>(control));
  else
    CreateChild(control);
}

void ControlDestroying(Control& control) {
  HWND window = H(control);
  if (!window) return;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (control.Kind() == ControlKind::Form) {
    auto& form = static_cast<TForm&>(control);
    if (FormData* data = DataOf(form)) {
      for (auto& [id, timer] : data->timers) ::KillTimer(window, id);
      if (data->tooltip) ::DestroyWindow(data->tooltip);
      delete data;
      form.SetBackendData(nullptr);
    }
  } else if (TForm* form = control.Form(); form && DataOf(*form) && DataOf(*form)->tooltip) {
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = H(*form);
    info.uId = reinterpret_cast<UINT_PTR>(window);
    ::SendMessageW(DataOf(*form)->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  if (IsNativeKind(control.Kind())) NativeControlDestroying(control);
  if (control.Kind() != ControlKind::Form) {
    delete PaintDataOf(control);
    control.SetBackendData(nullptr);
  }
  control.SetNativeHandle(nullptr);
  ::DestroyWindow(window);
  WindowGone();
}

void ControlChanged(Control& c, Change what) {
  HWND window = H(c);
  if (!window) return;
  if (IsNativeKind(c.Kind()) && NativeControlChanged(c, what)) return;
  const bool isForm = c.Kind() == ControlKind::Form;
  switch (what) {
    case Change::Bounds:
      if (isForm) {
        FormData* data = DataOf(static_cast<TForm&>(c));
        if (!data) return;
        const SIZE size = FormDeviceSize(static_cast<TForm&>(c), *data);
        ::SetWindowPos(window, nullptr, c.Left(), c.Top(), size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        ApplyChildBounds(c);
      }
      return;
    case Change::Visible:
      ::ShowWindow(window, c.Visible() ? (isForm ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
      // A form opens with the focus on a control of its own, not on itself.
      if (isForm && c.Visible()) FocusFirstControl(static_cast<TForm&>(c));
      return;
    case Change::Enabled:
      ::EnableWindow(window, c.Enabled());
      ::InvalidateRect(window, nullptr, FALSE);
      return;
    case Change::Owner:
      if (isForm)
        ::SetWindowLongPtrW(window, GWLP_HWNDPARENT,
                            reinterpret_cast<LONG_PTR>(static_cast<TForm&>(c).ParentWindow()));
      return;
    case Change::Hint:
      UpdateTool(c);
      return;
    case Change::Focus:
      if (TForm* form = c.Form(); form && form->Visible()) ::SetFocus(window);
      return;
    case Change::MinSize:
      return;
    default: break;
  }
  switch (c.Kind()) {
    case ControlKind::Form:
    case ControlKind::CheckBox:
      if (what == Change::Caption) ::SetWindowTextW(window, W(c.Caption()));
      if (c.Kind() == ControlKind::CheckBox) {
        if (what == Change::Value)
          ::SendMessageW(window, BM_SETCHECK,
                         static_cast<TCheckBox&>(c).Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
        if (what == Change::Font)
          ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(c.Font(), DpiOf(c))), TRUE);
      }
      ::InvalidateRect(window, nullptr, TRUE);
      return;
    case ControlKind::TrackBar: {
      auto& bar = static_cast<TTrackBar&>(c);
      if (what == Change::Range) {
        ::SendMessageW(window, TBM_SETRANGEMIN, FALSE, bar.Min());
        ::SendMessageW(window, TBM_SETRANGEMAX, TRUE, bar.Max());
        ::SendMessageW(window, TBM_SETPOS, TRUE, bar.Position());
      } else if (what == Change::Value) {
        ::SendMessageW(window, TBM_SETPOS, TRUE, bar.Position());
      } else if (what == Change::Selection) {
        ::SendMessageW(window, TBM_SETSELSTART, FALSE, bar.SelStart());
        ::SendMessageW(window, TBM_SETSELEND, TRUE, bar.SelEnd());
      } else {
        ::InvalidateRect(window, nullptr, TRUE);
      }
      return;
    }
    case ControlKind::StringGrid:
      Repaint(c, what == Change::Items || what == Change::Scroll || what == Change::Selection);
      return;
    default:
      Repaint(c, false);
      return;
  }
}

void TimerChanged(TTimer& timer) {
  TForm& form = timer.Owner();
  FormData* data = DataOf(form);
  HWND window = H(form);
  if (!data || !window) return;
  static UINT_PTR nextId = 1;
  if (timer.NativeId() == 0) {
    timer.SetNativeId(nextId++);
    data->timers[timer.NativeId()] = &timer;
  }
  // Setting the timer again restarts its period, as a change of interval should.
  if (timer.Enabled() && timer.Interval() > 0)
    ::SetTimer(window, timer.NativeId(), timer.Interval(), nullptr);
  else
    ::KillTimer(window, timer.NativeId());
}

void TimerDestroying(TTimer& timer) {
  TForm& form = timer.Owner();
  FormData* data = DataOf(form);
  if (!data || timer.NativeId() == 0) return;
  if (H(form)) ::KillTimer(H(form), timer.NativeId());
  data->timers.erase(timer.NativeId());
}

void ImageListChanged(TImageList&) {}  // the bitmaps are rebuilt on the next drawing
void ImageListDestroying(TImageList& images) { FreeImageBitmaps(images); }

TSize MeasureText(WideStringView text, const TFont& font) {
  HDC screen = ::GetDC(nullptr);
  TSize size;
  {
    GdiCanvas canvas(screen, 0, 0, SystemDpi());
    size = canvas.TextExtent(text, font);
  }
  ::ReleaseDC(nullptr, screen);
  return size;
}

int RunModal(TForm& form) {
  if (HasModalDriver() || !H(form)) return RunDrivenModal(form);
  std::shared_ptr<const bool> alive = form.AliveToken();
  const ModalOwner owner(form);
  form.Show();
  MSG message;
  while (*alive && form.Visible() && form.ModalResult() == 0) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (!*alive) return 0;
  if (form.Visible()) form.Hide();
  return form.ModalResult();
}

int VertScrollBarWidth(const Control& control) {
  // Measured on the window where it exists (the bar is always there): exact at any DPI.
  auto& c = const_cast<Control&>(control);
  const int dpi = DpiOf(c);
  RECT outer{}, client{};
  if (HWND window = H(c); window && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) &&
                          ::GetWindowRect(window, &outer) && ::GetClientRect(window, &client) &&
                          outer.right - outer.left > client.right)
    return (outer.right - outer.left - client.right) * 96 / dpi + ((outer.right - outer.left - client.right) * 96 % dpi != 0);
  return (::GetSystemMetrics(SM_CXVSCROLL) * 96 + dpi - 1) / dpi;
}

bool OwnerRect(os::WindowHandle window, TRect& rect) {
  RECT r{};
  if (!window || !::GetWindowRect(static_cast<HWND>(window), &r)) return false;
  rect = {r.left, r.top, r.right, r.bottom};
  return true;
}

TForm* FormOfWindow(os::WindowHandle window) {
  if (!window) return nullptr;
  Control* c = ControlOf(static_cast<HWND>(window));
  WNDPROC proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(static_cast<HWND>(window), GWLP_WNDPROC));
  if (!c || proc != FormProc || c->Kind() != ControlKind::Form) return nullptr;
  return static_cast<TForm*>(c);
}

}  // namespace ui::backend

namespace ui::win32 {

int SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi >= 48 && dpi <= 960 ? dpi : 96;
}

int DpiOf(Control& control) {
  TForm* form = control.Form();
  if (form && form->BackendData()) return static_cast<const backend::FormData*>(form->BackendData())->dpi;
  return SystemDpi();
}

}  // namespace ui::win32
