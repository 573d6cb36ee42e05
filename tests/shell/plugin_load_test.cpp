// The plug-in's life in a host: version handshake, information, ribbon, load and unload.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "model/project_model.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "shell/plugin_shell.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

using testing_support::Narrow;

namespace {

// Each test starts and ends with a reset simulated host and loads the plug-in itself if it needs
// to; TearDown unloads only while a project model exists.
class PluginLoadTest : public testing::Test {
 protected:
  void SetUp() override { sim::SimHost::Instance().Reset(); }
  void TearDown() override {
    if (shell::ProjectModel) on_plugin_unload();
    sim::SimHost::Instance().Reset();
  }
  int handle_ = 0;
};

// For major 5, any host minor of 47 or more, up to 1000 here, gets back 5.47.
TEST(VersionHandshake, AcceptsMajorFiveFromMinorFortySeven) {
  for (ApiVersion hostVersion : {ApiVersion{5, 47}, ApiVersion{5, 48}, ApiVersion{5, 1000}}) {
    SCOPED_TRACE(testing::Message() << hostVersion.Major << "." << hostVersion.Minor);
    ApiVersion mine{0, 0};
    get_api_verion(&hostVersion, &mine);
    EXPECT_EQ(mine.Major, 5);
    EXPECT_EQ(mine.Minor, 47);
  }
}

#if !defined(_WIN32)
// On Windows the rejection shows a real message box; korvex-host's end-to-end test covers it.
TEST(VersionHandshake, RejectsOtherHostsWithAMessageAndExitCodeZero) {
  // A lower minor, another major and negative parts each end the process with code 0 and the
  // warning; EXPECT_EXIT runs each call in a separate process, so the loop goes on.
  for (ApiVersion hostVersion : {ApiVersion{5, 46}, ApiVersion{4, 47}, ApiVersion{6, 0}, ApiVersion{5, -1},
                                 ApiVersion{-5, 47}}) {
    SCOPED_TRACE(testing::Message() << hostVersion.Major << "." << hostVersion.Minor);
    ApiVersion mine{0, 0};
    EXPECT_EXIT(get_api_verion(&hostVersion, &mine), testing::ExitedWithCode(0),
                "Warning: API Version is not supported!");
  }
}

// The hook prints from inside the message box call. Matching "version 5.47" on standard error
// shows that mine was filled in before the box appeared.
TEST(VersionHandshake, FillsTheRecordBeforeTheMessage) {
  ApiVersion mine{0, 0};
  os::SetSystemMessageBoxHook([&](const WideString&, const WideString&) {
    // Seen from inside the message: the plug-in's version is already there.
    std::fprintf(stderr, "version %d.%d\n", mine.Major, mine.Minor);
  });
  ApiVersion old{5, 46};
  EXPECT_EXIT(get_api_verion(&old, &mine), testing::ExitedWithCode(0), "version 5.47");
  os::SetSystemMessageBoxHook(nullptr);
}
#endif

// Name, company and description are compared as text. The web address must have no scheme, the
// e-mail address must contain an at sign, and a second call must return the very same Name
// pointer.
TEST(PluginInfoTexts, AreTheModuleConstants) {
  PluginInfo info{};
  get_plugin_info(&info);
  EXPECT_EQ(WideString(info.Name), u"Korvex 4D");
  EXPECT_EQ(WideString(info.Company), u"Quillmark");
  EXPECT_EQ(WideString(info.Description), u"Korvex 4D Viewer");
  EXPECT_EQ(WideString(info.WebAddress).find(u"://"), WideString::npos);  // a bare host name
  EXPECT_NE(WideString(info.Email).find(u'@'), WideString::npos);
  PluginInfo again{};
  get_plugin_info(&again);
  EXPECT_EQ(info.Name, again.Name);  // the same constants every time
}

TEST(DragAndDrop, AlwaysAnswersZero) {
  EXPECT_EQ(on_drag_enter(), 0);
  EXPECT_EQ(on_drag_over(), 0);
  EXPECT_EQ(on_drop(), 0);
}

// Right after load the host holds one tab, three groups and seven buttons in a fixed order. Every
// button is disabled and up, has a click handler and has an icon in the plug-in's folder. There is
// one model-loaded and one selection callback, both switches are off, the given handle is kept by
// the shell and the model, and no message has been shown.
TEST_F(PluginLoadTest, BuildsOneTabThreeGroupsAndSevenDisabledButtons) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  auto& h = sim::SimHost::Instance();
  ASSERT_EQ(h.Tabs.size(), 1u);
  EXPECT_EQ(h.Tabs[0].Caption, u"Korvex 4D");

