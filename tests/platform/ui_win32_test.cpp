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

// Reads a control's native window handle as an HWND for the raw Windows calls.
HWND H(const Control& c) { return static_cast<HWND>(c.NativeHandle()); }

// Uses the same sizes as the headless forms. A given owner window becomes the form's owner, not
// its parent.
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

// Packs a client point into the long parameter the way mouse messages carry it, with x in the low
// word.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

// A plain static window stands in for the host window that owns the form.
TEST(Win32Form, IsAnOwnedToolWindowWithItsMinimumAndClientSize) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  {
    TForm form(Args(owner));
    HWND window = H(form);
    ASSERT_NE(window, nullptr);
    // The form is owned by the host window rather than being its child, and it is a tool window.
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
    // The handler leaves the close action as it was passed in, and WM_CLOSE then hides the window
    // without destroying it.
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

// One panel holds a control of each kind. Each native message below is what Windows sends for a
// user action, and the events list shows that these messages reach the same handlers as the
// headless calls, in order.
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

  // The handlers are attached only after setup, so the setup calls above (SetDown, SetTabIndex(0))
  // record nothing.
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
  // The tab and grid clicks aim 2 pixels inside the target rectangles, so they land on the second
  // tab and on row 3.
  const TRect second = tabs.TabRect(1);
  ::SendMessageW(H(tabs), WM_LBUTTONDOWN, MK_LBUTTON, At(second.Left + 2, second.Top + 2));
  const TRect row3 = grid.CellRect(1, 3);
  ::SendMessageW(H(grid), WM_LBUTTONDOWN, MK_LBUTTON, At(row3.Left + 2, row3.Top + 2));
  ::SendMessageW(H(grid), WM_LBUTTONDBLCLK, MK_LBUTTON, At(row3.Left + 2, row3.Top + 2));
  ::SendMessageW(H(form), WM_TIMER, timer.NativeId(), 0);
  // The tick in the list comes from the WM_TIMER sent to the form with the timer's NativeId. The
  // timer is stopped before the checks.
  timer.SetEnabled(false);

  // The track bar's position 7 arrives through WM_HSCROLL to the panel, and BM_CLICK checks the
  // box. The press and release on b put it down and raise a in their group, as the next checks
  // confirm.
  EXPECT_EQ(events, (std::vector<std::string>{"day 7", "checked", "b", "tab 1", "dbl 3", "tick"}));
  EXPECT_TRUE(b.Down());
  EXPECT_FALSE(a.Down());
  EXPECT_EQ(::SendMessageW(H(box), BM_GETCHECK, 0, 0), BST_CHECKED);

  // Code changes reach the native controls.
  bar.SetMax(5);
  // Lowering the maximum to 5 clamps the position 7 to 5 on the native control as well.
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETRANGEMAX, 0, 0), 5);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETPOS, 0, 0), 5);
  bar.SetSelection(1, 4);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETSELSTART, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(H(bar), TBM_GETSELEND, 0, 0), 4);
  // With 50 rows and one fixed at the top, the vertical range 0..48 gives one position to each of
  // the 49 scrolling rows. The page is the number of rows shown.
  grid.SetRowCount(50);
  ::UpdateWindow(H(grid));  // the scroll bar follows at the next painting
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(::GetScrollInfo(H(grid), SB_VERT, &info));
  EXPECT_EQ(info.nMax, 48);
  EXPECT_EQ(static_cast<int>(info.nPage), grid.VisibleRowCount());
  // SB_PAGEDOWN moves the top row down by exactly one visible page.
  const int top = grid.TopRow();
  ::SendMessageW(H(grid), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
  EXPECT_EQ(grid.TopRow(), top + grid.VisibleRowCount());
}

// A 10 ms timer runs through a real message loop, and the handler disables it on the third tick.
// The loop waits at most 5 seconds. The 50 ms sleep and the drain afterwards would deliver any
// tick still queued, so the final count proves no more ticks came.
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

// The press at x = 50 lands on the right edge of column 0 (width 50). Dragging to 80 and releasing
// sets the width to 80, and the move to 120 after the release must not change it.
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

// When the hook sets handled, its return value is what SendMessage returns (5 here) and the form's
// own handling is skipped, so WM_CLOSE does not hide the form.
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
  // The real loop must disable the host window and two shown forms owned by it. kLook is posted
  // before ShowModal, so the loop itself dispatches it and the hook checks the state from inside
  // the loop.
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
      // Setting the result and closing ends the loop, which returns 1. Afterwards the form is
      // hidden and the owner and the other forms are enabled again.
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

