// Real windows under Windows: native notifications reach the same setters and events as the
// headless build's user actions.
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui.h"

using namespace ui;

namespace {

HWND H(const Control& c) { return static_cast<HWND>(c.NativeHandle()); }

TFormArgs Args(HWND owner = nullptr) {
  TFormArgs args;
  args.ClassName = u"KorvexTestWin32Form";
  args.Caption = u"Win32 widgets";
  args.ParentWindow = owner;
  args.ClientWidth = 590;
  args.ClientHeight = 181;
  args.MinWidth = 600;
  args.MinHeight = 200;
  return args;
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

TEST(Win32Form, IsAnOwnedToolWindowWithItsMinimumAndClientSize) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  {
    TForm form(Args(owner));
    HWND window = H(form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::GetWindow(window, GW_OWNER), owner);
    EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, form.ClientWidth());
    EXPECT_EQ(client.bottom, form.ClientHeight());
    // The user drags the frame below the minimum.
    ::SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOMOVE);
    MINMAXINFO info{};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 600);
    EXPECT_EQ(info.ptMinTrackSize.y, 200);
    form.SetCaption(u"Korvex 4D Viewer [x]");
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"Korvex 4D Viewer [x]");
    int closes = 0;
    form.OnClose = [&](Component*, TCloseAction&) { ++closes; };
    form.Show();
    EXPECT_TRUE(::IsWindowVisible(window));
    ::SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_TRUE(::IsWindow(window));  // closing hides; the form stays
  }
  ::DestroyWindow(owner);
}

TEST(Win32Form, NativeNotificationsBecomeTheSameEvents) {
  TForm form(Args());
  TPanel panel(form);
  panel.SetAlign(TAlign::Client);
  TTrackBar bar(panel);
  bar.SetBounds(0, 0, 300, 40);
  bar.SetRange(0, 20);
  TCheckBox box(panel);
  box.SetBounds(0, 50, 20, 20);
  TSpeedButton a(panel), b(panel);
  a.SetBounds(30, 50, 24, 24);
  b.SetBounds(60, 50, 24, 24);
  a.SetGroupIndex(1);
  b.SetGroupIndex(1);
  a.SetDown(true);
  TTabSet tabs(panel);
  tabs.SetBounds(0, 160, 300, 21);
  tabs.SetTabs({u"[1]", u"[2]"});
  tabs.SetTabIndex(0);
  TStringGrid grid(panel);
  grid.SetBounds(0, 80, 300, 80);
  grid.SetFixedCols(0);
  grid.SetRowCount(10);
  grid.SetDefaultRowHeight(20);
  grid.Options.RowSelect = true;
  TTimer timer(form);
  form.Show();

  std::vector<std::string> events;
  bar.OnChange = [&](Component*) { events.push_back("day " + std::to_string(bar.Position())); };
  box.OnClick = [&](Component*) { events.push_back(box.Checked() ? "checked" : "unchecked"); };
  b.OnClick = [&](Component*) { events.push_back("b"); };
  tabs.OnChange = [&](Component*, int t, bool&) { events.push_back("tab " + std::to_string(t)); };
  grid.OnDblClick = [&](Component*) { events.push_back("dbl " + std::to_string(grid.Row())); };
  timer.OnTimer = [&](Component*) { events.push_back("tick"); };

  // The user drags the track bar's thumb: the control moves, then tells its parent.
  ::SendMessageW(H(bar), TBM_SETPOS, TRUE, 7);
  ::SendMessageW(H(panel), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 7), reinterpret_cast<LPARAM>(H(bar)));
  ::SendMessageW(H(box), BM_CLICK, 0, 0);
  ::SendMessageW(H(b), WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  ::SendMessageW(H(b), WM_LBUTTONUP, 0, At(5, 5));
  const TRect second = tabs.TabRect(1);
  ::SendMessageW(H(tabs), WM_LBUTTONDOWN, MK_LBUTTON, At(second.Left + 2, second.Top + 2));
  const TRect row3 = grid.CellRect(1, 3);
  ::SendMessageW(H(grid), WM_LBUTTONDOWN, MK_LBUTTON, At(row3.Left + 2, row3.Top + 2));
  ::SendMessageW(H(grid), WM_LBUTTONDBLCLK, MK_LBUTTON, At(row3.Left + 2, row3.Top + 2));
  ::SendMessageW(H(form), WM_TIMER, timer.NativeId(), 0);
  timer.SetEnabled(false);

  EXPECT_EQ(events, (std::vector<std::string>{"day 7", "checked", "b", "tab 1", "dbl 3", "tick"}));
  EXPECT_TRUE(b.Down());
  EXPECT_FALSE(a.Down());
  EXPECT_EQ(::SendMessageW(H(box), BM_GETCHECK, 0, 0), BST_CHECKED);

  // Code changes reach the native controls.
  bar.SetMax(5);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETRANGEMAX, 0, 0), 5);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETPOS, 0, 0), 5);
  bar.SetSelection(1, 4);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETSELSTART, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETSELEND, 0, 0), 4);
  grid.SetRowCount(50);
  ::UpdateWindow(H(grid));  // the scroll bar follows at the next painting
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(::GetScrollInfo(H(grid), SB_VERT, &info));
  EXPECT_EQ(info.nMax, 48);
  EXPECT_EQ(static_cast<int>(info.nPage), grid.VisibleRowCount());
  const int top = grid.TopRow();
  ::SendMessageW(H(grid), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
  EXPECT_EQ(grid.TopRow(), top + grid.VisibleRowCount());
}

