// The parameter windows as the host's buttons and events reach them.
#include <gtest/gtest.h>

#include "model/project_model.h"
#include "parameters/form_obj_params.h"
#include "parameters/form_sel_params.h"
#include "shell/plugin_shell.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ReadAll;

TEST(ParamsShell, ButtonsAndEventsDriveBothWindows) {
  auto& host = sim::SimHost::Instance();
  host.Reset();
  int handle = 0;
  on_plugin_load(&handle, nullptr, nullptr, nullptr);
  ASSERT_NE(shell::FormSelParams, nullptr);
  ASSERT_NE(shell::FormObjParams, nullptr);
  std::string error;
  ASSERT_TRUE(host.LoadModelText(
      "object 7\nguid G-7\nname Wall\nmaterial Concrete\nset Dims\nproperty 0|2|Width|mm|300\n"
      "object 8\nguid G-8\nset Dims\nproperty 0|2|Width|mm|200\n",
      &error))
      << error;
  host.FireModelLoaded();

  ASSERT_TRUE(host.ClickButton(u"Inspector"));
  auto& inspector = *shell::FormObjParams;
  EXPECT_TRUE(inspector.Visible());
  EXPECT_EQ(Narrow(inspector.P_Top.Caption()), "No Selected Object");

  // The IFC->CSV window is modal: the user chooses Width (mm) and saves the CSV.
  testing_support::TempDir dir;
  host.NextSaveAnswer = dir.File("house.csv");
  ui::TForm::SetModalDriver([](ui::TForm& form) {
    auto& sel = static_cast<TFormSelParams&>(form);
    sel.TV_PrmAll.ClickNode(sel.TV_PrmAll.Next(sel.TV_PrmAll.First()));
    sel.B_Select.Click();
    sel.B_Save.Click();
    sel.Close();
    return sel.ModalResult();
  });
  ASSERT_TRUE(host.ClickButton(u"IFC->CSV"));
  ui::TForm::SetModalDriver(nullptr);
  EXPECT_EQ(ReadAll(dir.File("house.csv")), "Width (mm);MATERIALS;\r\n300;Concrete;\r\n200;;\r\n");

  // A selection change refreshes the inspector, which now shows the chosen parameter.
  inspector.Hide();
  host.SelectOnly({7});
  host.FireSelectionChanged();
  EXPECT_EQ(Narrow(inspector.P_Top.Caption()), "Wall");
  EXPECT_EQ(Narrow(inspector.SG_Prm.Cell(1, 1)), "300");

  // A new model empties both windows.
  host.FireModelLoaded();
  EXPECT_EQ(Narrow(inspector.P_Top.Caption()), "No Selected Object");
  EXPECT_TRUE(shell::FormSelParams->TreeStale);
  EXPECT_EQ(shell::FormSelParams->LB_PrmSel.Count(), 0);

  on_plugin_unload();
  EXPECT_EQ(shell::FormSelParams, nullptr);
  EXPECT_EQ(shell::FormObjParams, nullptr);
  host.Reset();
}

}  // namespace
