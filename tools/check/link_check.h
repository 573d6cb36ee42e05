// How a schedule and a model fit together, worked out with the plug-in's own readers: the
// schedule is imported exactly as the plug-in imports it, against the model's objects loaded
// into the simulated host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace linkcheck {

struct MissingGuid {
  int Project = 0;
  std::string RzkFile;
  int Line = 0;        // first line that names it
  std::string Guid;
  int Lines = 0;       // lines that name it
};
struct Element {
  uint64_t Id = 0;
  std::string Guid;    // empty when the object has none
  std::string Name;
};
struct Work {
  int Project = 0;
  int Id = 0;          // the work's ID in its project
  std::string Name;
  std::string Stage;
};
struct ProjectCount {
  int Project = 0;
  std::string Name;
  std::string RzkFile;
  bool RzkFound = false;
  int Works = 0;        // real works, not the project's row for elements without work
  int Carried = 0;      // works at least one element carries
  int WithDays = 0;     // works whose plan has days
  int RzkLines = 0;     // assignment lines of its RZK file
  int RzkMissing = 0;   // distinct GUIDs of those lines that the model lacks
  int Elements = 0;     // elements with a work of this project
};

struct Report {
  std::string Schedule, Model;
  std::string Kind;               // PROJECT, UNITY or RZK
  size_t Objects = 0;             // objects of the model
  size_t ObjectsWithGuid = 0;
  bool PlanChecked = true;        // false for an RZK file alone, which has no plan
  std::vector<std::string> Messages;  // what the plug-in's readers said (caption: text)
  std::vector<ProjectCount> Projects;
  std::vector<MissingGuid> MissingGuids;
  std::vector<Element> Uncovered;
  std::vector<Work> Uncarried;
  std::vector<Work> WithoutDays;

  bool Links() const { return MissingGuids.empty() && Uncovered.empty() && Uncarried.empty() && WithoutDays.empty(); }
};

// Reads the model (an IFC file or the host's model text) and imports the schedule (a PROJECT
// or UNITY project XML, or an RZK file). False with a reason on bad input: a file that cannot be
// read, a schedule the plug-in refuses. Settings are kept in a temporary store, never the user's.
bool Check(const std::string& schedulePath, const std::string& modelPath, Report& report, std::string& error);

std::string Text(const Report& report);
std::string Csv(const Report& report);

}  // namespace linkcheck
