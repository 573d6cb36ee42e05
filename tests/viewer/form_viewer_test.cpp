// The viewer window through the entry points a user and the shell use: the day track bar, the
// playback buttons and timer, the grid of works under way, the tabs, and what is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "model/text_helpers.h"
#include "viewer/viewer_colours.h"
#include "viewer_rig.h"

namespace {

using viewer_test::MakeWork;
using viewer_test::ViewerRig;
using viewer_test::PlannedWork;
using Rows = std::vector<std::vector<std::string>>;

// One project: two works that build, two that count down.
std::vector<PlannedWork> FourWorks() {
  // Each pair is a work and its values for days 0 to 3. The works with true as the fourth argument
  // count down from 100 to 0, while the others climb to 100. Work 13 has opacity 50, which changes
  // the alpha of its packed colour cell.
  return {
      {MakeWork(11, 0x0000FF, 100), {0, 40, 100, 100}},
      {MakeWork(12, 0x00FF00, 100, true), {100, 60, 0, 0}},
      {MakeWork(13, 0xFF0000, 50), {20, 20, 100, 100}},
      {MakeWork(14, 0x808080, 100, true), {70, 50, 0, 0}},
  };
}

std::vector<std::string> ListedIds(const ViewerRig& rig) {
  std::vector<std::string> ids;
  for (const auto& row : rig.GridRows())
    if (!row[0].empty()) ids.push_back(row[0]);
  return ids;
}

TEST(ViewerGrid, ListsTheWorksUnderWayOnTheShownDay) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.M1", FourWorks(), 3);
  rig.ShowAsShellDoes();
  ASSERT_EQ(rig.F().Days.Max(), 3);
  const struct {
    int day;
    std::vector<std::string> ids;
  } cases[] = {
      {0, {"13", "14"}},  // on day 0: a value other than "not started"
      {1, {"11", "12", "13", "14"}},
      {2, {"11", "12", "13", "14"}},  // up to and including the day each finishes
      {3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.day));
    rig.F().Days.UserSetPosition(c.day);
    EXPECT_EQ(rig.F().Days.Position(), c.day);
    EXPECT_EQ(ListedIds(rig), c.ids);
    // There is one title row plus one row per listed work, but never fewer than two rows. For
    // example, day 3 lists nothing and still has 2 rows, while day 1 has 4 + 1 = 5.
    EXPECT_EQ(rig.F().SG_Works.RowCount(), std::max<int>(2, static_cast<int>(c.ids.size()) + 1));
    const int last = rig.F().SG_Works.RowCount() - 1;
    // The selection spans columns 0 to 5 of the last row.
    EXPECT_EQ(rig.F().SG_Works.Selection(), (ui::TGridRect{0, last, 5, last}));
    EXPECT_EQ(testing_support::Narrow(rig.F().P_Btns.Caption()), "Day: " + std::to_string(c.day));
  }
}

TEST(ViewerGrid, CellsHoldTheWorkAndItsProgressInTheColourCell) {
  ViewerRig rig(1);
  std::vector<PlannedWork> works = FourWorks();
  works[0].Work.Stage = u"Shell";
  works[0].Work.Name = u"Masonry walls";
  works[0].Work.Code = -1;  // shown unsigned
  rig.AddProject(u"Site.M1", works, 3);
  rig.ShowAsShellDoes();
  rig.F().Days.UserSetPosition(1);
  const Rows rows = rig.GridRows();
  ASSERT_EQ(rows.size(), 4u);
  // The code cell prints -1 as unsigned. The colour cell holds the progress packed with the colour
  // as a signed int, and the last cell counts rows from 1.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"11", "Shell", "4294967295",
                                               std::to_string(static_cast<int32_t>(PackAlphaColor(40, 0x0000FF))),
                                               "Masonry walls", "1"}));
  EXPECT_EQ(rows[1][3], std::to_string(static_cast<int32_t>(PackAlphaColor(60, 0x00FF00))));
  EXPECT_EQ(rows[1][5], "2");
  // One progress update per work row, after the first "0".
  const auto& progress = sim::SimHost::Instance().Progress;
  ASSERT_GE(progress.size(), 5u);
  const std::vector<int32_t> percents = {progress[progress.size() - 5].Percent, progress[progress.size() - 4].Percent,
                                         progress[progress.size() - 3].Percent, progress[progress.size() - 2].Percent,
                                         progress[progress.size() - 1].Percent};
  EXPECT_EQ(percents, (std::vector<int32_t>{0, 40, 60, 80, 100}));
  EXPECT_EQ(testing_support::Narrow(progress.back().Text.value_or(u"")), "Loading data");
}