TEST(Win32Form, TimerFiresThroughTheMessageLoop) {
  TForm form(Args());
  TTimer timer(form);
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&](Component*) {
    if (++ticks == 3) timer.SetEnabled(false);
  };
  const DWORD start = ::GetTickCount();
  MSG message;
  while (ticks < 3 && ::GetTickCount() - start < 5000) {  // bounded wait
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    } else {
      ::Sleep(5);
    }
  }
  EXPECT_EQ(ticks, 3);
  ::Sleep(50);
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  EXPECT_EQ(ticks, 3);  // disabled: no more ticks
}

TEST(Win32Form, UserDragsAColumnEdge) {
  TForm form(Args());
  TStringGrid grid(form);
  grid.SetBounds(0, 0, 400, 150);
  grid.SetDefaultRowHeight(20);
  grid.Options.ColSizing = true;
  grid.SetColWidth(0, 50);
  ::SendMessageW(H(grid), WM_LBUTTONDOWN, MK_LBUTTON, At(50, 5));
  ::SendMessageW(H(grid), WM_MOUSEMOVE, MK_LBUTTON, At(80, 5));
  ::SendMessageW(H(grid), WM_LBUTTONUP, 0, At(80, 5));
  ::SendMessageW(H(grid), WM_MOUSEMOVE, 0, At(120, 5));  // after release nothing follows
  EXPECT_EQ(grid.ColWidth(0), 80);
}

TEST(Win32Form, MessageHookSeesMessagesFirst) {
  TForm form(Args());
  std::vector<UINT> seen;
  form.OnMessage = [&](unsigned m, std::uintptr_t, std::intptr_t, bool& handled) -> std::intptr_t {
    if (m == WM_USER + 3 || m == WM_CLOSE) {
      seen.push_back(m);
      handled = true;
      return 5;
    }
    return 0;
  };
  form.Show();
  EXPECT_EQ(::SendMessageW(H(form), WM_USER + 3, 0, 0), 5);
  ::SendMessageW(H(form), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form.Visible());  // the hook kept the default handling from running
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 3, WM_CLOSE}));
}
// The real modal loop: while it runs, the owner (the host's window) and the plug-in's other
// windows are disabled, so no click reaches them; a second ShowModal of the shown form is
// refused inside the loop; afterwards each is enabled again.
TEST(Win32Form, TheModalLoopDisablesTheOwnerAndTheOtherWindows) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  {
    TForm modal(Args(owner)), viewer(Args(owner)), inspector(Args(owner));
    viewer.Show();
    inspector.Show();
    constexpr UINT kLook = WM_USER + 7;
    bool looked = false;
    modal.OnMessage = [&](unsigned m, std::uintptr_t, std::intptr_t, bool& handled) -> std::intptr_t {
      if (m != kLook) return 0;
      handled = true;
      looked = true;
      EXPECT_TRUE(modal.InModalShowing());
      EXPECT_TRUE(::IsWindowEnabled(H(modal)));
      EXPECT_FALSE(::IsWindowEnabled(owner));
      EXPECT_FALSE(::IsWindowEnabled(H(viewer)));
      EXPECT_FALSE(::IsWindowEnabled(H(inspector)));
      EXPECT_EQ(modal.ShowModal(), 0);  // refused: no loop inside the loop
      modal.SetModalResult(1);
      modal.Close();
      return 0;
    };
    ASSERT_TRUE(::PostMessageW(H(modal), kLook, 0, 0));
    EXPECT_EQ(modal.ShowModal(), 1);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(::IsWindowVisible(H(modal)));
    EXPECT_TRUE(::IsWindowEnabled(owner));
    EXPECT_TRUE(::IsWindowEnabled(H(viewer)));
    EXPECT_TRUE(::IsWindowEnabled(H(inspector)));
  }
  ::DestroyWindow(owner);
}
#endif
