// The import of a large schedule against a bare libxml2 DOM parse of the same XML files, in one
// run: 10,000 works over 2,000 days (half spread evenly, half with explicit day values), their
// works database and 200,000 RZK lines over the 50,000 objects of the simulated host's model,
// as one PROJECT file and as UNITY files whose 1, 10, 100 and 1,000 member projects share the
// same works and lines. Times are the thread's CPU time, so that other programs on the machine
// do not skew the ratio.
//
// Counters: import_ms and parse_ms per import and ratio = import / parse (each import against
// the parse just before it), each the median of nine runs (the import should stay within one
// and a half parses, and UNITY times should grow linearly with the members); first_ms,
// first_parse_ms and first_ratio for a user's first import: the median of seven imports, each
// in a fresh process (its day table and documents lie on pages new to the process) and each
// against a bare parse in a fresh process just before it; the number of host progress calls;
// and heap_mb: memory the import keeps (the heap's growth and the day table's own block: the
// table and the works), which must not grow with the number of members.
//
// BM_LargeImportPeak imports a schedule ten times larger (100,000 works over 2,000 days, a file
// of about 100 MB) in a process of its own and reports that process's peak resident size
// (VmHWM): peak_mb for the whole process, before_mb for it before the import began (the host's
// model and the program), import_s the import's CPU time.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "data/schedule_maker.h"
#include "host/host_api.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWorks = 10000;
constexpr int kDays = 2000;
constexpr int kObjects = 50000;
constexpr int kRzkLines = 200000;
constexpr int kCatalogue = 500;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

WideString Wide(const fs::path& path) { return os::Utf8ToWide(path.string()); }

fs::path ScratchRoot() {
  return fs::temp_directory_path() / ("korvex-import-bench-" + std::to_string(::getpid()));
}

// The generated schedules, made on first use and removed at the end of the run.
class Schedules {
 public:
  ~Schedules() {
    // KORVEX_BENCH_KEEP keeps the files, for a profiler run of the import alone (see main).
    if (std::getenv("KORVEX_BENCH_KEEP")) {
      std::fprintf(stderr, "kept: %s\n", ScratchRoot().string().c_str());
      return;
    }
    std::error_code ec;
    fs::remove_all(ScratchRoot(), ec);
  }
  const schedule_maker::Files& Get(int members) {
    auto found = made_.find(members);
    if (found != made_.end()) return found->second;
    schedule_maker::Options o;
    o.works = kWorks;
    o.days = kDays;
    o.members = members;
    o.objects = kObjects;
    o.rzkLines = kRzkLines;
    o.catalogue = kCatalogue;
    o.maxLength = 400;
    const fs::path root = ScratchRoot() / ("m" + std::to_string(members));
    return made_.emplace(members, schedule_maker::Make(root, o)).first->second;
  }

 private:
  std::map<int, schedule_maker::Files> made_;
};

Schedules& Files() {
  static Schedules schedules;
  return schedules;
}

// The host's model of 50,000 objects, gathered into the model.
void GatherHostModel(TProjectModel& model) {
  sim::SimHost::Instance().Reset();
  sim::SimHost::Instance().SetObjects(schedule_maker::HostObjects(kObjects));
  model.GatherAll();
}

// What the import cannot do faster than: libxml2 building the DOM of each XML file it reads.
double BareParseSeconds(const std::vector<fs::path>& xml) {
  const double start = ThreadSeconds();
  for (const fs::path& path : xml) {
    xmlDocPtr doc = xmlReadFile(path.string().c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) std::fprintf(stderr, "not parsed: %s\n", path.string().c_str());
    xmlFreeDoc(doc);
  }
  return ThreadSeconds() - start;
}

constexpr int kLargeWorks = 100000;
constexpr int kFirstImports = 7;
constexpr const char* kPeakChild = "--korvex-peak-import";
constexpr const char* kParseChild = "--korvex-first-parse";

