// The playback path: colouring a large model for one day, against a host whose colour
// functions do nothing (so only the plug-in's own work is measured), and a whole day step of the
// viewer window: colouring, refilling the grid with the host's progress calls, the day caption.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_api.h"
#include "model/project_model.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "viewer/form_viewer.h"

namespace {

bool NoColour(PluginRef, uint64_t, uint32_t*) { return false; }
bool SetColourKnown(PluginRef, uint64_t, uint32_t* colour) {
  *colour = 0xFFC0C0C0;
  return true;
}
bool HasGeometry(PluginRef, uint64_t) { return true; }
void GeometryColour(PluginRef, uint32_t* colour, uint32_t* edge) {
  *colour = 0xFFC0C0C0;
  *edge = 0xFF000000;
}
void SetColour(PluginRef, uint64_t, uint32_t, bool) {}
void Invalidate(PluginRef) {}

// The colour functions do nothing; every other one is the program's own export. An object
// either has no colour of its own set (five host calls) or has one (three calls).
void BindIdleColourHost(bool coloured = false) {
  host::BindHostTable([coloured](const char* name) -> void* {
    if (!std::strcmp(name, "get_object_color"))
      return coloured ? reinterpret_cast<void*>(&SetColourKnown) : reinterpret_cast<void*>(&NoColour);
    if (!std::strcmp(name, "first_geometry")) return reinterpret_cast<void*>(&HasGeometry);
    if (!std::strcmp(name, "get_geometry_color")) return reinterpret_cast<void*>(&GeometryColour);
    if (!std::strcmp(name, "set_object_color") || !std::strcmp(name, "set_object_edge_color"))
      return reinterpret_cast<void*>(&SetColour);
    if (!std::strcmp(name, "invalidate")) return reinterpret_cast<void*>(&Invalidate);
    return os::FindExport(os::MainExecutableModule(), name);
  });
}

// A schedule of `works` works over `days` days, each work running for a stretch of days, and
// `objects` objects with 1 to 3 works each, sorted by finish as the import leaves them.
void MakeSchedule(TProjectModel& m, int objects, int works, int days) {
  m.ObjectsGathered = true;
  m.Works.resize(works + 1);
  m.DayValues.assign(works + 1, std::vector<int32_t>(days + 1, 0));
  m.Works[0].Color = 0xFFFFFF;
  m.Works[0].Opacity = 10;
  m.Works[0].Show = true;
  uint32_t x = 12345;
  const auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int r = 1; r <= works; ++r) {
    TWorkRecord& w = m.Works[r];
    w.Color = static_cast<int32_t>(next() & 0xFFFFFF);
    w.Opacity = r % 17 == 0 ? 255 : static_cast<uint8_t>(10 + next() % 91);
    w.Show = r % 23 != 0;
    const int start = static_cast<int>(next() % days);
    const int length = 1 + static_cast<int>(next() % 30);
    w.Finish = start + length;
    for (int d = start; d <= days; ++d)
      m.DayValues[r][d] = d >= start + length ? 100 : (d - start + 1) * 100 / (length + 1);
  }
  m.ObjectIds.resize(objects);
  m.ObjectTasks.resize(objects);
  for (int i = 0; i < objects; ++i) {
    m.ObjectIds[i] = 1000 + i;
    const int n = 1 + static_cast<int>(next() % 3);
    for (int k = 0; k < n; ++k) {
      const int32_t row = 1 + static_cast<int32_t>(next() % works);
      m.ObjectTasks[i].push_back({row, m.Works[row].Finish});
    }
  }
  m.SortObjectTasks();
}

void BM_ColorDay(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  TProjectModel model(nullptr);
  MakeSchedule(model, objects, 10000, 400);
  BindIdleColourHost(state.range(1) != 0);
  int32_t day = 0;
  for (auto _ : state) {
    model.ColorDay(day, true);
    day = (day + 37) % 400;
  }
  state.SetItemsProcessed(state.iterations() * objects);
  // Seconds per object (printed with an SI prefix: "n" is nanoseconds).
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * objects,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  host::BindHostTable([](const char* name) { return os::FindExport(os::MainExecutableModule(), name); });
}
// Second argument 1: every object already carries a colour (the usual case from the second day).
BENCHMARK(BM_ColorDay)->Args({500000, 0})->Args({500000, 1})->Unit(benchmark::kMillisecond);

// One step of the playback as the timer makes it: 100,000 objects and a project of 10,000 works.
// The simulated host answers the progress calls (counting them, keeping no log).
void BM_DaysChangeStep(benchmark::State& state) {
  constexpr int kDays = 400;
  TProjectModel model(nullptr);
  MakeSchedule(model, 100000, 10000, kDays);
  model.ProjectWorkOffsets = {0, static_cast<int32_t>(model.Works.size())};
  model.ModelFolders = {u"Site.M1", u"Site.M1"};
  for (size_t r = 1; r < model.Works.size(); ++r) {
    model.Works[r].Id = static_cast<int32_t>(r);
    model.Works[r].Name = u"Work of the large schedule";
    model.Works[r].Stage = u"Stage";
  }
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  host.ProgressLogLimit = 0;
  BindIdleColourHost();
  TFormViewer form(&model, nullptr, [] {}, [] {}, [](int32_t, int32_t) {});
  form.ResetViewer();
  form.Show();  // the hidden first showing, then the real one
  form.Hide();
  form.Show();
  int32_t day = 0;
  size_t listed = 0;
  for (auto _ : state) {
    day = day % (kDays - 1) + 1;
    form.Days.SetPosition(day);  // runs the day change, as a timer step does
    listed += static_cast<size_t>(form.SG_Works.RowCount() - 1);
  }
  state.counters["listed_works"] = static_cast<double>(listed) / static_cast<double>(state.iterations());
  host::BindHostTable([](const char* name) { return os::FindExport(os::MainExecutableModule(), name); });
}
BENCHMARK(BM_DaysChangeStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
