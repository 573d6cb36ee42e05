// The schedule maker: a construction schedule of one project for a host model, as the
// scheduling product would write it (works database, project XML, RZK file). Works are grouped
// by storey and kind of work and follow the order in which a house is built; every object with
// a GUID is assigned to exactly one work. The same model always gives the same files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ifc_classes.h"
#include "schedule_files.h"

namespace ifctools {

struct ScheduleObject {
  std::string Guid;
  std::string Name;                 // UTF-8
  std::string IfcClass, PredefinedType;
  std::string Storey;               // empty: on no storey
  std::optional<double> Elevation;
  double Quantity = 1;              // for the RZK file: volume, area or count
  std::string QuantityUnit = "pcs";
};

struct PlannedWork {
  int Id = 0;                       // 1, 2, ... in the order of the project's works
  WorkKind Kind = WorkKind::Finishing;
  int Stage = 0;                    // 1-based
  std::string Name;
  int Beg = 0, Fin = 0;             // first and last day
  std::vector<double> Values;       // cumulative percentages per day; empty: even progress
  std::vector<size_t> Objects;      // indexes into the objects
};

struct Schedule {
  std::vector<std::string> Stages;
  std::vector<PlannedWork> Works;
  int CriticalPath = 0;             // last day
  int Day1 = 0, Day2 = 0;           // the shell's construction, highlighted
};

// Reads the host's model text and, when given, the converter's side file (storeys and IFC
// classes). Without the side file, classes are guessed from property set names and every object
// is on no storey. False with a reason on a model or side file the host would not read.
bool ReadScheduleObjects(const std::string& modelText, const std::string* sideText,
                         std::vector<ScheduleObject>& objects, std::string& error);

Schedule MakeSchedule(const std::vector<ScheduleObject>& objects);

// The three files as text (schedule_files.h).
ScheduleTexts WriteSchedule(const Schedule& schedule, const std::vector<ScheduleObject>& objects,
                            const std::string& base);

// Writes OUT/<base>/<base>.xml and OUT/<base>/<project>/<project>.xml and .rzk, so that the
// project's path leads the plug-in to its database. Names must be plain file names, and the
// base's name must not occur in the output folder's path before its own folder (the plug-in
// would look for the database there). Gives the project file's path.
bool SaveSchedule(const ScheduleTexts& texts, const std::string& outFolder, const std::string& base,
                  const std::string& project, std::string& projectPath, std::string& error);

}  // namespace ifctools
