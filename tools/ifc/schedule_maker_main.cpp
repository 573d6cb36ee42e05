// korvex-schedule-maker [--base NAME] [--project NAME] MODEL_TXT OUT_FOLDER: a PROJECT schedule
// for a host model, in OUT_FOLDER/<base>/<project>/<project>.xml with its RZK file beside it and
// the works database in OUT_FOLDER/<base>/<base>.xml.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model_text.h"
#include "schedule.h"

namespace {

// Printed after an unknown option and when the argument count is wrong; both cases exit with
// status 2.
const char kUsage[] =
    "usage: korvex-schedule-maker [--base NAME] [--project NAME] MODEL_TXT OUT_FOLDER\n"
    "  reads MODEL_TXT (the simulated host's model) and MODEL_TXT.storeys when present\n"
    "  --base NAME     works database name (default WorksBase)\n"
    "  --project NAME  project name (default: the model file's name without extension)\n";

}  // namespace

int main(int argc, char** argv) {
  std::string base = "WorksBase", project;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A "--base" or "--project" given as the last argument has no value after it, so it falls
    // through to the next branch and is reported as an unknown option.
    if ((arg == "--base" || arg == "--project") && i + 1 < argc) {
      (arg == "--base" ? base : project) = argv[++i];
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "korvex-schedule-maker: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string modelPath = positional[0], outFolder = positional[1];
  // The project name defaults to the model file's stem, so "models/house.txt" gives the project
  // "house".
  if (project.empty()) project = std::filesystem::path(modelPath).stem().string();

  std::string modelText, sideText, error;
  const std::string sidePath = modelPath + ".storeys";
  std::error_code ec;
  // The error_code overload does not throw, so a file-system error counts the same as a missing
  // side file.
  const bool hasSide = std::filesystem::exists(sidePath, ec);
  std::vector<ifctools::ScheduleObject> objects;
  std::string projectPath;
  // The steps short-circuit, so the first step that fails leaves its reason in error and the later
  // steps do not run.
  bool ok = ifctools::ReadTextFile(modelPath, modelText, error) &&
            (!hasSide || ifctools::ReadTextFile(sidePath, sideText, error)) &&
            ifctools::ReadScheduleObjects(modelText, hasSide ? &sideText : nullptr, objects, error);
  size_t withoutGuid = 0;
  for (const auto& o : objects) withoutGuid += o.Guid.empty() ? 1 : 0;
  // An empty object list also matches here (0 == 0), so a model with no objects at all is refused
  // with the same message.
  if (ok && objects.size() == withoutGuid) {
    error = modelPath + ": no object with a GUID, nothing to schedule";
    ok = false;
  }
  ifctools::Schedule schedule;
  if (ok) {
    schedule = ifctools::MakeSchedule(objects);
    ok = ifctools::SaveSchedule(ifctools::WriteSchedule(schedule, objects, base), outFolder, base,
                                project, projectPath, error);
  }
  if (!ok) {
    std::fprintf(stderr, "korvex-schedule-maker: %s\n", error.c_str());
    return 1;
  }
  // These warnings come only after a successful save, and the exit status is still 0.
  if (!hasSide)
    std::fprintf(stderr, "korvex-schedule-maker: no %s: every object is on no storey\n", sidePath.c_str());
  if (withoutGuid)
    std::fprintf(stderr, "korvex-schedule-maker: %zu objects without a GUID cannot be assigned\n", withoutGuid);
  std::printf("%zu works on %zu stages over days 0 to %d, %zu objects assigned: %s\n",
              schedule.Works.size(), schedule.Stages.size(), schedule.CriticalPath,
              objects.size() - withoutGuid, projectPath.c_str());
  return 0;
}
