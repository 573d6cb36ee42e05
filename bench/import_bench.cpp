// The import of a large schedule, end to end: a PROJECT file of 10,000 works over 2,000 days
// (half spread evenly, half with explicit day values), its works database, and an RZK file of
// 200,000 lines over the 50,000 objects of the simulated host's model.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/dt_mod_xml.h"
#include "platform/os/os.h"
#include "host/host_api.h"
#include "sim/sim_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWorks = 10000;
constexpr int kDays = 2000;
constexpr int kObjects = 50000;
constexpr int kRzkLines = 200000;
constexpr int kCatalogue = 500;

WideString Wide(const fs::path& path) { return os::Utf8ToWide(path.string()); }

// An IFC-like GUID: 22 characters of the IFC alphabet, distinct per number.
std::string Guid(int n) {
  static const char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  std::string guid(22, '0');
  uint64_t x = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
  for (int i = 21; i >= 0; --i, x = x * 6364136223846793005ull + 1442695040888963407ull)
    guid[i] = kAlphabet[(x >> 58) & 63];
  guid.replace(0, 6, std::to_string(100000 + n % 900000));  // keeps them distinct
  return guid;
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The generated files, made once per run in a temporary folder.
struct LargeSchedule {
  fs::path root;
  fs::path project;
  fs::path rzk;

  LargeSchedule() {
    root = fs::temp_directory_path() / ("korvex-import-bench-" + std::to_string(::getpid()));
    project = root / "Catalog7" / "Site" / "Site.xml";
    rzk = root / "Catalog7" / "Site" / "Site.rzk";

    std::string db = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JOB Type=\"BASE\" Language=\"e\"><WRK>";
    for (int c = 1; c <= kCatalogue; ++c)
      db += "<J ID=\"" + std::to_string(c) + "\"><name u=\"Robota " + std::to_string(c) +
            "\">Work kind " + std::to_string(c) + "</name><color>" + std::to_string(c * 4099) +
            "</color><trans>80</trans><rvrs>0</rvrs><show>1</show></J>";
    WriteText(root / "Catalog7" / "Catalog7.xml", db + "</WRK></JOB>\n");

    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<KVF Type=\"PROJECT\" Language=\"e\" Base=\"Catalog7\"><STG>";
    for (int s = 1; s <= 20; ++s) x += "<S><name>Stage " + std::to_string(s) + "</name></S>";
    x += "</STG><WRK Max=\"" + std::to_string(kWorks) + "\" Count=\"" + std::to_string(kWorks) + "\">";
    for (int w = 1; w <= kWorks; ++w)
      x += "<W ID=\"" + std::to_string(w) + "\"><code>" + std::to_string(1 + w % (kCatalogue + 50)) +
           "</code><stg>" + std::to_string(1 + w % 20) + "</stg><name>Work " + std::to_string(w) +
           "</name><color></color><trans></trans><rvrs>" + (w % 13 == 0 ? "1" : "0") +
           "</rvrs><show>1</show></W>";
    x += "</WRK><ZRO><color>12632256</color><trans>10</trans><show>1</show></ZRO>";
    x += "<MDL Active=\"1\"><M ID=\"1\" CriticalPath=\"" + std::to_string(kDays - 1) +
         "\" Day1=\"0\" Day2=\"10\">";
    std::string pln = "<PLN>", dst = "<DST>";
    char piece[32];
    for (int w = 1; w <= kWorks; ++w) {
      const int length = 1 + (w * 37) % 400;
      const int beg = (w * 131) % (kDays - length);
      const int fin = beg + length - 1;
      pln += "<P ID=\"" + std::to_string(w) + "\"><beg>" + std::to_string(beg) + "</beg><fin>" +
             std::to_string(fin) + "</fin></P>";
      if (w % 2) {
        dst += "<D Size=\"0\" Values=\"\"/>";
      } else {
        dst += "<D Size=\"" + std::to_string(length) + "\" Values=\"";
        for (int i = 0; i < length; ++i) {
          std::snprintf(piece, sizeof piece, "%s%.1f", i ? ";" : "", 100.0 * (i + 1) / length);
          dst += piece;
        }
        dst += "\"/>";
      }
    }
    x += pln + "</PLN>" + dst + "</DST></M></MDL></KVF>\n";
    WriteText(project, x);

    std::string lines = "N\tStage\tWork\tQuantity\tUnit\tGUID\r\n";
    for (int i = 0; i < kRzkLines; ++i) {
      // Each object gets four different works.
      const int work =
          1 + static_cast<int>((static_cast<int64_t>(i) * 7919 + (i / kObjects) * 2503) % kWorks);
      const int object = static_cast<int>((static_cast<int64_t>(i) * 104729) % kObjects);
      lines += std::to_string(work) + "\tStage\tWork " + std::to_string(work) + "\t1.5\tm3\t" +
               Guid(object) + "\r\n";
    }
    WriteText(rzk, lines);
  }
  ~LargeSchedule() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

LargeSchedule& Files() {
  static LargeSchedule files;
  return files;
}

// The host's model of 50,000 objects, gathered into a fresh model.
void GatherHostModel(TProjectModel& model) {
  std::vector<sim::Object> objects(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    objects[i].Id = 1000 + i;
    objects[i].Guid = os::Utf8ToWide(Guid(i));
    objects[i].Name = "Element " + std::to_string(i);
  }
  sim::SimHost::Instance().Reset();
  sim::SimHost::Instance().SetObjects(std::move(objects));
  model.GatherAll();
}

void BM_LoadProjectXml(benchmark::State& state) {
  const WideString path = Wide(Files().project);
  TProjectModel model(nullptr);
  TDtModXML data(&model);
  GatherHostModel(model);
  size_t assigned = 0;
  for (auto _ : state) {
    model.ClearProject();
    sim::SimHost::Instance().Progress.clear();
    sim::SimHost::Instance().ProgressCallCount = 0;
    if (!data.LoadProjectXml(path, 0)) state.SkipWithError("the schedule was not loaded");
    assigned = 0;
    for (const auto& tasks : model.ObjectTasks) assigned += tasks.size();
  }
  state.counters["works"] = static_cast<double>(model.Works.size());
  state.counters["days"] = static_cast<double>(model.DayCount() + 1);
  state.counters["pairs"] = static_cast<double>(assigned);
  state.counters["messages"] = static_cast<double>(sim::SimHost::Instance().Messages.size());
  state.counters["progress_calls"] =
      static_cast<double>(sim::SimHost::Instance().ProgressCallCount);
}
BENCHMARK(BM_LoadProjectXml)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenRzkFile(benchmark::State& state) {
  const WideString path = Wide(Files().rzk);
  TProjectModel model(nullptr);
  TDtModXML data(&model);
  GatherHostModel(model);
  for (auto _ : state) {
    model.ClearProject();
    if (!data.OpenRzkFile(path)) state.SkipWithError("the RZK file was not opened");
  }
  state.counters["works"] = static_cast<double>(model.Works.size());
}
BENCHMARK(BM_OpenRzkFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  host::BindHostFunctions();  // this program plays the host
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
