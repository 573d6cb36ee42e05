// The tasks window as the shell drives it: made at load, opened from the ribbon and from the
// viewer's double click, emptied by every model load and import, gone at unload, and driven
// through automation.
#include <gtest/gtest.h>

#include <string>

#include "model/project_model.h"
#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "platform/os/window_directory.h"
#include "shell/automation.h"
#include "shell/plugin_shell.h"
#include "sim/sim_host.h"
#include "support/test_support.h"
#include "tasks/form_works.h"
#include "tasks_rig.h"
#include "viewer/form_viewer.h"

namespace {

using testing_support::FixturePath;
using testing_support::Narrow;

class ShellTasksTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::SimHost::Instance().Reset();
    on_plugin_load(&handle_, nullptr, nullptr, nullptr);
    std::string error;
    ASSERT_TRUE(Host().LoadModelFile(FixturePath("project/Base7/Tower/model.txt"), &error)) << error;
    Host().FireModelLoaded();
    Host().NextOpenAnswer = FixturePath("project/Base7/Tower/Tower.xml");
    ASSERT_TRUE(Host().ClickButton(u"Import"));
  }
  void TearDown() override {
    ui::TForm::SetModalDriver(nullptr);
    os::SetProcessCommandLineForTests(nullptr);
    if (shell::ProjectModel) on_plugin_unload();
    sim::SimHost::Instance().Reset();
  }
  sim::SimHost& Host() { return sim::SimHost::Instance(); }
  int handle_ = 0;
};

TEST_F(ShellTasksTest, OpenShowsTheWindowModallyAndItsEditsReachTheViewer) {
  ASSERT_NE(shell::FormWorks, nullptr);
  EXPECT_EQ(shell::FormWorks->ParentWindow(), shell::HostWindow);
  ASSERT_TRUE(Host().ClickButton(u"4D-Viewer"));
  ASSERT_TRUE(shell::FormViewer->Visible());
  bool shown = false;
  ui::TForm::SetModalDriver([&](ui::TForm& form) {
    TFormWorks& works = static_cast<TFormWorks&>(form);
    shown = works.Visible();
    EXPECT_EQ(works.TS_Works.Tabs(), std::vector<WideString>{u"Tower.M2"});
    works.SG_Works.SetCell(4, 2, u"255");
    works.Close();
    return 0;
  });
  const uint64_t colours = Host().SetColourCount;
  ASSERT_TRUE(Host().ClickButton(u"Open"));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(shell::FormWorks->Visible());
  EXPECT_EQ(shell::ProjectModel->GetWork(1).Color, 255);
  EXPECT_GT(Host().SetColourCount, colours);  // the viewer drew the day again
}

TEST_F(ShellTasksTest, ModelLoadsAndImportsEmptyTheGrid) {
  shell::FormWorks->Show();
  EXPECT_EQ(shell::FormWorks->SG_Works.RowCount(), 6);
  shell::FormWorks->Close();
  Host().NextOpenAnswer = FixturePath("project/Base7/Tower/Tower.xml");
  ASSERT_TRUE(Host().ClickButton(u"Import"));
  EXPECT_TRUE(shell::FormWorks->TabsStale);
  EXPECT_EQ(shell::FormWorks->SG_Works.RowCount(), 2);
  EXPECT_FALSE(shell::FormWorks->GridFilled());
  shell::FormWorks->Show();
  shell::FormWorks->Close();
  Host().FireModelLoaded();
  EXPECT_TRUE(shell::FormWorks->TabsStale);
  EXPECT_EQ(Narrow(shell::FormWorks->SG_Works.Cell(7, 1)), "");
}

TEST_F(ShellTasksTest, TheViewersDoubleClickOpensTheWindowOnTheTask) {
  int selected = 0;
  ui::TForm::SetModalDriver([&](ui::TForm& form) {
    selected = static_cast<TFormWorks&>(form).SG_Works.Row();
    return 0;
  });
  shell::ShowWorksAt(0, 3);
  EXPECT_EQ(selected, 4);
}

