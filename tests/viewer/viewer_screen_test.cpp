// The viewer on the real screen (Windows; under Wine the X server's pixels): after every change
// of the day or the tab the screen shows what the grid's state says, without a click.
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/screen.h"
#include "viewer_rig.h"

namespace {

using namespace testing_support;
using viewer_test::MakeWork;
using viewer_test::PlannedWork;
using viewer_test::ViewerRig;

HWND H(const ui::Control& c) { return static_cast<HWND>(c.NativeHandle()); }

// Day 0 lists one work, days 1 and 2 seven (more than fit: the scroll bar appears), day 3 one
// again (it goes): the grid's client area changes size on the way, as in a real schedule.
std::vector<PlannedWork> Works(const char16_t* prefix, int32_t firstId) {
  static std::vector<std::u16string> names;
  std::vector<PlannedWork> works;
  names.push_back(std::u16string(prefix) + u" always");
  works.push_back({MakeWork(firstId, 0x2080C0, 100, false, names.back().c_str()), {30, 40, 60, 80, 90}});
  for (int k = 1; k <= 6; ++k) {
    names.push_back(std::u16string(prefix) + u" " + char16_t(u'0' + k));
    works.push_back({MakeWork(firstId + k, 0x0000FF * k / 6, 100, false, names.back().c_str()), {0, 50, 100}});
  }
  return works;
}

TEST(ViewerOnScreen, TheGridShowsTheRowsOfTheDayAndTheTabThatTheStateNames) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.North", Works(u"North", 10), 4);
  rig.AddProject(u"Site.South", Works(u"South", 30), 4);
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  ASSERT_TRUE(::IsWindowVisible(H(f)));
  BringToTop(H(f), 40, 40);
  HWND grid = H(f.SG_Works);
  PumpMessages(300);

  Pixels shown = RenderClient(grid);
  int step = 0;
  auto expectScreenShowsState = [&](const std::string& what, int rows) {
    SCOPED_TRACE(what);
    PumpMessages(250);
    EXPECT_EQ(f.SG_Works.RowCount(), rows + 1);
    const Pixels state = RenderClient(grid);
    const Pixels screen = GrabClientFromScreen(grid);
    if (step > 0) EXPECT_GT(DifferentPixels(state, shown), 0) << "the step changed nothing to see";
    const int wrong = DifferentPixels(screen, state);
    EXPECT_EQ(wrong, 0) << "the screen does not show the grid's state";
    if (wrong) {
      const std::string base = "viewer-screen-" + std::to_string(step);
      WritePpm(screen, (base + "-screen.ppm").c_str());
      WritePpm(state, (base + "-state.ppm").c_str());
    }
    ++step;
    shown = state;
  };
  expectScreenShowsState("day 0 on showing", 1);

  // The keys on the track bar, as a user presses them.
  f.Days.SetFocus();
  PostKey(H(f.Days), VK_RIGHT);
  expectScreenShowsState("day 1 by the right arrow key", 7);
  PostKey(H(f.Days), VK_RIGHT);
  expectScreenShowsState("day 2 by the right arrow key", 7);

  // Play at 4x: one step of the timer, then pause.
  PostClick(H(f.SB_40), 5, 5);
  PostClick(H(f.SB_Play), 5, 5);
  for (int i = 0; i < 100 && f.Days.Position() < 3; ++i) PumpMessages(20);
  PostClick(H(f.SB_Pause), 5, 5);
  PumpMessages(50);
  EXPECT_EQ(f.Days.Position(), 3);
  expectScreenShowsState("day 3 by playing", 1);

