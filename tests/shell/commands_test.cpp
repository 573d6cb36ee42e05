// The ribbon commands and host events as a user meets them: buttons' enabled and down states,
// the switches, the viewer's showing, the import and the schedule named on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/project_model.h"
#include "platform/os/os.h"
#include "platform/os/window_directory.h"
#include "shell/plugin_shell.h"
#include "sim/sim_host.h"
#include "support/test_support.h"
#include "viewer/form_viewer.h"

namespace {

using testing_support::FixturePath;
using testing_support::Narrow;

// Both paths go through FixturePath before use. The schedule sits in the model's folder, and the
// import test expects that folder to be remembered as XmlOpenPath.
constexpr const char* kTowerModel = "project/Base7/Tower/model.txt";
constexpr const char* kTowerSchedule = "project/Base7/Tower/Tower.xml";

// Each test starts from a reset simulated host with the plug-in freshly loaded, so buttons,
// switches and the project model carry nothing over from the test before.
class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::SimHost::Instance().Reset();
    on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Clears the command line set by the schedule test, so that later loads see no argument naming
    // a schedule.
    os::SetProcessCommandLineForTests(nullptr);
    // Unloads only while a project model exists, so a test that unloaded by itself is not unloaded
    // again.
    if (shell::ProjectModel) on_plugin_unload();
    sim::SimHost::Instance().Reset();
  }
  sim::SimHost& Host() { return sim::SimHost::Instance(); }
  // Loading the file alone changes nothing in the plug-in; only FireModelLoaded runs its
  // model-loaded callback. A failed ASSERT here returns from this helper only, not from the test.
  void LoadModel(const char* model = kTowerModel) {
    std::string error;
    ASSERT_TRUE(Host().LoadModelFile(FixturePath(model), &error)) << error;
    Host().FireModelLoaded();
  }
  // FindButton's result is used without a null check, so the caption must name an existing button.
  bool Enabled(const char16_t* caption) { return Host().FindButton(caption)->Enabled; }
  bool Down(const char16_t* caption) { return Host().FindButton(caption)->Down; }
  void Import(const char* schedule = kTowerSchedule) {
    // The next open dialog answers with this path, so the Import click imports it instead of
    // asking.
    Host().NextOpenAnswer = FixturePath(schedule);
    ASSERT_TRUE(Host().ClickButton(u"Import"));
  }
  // Objects that carry a colour set by the plug-in.
  size_t Coloured() {
    size_t n = 0;
    // has_value adds 1 for each object that carries a colour and 0 for each that does not.
    for (const auto& o : Host().Objects) n += o.Colour.has_value();
    return n;
  }
  int handle_ = 0;
};

TEST_F(CommandsTest, AModelLoadEnablesAllButOpenAndViewerAndPlacesTheViewerHidden) {
  LoadModel();
  for (const char16_t* on : {u"Inspector", u"Sync", u"IFC->CSV", u"Import", u"Opacity"})
    EXPECT_TRUE(Enabled(on)) << Narrow(on);
  EXPECT_FALSE(Enabled(u"Open"));
  EXPECT_FALSE(Enabled(u"4D-Viewer"));
  // Shown and hidden once: placed, not visible.
  EXPECT_FALSE(shell::FormViewer->FirstShow);
  EXPECT_FALSE(shell::FormViewer->Visible());
}

TEST_F(CommandsTest, ImportEnablesTheViewerAndASecondModelLoadDisablesItAgain) {
  LoadModel();
  Import();
  EXPECT_TRUE(shell::ProjectModel->ProjectLoaded) << Host().DumpMessages();
  EXPECT_TRUE(Enabled(u"Open"));
  EXPECT_TRUE(Enabled(u"4D-Viewer"));
  EXPECT_EQ(shell::ProjectModel->XmlOpenPath, FixturePath("project/Base7/Tower"));
  LoadModel();
  EXPECT_FALSE(Enabled(u"Open"));
  EXPECT_FALSE(Enabled(u"4D-Viewer"));
}

