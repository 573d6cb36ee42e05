// "Save All to XML files" of the tasks window on large schedules: 200,000 works in one PROJECT
// file, and UNITY files of 4,000 member projects (ten times the sizes that were measured to
// need a progress display). Counters: save_ms per Save All (the thread's CPU time), the number
// of host progress calls it made (bounded whatever the size) and of messages (none expected).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "data/dt_mod_xml.h"
#include "data/schedule_maker.h"
#include "host/host_api.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "tasks/form_works.h"

namespace {

namespace fs = std::filesystem;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

fs::path ScratchRoot() {
  return fs::temp_directory_path() / ("korvex-save-bench-" + std::to_string(::getpid()));
}

struct Scratch {
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(ScratchRoot(), ec);
  }
};

void BM_SaveAll(benchmark::State& state) {
  static Scratch scratch;
  const int works = static_cast<int>(state.range(0));
  const int members = static_cast<int>(state.range(1));
  schedule_maker::Options o;
  o.works = works;
  o.days = 20;
  o.members = members;
  o.objects = 1000;
  o.rzkLines = 1000;
  o.catalogue = 50;
  o.maxLength = 10;
  const fs::path root = ScratchRoot() / (std::to_string(works) + "-" + std::to_string(members));
  const schedule_maker::Files files = schedule_maker::Make(root, o);

  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  host.SetObjects(schedule_maker::HostObjects(o.objects));
  host.ProgressLogLimit = 0;
  TProjectModel model(nullptr);
  TDtModXML data(&model);
  model.GatherAll();
  if (!data.LoadProjectXml(os::Utf8ToWide(files.opened.string()), 0)) {
    state.SkipWithError("the schedule was not loaded");
    return;
  }
  TFormWorks form(&model, &data);
  double seconds = 0;
  for (auto _ : state) {
    form.Show();
    host.ProgressCallCount = 0;
    host.Messages.clear();
    const double start = ThreadSeconds();
    form.B_Save.Click();
    const double spent = ThreadSeconds() - start;
    seconds += spent;
    state.SetIterationTime(spent);
    if (form.Visible()) state.SkipWithError("the window stayed open");
  }
  state.counters["save_ms"] = seconds * 1000 / static_cast<double>(state.iterations());
  state.counters["works"] = static_cast<double>(model.Works.size());
  state.counters["progress_calls"] = static_cast<double>(host.ProgressCallCount);
  state.counters["messages"] = static_cast<double>(host.Messages.size());
  state.SetLabel(members == 0 ? "PROJECT" : "UNITY, " + std::to_string(members) + " members");
}
BENCHMARK(BM_SaveAll)
    ->Args({200000, 0})->Args({200000, 4000})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  host::BindHostFunctions();  // this program plays the host
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