  struct Expected { const char16_t* group; const char16_t* caption; const char16_t* description; const char16_t* image; };
  const std::vector<Expected> expected = {
      {u"Parameters", u"Inspector", u"Show Object Parameters...", u"params_32.png"},
      {u"Parameters", u"Sync", u"Sync Selection with Korvex", u"sync_32.png"},
      {u"Parameters", u"IFC->CSV", u"Save IFC Parameters as CSV file...", u"save_32.png"},
      {u"Project Tasks", u"Import", u"Import XML File...", u"xml_32.png"},
      {u"Project Tasks", u"Open", u"Open Project Tasks...", u"db_local_32.png"},
      {u"Viewer", u"4D-Viewer", u"4D-Viewer...", u"Korvex4D_32.png"},
      {u"Viewer", u"Opacity", u"Model Opacity", u"opacity_32.png"},
  };
  ASSERT_EQ(h.Groups.size(), 3u);
  EXPECT_EQ(h.Groups[0].Caption, u"Parameters");
  EXPECT_EQ(h.Groups[1].Caption, u"Project Tasks");
  EXPECT_EQ(h.Groups[2].Caption, u"Viewer");
  ASSERT_EQ(h.Buttons.size(), expected.size());
  const WideString folder = shell::ModuleFolder(shell::PluginModule);
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& b = h.Buttons[i];
    SCOPED_TRACE(Narrow(b.Caption));
    EXPECT_EQ(b.Caption, expected[i].caption);
    EXPECT_EQ(b.Description, expected[i].description);
    const sim::Group* group = nullptr;
    // Buttons name their group by id, so the group is found by searching Groups.
    for (const auto& g : h.Groups)
      if (g.Id == b.Group) group = &g;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Caption, expected[i].group);
    EXPECT_EQ(b.Image, folder + os::kPathSeparator + u"korvex_4d" + os::kPathSeparator + expected[i].image);
    EXPECT_FALSE(b.Enabled);
    EXPECT_FALSE(b.Down);
    EXPECT_NE(b.Click, nullptr);
  }
  // The ids the host gave are the ones the shell keeps.
  EXPECT_EQ(shell::RB_Inspector, h.Buttons[0].Id);
  EXPECT_EQ(shell::RB_Opacity, h.Buttons[6].Id);
  EXPECT_EQ(h.ModelLoadedCallbacks.size(), 1u);
  EXPECT_EQ(h.SelectionCallbacks.size(), 1u);
  EXPECT_FALSE(shell::SyncOn);
  EXPECT_FALSE(shell::OpacityOn);
  ASSERT_NE(shell::ProjectModel, nullptr);
  EXPECT_EQ(shell::ProjectModel->PluginHandle, &handle_);
  EXPECT_EQ(shell::PluginHandle, &handle_);
  EXPECT_TRUE(h.Messages.empty());
}

// ModuleFolder has no trailing separator, so IconPath adds one before the icon folder and again
// before the file name.
TEST_F(PluginLoadTest, IconPathIsBesideTheModuleInAFolderNamedAfterIt) {
  const WideString folder = shell::ModuleFolder(shell::PluginModule);
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), os::kPathSeparator);
  EXPECT_EQ(shell::IconPath(u"sync_32.png"),
            folder + os::kPathSeparator + u"korvex_4d" + os::kPathSeparator + u"sync_32.png");
}

// A folder set between load and unload reaches the plug-in's registry key only at unload, and the
// next load reads it back into the new model.
TEST_F(PluginLoadTest, UnloadSavesTheFoldersChosenMeanwhile) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  shell::ProjectModel->XmlOpenPath = testing_support::NativePath(u"D:\\Schedules");
  on_plugin_unload();
  EXPECT_EQ(shell::ProjectModel, nullptr);
  EXPECT_EQ(os::RegistryReadString(u"Software\\Korvex4D\\", u"XmlOpenPath"),
            testing_support::NativePath(u"D:\\Schedules"));
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  EXPECT_EQ(shell::ProjectModel->XmlOpenPath, testing_support::NativePath(u"D:\\Schedules"));
}

// A single object with id 11 is enough. After the model-loaded event the first four buttons and
// Opacity are enabled, Open and the viewer stay disabled, and the gathered ids hold only 11.
TEST_F(PluginLoadTest, ModelLoadedEnablesTheButtonsAndGathersTheObjects) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  auto& h = sim::SimHost::Instance();
  sim::Object wall;
  wall.Id = 11;
  wall.Guid = u"2O2Fr$t4X7Zf8NOew3FLOH";
  h.Objects.push_back(wall);
  h.FireModelLoaded();
  const std::vector<bool> enabled = {true, true, true, true, false, false, true};
  for (size_t i = 0; i < enabled.size(); ++i) {
    SCOPED_TRACE(Narrow(h.Buttons[i].Caption));
    EXPECT_EQ(h.Buttons[i].Enabled, enabled[i]);
  }
  EXPECT_TRUE(shell::ProjectModel->ObjectsGathered);
  EXPECT_EQ(shell::ProjectModel->ObjectIds, std::vector<uint64_t>{11});
}