// Resetting NextOpenAnswer makes the second dialog answer as cancelled. The works counted after
// the first import and the loaded flag must both stay.
TEST_F(CommandsTest, ACancelledImportChangesNothing) {
  LoadModel();
  Import();
  const size_t works = shell::ProjectModel->Works.size();
  Host().NextOpenAnswer.reset();
  ASSERT_TRUE(Host().ClickButton(u"Import"));
  EXPECT_EQ(shell::ProjectModel->Works.size(), works);
  EXPECT_TRUE(shell::ProjectModel->ProjectLoaded);
}

TEST_F(CommandsTest, SyncOnRestoresTheDefaultColoursAndOffRestoresNothing) {
  LoadModel();
  Import();
  ASSERT_TRUE(Host().ClickButton(u"4D-Viewer"));  // colours the day
  ASSERT_GT(Coloured(), 0u);
  ASSERT_TRUE(Host().ClickButton(u"Sync"));
  EXPECT_TRUE(shell::SyncOn);
  EXPECT_TRUE(Down(u"Sync"));
  EXPECT_EQ(Coloured(), 0u);
  // DaysChange with a null sender recolours the current day without a click, so there are colours
  // again for the off click to leave alone.
  shell::FormViewer->DaysChange(nullptr);
  const size_t coloured = Coloured();
  ASSERT_TRUE(Host().ClickButton(u"Sync"));
  EXPECT_FALSE(Down(u"Sync"));
  EXPECT_EQ(Coloured(), coloured);
}

// Sync is switched on first, so the viewer click has something to release before the viewer
// becomes visible.
TEST_F(CommandsTest, TheViewerButtonReleasesSyncBeforeShowing) {
  LoadModel();
  Import();
  ASSERT_TRUE(Host().ClickButton(u"Sync"));
  ASSERT_TRUE(Host().ClickButton(u"4D-Viewer"));
  EXPECT_FALSE(shell::SyncOn);
  EXPECT_FALSE(Down(u"Sync"));
  EXPECT_TRUE(shell::FormViewer->Visible());
}

TEST_F(CommandsTest, OpacityKeepsTheButtonTheSwitchAndTheCheckBoxTogether) {
  LoadModel();
  // Both cases run on the same fixture, one after the other. The first toggles with no project;
  // the second imports first. restoredWhenOff states whether the off click made DefaultColourCount
  // grow.
  struct Case { const char* name; bool importFirst; bool restoredWhenOff; };
  for (const Case& c : {Case{"no project: defaults come back", false, true},
                        Case{"a project: the viewer decides", true, false}}) {
    SCOPED_TRACE(c.name);
    if (c.importFirst) Import();
    ASSERT_TRUE(Host().ClickButton(u"Opacity"));
    EXPECT_TRUE(shell::OpacityOn);
    EXPECT_TRUE(Down(u"Opacity"));
    EXPECT_TRUE(shell::FormViewer->CB_Show.Checked());
    // Snapshot taken between the two clicks, so any growth belongs to the off click alone.
    const uint64_t defaultsBefore = Host().DefaultColourCount;
    ASSERT_TRUE(Host().ClickButton(u"Opacity"));
    EXPECT_FALSE(shell::OpacityOn);
    EXPECT_FALSE(Down(u"Opacity"));
    EXPECT_FALSE(shell::FormViewer->CB_Show.Checked());
    EXPECT_EQ(Host().DefaultColourCount > defaultsBefore, c.restoredWhenOff);
  }
}

// The second import happens while the viewer is visible. The viewer must stay visible, and its day
// slider's maximum must equal the new model's DayCount.
TEST_F(CommandsTest, AnImportWhileTheViewerShowsRebuildsIt) {
  LoadModel();
  Import();
  ASSERT_TRUE(Host().ClickButton(u"4D-Viewer"));
  Import();
  EXPECT_TRUE(shell::FormViewer->Visible());
  EXPECT_EQ(shell::FormViewer->Days.Max(), shell::ProjectModel->DayCount());
}

