// Binding of the host functions and the defaults of a host that lacks them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/os.h"
#include "host/host_api.h"
#include "host/host_passthrough.h"
#include "shell/plugin_shell.h"
#include "sim/sim_host.h"

#if defined(_WIN32)
#define TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Two host functions the plug-in never calls, exported by this test program to show that the
// pass-through wrappers forward arguments and results unchanged.
namespace {
struct VisibleCall { uint64_t id = 0; int32_t kind = 0; bool visible = false; int calls = 0; } g_visible;
}
TEST_EXPORT double get_unit_factor(void*) { return 0.001; }
TEST_EXPORT void set_object_visible(void*, uint64_t id, int32_t kind, bool visible) {
  g_visible = {id, kind, visible, g_visible.calls + 1};
}
// Hosts whose results leave garbage above the result's own width, and a bool parameter read as a
// whole register: the wrappers must read and pass each at its real type.
TEST_EXPORT uint64_t is_selected(void*, uint64_t) { return 0xABCDEF0100000000ull; }  // bool false
TEST_EXPORT uint64_t get_language(void*) { return 0x12345678FFFFFFFFull; }          // int32 -1
TEST_EXPORT uint64_t create_checkbox(void*, uint32_t) { return 0xFFFF000000000007ull; }  // uint32 7
namespace {
uint32_t g_activeFlags[2] = {};
}
TEST_EXPORT void set_object_active(void*, uint64_t, uint32_t active, uint32_t recursive) {
  g_activeFlags[0] = active & 0xFF;
  g_activeFlags[1] = recursive & 0xFF;
}

namespace {

void* RealLookup(const char* name) { return os::FindExport(os::MainExecutableModule(), name); }

// Restores the binding of the test program's own exports after each test.
class BindingTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::SimHost::Instance().Reset();
    g_visible = {};
  }
  void TearDown() override {
    host::BindHostTable(RealLookup);
    sim::SimHost::Instance().Reset();
  }
};

TEST_F(BindingTest, TableHoldsEveryHostFunctionAndBindsTheExportedOnes) {
  EXPECT_EQ(host::HostFunctionCount(), 281);
  EXPECT_TRUE(host::IsBound("message_box"));
  EXPECT_TRUE(host::IsBound("create_button"));
  EXPECT_TRUE(host::IsBound("get_unit_factor"));
  EXPECT_FALSE(host::IsBound("bv_zip_write_buffer"));  // nobody here exports it
  EXPECT_FALSE(host::IsBound("no_such_function"));
}

TEST_F(BindingTest, PassThroughWrappersForwardArgumentsAndResults) {
  EXPECT_DOUBLE_EQ(host::get_unit_factor(nullptr), 0.001);
  host::set_object_visible(nullptr, uint64_t{0x1234567890ull}, int32_t{7}, true);
  EXPECT_EQ(g_visible.calls, 1);
  EXPECT_EQ(g_visible.id, 0x1234567890ull);
  EXPECT_EQ(g_visible.kind, 7);
  EXPECT_TRUE(g_visible.visible);
}

TEST_F(BindingTest, PassThroughWrappersReadResultsAtTheirWidthAndPassBoolsAsBool) {
  EXPECT_FALSE(host::is_selected(nullptr, uint64_t{1}));
  EXPECT_EQ(host::get_language(nullptr), -1);
  EXPECT_EQ(host::create_checkbox(nullptr, uint32_t{1}), 7u);
  host::set_object_active(nullptr, uint64_t{1}, 2, 256);  // not bools: must arrive as true, true
  EXPECT_EQ(g_activeFlags[0], 1u);
  EXPECT_EQ(g_activeFlags[1], 1u);
}

TEST_F(BindingTest, MissingFunctionsAnswerWithTheDefaultOfTheirResultKind) {
  host::BindHostTable([](const char*) -> void* { return nullptr; });
  int anything = 0;
  // typed wrappers
  EXPECT_EQ(host::create_tab(&anything, u"Tab"), 0u);
  EXPECT_EQ(host::create_button(&anything, 1, nullptr), 0u);
  EXPECT_EQ(host::message_box(&anything, u"Error", u"text", 16), 0);
  EXPECT_EQ(host::get_all_objects(&anything, nullptr, 0), 0);
  EXPECT_FALSE(host::get_object_color(&anything, 1, nullptr));
  EXPECT_FALSE(host::open_file_dialog(&anything, false));
  EXPECT_EQ(host::get_open_dialog_file_nr(&anything, 0), nullptr);
  EXPECT_EQ(host::update_progress_bar(&anything, 5, u"a", 0, nullptr), 0);
  host::show_progress_bar(&anything, true, 1, u"Please Wait...");
  host::invalidate(&anything);
  // pass-through wrappers: floating point 0.0 except get_unit_factor, values 0
  EXPECT_DOUBLE_EQ(host::get_unit_factor(&anything), 1.0);
  EXPECT_DOUBLE_EQ(host::get_volume(&anything, uint64_t{1}), 0.0);
  EXPECT_DOUBLE_EQ(host::get_item_value(&anything, 3), 0.0);
  EXPECT_EQ(host::get_language(&anything), 0);
  host::set_object_visible(&anything, uint64_t{1}, int32_t{0}, false);
  EXPECT_EQ(g_visible.calls, 0);
  // nothing reached the simulated host
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  EXPECT_TRUE(sim::SimHost::Instance().Tabs.empty());
}

TEST_F(BindingTest, SecondBindingChangesNothing) {
  // The test program's main bound the table once; rebinding must not look the exports up again.
  host::BindHostTable([](const char*) -> void* { return nullptr; });
  host::BindHostFunctions();
  EXPECT_FALSE(host::IsBound("message_box"));
}

TEST_F(BindingTest, LoadingCompletesOnAHostWithoutFunctions) {
  host::BindHostTable([](const char*) -> void* { return nullptr; });
  int handle = 0;
  on_plugin_load(&handle, nullptr, nullptr, nullptr);
  EXPECT_NE(shell::ProjectModel, nullptr);
  EXPECT_EQ(shell::RB_Inspector, 0u);  // create_button's default, used as an id like any other
  EXPECT_EQ(shell::RB_Opacity, 0u);
  on_plugin_unload();
  EXPECT_EQ(shell::ProjectModel, nullptr);
}

TEST_F(BindingTest, AHostLackingOneFunctionStillGetsTheOthers) {
  host::BindHostTable([](const char* name) -> void* {
    return std::strcmp(name, "create_button") == 0 ? nullptr : RealLookup(name);
  });
  int handle = 0;
  on_plugin_load(&handle, nullptr, nullptr, nullptr);
  auto& h = sim::SimHost::Instance();
  EXPECT_EQ(h.Tabs.size(), 1u);
  EXPECT_EQ(h.Groups.size(), 3u);
  EXPECT_TRUE(h.Buttons.empty());
  on_plugin_unload();
}

}  // namespace