// A work whose code the catalogue lacks gets Code x 1000 as its colour, which for a code of
// 16,778 or more has bits in the top byte, where the grid carries the progress.
TEST(ViewerGrid, AColourWithBitsInItsTopByteLeavesTheProgressAlone) {
  // 16,778 x 1000 = 16,778,000, which exceeds 0xFFFFFF = 16,777,215. The colour therefore spills
  // into the top byte, where the grid stores progress.
  const struct {
    const char* what;
    int32_t colour;
  } cases[] = {
      {"code 16778 x 1000", 16778000},
      {"code 99999 x 1000", 99999000},
      {"all bits", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerRig rig(1);
    std::vector<PlannedWork> works = FourWorks();
    works[0].Work.Color = c.colour;
    rig.AddProject(u"Site.M1", works, 3);
    rig.ShowAsShellDoes();
    rig.F().Days.UserSetPosition(1);  // work 11 at 40 %
    ui::TStringGrid& grid = rig.F().SG_Works;
    ASSERT_EQ(testing_support::Narrow(grid.Cell(0, 1)), "11");
    // The cell is parsed back to a number. Its top byte must still be 40, and its low 24 bits must
    // be the colour's low 24 bits, so the overflowing top byte is dropped.
    const uint32_t cell = static_cast<uint32_t>(ReadInt(grid.Cell(3, 1), 0));
    EXPECT_EQ(cell >> 24, 40u);
    EXPECT_EQ(cell & 0xFFFFFF, static_cast<uint32_t>(c.colour) & 0xFFFFFF);
    ui::TRecordingCanvas canvas;
    grid.Paint(canvas);
    bool drawn = false;
    // Only the last text drawn in the cell counts, so the progress label must be drawn after
    // anything else that is drawn there.
    for (const ui::TCanvasOp* op : canvas.OpsInside(grid.CellRect(3, 1)))
      if (op->kind == ui::TCanvasOp::Kind::Text) drawn = testing_support::Narrow(op->text) == "40%";
    EXPECT_TRUE(drawn);
  }
}

TEST(ViewerGrid, ColourCellDrawsAProgressBarWithReadableText) {
  const struct {
    const char* what;
    uint32_t colour;
    int percent;
    uint32_t text;
  } cases[] = {
      {"green at 50%: magenta text", 0x00FF00, 50, 0xFF00FF},
      {"grey: white text", 0x808080, 30, 0xFFFFFF},
      {"black finished", 0x000000, 100, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerRig rig(1);
    // The form is shown twice with no project loaded, and the colour cell is then written
    // directly, so no schedule is involved.
    rig.F().Show();
    rig.F().Show();
    ui::TStringGrid& grid = rig.F().SG_Works;
    grid.SetCell(3, 1, IntToText(static_cast<int32_t>(PackAlphaColor(c.percent, c.colour))));
    ui::TRecordingCanvas canvas;
    grid.Paint(canvas);
    const ui::TRect cell = grid.CellRect(3, 1);
    ASSERT_FALSE(cell.Empty());
    // After the grid's own drawing of the cell: background, outline, bar, text.
    std::vector<const ui::TCanvasOp*> ops = canvas.OpsInside(cell);
    ASSERT_GE(ops.size(), 4u);
    // Keeps only the last four operations inside the cell. Anything the grid's own drawing adds
    // first is ignored.
    ops.erase(ops.begin(), ops.end() - 4);
    EXPECT_EQ(ops[0]->kind, ui::TCanvasOp::Kind::Fill);
    EXPECT_EQ(ops[0]->rect, cell);
    EXPECT_EQ(ops[0]->color, grid.Color());
    EXPECT_EQ(ops[1]->kind, ui::TCanvasOp::Kind::Frame);
    EXPECT_EQ(ops[1]->color, c.colour);
    EXPECT_EQ(ops[2]->kind, ui::TCanvasOp::Kind::Fill);
    EXPECT_EQ(ops[2]->color, c.colour);
    // The bar starts at the cell's left edge and is Width * percent / 100 wide. A 100-pixel cell
    // at 50 % gives a 50-pixel bar, and at 100 % it fills the cell.
    EXPECT_EQ(ops[2]->rect, (ui::TRect{cell.Left, cell.Top, cell.Left + cell.Width() * c.percent / 100, cell.Bottom}));
    EXPECT_EQ(ops[3]->kind, ui::TCanvasOp::Kind::Text);
    EXPECT_EQ(testing_support::Narrow(ops[3]->text), std::to_string(c.percent) + "%");
    EXPECT_TRUE(ops[3]->font.Bold);
    // The text colour depends on the bar colour: magenta on green, white on mid grey and on black.
    EXPECT_EQ(ops[3]->font.Color, c.text);
    // clNone as the second colour means the text is drawn without a background fill behind it.
    EXPECT_EQ(ops[3]->color2, ui::clNone);
    EXPECT_EQ(ops[3]->y, cell.Top + 2);
  }
}

TEST(ViewerGrid, TitleRowIsDrawnCentred) {
  ViewerRig rig;
  ui::TStringGrid& grid = rig.F().SG_Works;
  ui::TRecordingCanvas canvas;
  grid.Paint(canvas);
  const char* titles[] = {"Index", "Stage", "Code", "Color", "Name"};
  for (int col = 0; col < 5; ++col) {
    SCOPED_TRACE(titles[col]);
    const ui::TRect cell = grid.CellRect(col, 0);
    const auto texts = canvas.TextsInside(cell);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(testing_support::Narrow(texts.back()), titles[col]);
  }
  // The titles exist only on the canvas. Cell (0, 0) stays empty, so code that reads titles from
  // the grid gets nothing.
  EXPECT_TRUE(grid.Cell(0, 0).empty());  // drawn, never stored
}

TEST(ViewerPlayback, PlaysToTheEndStopsAndReplaysFromDayZero) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.M1", FourWorks(), 3);
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  // Starting on day 1 means two ticks reach day 3, the last day.
  f.Days.UserSetPosition(1);
  // The counter counts notifications sent to the other viewers. It is zeroed here so that the
  // shell-style showing above does not count.
  rig.notified = 0;
  f.SB_Play.Click();
  EXPECT_TRUE(f.SB_Play.Down());
  EXPECT_TRUE(f.Timer.Enabled());
  EXPECT_EQ(rig.notified, 1);
  // Each tick advances one day and notifies once through the track bar change.
  f.Timer.Tick();
  EXPECT_EQ(f.Days.Position(), 2);
  EXPECT_EQ(rig.notified, 2);
  EXPECT_TRUE(f.SB_Play.Enabled());
  f.Timer.Tick();  // reaches the last day
  EXPECT_EQ(f.Days.Position(), 3);
  EXPECT_FALSE(f.Timer.Enabled());
  // Reaching the last day stops the timer, disables Play and presses Pause. From then on Play does
  // nothing until Replay.
  EXPECT_FALSE(f.SB_Play.Enabled());
  EXPECT_FALSE(f.SB_Play.Down());
  EXPECT_TRUE(f.SB_Pause.Down());
  EXPECT_EQ(rig.notified, 3);  // each step moves the track bar, which tells the other viewers
  f.SB_Play.Click();           // disabled: nothing
  EXPECT_FALSE(f.Timer.Enabled());
  // Replay returns to day 0 and enables Play again, but it leaves playback paused.
  f.SB_Replay.Click();
  EXPECT_EQ(f.Days.Position(), 0);
  EXPECT_TRUE(f.SB_Play.Enabled());
  EXPECT_TRUE(f.SB_Pause.Down());
  EXPECT_FALSE(f.Timer.Enabled());
}

TEST(ViewerPlayback, SpeedButtonsSetTheIntervalAndResetGoesBackToOnePerSecond) {
  ViewerRig rig;
  TFormViewer& f = rig.F();
  const struct {
    ui::TSpeedButton* button;
    unsigned interval;
  } cases[] = {{&f.SB_02, 5000}, {&f.SB_05, 2000}, {&f.SB_20, 500}, {&f.SB_40, 250}, {&f.SB_10, 1000}};
  for (const auto& c : cases) {
    c.button->Click();
    EXPECT_TRUE(c.button->Down());
    EXPECT_EQ(f.Timer.Interval(), c.interval);
  }
  f.SB_40.Click();
  // ResetViewer also clears the day range to 0 and rewrites the day caption.
  f.ResetViewer();
  EXPECT_TRUE(f.SB_10.Down());
  EXPECT_FALSE(f.SB_40.Down());
  EXPECT_EQ(f.Timer.Interval(), 1000u);
  EXPECT_EQ(f.Days.Max(), 0);
  EXPECT_EQ(f.Days.Position(), 0);
  EXPECT_EQ(testing_support::Narrow(f.P_Btns.Caption()), "Day: 0");
}

TEST(ViewerPlayback, PauseAndPlayTellOtherViewersOnlyWhenClicked) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.M1", FourWorks(), 3);
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  rig.notified = 0;
  // Handlers called directly with a null sender change state without notifying anyone. Only real
  // button clicks and user track bar moves reach the other viewers.
  f.SB_PlayClick(nullptr);
  f.SB_PauseClick(nullptr);
  f.SB_ReplayClick(nullptr);  // already at day 0: no day change either
  f.DaysChange(nullptr);
  EXPECT_EQ(rig.notified, 0);
  f.SB_Play.Click();
  f.SB_Pause.Click();
  EXPECT_EQ(rig.notified, 2);
  EXPECT_FALSE(f.Timer.Enabled());
  f.Days.UserSetPosition(2);  // the user moves the day
  EXPECT_EQ(rig.notified, 3);
  // Setting the position the track bar already holds fires no change, so nothing is notified.
  f.Days.UserSetPosition(2);  // unchanged: nothing runs
  EXPECT_EQ(rig.notified, 3);
}