// The cases run in order on one loaded plug-in, each setting the command line before a fresh model
// load. The third argument decides what happens: a lower-case .xml file is imported and the viewer
// shown, .XML and a missing argument do nothing, and .rzk switches Opacity on and leaves the
// viewer hidden even when it was open.
TEST_F(CommandsTest, TheScheduleOnTheCommandLineOpensAfterTheModelLoad) {
  const WideString schedule = FixturePath(kTowerSchedule);
  const WideString rzk = FixturePath("project/Base7/Tower/Tower.rzk");
  struct Case {
    const char* name;
    WideString line;
    bool projectLoaded, viewerShown, opacityOn;
    bool shownBefore;  // the viewer is open when the model loads
  };
  const Case cases[] = {
      {"xml, project 0", u"\"host\" \"model.ifc\" \"" + schedule + u"\"", true, true, false, false},
      {"upper-case XML is not opened", u"\"host\" \"model.ifc\" \"" + schedule.substr(0, schedule.size() - 4) +
                                           u".XML\"", false, false, false, false},
      {"fewer than three arguments", u"\"host\" \"model.ifc\"", false, false, false, false},
      {"xml with the viewer open: shown again", u"\"host\" \"model.ifc\" \"" + schedule + u"\"", true, true,
       false, true},
      // Last, so that the checks below see the RZK schedule.
      {"rzk: a one-day schedule, contours on, the viewer hidden",
       u"\"host\" \"model.ifc\" \"" + rzk + u"\"", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::SetProcessCommandLineForTests(&c.line);
    // Switches off an Opacity left on by an earlier case, so each case measures the switch from
    // off.
    if (shell::OpacityOn) {
      ASSERT_TRUE(Host().ClickButton(u"Opacity"));
    }
    if (c.shownBefore) {
      // The viewer is opened before the load to check what the load does to an open viewer.
      shell::FormViewer->Show();
      ASSERT_TRUE(shell::FormViewer->Visible());
    }
    LoadModel();
    EXPECT_EQ(shell::ProjectModel->ProjectLoaded, c.projectLoaded);
    EXPECT_EQ(shell::FormViewer->Visible(), c.viewerShown);
    EXPECT_EQ(shell::OpacityOn, c.opacityOn);
    EXPECT_EQ(Down(u"Opacity"), c.opacityOn);
    // Hidden after each case, so the next case starts with the viewer hidden unless shownBefore
    // says otherwise.
    shell::FormViewer->Hide();
  }
  // After the RZK open the works of the file are there, on the single day 0.
  EXPECT_EQ(shell::ProjectModel->DayCount(), 0);
  // Day 0 holds exactly one entry after the RZK open.
  EXPECT_EQ(shell::ProjectModel->DayValues.front().size(), 1u);
  EXPECT_GT(shell::ProjectModel->Works.size(), 1u);
}

// Before Sync is on, a selection change sends nothing to the registered window. After Sync is on,
// it sends exactly one record: the first object's GUID, narrowed, followed by a carriage return.
TEST_F(CommandsTest, ASelectionChangeSendsTheGuidOnlyWithSyncOn) {
  LoadModel();
  std::vector<std::string> received;
  void* companion = nullptr;
  // A companion of the first kind, standing in for the real program.
  companion = os::RegisterWindow(u"GravelFrame", u"Gravel", [&](unsigned m, std::uintptr_t, std::intptr_t l) {
    if (m == os::kCopyDataMessage) {
      const auto* record = reinterpret_cast<const os::CopyDataRecord*>(l);
      // Exactly Size bytes are copied, so the expected string includes the trailing carriage
      // return and no terminator.
      received.emplace_back(static_cast<const char*>(record->Data), record->Size);
    }
    return std::intptr_t{0};
  });
  ASSERT_NE(companion, nullptr);
  const uint64_t first = Host().Objects.front().Id;
  ASSERT_TRUE(Host().SelectOnly({first}));
  Host().FireSelectionChanged();
  EXPECT_TRUE(received.empty());
  ASSERT_TRUE(Host().ClickButton(u"Sync"));
  Host().FireSelectionChanged();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], Narrow(*Host().Objects.front().Guid) + "\r");
  os::UnregisterWindow(companion);
}

}  // namespace
