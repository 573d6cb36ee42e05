// The tasks window as the shell drives it: made at load, opened from the ribbon and from the
// viewer's double click, emptied by every model load and import, gone at unload, and driven
// through automation.
#include <gtest/gtest.h>

#include <string>

#include "model/project_model.h"
#include "shell/automation.h"
#include "shell/plugin_shell.h"
#include "sim/sim_host.h"
#include "support/test_support.h"
#include "tasks/form_works.h"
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
