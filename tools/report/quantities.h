// Quantities built day by day: a schedule imported with the plug-in's own readers against a
// model loaded into the simulated host, and for every day the quantity the user names (an IFC
// parameter such as NetVolume, or the count of elements) added up per work, per stage and in
// total, each element weighted by its work's progress on that day.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace report {

struct Options {
  std::string Quantity;  // an IFC parameter's name; empty: count the elements
  std::string Material;  // only elements with a material whose name holds this (any case)
  std::string Unit;      // only elements giving the quantity in this unit (when units differ)
  std::string Start;     // the date of day 0 as YYYY-MM-DD, or empty
};

struct WorkColumn {
  int Project = 0;
  int Id = 0;
  std::string Name, Stage;
  int Finish = 0;          // the planned finish day
  bool Reverse = false;    // a demolition: what stands counts down
  size_t Elements = 0;     // elements counted for it
  std::vector<double> Values;  // per day
};

struct StageCurve {
  std::string Name;
  int Finish = 0;          // the latest planned finish of its works
  std::vector<double> Values;  // per day
};

struct Element {
  uint64_t Id = 0;
  std::string Guid, Name;
};

struct Result {
  std::string Schedule, Model;
  std::string Quantity;    // as named, or "elements"
  std::string Unit;        // of the counted elements
  int LastDay = 0;
  std::vector<WorkColumn> Works;   // every work in the schedule's order, with or without elements
  std::vector<StageCurve> Stages;  // in order of their first work
  std::vector<double> Total;       // per day
  std::vector<std::string> Messages;  // what the plug-in's readers said (caption: text)

  size_t Objects = 0;             // objects of the model
  size_t WithWorks = 0;           // with a work (and the material asked for)
  size_t Counted = 0;             // of those, counted
  std::vector<Element> WithoutParameter;  // with a work, without the parameter
  std::vector<Element> NotANumber;        // the parameter is text that is no number
  std::map<std::string, size_t> Units;    // unit -> elements with works giving the parameter in it
  size_t OtherUnit = 0;           // left out: another unit than the one asked for
};

// False with the reason on bad input: a file that cannot be read, a schedule the plug-in refuses,
// a parameter no element has, units that differ while none was chosen (nothing is summed then).
bool Build(const std::string& schedulePath, const std::string& modelPath, const Options& options,
           Result& result, std::string& error);

// day;[date;]one column per work;total (CR LF lines, ';' between fields, '.' as decimal point).
std::string Csv(const Result& result, const Options& options);
// What was counted and left out, for the user.
std::string Summary(const Result& result);
// The date `days` after a YYYY-MM-DD date; empty when the text is no such date.
std::string DateAfter(const std::string& start, int days);

}  // namespace report