// ---- painted controls driven by real input ----
#ifdef _WIN32
#include "platform/ui/combo_box.h"
#include "platform/ui/lists.h"
#include "support/screen.h"

namespace {

using testing_support::PostClick;
using testing_support::PostKey;
using testing_support::PumpMessages;

// Reads the thumb position of the vertical scroll bar directly from the native grid, for
// comparison with TopRow.
int ScrollPos(const TStringGrid& grid) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  ::GetScrollInfo(H(grid), SB_VERT, &info);
  return info.nPos;
}

// Shift held as the thread's key state says (what a handler asks with GetKeyState).
void HoldShift(bool down) {
  // Starts from the thread's current key state, so only the two shift entries change. 0x80 is the
  // high bit, which Windows reads as a key held down.
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  keys[VK_LSHIFT] = down ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

}  // namespace

// 51 rows with row 0 fixed leave data rows 1 to 50. Each data row starts as "0" so that the click
// test can toggle it.
TEST(Win32Grid, ScrollBarWheelKeysAndDoubleClicksActAsForAUser) {
  TForm form(Args());
  TStringGrid grid(form);
  grid.SetBounds(0, 0, 300, 130);
  grid.SetFixedCols(0);
  grid.SetColCount(2);
  grid.SetRowCount(51);
  grid.SetDefaultRowHeight(20);
  grid.Options.RowSelect = true;
  grid.ScrollBars = TScrollStyle::Vertical;
  for (int r = 1; r < 51; ++r) grid.SetCell(0, r, u"0");
  form.Show();
  PumpMessages(50);
  const int page = grid.VisibleRowCount();
  // The traces below assume a page of at least three rows, so that a page move differs from a line
  // move and row 1 + page lies inside the data.
  ASSERT_GE(page, 3);

  // The scroll bar: its notifications scroll, and its thumb follows the rows.
  const struct {
    const char* what;
    int code;
    int top;
  } scrolls[] = {
      {"line down", SB_LINEDOWN, 2},      {"page down", SB_PAGEDOWN, 2 + page},
      {"line up", SB_LINEUP, 1 + page},   {"bottom", SB_BOTTOM, 51 - page},
      {"top", SB_TOP, 1},
  };
  for (const auto& s : scrolls) {
    SCOPED_TRACE(s.what);
    ::PostMessageW(H(grid), WM_VSCROLL, MAKEWPARAM(s.code, 0), 0);
    PumpMessages(30);
    EXPECT_EQ(grid.TopRow(), s.top);
    EXPECT_EQ(ScrollPos(grid), s.top - 1);
  }

  // A touchpad's small wheel deltas add up: a third of a notch three times is one notch.
  for (int i = 0; i < 3; ++i)
    ::PostMessageW(H(grid), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA / 3 - (i == 2))), 0);
  // The three deltas are -40, -40 and -41, adding up to -121, which passes one notch of 120. The
  // grid therefore scrolls once by the system's lines per notch, and the notch back up returns it
  // to row 1.
  PumpMessages(30);
  // 3 is kept if the system query fails.
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(grid.TopRow(), 1 + static_cast<int>(lines));
  ::PostMessageW(H(grid), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  PumpMessages(30);
  EXPECT_EQ(grid.TopRow(), 1);

  // The keys move the selection through the same select-cell event that a click fires.
  std::vector<int> selected;
  // Every key move fires OnSelectCell with the new row, so selected must match the rows of the key
  // steps, followed by 2 for the click.
  grid.OnSelectCell = [&](Component*, int, int row, bool&) { selected.push_back(row); };
  grid.SetFocus();
  // From row 1: down gives 2, page down gives 2 + page, up gives 1 + page, end gives 50, page up
  // gives 50 - page, and home gives 1. After each key, the current row lies within the page shown.
  const struct {
    const char* what;
    WPARAM key;
    int row;
  } keys[] = {
      {"down", VK_DOWN, 2},          {"page down", VK_NEXT, 2 + page}, {"up", VK_UP, 1 + page},
      {"end", VK_END, 50},           {"page up", VK_PRIOR, 50 - page}, {"home", VK_HOME, 1},
  };
  std::vector<int> expected;
  for (const auto& k : keys) {
    SCOPED_TRACE(k.what);
    PostKey(H(grid), k.key);
    PumpMessages(30);
    expected.push_back(k.row);
    EXPECT_EQ(grid.Row(), k.row);
    EXPECT_GE(grid.Row(), grid.TopRow());  // scrolled into view
    EXPECT_LT(grid.Row(), grid.TopRow() + page);
  }
  EXPECT_EQ(selected, expected);
  const TRect second = grid.CellRect(0, 2);
  PostClick(H(grid), second.Left + 4, second.Top + 4);
  PumpMessages(30);
  expected.push_back(2);
  EXPECT_EQ(selected, expected);

  // A flag toggled by every click: a double click is two clicks, twice is four.
  int doubles = 0;
  grid.OnDblClick = [&](Component*) { ++doubles; };
  // Each mouse down on a data row flips its first cell between "0" and "1". Row 0, and points
  // outside any cell, are ignored.
  grid.OnMouseDown = [&](Component*, TMouseButton, int x, int y) {
    int col = 0, row = 0;
    if (grid.MouseToCell({x, y}, col, row) && row >= 1)
      grid.SetCell(0, row, grid.Cell(0, row) == u"0" ? u"1" : u"0");
  };
  // A double click brings two presses, so row 3 flips twice and stays "0" while OnDblClick counts
  // 1. A single click then makes it "1". Another double click flips it twice again, leaving "1"
  // with 2 double clicks counted.
  const TRect third = grid.CellRect(0, 3);
  PostClick(H(grid), third.Left + 4, third.Top + 4, true);
  PumpMessages(30);
  EXPECT_EQ(grid.Cell(0, 3), u"0");
  EXPECT_EQ(doubles, 1);
  PostClick(H(grid), third.Left + 4, third.Top + 4);
  PumpMessages(30);
  EXPECT_EQ(grid.Cell(0, 3), u"1");
  PostClick(H(grid), third.Left + 4, third.Top + 4, true);
  PumpMessages(30);
  EXPECT_EQ(grid.Cell(0, 3), u"1");
  EXPECT_EQ(doubles, 2);
}

