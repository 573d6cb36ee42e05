// End to end: the built plug-in library in korvex-host and korvex-bare-host, as child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "e2e_child_process.h"
#include "platform/os/os.h"
#include "support/test_support.h"

using testing_support::BuildPath;
using testing_support::Narrow;
using testing_support::Widen;

namespace {

#ifdef _WIN32
// These paths are relative to the build folder. kSep is the separator the host prints inside image
// paths.
constexpr const char* kLibrary = "src/korvex_4d.dll";
constexpr const char* kHost = "tools/host/korvex-host.exe";
constexpr const char* kBareHost = "tools/host/korvex-bare-host.exe";
constexpr char kSep = '\\';
#else
constexpr const char* kLibrary = "src/libkorvex_4d.so";
constexpr const char* kHost = "tools/host/korvex-host";
constexpr const char* kBareHost = "tools/host/korvex-bare-host";
constexpr char kSep = '/';
#endif

// Lines of TEXT from the line after FROM up to the line before UNTIL.
std::string Section(const std::string& text, const std::string& from, const std::string& until) {
  size_t start = text.find(from + "\n");
  if (start == std::string::npos) return "<no " + from + ">";
  start += from.size() + 1;
  size_t end = text.find(until, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every run gets a settings store of its own: a folder on POSIX, a key standing in for the
// user's hive on Windows (removed again at the end).
class HostRun : public testing::Test {
 protected:
  // Only Windows has a store to remove here; on POSIX the store is a folder inside dir_.
  void TearDown() override {
#ifdef _WIN32
    os::RegistryDeleteTree(Widen(store_));
#endif
  }

  // On Windows each call makes a new key name from the clock and a process-wide counter. store_
  // keeps the latest name for TearDown.
  std::string Store() {
#ifdef _WIN32
    static std::atomic<int> counter{0};
    store_ = "Software\\KorvexHostTests\\run-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
             std::to_string(counter++);
#else
    store_ = testing_support::Narrow(dir_.Wide());
#endif
    return store_;
  }

  // The host gets its arguments in this order: --registry and the store, the options, the library
  // path, then the scenario file if there is one.
  e2e::ChildResult Host(std::vector<std::string> options, const std::string& scenario = {}) {
    std::vector<WideString> args{u"--registry", Widen(Store())};
    for (const auto& o : options) args.push_back(Widen(o));
    args.push_back(BuildPath(kLibrary));
    if (!scenario.empty()) args.push_back(dir_.Write("scenario.txt", scenario));
    return e2e::RunChild(BuildPath(kHost), args);
  }

  testing_support::TempDir dir_;
  std::string store_;
};

// Rebuilds the host's ribbon dump. The tab has id 1; groups and buttons take the following ids in
// creation order, each new group just before its buttons. Example: Parameters is 2, its buttons 3
// to 5, Project Tasks 6, Import 7, Open 8, Viewer 9, 4D-Viewer 10, Opacity 11.
std::string ExpectedRibbon(const std::vector<std::string>& enabled) {
  struct Row { const char* Group; const char* Caption; const char* Description; const char* Image; };
  static const Row kRows[] = {
      {"Parameters", "Inspector", "Show Object Parameters...", "params_32.png"},
      {"Parameters", "Sync", "Sync Selection with Korvex", "sync_32.png"},
      {"Parameters", "IFC->CSV", "Save IFC Parameters as CSV file...", "save_32.png"},
      {"Project Tasks", "Import", "Import XML File...", "xml_32.png"},
      {"Project Tasks", "Open", "Open Project Tasks...", "db_local_32.png"},
      {"Viewer", "4D-Viewer", "4D-Viewer...", "Korvex4D_32.png"},
      {"Viewer", "Opacity", "Model Opacity", "opacity_32.png"},
  };
  // Image paths are written the way the host prints them: the build's src folder, the plug-in's
  // icon folder, then the file name.
  const std::string images = Narrow(BuildPath("src")) + kSep + "korvex_4d" + kSep;
  std::string out = "tab \"Korvex 4D\" (id 1)\n";
  std::string group;
  int id = 2;
  for (const Row& r : kRows) {
    // The const char* is compared with the string's contents, so a group line is written each time
    // the caption changes.
    if (r.Group != group) {
      group = r.Group;
      out += "  group \"" + group + "\" (id " + std::to_string(id++) + ")\n";
    }
    bool on = std::find(enabled.begin(), enabled.end(), r.Caption) != enabled.end();
    out += std::string("    button \"") + r.Caption + "\" (id " + std::to_string(id++) +
           "): description \"" + r.Description + "\", image \"" + images + r.Image + "\", " +
           (on ? "enabled" : "disabled") + ", up\n";
  }
  return out;
}

// With no scenario the host only loads and unloads. The output must show the handshake, the
// plug-in information, zero drag answers, an all-disabled ribbon, no message boxes and the four
// folder values stored empty.
TEST_F(HostRun, LoadShowsVersionInfoAndADisabledRibbonAndUnloadWritesTheSettings) {
  auto r = Host({});
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(r.Error, "");
  const std::string& out = r.Output;
  EXPECT_NE(out.find("host api version: 5.47\nplug-in api version: 5.47\n"), std::string::npos) << out;
  EXPECT_NE(out.find("plug-in info: name \"Korvex 4D\"\nplug-in info: company \"Quillmark\"\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("plug-in info: description \"Korvex 4D Viewer\"\n"), std::string::npos) << out;
  // The web and e-mail lines must not print null, so both fields are filled.
  EXPECT_EQ(out.find("plug-in info: web address null"), std::string::npos);
  EXPECT_EQ(out.find("plug-in info: e-mail address null"), std::string::npos);
  EXPECT_NE(out.find("on_drag_enter: 0\non_drag_over: 0\non_drop: 0\n"), std::string::npos) << out;
  EXPECT_EQ(Section(out, "ribbon:", "message boxes:"), ExpectedRibbon({}));
  EXPECT_NE(out.find("message boxes: 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("foreign plugin handle"), std::string::npos) << out;
  for (const char* name : {"XmlOpenPath", "CsvSavePath", "CsvImportPath", "CsvExportPath"})
    EXPECT_NE(out.find(std::string("settings store: Software\\Korvex4D\\") + name + "=\n"),
              std::string::npos) << name << "\n" << out;
  // The plug-in only reads the company key, so that key is still absent after unload.
  EXPECT_NE(out.find("settings store: Software\\Quillmark\\ absent\n"), std::string::npos) << out;
}

// On Windows the host auto-dismisses the system message box and prints it to standard output; on
// POSIX the warning goes to standard error. Either way the process ends with code 0 before any
// plug-in version or load line.
TEST_F(HostRun, AnOlderHostIsToldAndTheProcessEndsWithCodeZeroBeforeLoading) {
#ifdef _WIN32
  auto r = Host({"--api", "5.46", "--auto-dismiss"});
  const std::string& seen = r.Output;
  const std::string expected = "system message box: Warning: API Version is not supported!\n";
#else
  auto r = Host({"--api", "5.46"});
  const std::string& seen = r.Errors;
  const std::string expected = "Warning: API Version is not supported!\n";
#endif
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(seen.find(expected), std::string::npos) << "stdout:\n" << r.Output << "stderr:\n" << r.Errors;
  EXPECT_NE(r.Output.find("host api version: 5.46\n"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("plug-in api version"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("plug-in loaded"), std::string::npos) << r.Output;
}

TEST_F(HostRun, AModelLoadEnablesAllButOpenAndViewerAndGathersUnderTheProgressDisplay) {
  // A two-object model written into the run's folder, which the scenario names by file name alone.
  dir_.Write("model.txt",
             "object 1\nguid G-1\nset Pset_A\nproperty 0|2|Width|mm|200\n"
             "object 2\nguid G-2\ngeometry no\n");
  auto r = Host({"--quiet-progress"},
                "model model.txt\n"
                "fire model-loaded\n"
                "# a disabled button does nothing\n"
                "click Open\n"
                "dump progress\n");
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_NE(r.Output.find("model loaded: 2 objects\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("click \"Open\": disabled, nothing happens\n"), std::string::npos) << r.Output;
  EXPECT_EQ(Section(r.Output, "ribbon:", "message boxes:"),
            ExpectedRibbon({"Inspector", "Sync", "IFC->CSV", "Import", "Opacity"}));
  // The progress display is shown and hidden again around the gathering.
  const std::string progress = Section(r.Output, "click \"Open\": disabled, nothing happens", "plug-in unloaded");
  const size_t show = progress.find("  show "), hide = progress.find("  hide ");
  EXPECT_NE(show, std::string::npos) << progress;
  EXPECT_NE(hide, std::string::npos) << progress;
  EXPECT_LT(show, hide) << progress;
}

// The third line has an unknown command. The host stops with exit code 2 and names that line, yet
// it still unloads the plug-in, which writes the settings.
TEST_F(HostRun, ABadScenarioLineStopsWithItsNumberAndStillUnloads) {
  auto r = Host({}, "# first\nfire model-loaded\nfly away\ndump ribbon\n");
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Errors.find("line 3: unknown command 'fly'"), std::string::npos) << r.Errors;
  EXPECT_NE(r.Output.find("plug-in unloaded\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("settings store: Software\\Korvex4D\\XmlOpenPath=\n"), std::string::npos) << r.Output;
}

// The bare host offers the plug-in no host functions. Its whole output must be exactly these four
// lines, in this order.
TEST_F(HostRun, AHostWithoutHostFunctionsStillCompletesLoading) {
  auto r = e2e::RunChild(BuildPath(kBareHost), {u"--registry", Widen(Store()), BuildPath(kLibrary)});
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(r.Output, "plug-in api version: 5.47\nplug-in loaded\nplug-in unloaded\nloading completed\n");
}

}  // namespace
