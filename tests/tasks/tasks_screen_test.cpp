// The tasks window on the real screen (Windows): a project's tab reached by the tab set's arrows
// among 40 projects, and after the tab change the screen shows the new project's rows.
#ifdef _WIN32
#include <windows.h>

#include <cstdio>

#include "support/screen.h"
#include "tasks_rig.h"

namespace {

using namespace testing_support;
using tasks_test::TasksRig;

HWND H(const ui::Control& c) { return static_cast<HWND>(c.NativeHandle()); }

// The fixture's three projects and 37 more of one task each, as a 40-project UNITY schedule
// gives them.
void AddProjects(TProjectModel& model, int upTo) {
  for (int k = static_cast<int>(model.ModelFolders.size()); k <= upTo; ++k) {
    model.ModelFolders.push_back(u"P" + WideString(1, char16_t(u'0' + k / 10)) + char16_t(u'0' + k % 10) + u".M1");
    TWorkRecord zero;
    zero.Name = u"Elements without tasks assigned";
    model.Works.push_back(zero);
    TWorkRecord work;
    work.Id = 1000 + k;
    work.Name = u"Task of project " + WideString(1, char16_t(u'0' + k / 10)) + char16_t(u'0' + k % 10);
    work.Stage = u"Stage";
    work.Color = 0x40A040;
    work.Opacity = 255;
    work.Show = true;
    model.Works.push_back(work);
    // Rows as long as the fixture's: the day table is one block of equal rows.
    const size_t days = model.DayValues.empty() ? 2 : model.DayValues.RowLength();
    model.DayValues.emplace_back(days, 0);
    model.DayValues.emplace_back(days, 50);
    model.ProjectWorkOffsets.push_back(static_cast<int32_t>(model.Works.size()));
  }
}

TEST(TasksOnScreen, TheArrowsReachTheFortiethProjectAndTheScreenShowsItsTasks) {
  TasksRig rig("unity", "unity/Site/model.txt", "unity/Site/DATA/Joint/Joint.xml");
  AddProjects(rig.model, 40);
  rig.F().ResetGrid();
  rig.Show();
  ASSERT_EQ(rig.F().TS_Works.Tabs().size(), 40u);
  BringToTop(H(rig.F()), 20, 20);
  PumpMessages(300);
  ui::TTabSet& tabs = rig.F().TS_Works;
  ASSERT_TRUE(tabs.ScrollArrowsShown());
  HWND grid = H(rig.G());
  const Pixels before = RenderClient(grid);

  ASSERT_TRUE(ClickTabThroughArrows(tabs, 39, 300));
  EXPECT_EQ(tabs.TabIndex(), 39);
  EXPECT_EQ(rig.F().CurrentTab, 40);
  EXPECT_EQ(rig.Cell(7, 2), "Task of project 40");

  const Pixels state = RenderClient(grid);
  const Pixels screen = GrabClientFromScreen(grid);
  EXPECT_GT(DifferentPixels(state, before), 0);
  const int wrong = DifferentPixels(screen, state);
  EXPECT_EQ(wrong, 0) << "the screen does not show the 40th project's tasks";
  if (wrong) {
    WritePpm(screen, "tasks-screen.ppm");
    WritePpm(state, "tasks-state.ppm");
  }
  rig.F().Hide();
}


// The modal tasks window: Escape ends it as a close would (the grid stored, the result cancel).
TEST(TasksKeys, EscapeClosesTheModalWindow) {
  TasksRig rig("unity", "unity/Site/model.txt", "unity/Site/DATA/Joint/Joint.xml");
  int closes = 0;
  const ui::TCloseEvent close = rig.F().OnClose;
  rig.F().OnClose = [&](ui::Component* sender, ui::TCloseAction& action) {
    ++closes;
    close(sender, action);
  };
  ::PostMessageW(H(rig.G()), WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(rig.F().ShowModal(), 2);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(rig.F().Visible());
}

// 100 showings and closings leave no GUI objects and no memory behind (Wine counts no GUI
// objects: there only the memory speaks).
TEST(TasksSoak, ShowingsAndClosingsLeaveNothingBehind) {
  TasksRig rig("unity", "unity/Site/model.txt", "unity/Site/DATA/Joint/Joint.xml");
  auto cycle = [&] {
    rig.Show();
    ::RedrawWindow(H(rig.F()), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    rig.F().Close();
    PumpMessages(0);
  };
  for (int i = 0; i < 10; ++i) cycle();
  const unsigned gdi = GdiObjects(), user = UserObjects();
  const std::uint64_t memory = PrivateBytes();
  for (int i = 0; i < 100; ++i) cycle();
  std::printf("tasks soak: GDI objects %u -> %u, USER objects %u -> %u, private bytes %llu -> %llu\n",
              gdi, GdiObjects(), user, UserObjects(), static_cast<unsigned long long>(memory),
              static_cast<unsigned long long>(PrivateBytes()));
  EXPECT_LE(GdiObjects(), gdi);
  EXPECT_LE(UserObjects(), user);
  EXPECT_LT(PrivateBytes(), memory + 2 * 1024 * 1024);
}

}  // namespace
#endif