// A field of /proc/self/status in kB (VmRSS, VmHWM).
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// The child of a first parse: gathers the host's model as PeakChild does, then parses the
// files once and prints "before peak seconds 1 0".
int ParseChild(int count, char** paths) {
  TProjectModel model(nullptr);
  GatherHostModel(model);
  const std::vector<fs::path> xml(paths, paths + count);
  const long before = StatusKb("VmHWM");
  const double seconds = BareParseSeconds(xml);
  std::printf("%ld %ld %.6f 1 0\n", before, StatusKb("VmHWM"), seconds);
  return 0;
}

// The child: gathers the host's model, imports the file once, prints "before peak seconds".
int PeakChild(const char* path) {
  TProjectModel model(nullptr);
  TDtModXML data(&model);
  GatherHostModel(model);
  sim::SimHost::Instance().ProgressLogLimit = 0;
  const long before = StatusKb("VmHWM");
  const double start = ThreadSeconds();
  // KORVEX_BENCH_REPEAT imports the file again and again, for a profiler.
  const char* repeat = std::getenv("KORVEX_BENCH_REPEAT");
  for (int i = repeat ? std::atoi(repeat) : 0; i > 0; --i) {
    data.LoadProjectXml(Wide(path), 0);
    model.ClearProject();
  }
  const bool loaded = data.LoadProjectXml(Wide(path), 0);
  const double seconds = ThreadSeconds() - start;
  std::printf("%ld %ld %.6f %d %zu\n", before, StatusKb("VmHWM"), seconds, loaded ? 1 : 0, model.Works.size());
  return loaded ? 0 : 1;
}

// What a child run reported (see PeakChild).
struct ChildRun {
  long beforeKb = 0, peakKb = 0;
  double seconds = 0;
  bool loaded = false;
  size_t works = 0;
  std::string output;
};

// Runs this program again as a child with these arguments, in a process of its own: a first
// import or parse there finds no memory of an earlier one to reuse, and its peak is its own.
ChildRun RunInFreshProcess(const std::vector<std::string>& arguments) {
  ChildRun result;
  std::vector<char*> argv{const_cast<char*>("import_bench")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], 1);
    ::close(pipeEnds[0]);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int loaded = 0;
  if (std::sscanf(result.output.c_str(), "%ld %ld %lf %d %zu", &result.beforeKb, &result.peakKb,
                  &result.seconds, &loaded, &result.works) == 5)
    result.loaded = loaded != 0;
  return result;
}

ChildRun ImportInFreshProcess(const fs::path& file) { return RunInFreshProcess({kPeakChild, file.string()}); }

ChildRun ParseInFreshProcess(const std::vector<fs::path>& xml) {
  std::vector<std::string> arguments{kParseChild};
  for (const fs::path& path : xml) arguments.push_back(path.string());
  return RunInFreshProcess(arguments);
}