// While the tasks window runs modal, the plug-in's other windows are disabled, and a double
// click that reaches the viewer anyway does not open the window inside itself.
TEST_F(ShellTasksTest, WhileTheWindowIsModalTheOtherWindowsAreDisabledAndItIsNotOpenedAgain) {
  ASSERT_TRUE(Host().ClickButton(u"4D-Viewer"));
  ASSERT_TRUE(Host().ClickButton(u"Inspector"));
  int runs = 0;
  ui::TForm::SetModalDriver([&](ui::TForm& form) {
    ++runs;
    TFormWorks& works = static_cast<TFormWorks&>(form);
    EXPECT_TRUE(works.Enabled());
    EXPECT_FALSE(shell::FormViewer->Enabled());
    EXPECT_FALSE(shell::FormObjParams->Enabled());
    EXPECT_FALSE(shell::FormSelParams->Enabled());
    works.SG_Works.SetCell(4, 2, u"77");
    shell::ShowWorksAt(0, 3);
    EXPECT_EQ(works.SG_Works.Cell(4, 2), u"77");
    works.Close();
    return 0;
  });
  ASSERT_TRUE(Host().ClickButton(u"Open"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(shell::ProjectModel->GetWork(1).Color, 77);
  EXPECT_TRUE(shell::FormViewer->Enabled());
  EXPECT_TRUE(shell::FormObjParams->Enabled());
  EXPECT_TRUE(shell::FormSelParams->Enabled());
}

// A copy of the Tower schedule, and the same file as the scheduling program writes it again
// with its first work (ID 3) gone, so that every row moves up by one.
struct ChangingTower {
  testing_support::TempDir dir;
  WideString schedule, rzk;
  std::string original, shorter;
  ChangingTower() {
    tasks_test::CopyFixture(dir, "project");
    schedule = dir.File("project/Base7/Tower/Tower.xml");
    rzk = dir.File("project/Base7/Tower/Tower.rzk");
    original = shorter = testing_support::ReadAll(schedule);
    const size_t first = shorter.find("<Work ID=\"3\">");
    shorter.erase(first, shorter.find("</Work>", first) + 7 - first);
  }
  void Write(const std::string& text) { dir.Write("project/Base7/Tower/Tower.xml", text); }
};

// A schedule replaced while the window is open (a reload another program asks the viewer for,
// an import, a schedule on the command line, an RZK file): the window shows the new schedule at
// once, and closing it stores nothing of the old grid into the new rows.
TEST_F(ShellTasksTest, EveryPathThatReplacesTheScheduleWhileTheWindowIsOpenDropsTheOldGrid) {
  ChangingTower tower;
  const WideString& schedule = tower.schedule;
  enum class Path { Reload, Import, CommandLineXml, CommandLineRzk };
  const struct {
    const char* name;
    Path path;
  } cases[] = {{"reload", Path::Reload},
               {"import", Path::Import},
               {"the command line's schedule", Path::CommandLineXml},
               {"the command line's RZK file", Path::CommandLineRzk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tower.Write(tower.original);
    Host().NextOpenAnswer = schedule;
    ASSERT_TRUE(Host().ClickButton(u"Import"));
    std::vector<TWorkRecord> replaced;
    WideString line;
    ui::TForm::SetModalDriver([&](ui::TForm& form) {
      TFormWorks& works = static_cast<TFormWorks&>(form);
      EXPECT_EQ(works.SG_Works.Cell(1, 2), u"3");
      works.SG_Works.SetCell(4, 2, u"4242");
      works.SG_Works.SetCell(6, 3, u"1");
      tower.Write(tower.shorter);
      switch (c.path) {
        case Path::Reload:
          os::SendWindowMessage(shell::FormViewer->Handle(), 0x0400 + 2, 0, 0);
          break;
        case Path::Import:
          Host().NextOpenAnswer = schedule;
          EXPECT_TRUE(Host().ClickButton(u"Import"));
          break;
        case Path::CommandLineXml:
        case Path::CommandLineRzk:
          line = u"\"host\" \"model.ifc\" \"" + (c.path == Path::CommandLineRzk ? tower.rzk : schedule) +
                 u"\"";
          os::SetProcessCommandLineForTests(&line);
          Host().FireModelLoaded();
          os::SetProcessCommandLineForTests(nullptr);
          break;
      }
      replaced = shell::ProjectModel->Works;
      EXPECT_TRUE(works.Visible());
      EXPECT_TRUE(works.GridFilled());
      EXPECT_EQ(works.SG_Works.RowCount(),
                static_cast<int>(shell::ProjectModel->ProjectWorkOffsets.at(1)) + 1);
      EXPECT_NE(works.SG_Works.Cell(4, 2), u"4242");
      works.Close();
      return 0;
    });
    ASSERT_TRUE(Host().ClickButton(u"Open"));
    ui::TForm::SetModalDriver(nullptr);
    EXPECT_FALSE(replaced.empty());
    EXPECT_EQ(shell::ProjectModel->Works, replaced);
  }
}

// The colour dialog runs a loop of its own: a reload that arrives there takes the clicked row
// away, so the chosen colour goes nowhere (it would land on another work of the new schedule).
TEST_F(ShellTasksTest, AReloadInsideTheColourDialogPutsTheColourNowhere) {
  ChangingTower tower;
  Host().NextOpenAnswer = tower.schedule;
  ASSERT_TRUE(Host().ClickButton(u"Import"));
  ui::TColorDialog::SetAnswer([&](const ui::TColorDialog&) -> std::optional<ui::TColor> {
    tower.Write(tower.shorter);
    os::SendWindowMessage(shell::FormViewer->Handle(), 0x0400 + 2, 0, 0);
    return 0x123456;
  });
  std::vector<TWorkRecord> reloaded;
  ui::TForm::SetModalDriver([&](ui::TForm& form) {
    TFormWorks& works = static_cast<TFormWorks&>(form);
    const ui::TRect cell = works.SG_Works.CellRect(4, 2);
    works.SG_Works.ClickAt({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
    reloaded = shell::ProjectModel->Works;
    EXPECT_EQ(works.SG_Works.Cell(1, 2), u"5");
    EXPECT_NE(works.SG_Works.Cell(4, 2), u"1193046");
    works.Close();
    return 0;
  });
  ASSERT_TRUE(Host().ClickButton(u"Open"));
  ui::TColorDialog::SetAnswer(nullptr);
  ASSERT_FALSE(reloaded.empty());
  EXPECT_EQ(shell::ProjectModel->Works, reloaded);
}

TEST_F(ShellTasksTest, AutomationDrivesTheWindow) {
  std::string reply;
  ASSERT_TRUE(shell::Automate("works show", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works click 5 3", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works combo 3", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works colour-answer 0x102030", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works click 4 2", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works header 0", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works dump", reply)) << reply;
  EXPECT_NE(reply.find("row 3: 0 | 5 |"), std::string::npos) << reply;
  EXPECT_NE(reply.find("| 10 |"), std::string::npos) << reply;
  EXPECT_NE(reply.find("1056816"), std::string::npos) << reply;
  EXPECT_NE(reply.find("text \"Show\""), std::string::npos) << reply;
  EXPECT_FALSE(shell::Automate("works combo 13", reply));
  EXPECT_FALSE(shell::Automate("works click 9 1", reply));
  EXPECT_FALSE(shell::Automate("works tab 1", reply));
  EXPECT_FALSE(shell::Automate("works colour-answer 0x1000000", reply));
  ASSERT_TRUE(shell::Automate("works colour-answer none", reply)) << reply;
  ASSERT_TRUE(shell::Automate("works close", reply)) << reply;
  EXPECT_EQ(shell::ProjectModel->GetWork(2).Opacity, 10);
  on_plugin_unload();
  EXPECT_EQ(shell::FormWorks, nullptr);
}

}  // namespace
