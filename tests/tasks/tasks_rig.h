// A tasks window on a copy of a fixture schedule, imported as the shell does, driven through
// the entry points a user and the shell use.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/dt_mod_xml.h"
#include "model/project_model.h"
#include "platform/os/os.h"
#include "platform/ui/colour_dialog.h"
#include "sim/sim_host.h"
#include "support/test_support.h"
#include "tasks/form_works.h"

namespace tasks_test {

using testing_support::Narrow;

// Copies a fixture folder ("project" or "unity") into a fresh folder, so tests may write.
inline void CopyFixture(const testing_support::TempDir& dir, const char* folder) {
  namespace fs = std::filesystem;
  fs::copy(testing_support::ToFsPath(testing_support::FixturePath(folder)), dir.Path() / folder,
           fs::copy_options::recursive);
}

struct TasksRig {
  testing_support::TempDir dir;
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  std::unique_ptr<TFormWorks> form;
  WideString schedule;

  // folder: "project" or "unity"; hostModel and file relative to tests/fixtures.
  TasksRig(const char* folder, const char* hostModel, const char* file) {
    sim::SimHost& host = sim::SimHost::Instance();
    host.Reset();
    CopyFixture(dir, folder);
    std::string error;
    EXPECT_TRUE(host.LoadModelFile(dir.File(hostModel), &error)) << error;
    EXPECT_TRUE(os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e"));
    model.LoadSettings();
    model.GatherAll();
    schedule = dir.File(file);
    EXPECT_TRUE(Import());
    form = std::make_unique<TFormWorks>(&model, &data);
    ui::TColorDialog::SetAnswer(nullptr);
  }
  ~TasksRig() {
    ui::TForm::SetModalDriver(nullptr);
    ui::TColorDialog::SetAnswer(nullptr);
    form.reset();
  }
  // Reads the schedule again (the window is reset as the shell does).
  bool Import() {
    model.ClearProject();
    const bool ok = data.LoadProjectXml(schedule, 0);
    if (form) form->ResetGrid();
    return ok;
  }
  // Shows the window as the ribbon command does; the driver plays the user while it is shown.
  void Open(const std::function<void(TFormWorks&)>& user = nullptr) {
    ui::TForm::SetModalDriver([user](ui::TForm& f) {
      if (user) user(static_cast<TFormWorks&>(f));
      return 0;
    });
    form->ShowModal();
    ui::TForm::SetModalDriver(nullptr);
  }
  // Shows the window and leaves it shown (headless: no loop).
  void Show() { form->Show(); }
  TFormWorks& F() { return *form; }
  ui::TStringGrid& G() { return form->SG_Works; }
  std::string Cell(int col, int row) { return Narrow(G().Cell(col, row)); }
  std::vector<sim::MessageRecord>& Messages() { return sim::SimHost::Instance().Messages; }
  // Clicks the centre of a cell, as the mouse would.
  void Click(int col, int row) {
    const ui::TRect r = G().CellRect(col, row);
    G().ClickAt({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
};

}  // namespace tasks_test