// A click on a switch flips both its flag and its button's down state. Opacity is clicked twice to
// check that it is released as well.
TEST_F(PluginLoadTest, SwitchesKeepTheirButtonsDown) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  auto& h = sim::SimHost::Instance();
  h.FireModelLoaded();
  ASSERT_TRUE(h.ClickButton(u"Sync"));
  EXPECT_TRUE(shell::SyncOn);
  EXPECT_TRUE(h.FindButton(u"Sync")->Down);
  ASSERT_TRUE(h.ClickButton(u"Opacity"));
  EXPECT_TRUE(shell::OpacityOn);
  EXPECT_TRUE(h.FindButton(u"Opacity")->Down);
  ASSERT_TRUE(h.ClickButton(u"Opacity"));
  EXPECT_FALSE(h.FindButton(u"Opacity")->Down);
  // The viewer button releases Sync (the viewer is enabled only after an import).
  shell::RB_ViewerClick();
  EXPECT_FALSE(shell::SyncOn);
  EXPECT_FALSE(h.FindButton(u"Sync")->Down);
}

// After unload the host still holds the callbacks and the click handlers. Firing and clicking them
// must show no message and must not bring the model back.
TEST_F(PluginLoadTest, CallbacksTheHostKeepsAfterUnloadDoNothing) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  auto& h = sim::SimHost::Instance();
  h.FireModelLoaded();
  on_plugin_unload();
  ASSERT_EQ(shell::ProjectModel, nullptr);
  // The host still holds the registrations and the buttons.
  h.FireModelLoaded();
  h.FireSelectionChanged();
  // Each stored handler is called directly, whatever the state of its button.
  for (const auto& button : h.Buttons)
    if (button.Click) button.Click();
  EXPECT_TRUE(h.Messages.empty());
  EXPECT_EQ(shell::ProjectModel, nullptr);
}

// The Reset between unload and the second load clears the first ribbon, so the count of seven is
// only the new one.
TEST_F(PluginLoadTest, ASecondLoadAfterUnloadWorksLikeTheFirst) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  on_plugin_unload();
  auto& h = sim::SimHost::Instance();
  h.Reset();
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  ASSERT_NE(shell::ProjectModel, nullptr);
  EXPECT_EQ(h.Buttons.size(), 7u);
  h.FireModelLoaded();
  EXPECT_TRUE(shell::ProjectModel->ObjectsGathered);
  ASSERT_TRUE(h.ClickButton(u"Sync"));
  EXPECT_TRUE(shell::SyncOn);
}

// Plain functions, so that Guarded can take them as template arguments.
void ThrowOutOfMemory() { throw std::bad_alloc(); }
void ThrowOther() { throw std::runtime_error("broken"); }

// Guarded turns an exception into one error message whose first line depends on the kind of
// exception, and it hides the progress display. After unload the wrapped function is not run at
// all.
TEST_F(PluginLoadTest, AnExceptionInACallbackIsToldAndNeverReachesTheHost) {
  on_plugin_load(&handle_, nullptr, nullptr, nullptr);
  auto& h = sim::SimHost::Instance();
  struct Case { const char* name; void (*callback)(); const char16_t* firstLine; };
  const Case cases[] = {
      {"allocation failure", shell::Guarded<ThrowOutOfMemory>, u"Not enough memory"},
      {"any other exception", shell::Guarded<ThrowOther>, u"The operation stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.Messages.clear();
    h.ProgressVisible = true;  // as an import would have left it
    c.callback();
    ASSERT_EQ(h.Messages.size(), 1u);
    EXPECT_EQ(h.Messages[0].Caption, u"Error");
    EXPECT_EQ(h.Messages[0].Style, 16);
    // rfind starting at position 0 checks that the text begins with firstLine.
    EXPECT_EQ(h.Messages[0].Text.rfind(c.firstLine, 0), 0u);
    EXPECT_FALSE(h.ProgressVisible);
  }
  on_plugin_unload();
  h.Messages.clear();
  shell::Guarded<ThrowOutOfMemory>();  // after unload: not even run
  EXPECT_TRUE(h.Messages.empty());
}

}  // namespace
