// Frames per second of the renderer: the FZK-Haus (its IFC file in examples/fzk-haus)
// and a generated model of 100,000 box objects (1.2 million triangles), at 1280 x 800, plus
// the cost of writing a frame as PNG. Colours change between frames as a playback's do.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>

#include "image.h"
#include "scene.h"
#include "sim/sim_host.h"
#ifdef KORVEX_RENDER_READS_IFC
#include "ifc_geometry.h"
#include "ifc_reader.h"
#endif

namespace {

// A town of boxes: 100,000 objects in a grid of storeys, like a large building's elements.
std::vector<sim::Object> Generated(size_t count) {
  std::vector<sim::Object> objects(count);
  const int side = 50;
  for (size_t i = 0; i < count; ++i) {
    sim::Object& o = objects[i];
    o.Id = i + 1;
    const int x = static_cast<int>(i % side), y = static_cast<int>((i / side) % side);
    const int z = static_cast<int>(i / (side * side));
    auto mesh = std::make_shared<sim::Mesh>();
    mesh->AddBox(x * 1.2, y * 1.2, z * 0.5, x * 1.2 + 1, y * 1.2 + 1, z * 0.5 + 0.4);
    o.Shape = std::move(mesh);
    o.OwnColour = 0xFFB0B0B0;
  }
  return objects;
}

// Day by day: a third of the objects built, a third under way (see-through), a third hidden.
void Recolour(std::vector<sim::Object>& objects, int day) {
  for (size_t i = 0; i < objects.size(); ++i) {
    switch ((i + day) % 3) {
      case 0: objects[i].Colour = 0xFF3080E0; break;
      case 1: objects[i].Colour = 0x6020C020; break;
      default: objects[i].Colour = 0x00FFFFFF; break;
    }
  }
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void DrawFrames(benchmark::State& state, std::vector<sim::Object>& objects, int supersample) {
  render::Scene scene;
  render::FrameOptions options;
  options.Supersample = supersample;
  options.Caption = {"Day 12", "Active works: Walls and columns (Erdgeschoss)"};
  render::Image image;
  std::string error;
  scene.Update(objects);
  int day = 0;
  // The first frame of a view also sorts the model along it once; the playback's frames after
  // it are what is measured.
  Recolour(objects, day++);
  scene.Draw(objects, options, image, error);
  render::Scene::Times sum;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    Recolour(objects, day++);
    if (!scene.Draw(objects, options, image, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(image.Rgba.data());
    const render::Scene::Times& t = scene.LastTimes();
    sum.Lists += t.Lists, sum.Submit += t.Submit, sum.Raster += t.Raster, sum.Readback += t.Readback;
  }
  // Where a frame's time goes, and the processor time of all the renderer's threads: on a
  // shared machine the wall clock also counts other programs' turns.
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["lists_ms"] = sum.Lists / n;
  state.counters["submit_ms"] = sum.Submit / n;
  state.counters["raster_ms"] = sum.Raster / n;
  state.counters["readback_ms"] = sum.Readback / n;
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpuStart) / n;
  state.counters["triangles"] = static_cast<double>(scene.TriangleCount());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// 8,334 boxes: the 100,000 triangles a playback frame must draw well within a second.
void BM_Generated100kTriangles(benchmark::State& state) {
  static std::vector<sim::Object> objects = Generated(8334);
  DrawFrames(state, objects, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Generated100kTriangles)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Generated100k(benchmark::State& state) {
  static std::vector<sim::Object> objects = Generated(100000);
  DrawFrames(state, objects, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Generated100k)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten times that: 1,000,000 boxes, 12 million triangles (memory and the first frame's sort).
void BM_Generated1M(benchmark::State& state) {
  static std::vector<sim::Object> objects = Generated(1000000);
  DrawFrames(state, objects, 1);
}
BENCHMARK(BM_Generated1M)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KORVEX_RENDER_READS_IFC
void BM_FzkHaus(benchmark::State& state) {
  static std::vector<sim::Object> objects;
  const std::string path = KORVEX_FZK_HAUS_DIR "/AC20-FZK-Haus.ifc";
  if (objects.empty()) {
    std::string text, error;
    sim::SimHost& host = sim::SimHost::Instance();
    render::IfcShapes shapes;
    if (!std::filesystem::exists(path) || !ifctools::ConvertIfcFileToModelText(path, text, error) ||
        !host.LoadModelText(text, &error) || !render::ReadIfcShapes(path, shapes, error)) {
      state.SkipWithError(("no FZK-Haus: " + error).c_str());
      return;
    }
    render::AttachShapes(host.Objects, shapes);
    objects = host.Objects;
  }
  DrawFrames(state, objects, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_FzkHaus)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Taking a model's shapes (bounds, triangles, edges) once per model.
void BM_Build100k(benchmark::State& state) {
  static std::vector<sim::Object> objects = Generated(100000);
  for (auto _ : state) {
    render::Scene scene;
    scene.Update(objects);
    benchmark::DoNotOptimize(scene.TriangleCount());
  }
}
BENCHMARK(BM_Build100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePng(benchmark::State& state) {
  static std::vector<sim::Object> objects = Generated(2000);
  render::Scene scene;
  render::Image image;
  std::string error;
  scene.Draw(objects, {}, image, error);
  const std::string path = (std::filesystem::temp_directory_path() / "korvex-render-bench.png").string();
  for (auto _ : state) {
    if (!render::WritePng(path, image, error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
