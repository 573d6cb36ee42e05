/*
 * Shared support for the fuzz targets. It keeps a name-ordered table of targets for the replay
 * program and builds a per-process workspace, a copy of the fixtures that is removed at exit. It
 * also does a one-time host and settings setup and rebuilds the simulated host from the fixture
 * models. Targets call InitOnce first, write their input into a workspace file, then read it
 * through ReadIntoFreshModel, which resets the host, gathers a new model and traces the outcome.
 */
#include "fuzz_target.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "data/dt_mod_xml.h"
#include "host/host_api.h"
#include "model/project_model.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// A function-local static, so targets registering from static initializers in other files never
// reach an unconstructed map.
std::map<std::string, TargetFunction, std::less<>>& Targets() {
  static std::map<std::string, TargetFunction, std::less<>> targets;
  return targets;
}

// A fixture that cannot be opened gives empty text rather than an error.
std::string ReadFixture(std::string_view relative) {
  std::ifstream in(fs::path(KORVEX_FIXTURES_DIR) / fs::path(std::string(relative)), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void RemoveWorkspace() {
  std::error_code ec;
  fs::remove_all(Workspace().parent_path(), ec);
}

}  // namespace

// emplace keeps the first function under a name, so a duplicate registration is ignored; the true
// result lets the macro initialize a static bool with this call.
bool RegisterTarget(const char* name, TargetFunction function) {
  Targets().emplace(name, function);
  return true;
}

TargetFunction FindTarget(std::string_view name) {
  const auto found = Targets().find(name);
  return found == Targets().end() ? nullptr : found->second;
}

std::string TargetNames() {
  std::string names;
  // Names come out space-separated in map order, for example "cfg import xml".
  for (const auto& [name, function] : Targets()) names += (names.empty() ? "" : " ") + name;
  return names;
}

const fs::path& Workspace() {
  // The process id names the folder: no random letters that could spell a database name.
  static const fs::path root = [] {
    // The folder is keyed by process id, so parallel fuzz processes do not share files.
    const fs::path top = fs::temp_directory_path() / ("korvex-fuzz-" + std::to_string(::getpid()));
    const fs::path fixtures(KORVEX_FIXTURES_DIR);
    const fs::path unity = top / "unity";
    // Clears a leftover folder from an earlier process with the same id.
    fs::remove_all(top);
    fs::create_directories(unity);
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(fixtures / "unity" / "unity.xml", unity / "unity.xml", options);
    fs::copy(fixtures / "project" / "Base7", unity / "Base7", options);
    fs::copy(fixtures / "unity" / "Site", unity / "Base7" / "Site", options);
    // Tower's RZK file is reused as the UNITY file's RZK file.
    fs::copy(fixtures / "project" / "Base7" / "Tower" / "Tower.rzk",
             unity / "Base7" / "Site" / "DATA" / "Joint" / "Joint.rzk", options);
    fs::create_directories(top / "settings");
    return unity;
  }();
  // Registered only after the workspace exists, so RemoveWorkspace always has the folder's path to
  // delete.
  static const bool cleanup = (std::atexit(RemoveWorkspace), true);
  (void)cleanup;
  return root;
}

fs::path WorkspaceFile(std::string_view relative) {
  return Workspace() / fs::path(std::string(relative));
}

void InitOnce() {
  static const bool done = [] {
    host::BindHostFunctions();
    // Settings go to the private folder beside the workspace, outside the copied fixtures.
    os::SetRegistryRootForTests((Workspace().parent_path() / "settings").string());
    os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e");
    return true;
  }();
  (void)done;
}

void WriteInput(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

WideString WidePath(const fs::path& path) { return os::Utf8ToWide(path.string()); }

void ResetHostWithFixtureModel() {
  // Both fixture model files are read once per process and joined with a newline.
  static const std::string models =
      ReadFixture("unity/Site/model.txt") + "\n" + ReadFixture("project/Base7/Tower/model.txt");
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  if (!host.LoadModelText(models, &error)) {
    std::fprintf(stderr, "fixture host model: %s\n", error.c_str());
    // Aborts because every target relies on this model, so a failure is in the fixtures, not the
    // input.
    std::abort();
  }
}

void ReadIntoFreshModel(const char* what, const std::function<void(TDtModXML&)>& read) {
  // The host is reset first so that GatherAll collects only the fixture objects.
  ResetHostWithFixtureModel();
  TProjectModel model{nullptr};
  model.LoadSettings();
  model.GatherAll();
  TDtModXML reader{&model};
  read(reader);
  Trace(what, model);
}

void Trace(const char* what, const TProjectModel& model) {
  // The environment variable is read once per process.
  static const bool on = std::getenv("KORVEX_FUZZ_TRACE") != nullptr;
  if (!on) return;
  size_t tasks = 0;
  for (const auto& list : model.ObjectTasks) tasks += list.size();
  std::fprintf(stderr, "%s: loaded %d, works %zu, day rows %zu, days %d, tasks %zu\n", what,
               model.ProjectLoaded, model.Works.size(), model.DayValues.size(), model.DayCount(),
               tasks);
  for (const sim::MessageRecord& message : sim::SimHost::Instance().Messages)
    std::fprintf(stderr, "  %s: %s\n", os::WideToUtf8(message.Caption).c_str(),
                 os::WideToUtf8(message.Text).c_str());
}

}  // namespace fuzz
