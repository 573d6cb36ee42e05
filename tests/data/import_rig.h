// Set-up shared by the whole-import tests: a scratch folder for generated schedules, and a
// model with its reader over a freshly started simulated host.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "data/dt_mod_xml.h"
#include "data/schedule_maker.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace import_rig {

// A scratch folder in the build tree, named after `prefix`: a temporary folder under Windows
// can hold "DATA" (AppData), which would move the member files.
class Scratch {
 public:
  explicit Scratch(std::string_view prefix) {
    static std::atomic<int> counter{0};
    root_ = testing_support::ToFsPath(
        testing_support::BuildPath(std::string(prefix) + std::to_string(counter++)));
    std::filesystem::remove_all(root_);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The model and its reader over a host holding `objects` generated objects; the language is
// left to the test.
struct Importer {
  TProjectModel model{nullptr};
  TDtModXML data{&model};

  explicit Importer(int objects) {
    sim::SimHost& host = sim::SimHost::Instance();
    host.Reset();
    host.SetObjects(schedule_maker::HostObjects(objects));
    model.GatherAll();
  }
};

}  // namespace import_rig
