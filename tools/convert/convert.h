// korvex-convert's work: a planner's schedule (MS Project XML, P6 XER) turned into a PROJECT
// schedule set (works database, project XML, RZK file) that the plug-in imports unchanged, with
// a report of what was made and how the works link to the model.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model_links.h"
#include "schedule_files.h"
#include "source_schedule.h"

namespace convert {

struct ConvertOptions {
  std::string Input;             // the schedule file (UTF-8 path)
  std::string OutFolder;
  std::string Base = "Works";    // works database name
  std::string Project;           // project name; empty: the input file's name
  std::string Language = "e";    // language code of the names in the written files
  std::string KindField;         // custom field / activity code naming the kind of work
  std::string GuidField;         // custom field listing IFC GlobalIds
  std::string RulesPath;         // rules file
  std::string ModelPath;         // host model text or (natively) IFC file
  unsigned CodePage = 0;         // XER text; 0: the file's own
  std::optional<Minutes> StatusDate;
};

// The day table the plug-in builds has one column per day: a schedule longer than this is a
// damaged file, not a building (100 years).
constexpr int kMaxDays = 36525;

struct LinkReport {
  std::string Mode;                      // "none", "task field \"X\"", "rules file X"
  bool ModelChecked = false;
  size_t Lines = 0;                      // RZK lines: (work, element) pairs
  size_t Elements = 0;                   // distinct elements that a work carries
  size_t ModelElements = 0;              // elements of the model with a GUID
  size_t WorksLinked = 0;
  std::vector<std::string> WorksWithoutElements;
  struct Missing {
    std::string Guid, Task;
  };
  std::vector<Missing> MissingGuids;     // GUIDs of the task field that the model lacks
  std::vector<std::string> IdleRules;    // rules that link nothing, with why
};

struct ConvertResult {
  SourceSchedule Source;
  ifctools::ScheduleSet Set;
  std::string ProjectPath;
  std::string FirstDay, LastDay;         // dates of day 0 and of the last day
  LinkReport Links;
  std::vector<std::string> Notes;

  int ExitStatus() const { return Links.MissingGuids.empty() ? 0 : 1; }
};

// Reads, maps and writes. False with a message when the input is bad: then nothing is written.
// `progress`, when given, is told each phase as it begins ("reading the schedule", ...).
bool Convert(const ConvertOptions& options, ConvertResult& result, std::string& error,
             const std::function<void(const std::string& phase)>& progress = {});

// The mapping alone (no files): the schedule set and the links.
bool MapSchedule(const SourceSchedule& source, const ConvertOptions& options,
                 const std::vector<ModelElement>* model, const std::vector<LinkRule>* rules,
                 ConvertResult& result, std::string& error);

// The report for the planner.
std::string ReportText(const ConvertResult& result);

}  // namespace convert
