// korvex-check: tells before a playback how a schedule and a model fit together (see README.md).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/host_api.h"
#include "link_check.h"
#include "model_text.h"
#include "platform/os/os.h"

namespace {

// Compares a schedule with a model from the command line. Run reads the options and the two file
// paths in one pass, calls linkcheck::Check inside a temporary settings store, optionally writes
// the CSV, then prints the text report. main wraps Run so that an exception that escapes also ends
// with status 2. The exit status has three outcomes: 0 when the report links, 1 when it does not,
// and 2 for bad arguments, unreadable input or a CSV that cannot be written.
const char kUsage[] =
    "usage: korvex-check [--csv FILE] SCHEDULE MODEL\n"
    "  SCHEDULE  a project XML (PROJECT or UNITY) or an RZK file\n"
    "  MODEL     an IFC file or a model text of the simulated host\n"
    "  --csv FILE  also write the findings as CSV\n"
    "exit status: 0 everything links, 1 something does not, 2 bad input\n";

// The plug-in's settings go to a temporary store of this run, never the user's.
class TemporarySettings {
 public:
  // Creates a folder under the system temporary directory, named with the process ID so that runs
  // at the same time get separate folders, and points the registry root at it. Every error goes
  // into ec and is ignored, so a missing temporary directory does not throw here.
  TemporarySettings() {
    std::error_code ec;
    folder_ = std::filesystem::temp_directory_path(ec) / ("korvex-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_, ec);
    os::SetRegistryRootForTests(folder_.string());
  }
  // Removes the folder and every setting written during the run; the error_code overload keeps the
  // destructor from throwing.
  ~TemporarySettings() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::filesystem::path folder_;
};

// Options may come before, between or after the files. Any other argument that starts with two
// dashes is refused, while a single-dash word other than -h counts as a file.
int Run(int argc, char** argv) {
  std::string csv;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--csv") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "korvex-check: --csv needs a file\n%s", kUsage);
        return 2;
      }
      // The next argument is taken as the CSV path even if it starts with dashes.
      csv = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "korvex-check: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  // Exactly two files are required, the schedule first and the model second.
  if (files.size() != 2) {
    std::fprintf(stderr, "korvex-check: give a schedule and a model\n%s", kUsage);
    return 2;
  }

  host::BindHostFunctions();
  // The settings object lives until Run returns, so its folder is removed only after the report
  // and the CSV have been produced.
  TemporarySettings settings;
  linkcheck::Report report;
  std::string error;
  if (!linkcheck::Check(files[0], files[1], report, error)) {
    std::fprintf(stderr, "korvex-check: %s\n", error.c_str());
    return 2;
  }
  // The CSV is written before the text is printed, so a CSV that cannot be written gives status 2
  // and nothing on stdout.
  if (!csv.empty() && !ifctools::WriteTextFile(csv, linkcheck::Csv(report), error)) {
    std::fprintf(stderr, "korvex-check: the CSV file cannot be written: %s\n", error.c_str());
    return 2;
  }
  std::fputs(linkcheck::Text(report).c_str(), stdout);
  return report.Links() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvex-check: %s\n", e.what());
    return 2;
  }
}
