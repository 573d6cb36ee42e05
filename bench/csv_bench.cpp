// The CSV export of a large model: reading the chosen values of every object from the host and
// writing the file, against one plain buffered write of the same bytes.
//
// The disk of a shared machine is noisy, so BM_WriterAgainstPlainWrite takes both in turns in
// each iteration (which one goes first alternates) and reports their wall times and
// speed_ratio = plain time / writer time (1 = the writer writes at disk speed), for the model of
// 500,000 objects and for one ten times that size; values_MB is the memory the gathered values
// hold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/host_api.h"
#include "model/project_model.h"
#include "parameters/csv_export.h"
#include "platform/os/os.h"

namespace {

// The base model size; BM_WriterAgainstPlainWrite also runs a model ten times this size.
constexpr int kObjects = 500000;
constexpr int kNames = 40;       // parameter names in the model
constexpr int kPerObject = 24;   // properties per object
// MakeModel chooses every second name (0, 2, …, 38), so all chosen names stay below kNames.
constexpr int kChosen = 20;

// Strings the fake host hands out as raw pointers. They live in one pool so the pointers stay
// valid after a callback returns; units[name % 4] gives each name its unit.
struct Pool {
  std::vector<std::u16string> names;
  std::vector<std::u16string> texts;
  const char* units[4] = {nullptr, "mm", "m2", ""};
  std::u16string concrete = u"Beton C25/30", steel = u"Stahl S235";
  Pool() {
    // The letter is k % 26 and the digit is k / 26. For example, k = 27 gives "Parameter B-1".
    // With k below 40, all 40 names differ.
    for (int k = 0; k < kNames; ++k) names.push_back(u"Parameter " + std::u16string(1, u'A' + k % 26) + u"-" + std::u16string(1, u'0' + k / 26));
    for (int k = 0; k < 16; ++k) texts.push_back(u"Wand-Ext-ERDG-" + std::u16string(1, u'a' + k) + u" Größe");
  }
};
// Built on first use; every fake host function reads its strings through this pool.
Pool& P() { static Pool pool; return pool; }

// Properties made up from the object's id: nothing is stored per object on the host's side.
int32_t Properties(PluginRef, uint64_t id, int32_t, PropertyRecord* records, int32_t capacity) {
  // Null records or a capacity of zero or less is a size query: the caller learns that kPerObject
  // records are available.
  if (!records || capacity <= 0) return kPerObject;
  const int n = capacity < kPerObject ? capacity : kPerObject;
  for (int k = 0; k < n; ++k) {
    PropertyRecord& r = records[k];
    // Zeroing the record leaves every field not set below at zero or null.
    std::memset(&r, 0, sizeof r);
    // Name index (id + 7k) % 40. Since 7 and 40 share no factor, an object's 24 properties carry
    // 24 different names. For id 1000 and k 1, this is 1007 % 40 = 7.
    const int name = static_cast<int>((id + k * 7) % kNames);
    r.Name = P().names[name].c_str();
    // The unit follows the name, so a name always has the same unit. MakeModel builds its chosen
    // display names the same way.
    r.Unit = P().units[name % 4];
    // The value type cycles 0, 2, 3, 1 with k % 4.
    r.ValueType = k % 4 == 0 ? 0 : k % 4 == 1 ? 2 : k % 4 == 2 ? 3 : 1;
    r.TextValue = P().texts[(id + k) % 16].c_str();
    // For example, id 1000 and k 0 give 31000 / 7 ≈ 4428.57.
    r.NumberValue = static_cast<double>((id * 31 + k) % 100000) / 7.0;
  }
  return n;
}

int32_t Materials(PluginRef, uint64_t id, MaterialRecord* records, int32_t capacity) {
  // Even ids have one material and odd ids have two. A size query returns this count; otherwise
  // the function returns the number of records it filled, up to capacity.
  const int n = 1 + static_cast<int>(id % 2);
  if (!records || capacity <= 0) return n;
  for (int k = 0; k < n && k < capacity; ++k) {
    std::memset(&records[k], 0, sizeof records[k]);
    records[k].Name = k == 0 ? P().concrete.c_str() : P().steel.c_str();
  }
  return n < capacity ? n : capacity;
}

// Both progress functions do nothing, so the timings leave out any progress display.
int32_t Update(PluginRef, int32_t, const char16_t*, int32_t, const char16_t*) { return 0; }
void Show(PluginRef, bool, int32_t, const char16_t*) {}

// The four functions named here are served by this file's fakes. Any other name is looked up among
// the program's own exports.
void BindBenchHost() {
  host::BindHostTable([](const char* name) -> void* {
    if (!std::strcmp(name, "get_object_properties")) return reinterpret_cast<void*>(&Properties);
    if (!std::strcmp(name, "get_object_materials")) return reinterpret_cast<void*>(&Materials);
    if (!std::strcmp(name, "update_progress_bar")) return reinterpret_cast<void*>(&Update);
    if (!std::strcmp(name, "show_progress_bar")) return reinterpret_cast<void*>(&Show);
    return os::FindExport(os::MainExecutableModule(), name);
  });
}

void MakeModel(TProjectModel& m, int64_t objects = kObjects) {
  m.ObjectsGathered = true;
  m.ObjectIds.resize(static_cast<size_t>(objects));
  m.ParamValues.resize(static_cast<size_t>(objects));
  // Ids run from 1000 upward. The fake host derives every value from the id, so nothing is stored
  // per object.
  for (int64_t i = 0; i < objects; ++i) m.ObjectIds[i] = 1000 + i;
  std::vector<WideString> chosen;
  for (int k = 0; k < kChosen; ++k) {
    const char* unit = P().units[(k * 2) % 4];
    // Every second name, paired with the unit that Properties gives it.
    chosen.push_back(ParamDisplayName(P().names[k * 2].c_str(), unit));
  }
  m.SetSelectedParams(chosen);
}

std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// Gathering the values and writing the file, as the export does.
void BM_GatherAndWriteCsv(benchmark::State& state) {
  BindBenchHost();
  TProjectModel model(nullptr);
  MakeModel(model);
  const std::string path = TempFile("korvex_csv_bench.csv");
  uintmax_t bytes = 0;
  double gatherSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Gathering is timed on its own, and gather_ms is its mean per iteration.
    model.GatherParamValues();
    gatherSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WriteParamsCsv(nullptr, model.SelectedParams, model.ParamValues, os::Utf8ToWide(path));
    // Each iteration writes the same content, so the size after the last write stands for all of
    // them.
    bytes = std::filesystem::file_size(path);
  }
  // Bytes times iterations lets the library report throughput.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["csv_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["gather_ms"] = gatherSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["values_MB"] = static_cast<double>(model.ParamValues.BytesHeld()) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_GatherAndWriteCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writing only, from a table already gathered.
void BM_WriteCsv(benchmark::State& state) {
  BindBenchHost();
  TProjectModel model(nullptr);
  MakeModel(model);
  // Gathered once before the loop, so only the writer is timed.
  model.GatherParamValues();
  const std::string path = TempFile("korvex_csv_bench.csv");
  uintmax_t bytes = 0;
  for (auto _ : state) {
    WriteParamsCsv(nullptr, model.SelectedParams, model.ParamValues, os::Utf8ToWide(path));
    bytes = std::filesystem::file_size(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick: the same bytes, already in memory, in one buffered write and a flush to disk.
void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
  BindBenchHost();
  TProjectModel model(nullptr);
  MakeModel(model);
  model.GatherParamValues();
  const std::string path = TempFile("korvex_csv_bench.csv");
  // One write with the writer produces the exact bytes. These are read back into memory, and the
  // gathered values are then dropped, since the loop writes only from the bytes.
  WriteParamsCsv(nullptr, model.SelectedParams, model.ParamValues, os::Utf8ToWide(path));
  std::string bytes;
  os::ReadFileBytes(os::Utf8ToWide(path), bytes);
  model.ParamValues.clear();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fflush passes the buffer to the system and fsync waits for the disk, so the disk's time is
    // counted.
    std::fflush(file);
    ::fsync(fileno(file));
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_WriterAgainstPlainWrite(benchmark::State& state) {
  BindBenchHost();
  TProjectModel model(nullptr);
  MakeModel(model, state.range(0));
  model.GatherParamValues();
  const std::string path = TempFile("korvex_csv_bench.csv");
  // The plain write has its own file, so each write replaces only its own file.
  const std::string plainPath = TempFile("korvex_csv_bench_plain.csv");
  WriteParamsCsv(nullptr, model.SelectedParams, model.ParamValues, os::Utf8ToWide(path));
  std::string bytes;
  os::ReadFileBytes(os::Utf8ToWide(path), bytes);
  // Plain write of the same bytes: one write, a flush and an fsync.
  const auto plain = [&] {
    std::FILE* file = std::fopen(plainPath.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    ::fsync(fileno(file));
    std::fclose(file);
  };
  const auto writer = [&] {
    WriteParamsCsv(nullptr, model.SelectedParams, model.ParamValues, os::Utf8ToWide(path));
  };
  double writerSeconds = 0, plainSeconds = 0;
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      // The order alternates with each iteration. On turn 0, k 0 runs the writer and k 1 the plain
      // write; on turn 1, the plain write goes first.
      const bool writerNow = (k == 0) == (turn % 2 == 0);
      const auto start = std::chrono::steady_clock::now();
      if (writerNow) writer(); else plain();
      (writerNow ? writerSeconds : plainSeconds) += Seconds(start);
    }
    ++turn;
  }
  // Each figure below is a mean per iteration. For example, plain 2.0 s and writer 2.5 s give
  // speed_ratio 0.8.
  const double n = static_cast<double>(state.iterations());
  state.counters["csv_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["writer_ms"] = writerSeconds * 1000 / n;
  state.counters["plain_ms"] = plainSeconds * 1000 / n;
  // MB per second is the file size in MB divided by the mean seconds of one write.
  state.counters["writer_MBps"] = static_cast<double>(bytes.size()) / 1e6 / (writerSeconds / n);
  state.counters["plain_MBps"] = static_cast<double>(bytes.size()) / 1e6 / (plainSeconds / n);
  state.counters["speed_ratio"] = plainSeconds / writerSeconds;
  state.counters["values_MB"] = static_cast<double>(model.ParamValues.BytesHeld()) / 1e6;
  std::filesystem::remove(path);
  std::filesystem::remove(plainPath);
}
// Six iterations give each order three turns, and two iterations give each order one.
BENCHMARK(BM_WriterAgainstPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(6)->Arg(kObjects);
// Ten times the model: about 890 MB of CSV.
BENCHMARK(BM_WriterAgainstPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(kObjects * 10);

}  // namespace

// The library supplies main, and each benchmark binds the fake host table itself.
BENCHMARK_MAIN();
