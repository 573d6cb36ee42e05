// korvex-convert on large MS Project files beside what it cannot be faster than: libxml2 building
// the DOM of the same file. The files are generated as MS Project saves them (outline of
// summaries, custom fields, an assignment with timephased work for every tenth task), with a
// task field listing each task's GUIDs. Arguments: tasks; 1,000,000 tasks (about 1 GB of XML)
// only with KORVEX_BENCH_HUGE=1.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "convert.h"

namespace {

namespace fs = std::filesystem;

// Seconds on the steady clock; only differences between two readings are used.
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Date-time text for a day offset from a fixed base day at a whole hour: day 3, hour 8 gives the
// base day plus three followed by "T08:00:00".
std::string Date(int day, int hour) {
  // Day 0 is 2024-01-01.
  static const convert::Minutes base = [] {
    convert::Minutes m = 0;
    convert::ParseDateTime("2024-01-01", m);
    return m;
  }();
  char time[16];
  std::snprintf(time, sizeof time, "T%02d:00:00", hour);
  return convert::FormatDate(base + static_cast<convert::Minutes>(day) * 1440) + time;
}

const fs::path& Folder() {
  // Named by the process id so parallel runs do not share files; main removes it at the end.
  static const fs::path folder = fs::temp_directory_path() / ("korvex-convert-bench-" + std::to_string(::getpid()));
  return folder;
}

const fs::path& FileOf(int tasks) {
  // Each size is written once per process and reused; std::map keeps the returned reference valid
  // as more sizes are added.
  static std::map<int, fs::path> files;
  auto found = files.find(tasks);
  if (found != files.end()) return found->second;
  fs::create_directories(Folder());
  const fs::path path = Folder() / ("schedule-" + std::to_string(tasks) + ".xml");
  std::ofstream out(path, std::ios::binary);
  // The aliases of the two extended attributes are the names the benchmark passes as GuidField and
  // KindField.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Project xmlns=\"http://schemas.microsoft.com/project\">\n<Name>Bench</Name>\n"
         "<StatusDate>2024-06-01T17:00:00</StatusDate>\n<ExtendedAttributes>\n"
         "<ExtendedAttribute><FieldID>188743731</FieldID><FieldName>Text1</FieldName><Alias>IFC GUIDs</Alias></ExtendedAttribute>\n"
         "<ExtendedAttribute><FieldID>188743734</FieldID><FieldName>Text2</FieldName><Alias>Trade</Alias></ExtendedAttribute>\n"
         "</ExtendedAttributes>\n<Tasks>\n";
  std::string assignments;
  for (int i = 0; i < tasks; ++i) {
    // One summary task per 50 works; its UID starts at 10,000,000, so it never clashes with work
    // UIDs 1..tasks.
    if (i % 50 == 0)
      out << "<Task><UID>" << 10000000 + i << "</UID><ID>" << 10000000 + i << "</ID><Name>Section " << i / 50
          << "</Name><WBS>" << i / 50 + 1 << "</WBS><OutlineLevel>1</OutlineLevel><Summary>1</Summary></Task>\n";
    // A million works fit the plug-in's day table (2^28 cells) only over a shorter span.
    const int start = (i / 7) % (tasks > 100000 ? 200 : 1500), length = 1 + i % 9;
    out << "<Task><UID>" << i + 1 << "</UID><ID>" << i + 1 << "</ID><Name>Work " << i + 1 << " Wände</Name><Type>0</Type>"
        << "<IsNull>0</IsNull><WBS>" << i / 50 + 1 << "." << i % 50 + 1 << "</WBS><OutlineNumber>" << i / 50 + 1 << "."
        << i % 50 + 1 << "</OutlineNumber><OutlineLevel>2</OutlineLevel><Priority>500</Priority><Start>"
        << Date(start, 8) << "</Start><Finish>" << Date(start + length - 1, 17) << "</Finish><Duration>PT"
        << 8 * length << "H0M0S</Duration><DurationFormat>7</DurationFormat><Work>PT" << 8 * length
        << "H0M0S</Work><Milestone>0</Milestone><Summary>0</Summary><Critical>0</Critical><PercentComplete>"
        << (i % 4 == 0 ? 40 : 0) << "</PercentComplete><Cost>0</Cost><ExtendedAttribute><FieldID>188743731</FieldID><Value>G"
        << i % 5000 << ";H" << i % 5000 << "</Value></ExtendedAttribute><ExtendedAttribute><FieldID>188743734</FieldID><Value>Trade "
        << i % 40 << "</Value></ExtendedAttribute></Task>\n";
    // Every tenth work gets an assignment with one daily slice of 4 to 8 hours; assignments are
    // gathered and written after all tasks.
    if (i % 10 == 0) {
      assignments += "<Assignment><UID>" + std::to_string(i + 1) + "</UID><TaskUID>" + std::to_string(i + 1) +
                     "</TaskUID><ResourceUID>1</ResourceUID>";
      for (int d = 0; d < length; ++d)
        assignments += "<TimephasedData><Type>1</Type><UID>" + std::to_string(i + 1) + "</UID><Start>" +
                       Date(start + d, 8) + "</Start><Finish>" + Date(start + d, 17) + "</Finish><Unit>2</Unit><Value>PT" +
                       std::to_string(4 + d % 5) + "H0M0S</Value></TimephasedData>";
      assignments += "</Assignment>\n";
    }
  }
  out << "</Tasks>\n<Assignments>\n" << assignments << "</Assignments>\n</Project>\n";
  return files.emplace(tasks, path).first->second;
}

void BM_ConvertMsProject(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  if (tasks > 100000 && !std::getenv("KORVEX_BENCH_HUGE")) {
    state.SkipWithError("set KORVEX_BENCH_HUGE=1 for a million tasks (about 1 GB of XML)");
    return;
  }
  const fs::path& input = FileOf(tasks);
  double convertSeconds = 0, parseSeconds = 0;
  convert::ConvertResult result;
  for (auto _ : state) {
    // The libxml2 DOM parse is timed separately as the baseline; only Convert's time is reported
    // as iteration time.
    const double p0 = Seconds();
    xmlDocPtr doc = xmlReadFile(input.string().c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) state.SkipWithError("libxml2 did not parse the file");
    xmlFreeDoc(doc);
    parseSeconds += Seconds() - p0;

    convert::ConvertOptions options;
    options.Input = input.string();
    options.OutFolder = (Folder() / "out").string();
    // No model is given, so every listed GUID is linked unchecked.
    options.GuidField = "IFC GUIDs";
    options.KindField = "Trade";
    std::string error;
    const double c0 = Seconds();
    if (!convert::Convert(options, result, error)) state.SkipWithError(error.c_str());
    const double seconds = Seconds() - c0;
    convertSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  // Counters are per-iteration averages; ratio is convert time over parse time.
  const double n = static_cast<double>(state.iterations());
  state.counters["convert_ms"] = convertSeconds * 1000 / n;
  state.counters["parse_ms"] = parseSeconds * 1000 / n;
  state.counters["ratio"] = convertSeconds / parseSeconds;
  state.counters["input_mb"] = static_cast<double>(fs::file_size(input)) / (1 << 20);
  state.counters["works"] = static_cast<double>(result.Set.Works.size());
  state.counters["rzk_lines"] = static_cast<double>(result.Set.Rzk.size());
}
// Two iterations per size with manual timing; the million-task size is skipped without
// KORVEX_BENCH_HUGE.
BENCHMARK(BM_ConvertMsProject)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // libxml2 is initialised once before the runs; the generated files are removed after them,
  // ignoring errors.
  xmlInitParser();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