// Forty tabs named "Project 01" to "Project 40" do not fit in 400 pixels. Right-arrow clicks,
// capped at 60, scroll until the last tab shows whole and left of the arrows.
TEST(Win32TabSet, TheArrowsReachEveryTabWhenTheTabsDoNotFit) {
  TForm form(Args());
  TTabSet tabs(form);
  tabs.SetBounds(0, 150, 400, 21);
  std::vector<WideString> names;
  for (int i = 1; i <= 40; ++i) names.push_back(u"Project " + WideString(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10));
  tabs.SetTabs(names);
  tabs.SetTabIndex(0);
  form.Show();
  PumpMessages(30);
  ASSERT_TRUE(tabs.ScrollArrowsShown());
  EXPECT_TRUE(tabs.TabRect(39).Empty());
  const TRect right = tabs.ScrollArrowRect(true);
  for (int i = 0; i < 60 && tabs.TabRect(39).Empty(); ++i) {
    PostClick(H(tabs), (right.Left + right.Right) / 2, (right.Top + right.Bottom) / 2);
    PumpMessages(10);
  }
  const TRect last = tabs.TabRect(39);
  ASSERT_FALSE(last.Empty());
  EXPECT_LE(last.Right, right.Left);  // wholly left of the arrows
  PostClick(H(tabs), (last.Left + last.Right) / 2, (last.Top + last.Bottom) / 2);
  PumpMessages(30);
  EXPECT_EQ(tabs.TabIndex(), 39);
  // Back by the left arrow, and by the keys.
  const TRect left = tabs.ScrollArrowRect(false);
  // Left-arrow clicks scroll back until the first tab shows, while tab 39 stays picked. VK_LEFT
  // then picks 38 and scrolls that tab back into view.
  for (int i = 0; i < 60 && tabs.FirstIndex() > 0; ++i) {
    PostClick(H(tabs), (left.Left + left.Right) / 2, (left.Top + left.Bottom) / 2);
    PumpMessages(10);
  }
  EXPECT_EQ(tabs.FirstIndex(), 0);
  EXPECT_FALSE(tabs.TabRect(0).Empty());
  PostKey(H(tabs), VK_LEFT);
  PumpMessages(30);
  EXPECT_EQ(tabs.TabIndex(), 38);
  EXPECT_FALSE(tabs.TabRect(38).Empty());  // the current tab is scrolled into view
}

