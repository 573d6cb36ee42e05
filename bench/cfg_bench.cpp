// Importing a parameter list (.cfg) into the selection window: a 100,000-line list against a
// tree of 5,000 parameters, and ten times both. Every line is looked up in the tree and its
// entries disabled; the host's progress display shows the run.
//
// Counters: lines, tree entries, host_calls (show_progress_bar and update_progress_bar calls
// of one import) and ms per import.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/host_api.h"
#include "model/project_model.h"
#include "parameters/form_sel_params.h"
#include "sim/sim_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSets = 50;

int g_pluginToken = 0;
PluginRef const kPlugin = &g_pluginToken;

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A model whose property sets hold `entries` parameters, and a list file of `lines` names: two
// of three are parameters of the tree (spread over it), the rest names the model lacks.
struct Setup {
  TProjectModel model{kPlugin};
  std::unique_ptr<TFormSelParams> form;
  fs::path file;

  Setup(int entries, int lines) {
    sim::SimHost& host = sim::SimHost::Instance();
    host.Reset();
    host.Plugin = kPlugin;
    host.ProgressLogLimit = 0;
    model.ObjectsGathered = true;
    for (int s = 0; s < kSets; ++s) {
      auto params = std::make_unique<std::vector<WideString>>();
      for (int p = s; p < entries; p += kSets) params->push_back(Wide("Parameter " + std::to_string(p) + " (mm)"));
      model.PropertySets[Wide("Pset_" + std::to_string(s))] = std::move(params);
    }
    form = std::make_unique<TFormSelParams>(nullptr, &model);
    form->ResetParamsTree();
    form->Show();

    file = fs::temp_directory_path() / ("korvex-cfg-bench-" + std::to_string(::getpid()) + ".cfg");
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < lines; ++i) {
      if (i % 3 == 2) out << "Missing " << i << "\r\n";
      else out << "Parameter " << (static_cast<int64_t>(i) * 7919) % entries << " (mm)\r\n";
    }
  }
  ~Setup() {
    form.reset();
    std::error_code ec;
    fs::remove(file, ec);
    sim::SimHost::Instance().Reset();
  }
};

void BM_ImportCfg(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int entries = static_cast<int>(state.range(1));
  Setup setup(entries, lines);
  sim::SimHost& host = sim::SimHost::Instance();
  uint64_t calls = 0;
  for (auto _ : state) {
    host.NextOpenAnswer = setup.file.u16string();
    const uint64_t before = host.ProgressCallCount;
    setup.form->B_ImportClick(nullptr);
    calls = host.ProgressCallCount - before;
  }
  if (setup.form->LB_PrmSel.Count() != lines) state.SkipWithError("the list was not read whole");
  state.counters["lines"] = lines;
  state.counters["tree_entries"] = setup.form->TV_PrmAll.Count() - kSets;
  state.counters["host_calls"] = static_cast<double>(calls);
}

BENCHMARK(BM_ImportCfg)
    ->Args({100000, 5000})
    ->Args({1000000, 50000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  host::BindHostFunctions();  // this program plays the host
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
