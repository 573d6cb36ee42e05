// The tasks editor's opacity list on the Windows build: a press on an opacity cell shows
// Windows' own drop-down list over the cell, a press on it opens its list above the grid on the
// real screen, and a choice with the mouse reaches the cell.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include "support/win32_input.h"
#include "tasks_rig.h"

namespace {

using namespace win32_input;
using tasks_test::TasksRig;

constexpr const char* kTowerModel = "project/Base7/Tower/model.txt";
constexpr const char* kTower = "project/Base7/Tower/Tower.xml";

HWND H(const ui::Control& c) { return static_cast<HWND>(c.NativeHandle()); }

POINT CellCentre(TasksRig& rig, int col, int row) {
  const ui::TRect r = rig.G().CellRect(col, row);
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

TEST(TasksWin32, TheOpacityListOpensAboveTheGridAndAChoiceReachesTheCell) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.F().SetBounds(30, 30, rig.F().Width(), rig.F().Height());
  rig.Show();
  ::SetForegroundWindow(H(rig.F()));
  Pump();
  // A colour of its own, so that the screen tells the list from the grid.
  constexpr COLORREF kListColour = RGB(40, 200, 90);
  HWND grid = H(rig.G());
  HWND combo = H(rig.F().CB_Trans);
  ASSERT_NE(combo, nullptr);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "second opening");
    Click(grid, CellCentre(rig, 5, 2));
    ASSERT_TRUE(rig.F().CB_Trans.Visible());
    rig.F().CB_Trans.SetColor(kListColour);
    // The field lies over the cell, above the grid.
    RECT field{};
    ::GetWindowRect(combo, &field);
    field.bottom = field.top + rig.F().CB_Trans.Height();
    const POINT middle{(field.left + field.right) / 2, (field.top + field.bottom) / 2};
    EXPECT_EQ(::WindowFromPoint(middle), combo);
    // A press on it opens its list.
    Post(combo, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    Post(combo, WM_LBUTTONUP, 0, At(5, 5));
    ASSERT_TRUE(::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetComboBoxInfo(combo, &info));
    RECT list{};
    ::GetWindowRect(info.hwndList, &list);
    ::UpdateWindow(info.hwndList);
    Pump();
    // The real screen shows the list there, not the grid beneath.
    const ScreenPicture shown = GrabScreen(list);
    const int area = shown.width * shown.height;
    ASSERT_GT(area, 0);
    EXPECT_GT(shown.Count(kListColour), area / 3) << "the list's colour on " << area << " pixels";
    if (round == 0) SaveBmp(GrabScreen({0, 0, 1000, 700}), std::string(KORVEX_BINARY_DIR) + "/tasks_opacity_screen.bmp");
    // A click on the item "40" (index 6) chooses it.
    RECT item{};
    ::SendMessageW(info.hwndList, LB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&item));
    const POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    Post(info.hwndList, WM_MOUSEMOVE, 0, At(at.x, at.y));
    Post(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, At(at.x, at.y));
    Post(info.hwndList, WM_LBUTTONUP, 0, At(at.x, at.y));
    EXPECT_FALSE(::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(rig.Cell(5, 2), "40");
    EXPECT_EQ(rig.F().CB_Trans.ItemIndex(), 6);
    rig.G().SetCell(5, 2, u"100");
  }
  rig.F().Close();
}

TEST(TasksWin32, CodeSetsTheListWithoutAChoiceOfTheUser) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  int changes = 0;
  rig.F().CB_Trans.OnChange = [&](ui::Component*) { ++changes; };
  HWND combo = H(rig.F().CB_Trans);
  rig.F().CB_Trans.SetItemIndex(3);
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(changes, 0);
  // The keys on the closed field choose at once.
  rig.F().CB_Trans.SetVisible(true);
  ::SetFocus(combo);
  Key(combo, VK_DOWN);
  EXPECT_EQ(rig.F().CB_Trans.ItemIndex(), 4);
  EXPECT_EQ(changes, 1);
  rig.F().Close();
}

}  // namespace

#endif  // _WIN32