// The Tab order follows the panels from top to bottom and, within the bottom panel, left to right
// by position. So reload, at x = 100, comes before save, at x = 300, although it was made after
// it. The hidden check box is skipped.
TEST(Win32DialogKeys, TabWalksTheControlsAndEnterAndEscapeEndAModalForm) {
  TForm form(Args());
  TPanel top(form);
  top.SetAlign(TAlign::Top);
  top.SetHeight(40);
  TEdit edit(top);
  edit.SetBounds(10, 10, 150, 21);
  TButton find(top);
  find.SetBounds(170, 8, 80, 25);
  TPanel bottom(form);
  bottom.SetAlign(TAlign::Bottom);
  bottom.SetHeight(40);
  TBitBtn save(bottom);
  save.SetBounds(300, 8, 100, 25);
  TBitBtn reload(bottom);
  reload.SetBounds(100, 8, 100, 25);
  TStringGrid grid(form);
  grid.SetAlign(TAlign::Client);
  TCheckBox hidden(form);
  hidden.SetVisible(false);  // no stop for a hidden control
  form.DefaultButton = &find;
  std::vector<std::string> clicks;
  find.OnClick = [&](Component*) { clicks.push_back("find"); };
  save.OnClick = [&](Component*) {
    clicks.push_back("save");
    form.SetModalResult(1);
  };
  reload.OnClick = [&](Component*) { clicks.push_back("reload"); };

  form.Show();
  PumpMessages(30);
  EXPECT_EQ(::GetFocus(), H(edit)) << "the focus opens on the first control";
  // From the edit, Tab press i moves to order[i % 5], wrapping from save back to the edit.
  // Shift+Tab goes backwards to order[(10 - i) % 5], so its first press lands on save.
  const std::vector<HWND> order{H(edit), H(find), H(grid), H(reload), H(save)};
  for (size_t i = 1; i <= order.size(); ++i) {
    SCOPED_TRACE("Tab " + std::to_string(i));
    PostKey(::GetFocus(), VK_TAB);
    PumpMessages(20);
    EXPECT_EQ(::GetFocus(), order[i % order.size()]);
  }
  HoldShift(true);
  for (size_t i = 1; i <= order.size(); ++i) {
    SCOPED_TRACE("Shift+Tab " + std::to_string(i));
    PostKey(::GetFocus(), VK_TAB);
    PumpMessages(20);
    EXPECT_EQ(::GetFocus(), order[(order.size() * 2 - i) % order.size()]);
  }
  HoldShift(false);
  form.Hide();

  // Modal: Enter in the edit runs the default button, Enter on a focused button clicks it,
  // Escape ends the showing as cancelled.
  edit.SetFocus();
  ::PostMessageW(H(edit), WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(H(save), WM_KEYDOWN, VK_RETURN, 1);
  // The keys were posted before ShowModal, so its loop handles them. Enter in the edit clicks
  // find, the default button, without ending the showing. Enter on save clicks it, and the
  // handler's result 1 ends the loop.
  EXPECT_EQ(form.ShowModal(), 1);
  EXPECT_EQ(clicks, (std::vector<std::string>{"find", "save"}));
  ::PostMessageW(H(grid), WM_KEYDOWN, VK_ESCAPE, 1);
  // Escape in the grid ends the showing with result 2 and clicks no button.
  EXPECT_EQ(form.ShowModal(), 2);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(clicks.size(), 2u);
}

// The owner spans 100..1100 by 50..850, so an OwnerCenter form must centre on (600, 450), to
// within one pixel for odd sizes.
TEST(Win32Form, CentredOverTheOwnerOnceAndAnchoredControlsFollowTheEdges) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 100, 50, 1000, 800,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  {
    TFormArgs args = Args(owner);
    args.Position = TPosition::OwnerCenter;
    args.MaximizeBox = true;
    TForm form(args);
    TPanel bottom(form);
    bottom.SetAlign(TAlign::Bottom);
    bottom.SetHeight(40);
    TBitBtn button(bottom);
    // The button starts with a right gap of 20 (left at ClientWidth - 100, width 80). The edit
    // starts with a gap of 120 (left 10, width ClientWidth - 130). After the form is widened by
    // 200, both gaps hold, and the edit has grown.
    button.SetBounds(form.ClientWidth() - 100, 8, 80, 25);
    button.SetAnchors({false, true, true, false});
    TEdit edit(bottom);
    edit.SetBounds(10, 10, form.ClientWidth() - 130, 21);
    edit.SetAnchors({true, true, true, false});
    form.Show();
    PumpMessages(30);
    RECT r{};
    ::GetWindowRect(H(form), &r);
    EXPECT_NEAR((r.left + r.right) / 2, 100 + 1000 / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 50 + 800 / 2, 1);
    EXPECT_TRUE(::GetWindowLongPtrW(H(form), GWL_STYLE) & WS_MAXIMIZEBOX);
    // The user resizes; the button keeps its gap to the right edge, the edit stretches.
    ::SetWindowPos(H(form), nullptr, 0, 0, form.Width() + 200, form.Height(), SWP_NOZORDER | SWP_NOMOVE);
    PumpMessages(30);
    EXPECT_EQ(form.ClientWidth() - button.BoundsRect().Right, 20);
    EXPECT_EQ(form.ClientWidth() - edit.BoundsRect().Right, 120);
    // The native check maps the button's origin into the bottom panel and finds the same 20-pixel
    // gap in the real windows.
    RECT b{};
    ::GetClientRect(H(bottom), &b);
    POINT p{0, 0};
    ::MapWindowPoints(H(button), H(bottom), &p, 1);
    EXPECT_EQ(b.right - (p.x + button.Width()), 20);
    // The user moves it; the next showing keeps that place.
    ::SetWindowPos(H(form), nullptr, 7, 9, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    form.Hide();
    form.Show();
    ::GetWindowRect(H(form), &r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 9);
  }
  ::DestroyWindow(owner);
}
#endif

#ifdef _WIN32
// A form moved to a 144-DPI monitor (a per-monitor aware host gets WM_DPICHANGED): its controls
// keep their layout in 96-DPI units and take 1.5 times the device pixels, fonts included, and
// mouse points come back in the layout's units.
TEST(Win32Dpi, AFormAtAHigherDpiScalesItsControlsFontsAndMousePoints) {
  // 144 DPI is 1.5 times 96. The grid's logical bounds, 10,20 to 310,150, stay the same, while its
  // native window becomes 450 by 195 at 15,30 in the form.
  TForm form(Args());
  TStringGrid grid(form);
  grid.SetBounds(10, 20, 300, 130);
  grid.SetFixedCols(0);
  grid.SetRowCount(20);
  grid.SetDefaultRowHeight(20);
  grid.Options.RowSelect = true;
  TCheckBox box(form);
  box.SetBounds(10, 160, 97, 17);
  box.SetCaption(u"Contours");
  form.Show();
  testing_support::PumpMessages(30);
  const int clientWidth = form.ClientWidth();
  RECT r{};
  ::GetWindowRect(H(form), &r);
  // WM_DPICHANGED carries the new DPI in both words of the word parameter and a suggested window
  // rectangle through the long parameter. Here that rectangle is the current one scaled by 1.5.
  RECT suggested{r.left, r.top, r.left + (r.right - r.left) * 3 / 2, r.top + (r.bottom - r.top) * 3 / 2};
  ::SendMessageW(H(form), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  testing_support::PumpMessages(30);

  EXPECT_EQ(grid.BoundsRect(), (TRect{10, 20, 310, 150}));
  RECT g{};
  ::GetWindowRect(H(grid), &g);
  EXPECT_EQ(g.right - g.left, 450);
  EXPECT_EQ(g.bottom - g.top, 195);
  POINT origin{0, 0};
  ::MapWindowPoints(H(grid), H(form), &origin, 1);
  EXPECT_EQ(origin.x, 15);
  EXPECT_EQ(origin.y, 30);
  EXPECT_GE(form.ClientWidth(), clientWidth);
  // Rows are counted in logical units, so the same number fit: (130 - 21) / 21 = 5.
  EXPECT_EQ(grid.VisibleRowCount(), (130 - 21) / 21);  // the same rows fit

  // The 96-DPI height of -11 scaled by 1.5 gives -16.5, and the expected device height is -17.
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(H(box), WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -17);  // -11 at 96 DPI

  // The click is posted in device pixels, at 1.5 times the logical point 4 pixels inside row 3,
  // and it must map back to row 3.
  const TRect row3 = grid.CellRect(0, 3);
  testing_support::PostClick(H(grid), (row3.Left + 4) * 3 / 2, (row3.Top + 4) * 3 / 2);
  testing_support::PumpMessages(30);
  EXPECT_EQ(grid.Row(), 3);
  // The grid draws at the device size: its picture fills the client area.
  const testing_support::Pixels picture = testing_support::RenderClient(H(grid));
  RECT client{};
  ::GetClientRect(H(grid), &client);
  // The picture's width equals the native client width, which is over 400 because the 300 logical
  // pixels are drawn at 1.5 times.
  EXPECT_EQ(picture.Width, client.right);
  EXPECT_GT(client.right, 400);
}
#endif
