// The tasks window through the entry points a user and the shell use: tabs, the grid's cells
// and clicks, the opacity list, the colour dialog, the show-all header, storing into the model,
// the reset of a new schedule, and the two database commands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/text_helpers.h"
#include "platform/ui/canvas.h"
#include "tasks_rig.h"

namespace {

using tasks_test::Narrow;
using tasks_test::TasksRig;
using Strings = std::vector<std::string>;

constexpr const char* kTowerModel = "project/Base7/Tower/model.txt";
constexpr const char* kTower = "project/Base7/Tower/Tower.xml";
constexpr const char* kSiteModel = "unity/Site/model.txt";
constexpr const char* kJoint = "unity/Site/DATA/Joint/Joint.xml";

Strings Tabs(TasksRig& rig) {
  Strings tabs;
  for (const WideString& tab : rig.F().TS_Works.Tabs()) tabs.push_back(Narrow(tab));
  return tabs;
}

Strings Row(TasksRig& rig, int row) {
  Strings cells;
  for (int col = 0; col < 9; ++col) cells.push_back(rig.Cell(col, row));
  return cells;
}

// The texts drawn into the header cell of a column.
std::string HeaderText(TasksRig& rig, int col) {
  ui::TRecordingCanvas canvas;
  const ui::TRect rect = rig.G().CellRect(col, 0);
  rig.F().SG_WorksDrawCell(&rig.G(), col, 0, rect, {}, canvas);
  std::string text;
  for (const WideString& t : canvas.TextsInside(rect)) text += Narrow(t);
  return text;
}

// The pictures drawn into a cell (indexes of the window's image list).
std::vector<int> PicturesIn(TasksRig& rig, int col, int row) {
  ui::TRecordingCanvas canvas;
  rig.F().SG_WorksDrawCell(&rig.G(), col, row, rig.G().CellRect(col, row), {}, canvas);
  std::vector<int> pictures;
  for (const ui::TCanvasOp& op : canvas.Ops)
    if (op.kind == ui::TCanvasOp::Kind::Image) pictures.push_back(op.image);
  return pictures;
}

TEST(TasksTabs, OneTabPerProjectAndTheFirstProjectsRows) {
  const struct {
    const char* hostModel;
    const char* file;
    Strings tabs;
    int rows;
    const char* record;
  } cases[] = {
      {kTowerModel, kTower, {"Tower.M2"}, 6, "1 / 5"},
      {kSiteModel, kJoint, {"A1.M2", "B2.M1", "17.M2"}, 5, "1 / 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TasksRig rig(c.file[0] == 'p' ? "project" : "unity", c.hostModel, c.file);
    rig.Show();
    EXPECT_EQ(Tabs(rig), c.tabs);
    EXPECT_EQ(rig.F().TS_Works.TabIndex(), 0);
    EXPECT_EQ(rig.G().RowCount(), c.rows);
    EXPECT_EQ(Narrow(rig.F().L_Record.Caption()), c.record);
    EXPECT_EQ(rig.F().SelectedRow, 1);
    // Shown on the tab it already had: the captions stay as designed.
    EXPECT_EQ(Narrow(rig.F().Caption()), "Works File Path");
    EXPECT_EQ(Narrow(rig.F().P_Top.Caption()), "Project Tasks");
    EXPECT_FALSE(rig.F().CB_Trans.Visible());
  }
}

TEST(TasksTabs, ChangingTheTabNamesTheProjectAndItsDatabase) {
  TasksRig rig("unity", kSiteModel, kJoint);
  rig.Show();
  rig.F().TS_Works.ClickTab(1);
  EXPECT_EQ(rig.F().CurrentTab, 2);
  EXPECT_EQ(rig.F().Caption(), rig.model.ProjectFiles[2] + u" [B2.M1]");
  EXPECT_EQ(Narrow(rig.F().P_Top.Caption()), "Project Tasks [unity]");
  EXPECT_EQ(rig.G().RowCount(), 4);
  EXPECT_EQ(Row(rig, 3), (Strings{"1", "2", "Отделка", "302", "16776960", "40", "1",
                                  "Демонтаж лесов", ""}));
  EXPECT_TRUE(rig.F().TS_Works.Enabled());
  EXPECT_FALSE(sim::SimHost::Instance().ProgressVisible);
}

TEST(TasksGrid, CellsShowTheWorksOfTheProject) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  ASSERT_EQ(rig.G().RowCount(), 6);
  EXPECT_EQ(Row(rig, 0), (Strings{"", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(Row(rig, 1), (Strings{"1", "0", "", "0", "12632256", "20", "0",
                                  "Elements without tasks assigned", ""}));
  // Opacity 255 reads "const".
  EXPECT_EQ(rig.Cell(5, 5), "const");
  for (int row = 2; row < 6; ++row) {
    SCOPED_TRACE(row);
    const TWorkRecord work = rig.model.GetWork(row - 1);
    EXPECT_EQ(Row(rig, row), (Strings{work.Show ? "1" : "0", std::to_string(work.Id),
                                      Narrow(work.Stage), std::to_string(work.Code),
                                      std::to_string(static_cast<uint32_t>(work.Color)),
                                      work.Opacity == 255 ? "const" : std::to_string(work.Opacity),
                                      work.Reverse ? "1" : "0", Narrow(work.Name), ""}));
  }
  // Header texts, and the flags drawn as pictures (3 on, 2 off); no reverse flag on grid row 1.
  EXPECT_EQ(HeaderText(rig, 0), "Hide");
  EXPECT_EQ(HeaderText(rig, 6), "Revers");
  EXPECT_EQ(PicturesIn(rig, 0, 1), std::vector<int>{3});
  EXPECT_EQ(PicturesIn(rig, 6, 1), std::vector<int>{});
  EXPECT_EQ(PicturesIn(rig, 6, 4), std::vector<int>{rig.model.GetWork(3).Reverse ? 3 : 2});
  // The Cmd picture on the selected row only, never on grid row 1.
  EXPECT_EQ(PicturesIn(rig, 8, 1), std::vector<int>{});
  rig.Click(2, 3);
  EXPECT_EQ(rig.F().SelectedRow, 3);
  EXPECT_EQ(Narrow(rig.F().L_Record.Caption()), "3 / 5");
  EXPECT_EQ(PicturesIn(rig, 8, 3), std::vector<int>{4});
  EXPECT_EQ(PicturesIn(rig, 8, 2), std::vector<int>{});
}

TEST(TasksGrid, ClicksOnTheFlagAndCommandCells) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  const std::string database = testing_support::ReadAll(rig.model.DatabaseFiles[1]);
  const struct {
    int col, row;
    const char* before;
    const char* after;
  } cases[] = {
      {0, 1, "1", "0"},  // the pseudo-work's Show toggles
      {0, 1, "0", "1"},
      {6, 1, "0", "0"},  // its Revers does not
      {6, 2, "0", "1"},
      {6, 2, "1", "0"},
      {8, 1, "", ""},    // nor its Cmd
      {2, 3, "Frame", "Frame"},  // other columns do nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    ASSERT_EQ(rig.Cell(c.col, c.row), c.before);
    rig.Click(c.col, c.row);
    EXPECT_EQ(rig.Cell(c.col, c.row), c.after);
  }
  // Text that is no number counts as 0: the click makes it "1".
  rig.G().SetCell(0, 2, u"x");
  rig.Click(0, 2);
  EXPECT_EQ(rig.Cell(0, 2), "1");
  // Nothing was written to the database by the click on the pseudo-work's Cmd.
  EXPECT_EQ(testing_support::ReadAll(rig.model.DatabaseFiles[1]), database);
  EXPECT_TRUE(rig.Messages().empty());
}

TEST(TasksGrid, OpacityListFollowsTheCellAndWritesItsChoice) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  const struct {
    const char* text;
    int item;
  } cases[] = {{"30", 5}, {"15", 3}, {"const", 0}, {"1", 1}, {"5", 2}, {"10", 3},
               {"100", 12}, {"0", 2}, {"abc", 12}, {"", 12}, {"255", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rig.G().SetCell(5, 2, testing_support::Widen(c.text));
    rig.Click(5, 2);
    EXPECT_EQ(rig.F().CB_Trans.ItemIndex(), c.item);
    EXPECT_TRUE(rig.F().CB_Trans.Visible());
  }
  // Placed over the cell, as wide as it.
  const ui::TRect cell = rig.G().CellRect(5, 2);
  EXPECT_EQ(rig.F().CB_Trans.Left(), rig.G().Left() + 1 + cell.Left - 1);
  EXPECT_EQ(rig.F().CB_Trans.Top(), rig.G().Top() + 1 + cell.Top - 1);
  EXPECT_EQ(rig.F().CB_Trans.Width(), cell.Width());
  rig.F().CB_Trans.UserSelect(4);
  EXPECT_EQ(rig.Cell(5, 2), "20");
  rig.F().CB_Trans.UserSelect(0);
  EXPECT_EQ(rig.Cell(5, 2), "const");
  // Another row selected hides the list.
  rig.Click(1, 3);
  EXPECT_FALSE(rig.F().CB_Trans.Visible());
  rig.F().Close();
  EXPECT_EQ(rig.model.GetWork(1).Opacity, 255);
}

TEST(TasksGrid, ColourDialogOpensOnTheCellsColour) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  ui::TColor opened = 0;
  bool confirm = true;
  ui::TColorDialog::SetAnswer([&](const ui::TColorDialog& dialog) -> std::optional<ui::TColor> {
    opened = dialog.Color();
    EXPECT_TRUE(dialog.FullOpen);
    if (!confirm) return std::nullopt;
    return 0x00ABCDEF;
  });
  rig.Click(4, 3);
  EXPECT_EQ(opened, 65280u);
  EXPECT_EQ(rig.Cell(4, 3), "11259375");
  confirm = false;
  rig.Click(4, 2);
  EXPECT_EQ(opened, 1234u);
  EXPECT_EQ(rig.Cell(4, 2), "1234");
  // A colour of all 32 bits set shows unsigned and is stored back as the same bits.
  rig.G().SetCell(4, 4, u"4294967295");
  rig.F().Close();
  EXPECT_EQ(rig.model.GetWork(2).Color, 11259375);
  EXPECT_EQ(rig.model.GetWork(3).Color, -1);
}

TEST(TasksGrid, HeaderShowsOrHidesEveryTaskOfTheShownProject) {
  TasksRig rig("unity", kSiteModel, kJoint);
  rig.Show();
  EXPECT_EQ(HeaderText(rig, 0), "Hide");
  rig.Click(0, 0);
  for (int row = 1; row < rig.G().RowCount(); ++row) EXPECT_EQ(rig.Cell(0, row), "0") << row;
  EXPECT_EQ(HeaderText(rig, 0), "Show");
  // Other columns of the header do nothing.
  rig.Click(3, 0);
  EXPECT_EQ(rig.Cell(0, 2), "0");
  // Kept per project.
  rig.F().TS_Works.ClickTab(1);
  EXPECT_EQ(HeaderText(rig, 0), "Hide");
  rig.F().TS_Works.ClickTab(0);
  EXPECT_EQ(HeaderText(rig, 0), "Show");
  rig.Click(0, 0);
  for (int row = 1; row < rig.G().RowCount(); ++row) EXPECT_EQ(rig.Cell(0, row), "1") << row;
}

TEST(TasksGrid, HintsFollowTheMouse) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  rig.Click(1, 3);
  const auto hintAt = [&](int col, int row) {
    const ui::TRect r = rig.G().CellRect(col, row);
    rig.G().MouseMoveTo((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    return rig.G().ShowHint() ? Narrow(rig.G().Hint()) : std::string("(none)");
  };
  EXPECT_EQ(hintAt(0, 0), "Click to Show/Hide All Tasks");
  EXPECT_EQ(hintAt(6, 0), "Reverse Task");
  EXPECT_EQ(hintAt(8, 3), "Apply for the same tasks and save to base");
  EXPECT_EQ(hintAt(8, 2), "(none)");
  EXPECT_EQ(hintAt(4, 3), "(none)");
}

TEST(TasksStore, ReverseChangedInTheGridMirrorsTheDaysWhenTheTabChanges) {
  TasksRig rig("unity", kSiteModel, kJoint);
  rig.Show();
  const std::vector<int32_t> days = rig.model.DayValues[1];
  ASSERT_FALSE(rig.model.GetWork(1).Reverse);
  rig.Click(6, 2);
  EXPECT_EQ(rig.model.DayValues[1], days);  // the grid alone holds the edit
  rig.F().TS_Works.ClickTab(2);
  EXPECT_TRUE(rig.model.GetWork(1).Reverse);
  for (size_t d = 0; d < days.size(); ++d) EXPECT_EQ(rig.model.DayValues[1][d], 100 - days[d]);
  // Code, name, ID, stage and finish stay.
  TWorkRecord expected = rig.model.GetWork(1);
  expected.Reverse = false;
  rig.F().TS_Works.ClickTab(0);
  rig.Click(6, 2);
  rig.F().Close();
  EXPECT_EQ(rig.model.GetWork(1), expected);
  EXPECT_EQ(rig.model.DayValues[1], days);
}

TEST(TasksStore, AGridEmptiedByANewScheduleIsNeverStored) {
  TasksRig rig("unity", kSiteModel, kJoint);
  rig.Show();
  rig.F().TS_Works.ClickTab(2);
  rig.F().Close();

  // The same schedule again: the remembered third tab exists and is shown.
  ASSERT_TRUE(rig.Import());
  const std::vector<TWorkRecord> unity = rig.model.Works;
  rig.Show();
  EXPECT_EQ(rig.F().TS_Works.TabIndex(), 2);
  EXPECT_EQ(rig.F().CurrentTab, 3);
  EXPECT_EQ(rig.model.Works, unity);
  EXPECT_EQ(rig.Cell(7, 2), "Dismantling of scaffolding");
  rig.F().Close();

  // A schedule of one project: the first tab, with its captions.
  tasks_test::CopyFixture(rig.dir, "project");
  rig.schedule = rig.dir.File(kTower);
  ASSERT_TRUE(rig.Import());
  const std::vector<TWorkRecord> tower = rig.model.Works;
  rig.Show();
  EXPECT_EQ(Tabs(rig), Strings{"Tower.M2"});
  EXPECT_EQ(rig.F().TS_Works.TabIndex(), 0);
  EXPECT_EQ(rig.F().CurrentTab, 1);
  EXPECT_EQ(rig.F().Caption(), rig.schedule + u" [Tower.M2]");
  EXPECT_EQ(rig.G().RowCount(), 6);
  EXPECT_EQ(rig.model.Works, tower);
  rig.F().Close();
  EXPECT_EQ(rig.model.Works, tower);

  // Reset while shown and closed then: nothing is stored either.
  rig.Show();
  rig.F().ResetGrid();
  rig.F().Close();
  EXPECT_EQ(rig.model.Works, tower);
}

TEST(TasksStore, ShowAtTaskOpensOnTheTask) {
  TasksRig rig("unity", kSiteModel, kJoint);
  rig.F().ResetGrid();
  int shownTab = -1, shownRow = -1;
  ui::TForm::SetModalDriver([&](ui::TForm&) {
    shownTab = rig.F().CurrentTab;
    shownRow = rig.G().Row();
    return 0;
  });
  rig.F().ShowAtTask(1, 2);
  EXPECT_EQ(shownTab, 2);
  EXPECT_EQ(shownRow, 3);
  EXPECT_EQ(rig.F().SelectedRow, 3);
  EXPECT_EQ(Narrow(rig.F().L_Record.Caption()), "3 / 3");
  EXPECT_EQ(Tabs(rig), (Strings{"A1.M2", "B2.M1", "17.M2"}));
}

TEST(TasksCommands, ApplyGivesTheLookToEveryTaskOfTheCodeInTheShownProjectOnly) {
  TasksRig rig("unity", kSiteModel, kJoint);
  // Code 201 also on another task of project 1 and on a task of project 3.
  rig.model.Works[3].Code = 201;
  rig.model.Works[8].Code = 201;
  const TWorkRecord other = rig.model.GetWork(8);
  rig.Show();
  rig.Click(1, 2);  // code 201
  ASSERT_EQ(rig.Cell(3, 2), "201");
  rig.G().SetCell(4, 2, u"4660");
  rig.G().SetCell(5, 2, u"const");
  rig.G().SetCell(6, 2, u"1");
  rig.G().SetCell(0, 2, u"0");
  rig.G().SetCell(0, 3, u"0");  // an edit of another row, dropped by the refill
  rig.Click(8, 2);
  for (int32_t row : {1, 3}) {
    SCOPED_TRACE(row);
    const TWorkRecord work = rig.model.GetWork(row);
    EXPECT_EQ(work.Color, 4660);
    EXPECT_EQ(work.Opacity, 255);
    EXPECT_TRUE(work.Reverse);
    EXPECT_FALSE(work.Show);
    EXPECT_EQ(Narrow(work.Name), "Excavation");
  }
  EXPECT_EQ(rig.model.GetWork(8), other);
  EXPECT_EQ(rig.Cell(0, 3), "1");
  EXPECT_EQ(rig.Cell(4, 4), "4660");
  // The catalogue's entry was saved.
  TDtModXML check(&rig.model);
  ASSERT_TRUE(check.OpenDatabase(rig.model.DatabaseFiles[1]));
  const TDatabaseWork saved = check.LookupDatabaseWork(201);
  EXPECT_EQ(saved.Work.Color, 4660);
  EXPECT_EQ(saved.Work.Opacity, 255);
  EXPECT_TRUE(saved.Work.Reverse);
  EXPECT_FALSE(saved.Work.Show);
  EXPECT_TRUE(rig.Messages().empty());
}

TEST(TasksCommands, ReloadTakesTheCatalogueAndDropsGridEdits) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  const TWorkRecord uncatalogued = rig.model.GetWork(4);  // code 0
  ASSERT_EQ(uncatalogued.Code, 0);
  rig.G().SetCell(0, 5, uncatalogued.Show ? u"0" : u"1");
  rig.G().SetCell(4, 2, u"99");  // code 101
  rig.F().B_Reload.Click();
  EXPECT_EQ(rig.model.GetWork(4), uncatalogued);
  EXPECT_EQ(rig.Cell(0, 5), uncatalogued.Show ? "1" : "0");
  EXPECT_EQ(rig.Cell(4, 2), "1234");
  EXPECT_EQ(rig.Cell(5, 2), "50");
  EXPECT_EQ(rig.Cell(7, 2), "Earthworks");
  EXPECT_TRUE(rig.F().Visible());
}

// Apply on a task whose code the catalogue lacks (code 7 is not in Base7; 0 is no code) would
// rewrite the file for nothing and refill the grid, dropping the edit: it says so instead.
TEST(TasksCommands, ApplyOnACodeTheCatalogueLacksTellsTheUserAndKeepsTheEdit) {
  const struct {
    int row;
    const char* code;
  } cases[] = {{4, "7"}, {5, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TasksRig rig("project", kTowerModel, kTower);
    const WideString database = rig.model.DatabaseFiles[1];
    const std::string before = testing_support::ReadAll(database);
    const std::vector<TWorkRecord> works = rig.model.Works;
    rig.Show();
    rig.Click(1, c.row);
    ASSERT_EQ(rig.Cell(3, c.row), c.code);
    rig.G().SetCell(4, c.row, u"555");
    rig.Messages().clear();
    rig.Click(8, c.row);
    ASSERT_EQ(rig.Messages().size(), 1u);
    EXPECT_EQ(Narrow(rig.Messages()[0].Caption), "Warning");
    EXPECT_EQ(rig.Messages()[0].Style, 48);
    EXPECT_EQ(rig.Messages()[0].Text,
              u"The Database XML file\n" + database + u"\nhas no entry for the code " +
                  testing_support::Widen(c.code) +
                  u": nothing was written into it. The task keeps its look in the table.");
    EXPECT_EQ(testing_support::ReadAll(database), before);
    EXPECT_EQ(rig.Cell(4, c.row), "555");
    EXPECT_EQ(rig.model.Works, works);
    // The edit reaches the model as any other when the window closes.
    rig.F().Close();
    EXPECT_EQ(rig.model.GetWork(c.row - 1).Color, 555);
  }
}

// Catalogue entries without an ID (or with ID 0) stand for no code: "Reload Current from Base"
// leaves the elements without tasks and the tasks of code 0 alone, as the import does.
TEST(TasksCommands, ReloadLeavesCode0AloneAsTheImportDoes) {
  TasksRig rig("project", kTowerModel, kTower);
  const WideString database = rig.model.DatabaseFiles[1];
  std::string text = testing_support::ReadAll(database);
  const size_t wrk = text.find("<WRK>") + 5;
  text.insert(wrk, "<Job><name>No ID</name><color>99</color><trans>9</trans><rvrs>1</rvrs>"
                   "<show>0</show></Job><Job ID=\"0\"><name>Zero</name><color>98</color></Job>");
  rig.dir.Write("project/Base7/Base7.xml", text);
  const TWorkRecord zero = rig.model.GetWork(0);
  const TWorkRecord code0 = rig.model.GetWork(4);
  ASSERT_EQ(code0.Code, 0);
  rig.Show();
  rig.F().B_Reload.Click();
  EXPECT_TRUE(rig.Messages().empty());
  EXPECT_EQ(rig.model.GetWork(0), zero);
  EXPECT_EQ(rig.model.GetWork(4), code0);
  EXPECT_EQ(rig.model.GetWork(1).Color, 1234);  // code 101 is still taken from the catalogue
  EXPECT_EQ(rig.Cell(7, 1), "Elements without tasks assigned");
}

// Save All is framed by the host's progress display: shown first, hidden last, the projects
// counted in the main value and each file's works in the detail.
TEST(TasksCommands, SaveAllShowsItsProgress) {
  TasksRig rig("unity", kSiteModel, kJoint);
  rig.Show();
  sim::SimHost& host = sim::SimHost::Instance();
  host.Progress.clear();
  rig.F().B_Save.Click();
  ASSERT_TRUE(rig.Messages().empty());
  ASSERT_GE(host.Progress.size(), 3u);
  EXPECT_TRUE(host.Progress.front().IsShow && host.Progress.front().Show);
  EXPECT_EQ(host.Progress.front().Caption, u"Please Wait...");
  EXPECT_TRUE(host.Progress.back().IsShow && !host.Progress.back().Show);
  EXPECT_FALSE(host.ProgressVisible);
  std::vector<int32_t> mains;
  int32_t lastDetail = -1;
  for (size_t i = 1; i + 1 < host.Progress.size(); ++i) {
    const sim::ProgressCall& call = host.Progress[i];
    ASSERT_FALSE(call.IsShow);
    EXPECT_EQ(call.Text, std::optional<WideString>(u"Saving to XML files"));
    if (mains.empty() || mains.back() != call.Percent) mains.push_back(call.Percent);
    lastDetail = call.DetailPercent;
  }
  EXPECT_EQ(mains, (std::vector<int32_t>{0, 33, 66}));
  EXPECT_EQ(lastDetail, 100);
}

TEST(TasksCommands, AMissingOrBrokenDatabaseStopsTheCommands) {
  TasksRig rig("project", kTowerModel, kTower);
  rig.Show();
  const std::vector<TWorkRecord> works = rig.model.Works;
  rig.G().SetCell(4, 2, u"99");
  const struct {
    const char* bytes;  // null: the file removed
    const char* caption;
  } cases[] = {{nullptr, "Warning"}, {"<JOB Type=\"BASE\"><WRK>", "Error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const WideString database = rig.model.DatabaseFiles[1];
    std::filesystem::remove(testing_support::ToFsPath(database));
    if (c.bytes) rig.dir.Write("project/Base7/Base7.xml", c.bytes);
    for (int command = 0; command < 2; ++command) {
      rig.Messages().clear();
      if (command == 0)
        rig.F().B_Reload.Click();
      else
        rig.Click(8, 2);
      ASSERT_EQ(rig.Messages().size(), 1u);
      EXPECT_EQ(Narrow(rig.Messages()[0].Caption), c.caption);
      EXPECT_NE(rig.Messages()[0].Text.find(database), WideString::npos);
      EXPECT_EQ(rig.Cell(4, 2), "99");
      EXPECT_EQ(rig.model.Works, works);
    }
  }
}

}  // namespace