void BM_Import(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  const schedule_maker::Files& files = Files().Get(members);
  const WideString path = Wide(files.opened);
  TProjectModel model(nullptr);
  TDtModXML data(&model);
  GatherHostModel(model);
  sim::SimHost& host = sim::SimHost::Instance();
  host.ProgressLogLimit = 0;

  std::vector<double> imports, parses, ratios;
  size_t kept = 0, pairs = 0;
  for (auto _ : state) {
    const double parse = BareParseSeconds(files.Xml());
    parses.push_back(parse);
    model.ClearProject();
    host.ProgressCallCount = 0;
    host.Messages.clear();
    const size_t before = HeapInUse();
    const double start = ThreadSeconds();
    if (!data.LoadProjectXml(path, 0)) state.SkipWithError("the schedule was not loaded");
    const double seconds = ThreadSeconds() - start;
    imports.push_back(seconds);
    ratios.push_back(seconds / parse);
    state.SetIterationTime(seconds);
    // The heap's growth and the day table, which lives in a block of its own.
    kept = HeapInUse() - before + model.DayValues.size() * model.DayValues.RowLength();
    pairs = 0;
    for (const auto& tasks : model.ObjectTasks) pairs += tasks.size();
  }
  // A user's first import finds no memory of an earlier one to reuse: the pages of its day
  // table and its documents are new. It is timed in fresh processes, each against a bare parse
  // in a fresh process just before it, which meets new pages alike.
  std::vector<double> firsts, firstParses, firstRatios;
  for (int i = 0; i < kFirstImports; ++i) {
    const ChildRun parse = ParseInFreshProcess(files.Xml());
    const ChildRun child = ImportInFreshProcess(files.opened);
    if (!child.loaded || !parse.loaded) {
      state.SkipWithError(("the schedule was not read in a fresh process: " + child.output + parse.output).c_str());
      return;
    }
    firsts.push_back(child.seconds);
    firstParses.push_back(parse.seconds);
    firstRatios.push_back(child.seconds / parse.seconds);
  }
  // Medians: a burst of load on a shared machine moves one pair of runs, not the figure.
  state.counters["import_ms"] = Median(imports) * 1000;
  state.counters["parse_ms"] = Median(parses) * 1000;
  state.counters["ratio"] = Median(ratios);
  state.counters["first_ms"] = Median(firsts) * 1000;
  state.counters["first_parse_ms"] = Median(firstParses) * 1000;
  state.counters["first_ratio"] = Median(firstRatios);
  state.counters["works"] = static_cast<double>(model.Works.size());
  state.counters["days"] = static_cast<double>(model.DayCount() + 1);
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["messages"] = static_cast<double>(host.Messages.size());
  state.counters["progress_calls"] = static_cast<double>(host.ProgressCallCount);
  state.counters["heap_mb"] = static_cast<double>(kept) / (1 << 20);
  state.SetLabel(members == 0 ? "PROJECT" : "UNITY, " + std::to_string(members) + " members");
}
BENCHMARK(BM_Import)
    ->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_OpenRzkFile(benchmark::State& state) {
  const WideString path = Wide(Files().Get(0).rzk.front());
  TProjectModel model(nullptr);
  TDtModXML data(&model);
  GatherHostModel(model);
  for (auto _ : state) {
    model.ClearProject();
    if (!data.OpenRzkFile(path)) state.SkipWithError("the RZK file was not opened");
  }
  state.counters["works"] = static_cast<double>(model.Works.size());
}
BENCHMARK(BM_OpenRzkFile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LargeImportPeak(benchmark::State& state) {
  Files();  // removes the scratch folder, this file's too, at the end of the run
  static const schedule_maker::Files files = [] {
    schedule_maker::Options o;
    o.works = kLargeWorks;
    o.days = kDays;
    o.objects = kObjects;
    o.rzkLines = kRzkLines;
    o.catalogue = kCatalogue;
    o.maxLength = 700;  // about 100 MB, the size of the real file measured
    return schedule_maker::Make(ScratchRoot() / "large", o);
  }();
  double peak = 0, before = 0, seconds = 0;
  for (auto _ : state) {
    const ChildRun child = ImportInFreshProcess(files.opened);
    if (!child.loaded || child.works != kLargeWorks + 1u) {
      state.SkipWithError(("the large schedule was not imported: " + child.output).c_str());
      break;
    }
    seconds = child.seconds;
    state.SetIterationTime(seconds);
    peak = static_cast<double>(child.peakKb) / 1024;
    before = static_cast<double>(child.beforeKb) / 1024;
  }
  std::error_code ec;
  state.counters["file_mb"] = static_cast<double>(fs::file_size(files.opened, ec)) / (1 << 20);
  state.counters["peak_mb"] = peak;
  state.counters["before_mb"] = before;
  state.counters["import_s"] = seconds;
  state.SetLabel("PROJECT, 100,000 works x 2,000 days, own process");
}
BENCHMARK(BM_LargeImportPeak)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  host::BindHostFunctions();  // this program plays the host
  xmlInitParser();
  if (argc == 3 && std::strcmp(argv[1], kPeakChild) == 0) return PeakChild(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], kParseChild) == 0) return ParseChild(argc - 2, argv + 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