  // The track bar dragged back: the control moves, then tells its parent.
  ::SendMessageW(H(f.Days), TBM_SETPOS, TRUE, 1);
  ::SendMessageW(H(f.P_Days), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 1),
                 reinterpret_cast<LPARAM>(H(f.Days)));
  expectScreenShowsState("day 1 by the track bar", 7);

  // The second project's tab, clicked.
  const ui::TRect tab = f.TS_Works.TabRect(1);
  PostClick(H(f.TS_Works), (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
  PumpMessages(50);
  EXPECT_EQ(f.TS_Works.TabIndex(), 1);
  EXPECT_EQ(f.SG_Works.Cell(4, 1), u"South always");
  expectScreenShowsState("the second project's tab", 7);
}


TEST(ViewerOnScreen, TheArrowsOfTheTabSetReachTheFortiethProject) {
  ViewerRig rig(1);
  for (int k = 1; k <= 40; ++k) {
    const std::string name = "Site.P" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    rig.AddProject(std::u16string(name.begin(), name.end()),
                   {{MakeWork(k, 0x3060A0, 100, false, u"Work"), {20, 40, 60}}}, 2);
  }
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  ui::TTabSet& tabs = f.TS_Works;
  ASSERT_EQ(tabs.Tabs().size(), 40u);
  ASSERT_TRUE(tabs.ScrollArrowsShown());
  EXPECT_TRUE(tabs.TabRect(39).Empty());
  ASSERT_TRUE(ClickTabThroughArrows(tabs, 39, 50));
  EXPECT_EQ(tabs.TabIndex(), 39);
  EXPECT_EQ(f.CurrentTab, 40);
  EXPECT_EQ(f.SG_Works.Cell(0, 1), u"40");
}

// Tab and Shift+Tab walk the viewer's controls top to bottom, left to right.
TEST(ViewerKeys, TabWalksTheTrackBarTheGridTheTabsAndTheCheckBox) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.North", Works(u"North", 10), 4);
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  PumpMessages(50);
  const std::vector<HWND> order{H(f.Days), H(f.SG_Works), H(f.TS_Works), H(f.CB_Show)};
  EXPECT_EQ(::GetFocus(), order[0]) << "the focus opens on the first control";
  f.Days.SetFocus();
  for (size_t i = 1; i <= order.size(); ++i) {
    SCOPED_TRACE("Tab " + std::to_string(i));
    PostKey(::GetFocus(), VK_TAB);
    PumpMessages(20);
    EXPECT_EQ(::GetFocus(), order[i % order.size()]);
  }
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  ::SetKeyboardState(keys);
  PostKey(::GetFocus(), VK_TAB);
  PumpMessages(20);
  keys[VK_SHIFT] = 0;
  ::SetKeyboardState(keys);
  EXPECT_EQ(::GetFocus(), order.back());
}

// 10,000 day steps, each painted, and 100 showings and closings: the process's memory and its
// GDI and USER objects end where they were after a warm-up (Wine counts no GUI objects: there
// the counts read 0 and only the memory speaks).
TEST(ViewerSoak, StepsAndShowingsLeaveNoObjectsOrMemoryBehind) {
  ViewerRig rig(3);
  rig.AddProject(u"Site.North", Works(u"North", 10), 4);
  rig.Assign(0, {1, 2});
  rig.Assign(1, {3});
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  HWND form = H(f);
  // The stand-in host's own log of progress calls would grow with every step: not the plug-in's.
  sim::SimHost::Instance().ProgressLogLimit = 0;
  sim::SimHost::Instance().Progress.clear();
  sim::SimHost::Instance().Progress.shrink_to_fit();
  // Every step paints the grid; every hundredth the whole window.
  auto step = [&](int i) {
    f.Days.UserSetPosition(i % 5);
    ::UpdateWindow(H(f.SG_Works));
    if (i % 100 == 0) ::RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  };
  for (int i = 0; i < 200; ++i) step(i);  // warm-up: caches of fonts and brushes filled
  PumpMessages(50);
  const unsigned gdi = GdiObjects(), user = UserObjects();
  const std::uint64_t memory = PrivateBytes();
  for (int i = 0; i < 10000; ++i) step(i);
  for (int i = 0; i < 100; ++i) {
    f.Close();
    f.Show();
    PumpMessages(0);
  }
  PumpMessages(50);
  const unsigned gdiAfter = GdiObjects(), userAfter = UserObjects();
  const std::uint64_t memoryAfter = PrivateBytes();
  std::printf("viewer soak: GDI objects %u -> %u, USER objects %u -> %u, private bytes %llu -> %llu\n",
              gdi, gdiAfter, user, userAfter, static_cast<unsigned long long>(memory),
              static_cast<unsigned long long>(memoryAfter));
  EXPECT_LE(gdiAfter, gdi);
  EXPECT_LE(userAfter, user);
  // A leak of one small allocation per step would be 10,000 of them; allow the allocator's slack.
  EXPECT_LT(memoryAfter, memory + 2 * 1024 * 1024);
}

}  // namespace
#endif