TEST(ViewerPlayback, ClosingTheWindowPausesThePlaybackAndTellsNobody) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.M1", FourWorks(), 3);
  rig.ShowAsShellDoes();
  rig.F().SB_Play.Click();
  ASSERT_TRUE(rig.F().Timer.Enabled());
  rig.notified = 0;
  // Closing hides the window and leaves it paused, and it sends no notification even though
  // playback stopped.
  rig.F().Close();
  EXPECT_FALSE(rig.F().Visible());
  EXPECT_FALSE(rig.F().Timer.Enabled());
  EXPECT_TRUE(rig.F().SB_Pause.Down());
  EXPECT_FALSE(rig.F().SB_Play.Down());
  EXPECT_EQ(rig.notified, 0);
  // Shown again, it stays on its day until the user plays.
  const int day = rig.F().Days.Position();
  rig.F().Show();
  EXPECT_FALSE(rig.F().Timer.Enabled());
  EXPECT_EQ(rig.F().Days.Position(), day);
}

TEST(ViewerPlayback, ScheduleWithoutDaysDisablesPlayAtTheFirstChange) {
  ViewerRig rig(1);
  // A project with one work and zero days.
  rig.AddProject(u"Site.M1", {{MakeWork(1, 0xFF, 100), {100}}}, 0);
  rig.F().ResetViewer();
  rig.ShowAsShellDoes();
  EXPECT_EQ(rig.F().Days.Max(), 0);
  EXPECT_TRUE(rig.F().SB_Play.Enabled());
  // Play stays enabled until the first day change finds that Max is 0. Then it is disabled and
  // Pause is pressed.
  rig.F().DaysChange(nullptr);
  EXPECT_FALSE(rig.F().SB_Play.Enabled());
  EXPECT_TRUE(rig.F().SB_Pause.Down());
}

