// korvex-report: the quantities a schedule puts in place day by day, as CSV and S-curves (see
// README.md).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chart.h"
#include "host/host_api.h"
#include "platform/os/os.h"
#include "quantities.h"

namespace {

// Printed after every argument error and by --help.
const char kUsage[] =
    "usage: korvex-report [options] SCHEDULE MODEL\n"
    "  SCHEDULE         a project XML (PROJECT or UNITY) or an RZK file\n"
    "  MODEL            a model text of the simulated host, or an IFC file (Linux build)\n"
    "  --quantity NAME  the IFC parameter to add up (NetVolume, NetArea, Length ...);\n"
    "                   without it the elements are counted\n"
    "  --material TEXT  only elements with a material whose name holds TEXT (any case)\n"
    "  --unit UNIT      only elements giving the quantity in UNIT (when units differ)\n"
    "  --start DATE     the date of day 0 (YYYY-MM-DD): the CSV gets a date column\n"
    "  --csv FILE       the day-by-day table (default: standard output)\n"
    "  --chart FILE     the S-curves of the total and of each stage, as PNG\n"
    "  --title TEXT     the chart's title\n"
    "exit status: 0 done, 2 bad input\n";

// Every failure, whatever its kind, writes a prefixed message to standard error and exits with
// status 2.
int Fail(const std::string& text) {
  std::fprintf(stderr, "korvex-report: %s\n", text.c_str());
  return 2;
}

int Run(int argc, char** argv) {
  report::Options options;
  std::string csv, chart, title;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that takes a value points at the string it fills; any other text leaves nullptr.
    std::string* value = a == "--quantity" ? &options.Quantity
                         : a == "--material" ? &options.Material
                         : a == "--unit"     ? &options.Unit
                         : a == "--start"    ? &options.Start
                         : a == "--csv"      ? &csv
                         : a == "--chart"    ? &chart
                         : a == "--title"    ? &title
                                             : nullptr;
    if (value) {
      // A value option given as the last argument fails instead of reading past argv.
      if (i + 1 >= argc) return Fail(a + " needs a value\n" + kUsage);
      *value = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return Fail("unknown option " + a + "\n" + kUsage);
    } else {
      files.push_back(a);
    }
  }
  // Exactly two files are needed: the schedule and then the model, in the order given.
  if (files.size() != 2) return Fail(std::string("give a schedule and a model\n") + kUsage);

  // The host functions are bound before Build loads the model into the simulated host.
  host::BindHostFunctions();
  report::Result result;
  std::string error;
  if (!report::Build(files[0], files[1], options, result, error)) return Fail(error);

  const std::string table = report::Csv(result, options);
  // Without --csv the table goes to standard output; the summary goes to standard error, so the
  // table stands alone there.
  if (csv.empty()) {
    std::fwrite(table.data(), 1, table.size(), stdout);
  } else if (!os::WriteFileAtomic(os::Utf8ToWide(csv), table)) {
    return Fail(csv + ": the CSV file cannot be written");
  }
  if (!chart.empty()) {
    // The default title is, for example, "Quantities in place by day: NetVolume (m3)", with no
    // unit part when the unit is empty or "elements".
    if (title.empty())
      title = "Quantities in place by day: " + result.Quantity +
              (result.Unit.empty() || result.Unit == "elements" ? "" : " (" + result.Unit + ")");
    // A chart that cannot be written fails with 2 even though the CSV has already been written.
    if (!report::DrawChart(result, options, title).WritePng(chart, error)) return Fail(error);
  }
  std::fputs(report::Summary(result).c_str(), stderr);
  return 0;
}

}  // namespace

// An exception escaping Run ends with the same status 2 as bad input.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