TEST(ViewerShow, FirstShowingPlacesTheWindowOverTheViewOnly) {
  ViewerRig rig(1);
  // The view spans x 101 to 1380 and y 80 to 880.
  sim::SimHost::Instance().View = {101, 80, 1380, 880};
  rig.AddProject(u"Site.M1", FourWorks(), 3);
  const auto invalidates = sim::SimHost::Instance().InvalidateCount;
  rig.F().Show();
  EXPECT_FALSE(rig.F().FirstShow);
  // The window is centred across the view's horizontal span at its fixed width: (1380 + 101 - 600)
  // / 2 = 440. Its top is aligned with the view's top.
  EXPECT_EQ(rig.F().Left(), (1380 + 101 - 600) / 2);
  EXPECT_EQ(rig.F().Top(), 80);
  EXPECT_EQ(rig.F().Width(), 600);
  EXPECT_EQ(rig.F().Height(), 230);
  // The first showing only places the window. The unchanged invalidate count shows that no object
  // was coloured.
  EXPECT_EQ(sim::SimHost::Instance().InvalidateCount, invalidates);  // nothing coloured
  EXPECT_EQ(testing_support::Narrow(rig.F().Caption()), "Korvex 4D Viewer");
}

TEST(ViewerShow, CaptionNamesTheScheduleAndTabsListItsProjects) {
  const struct {
    const char* what;
    int projects;
    const char* caption;
    std::vector<std::string> tabs;
  } cases[] = {
      {"no schedule: caption stays", 0, "Korvex 4D Viewer", {}},
      {"one project: its name, not the file's", 1, "Korvex 4D Viewer [P1.M1]", {"P1.M1"}},
      {"united projects: the opened file", 2, "Korvex 4D Viewer [Opened.M0]", {"P1.M1", "P2.M1"}},
      {"three projects: the opened file", 3, "Korvex 4D Viewer [Opened.M0]", {"P1.M1", "P2.M1", "P3.M1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerRig rig(1);
    // Name 0 differs from every project's, so taking the wrong name shows.
    rig.openedName = u"Opened.M0";
    for (int p = 1; p <= c.projects; ++p)
      rig.AddProject(u"P" + IntToText(p) + u".M1", FourWorks(), 3);
    // The selection range is copied to the track bar and its labels, and the labels become visible
    // only because a range is set.
    rig.data.SelectionStartDay = 1;
    rig.data.SelectionFinishDay = 2;
    rig.ShowAsShellDoes();
    TFormViewer& f = rig.F();
    EXPECT_EQ(testing_support::Narrow(f.Caption()), c.caption);
    std::vector<std::string> tabs;
    for (const auto& t : f.TS_Works.Tabs()) tabs.push_back(testing_support::Narrow(t));
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(f.TS_Works.TabIndex(), c.tabs.empty() ? -1 : 0);
    EXPECT_EQ(f.Days.SelStart(), 1);
    EXPECT_EQ(f.Days.SelEnd(), 2);
    EXPECT_EQ(testing_support::Narrow(f.L_Start.Caption()), "Selection start: 1");
    EXPECT_EQ(testing_support::Narrow(f.L_Finish.Caption()), "Selection finish: 2");
    EXPECT_TRUE(f.L_Start.Visible() && f.L_Finish.Visible());
    EXPECT_EQ(f.Color(), sim::kGuiWindowColour);
    EXPECT_EQ(f.SG_Works.FixedColor, sim::kGuiFixedColour);
    EXPECT_EQ(f.SG_Works.GradientEndColor, sim::kGuiGradientEnd);
  }
}

TEST(ViewerShow, SelectionLabelsHideWithoutARange) {
  ViewerRig rig(1);
  rig.AddProject(u"P.M1", FourWorks(), 3);
  rig.ShowAsShellDoes();
  EXPECT_FALSE(rig.F().L_Start.Visible());
  EXPECT_FALSE(rig.F().L_Finish.Visible());
}

TEST(ViewerTabs, PickingATabListsThatProjectUnderTheProgressDisplay) {
  ViewerRig rig(1);
  rig.AddProject(u"P1.M1", FourWorks(), 3);
  // The second project has one work at 50 % on day 1, so it is listed alone once its tab is
  // picked.
  rig.AddProject(u"P2.M1", {{MakeWork(21, 0xFF, 100), {0, 50, 100, 100}}}, 3);
  rig.ShowAsShellDoes();
  rig.F().Days.UserSetPosition(1);
  EXPECT_EQ(ListedIds(rig), (std::vector<std::string>{"11", "12", "13", "14"}));
  sim::SimHost::Instance().Progress.clear();
  rig.F().TS_Works.ClickTab(1);
  // The tab index clicked is 1, while CurrentTab reads 2, so the two are numbered differently.
  EXPECT_EQ(rig.F().CurrentTab, 2);
  EXPECT_EQ(ListedIds(rig), (std::vector<std::string>{"21"}));
  EXPECT_TRUE(rig.F().TS_Works.Enabled());
  const auto& progress = sim::SimHost::Instance().Progress;
  ASSERT_GE(progress.size(), 2u);
  // Switching tabs shows a "Please Wait..." progress display first and hides it last.
  EXPECT_TRUE(progress.front().IsShow && progress.front().Show);
  EXPECT_EQ(testing_support::Narrow(progress.front().Caption), "Please Wait...");
  EXPECT_TRUE(progress.back().IsShow && !progress.back().Show);
}

TEST(ViewerGrid, DoubleClickOpensTheTasksEditorExceptForAnRzkSchedule) {
  ViewerRig rig(1);
  rig.AddProject(u"P1.M1", FourWorks(), 3);
  rig.AddProject(u"P2.M1", {{MakeWork(21, 0xFF, 100), {0, 50, 100, 100}}}, 3);
  rig.ShowAsShellDoes();
  rig.F().Days.UserSetPosition(1);
  rig.F().TS_Works.ClickTab(1);
  rig.F().SG_Works.DblClickCell(1, 1);
  EXPECT_EQ(rig.shownAt, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  // A caption containing "[RZK]" blocks the tasks editor, so the second double-click opens
  // nothing.
  rig.F().SetCaption(u"Korvex 4D Viewer [RZK]");
  rig.F().SG_Works.DblClickCell(1, 1);
  EXPECT_EQ(rig.shownAt.size(), 1u);
}

TEST(ViewerShow, ContoursCheckBoxTogglesOpacityButTheRibbonDoesNotLoopBack) {
  ViewerRig rig(2);
  rig.AddProject(u"P1.M1", FourWorks(), 3);
  // Object 1 is assigned to a work so that the contours toggle has an edge to change.
  rig.Assign(0, {1});
  rig.ShowAsShellDoes();
  rig.F().CB_Show.Click();
  EXPECT_EQ(rig.toggled, 1);
  // Work 11 has not started on day 0, so with contours on, the edge alpha is 10.
  EXPECT_EQ(rig.Object(1).EdgeColour.value_or(0) >> 24, 10u);  // work 11 not started on day 0
  // Setting contours from outside updates the check box and the colours without counting as a
  // toggle, so the ribbon is not told again.
  rig.F().SetShowContours(false);
  EXPECT_EQ(rig.toggled, 1);
  EXPECT_FALSE(rig.F().CB_Show.Checked());
  EXPECT_EQ(rig.Object(1).EdgeColour.value_or(0) >> 24, 0u);
}

TEST(ViewerShow, ResizeSharesTheWidthAmongTheFirstFiveColumns) {
  ViewerRig rig;
  rig.F().UserResize(1000, 300);
  const int width = rig.F().SG_Works.Width();
  // The first five columns share the grid's width minus 24 in percentages 8, 22, 10, 10 and 50,
  // which total 100, truncated to whole pixels. For example, width 724 gives a = 7 and column 0 =
  // 56. Column 5 stays at 180.
  const double a = (width - 24) / 100.0;
  const double shares[] = {8, 22, 10, 10, 50};
  for (int col = 0; col < 5; ++col) EXPECT_EQ(rig.F().SG_Works.ColWidth(col), static_cast<int>(a * shares[col]));
  EXPECT_EQ(rig.F().SG_Works.ColWidth(5), 180);
}

TEST(ViewerPictures, PlaybackButtonsCarryThreeDistinctPictures) {
  ViewerRig rig;
  const ui::TImageList& images = rig.F().IL_Buttons;
  ASSERT_EQ(images.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(images.Picture(i)->Valid());
    int opaque = 0;
    // A picture counts as drawn when more than 30 of its pixels have alpha above 128. The next
    // checks require the three pictures to differ.
    for (uint32_t pixel : images.Picture(i)->Pixels) opaque += (pixel >> 24) > 128;
    EXPECT_GT(opaque, 30) << i;
  }
  EXPECT_NE(images.Picture(0)->Pixels, images.Picture(1)->Pixels);
  EXPECT_NE(images.Picture(1)->Pixels, images.Picture(2)->Pixels);
  EXPECT_EQ(rig.F().SB_Play.ImageIndex(), 0);
  EXPECT_EQ(rig.F().SB_Pause.ImageIndex(), 1);
  EXPECT_EQ(rig.F().SB_Replay.ImageIndex(), 2);
}

}  // namespace

namespace {

// The united fixture schedule imported for real, then shown.
TEST(ViewerOnImport, UnitedScheduleShowsItsNameTabsRangeAndColours) {
  ViewerRig rig;
  sim::SimHost& host = sim::SimHost::Instance();
  std::string error;
  ASSERT_TRUE(host.LoadModelFile(testing_support::FixturePath("unity/Site/model.txt"), &error)) << error;
  // The host model is loaded from the fixture, and the schedule XML is read after the viewer and
  // project are cleared.
  rig.model.GatherAll();
  rig.F().ResetViewer();
  rig.model.ClearProject();
  ASSERT_TRUE(rig.data.LoadProjectXml(testing_support::FixturePath("unity/Site/DATA/Joint/Joint.xml"), 0));
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  EXPECT_EQ(testing_support::Narrow(f.Caption()), "Korvex 4D Viewer [Joint.M3]");
  std::vector<std::string> tabs;
  for (const auto& t : f.TS_Works.Tabs()) tabs.push_back(testing_support::Narrow(t));
  // The caption shows the united file, and each member project gets its own tab.
  EXPECT_EQ(tabs, (std::vector<std::string>{"A1.M2", "B2.M1", "17.M2"}));
  EXPECT_EQ(f.Days.Max(), 12);
  EXPECT_EQ(f.Days.SelStart(), 1);
  EXPECT_EQ(f.Days.SelEnd(), 9);
  // Day 0 of A1: the foundation slab (40) and the fence (13) are under way.
  EXPECT_EQ(ListedIds(rig), (std::vector<std::string>{"1", "2"}));
  // Ticks while paused move nothing. After Play, 20 ticks stop at the last day, 12, with the timer
  // off, and every object has a colour.
  for (int day = 1; day <= 12; ++day) f.Timer.Tick();  // not playing: nothing moves
  EXPECT_EQ(f.Days.Position(), 0);
  f.SB_Play.Click();
  for (int day = 1; day <= 20; ++day) f.Timer.Tick();
  EXPECT_EQ(f.Days.Position(), 12);
  EXPECT_FALSE(f.Timer.Enabled());
  for (const sim::Object& o : host.Objects) EXPECT_TRUE(o.Colour.has_value()) << o.Id;
}

}  // namespace

namespace {

// While the plug-in unloads, the shell takes the model away first: nothing may reach the host.
TEST(ViewerUnload, WithoutModelNoEntryPointCallsTheHost) {
  ViewerRig rig(2);
  rig.AddProject(u"P1.M1", FourWorks(), 3);
  rig.AddProject(u"P2.M1", FourWorks(), 3);
  rig.ShowAsShellDoes();
  TFormViewer& f = rig.F();
  // Both pointers are cleared before any entry point runs, as happens during unloading. The three
  // host counters are then compared before and after.
  f.Model = nullptr;
  f.DataModule = nullptr;
  sim::SimHost& host = sim::SimHost::Instance();
  const uint64_t progress = host.ProgressCallCount;
  const int invalidates = host.InvalidateCount;
  const uint64_t colours = host.SetColourCount;
  f.Days.UserSetPosition(2);
  f.DaysChange(nullptr);
  f.TS_Works.ClickTab(1);
  f.SB_Play.Click();
  f.Timer.Tick();
  f.CB_Show.Click();
  f.SetShowContours(false);
  f.Hide();
  f.Show();
  bool handled = false;
  // Every message handler is called with the model gone, and each must avoid reaching the host.
  for (unsigned message : {WM_VIEWER_STATE, WM_VIEWER_RELOAD, WM_VIEWER_CLEARWORKS, WM_VIEWER_SHOWWORK})
    f.WndProc(message, 1, 1, handled);
  EXPECT_EQ(host.ProgressCallCount, progress);
  EXPECT_EQ(host.InvalidateCount, invalidates);
  EXPECT_EQ(host.SetColourCount, colours);
}

}  // namespace
