// A schedule as the planner's scheduling program saved it (MS Project XML, Primavera P6 XER),
// reduced to what a PROJECT schedule set needs: the work tasks in schedule order with their
// dates, progress, the path of summary tasks or WBS nodes that holds them and their custom
// fields. Texts are UTF-8; times are minutes from 1970-01-01 00:00 as the file writes them
// (a schedule's own clock: no time zone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace convert {

// Time in minutes from 1970-01-01 00:00.
using Minutes = int64_t;

// Work done in a span of time (timephased data): `Amount` minutes of work between `Start` and
// `Finish`.
struct WorkSlice {
  Minutes Start = 0, Finish = 0;
  double Amount = 0;
};

struct SourceTask {
  std::string Id;                 // the file's unique key: UID (MS Project), task_id (P6)
  std::string Code;               // what the planner sees: ID (MS Project), task_code (P6)
  std::string Name;
  std::string Wbs;                // WBS code: "1.2.3" (MS Project), "HAUS.EG.W" (P6)
  std::vector<std::string> Path;  // names of the summary tasks / WBS nodes holding it, outermost first
  bool Milestone = false;
  Minutes Start = 0, Finish = 0;
  std::optional<Minutes> ActualStart, ActualFinish;
  double PercentComplete = 0;     // 0 to 100
  std::vector<std::pair<std::string, std::string>> Fields;  // custom fields: name, value
  std::vector<WorkSlice> Work;    // timephased work, when the file has it

  // The value of a custom field (names compared without regard to ASCII case); empty when absent.
  std::string Field(std::string_view name) const;
  // "task 12 "Walls"" for messages.
  std::string Describe() const;
};

struct SourceSchedule {
  std::string Format;             // "MS Project XML" or "P6 XER"
  std::string Name;               // project name
  std::optional<Minutes> StatusDate;
  std::vector<SourceTask> Tasks;  // the work tasks (no summary tasks), in schedule order
  std::vector<std::string> FieldNames;  // custom fields the file defines, for messages
  std::vector<std::string> Notes;       // what the reader decided on the planner's behalf
};

// Reads "2024-03-04T08:00:00", "2024-03-04 08:00" or "2024-03-04"; false on anything else or a
// date outside 1900-01-01 .. 2199-12-31 (no sane construction schedule lies there).
bool ParseDateTime(std::string_view text, Minutes& out);
std::string FormatDate(Minutes time);     // "2024-03-04"
int64_t DayOf(Minutes time);              // whole days from 1970-01-01 (floor)

// MS Project's durations: "PT8H0M0S" and the like; false when not one.
bool ParseDuration(std::string_view text, double& minutes);

// The file at `path` (UTF-8) as a schedule. The format is told by the content: a file that
// begins with ERMHDR is XER, else it must be MS Project XML. `codePage` (0: the file's own or
// the default) decodes XER text. False with a message for the planner.
bool ReadSourceSchedule(const std::string& path, unsigned codePage, SourceSchedule& out, std::string& error);
bool ReadMsProjectXml(const std::string& path, SourceSchedule& out, std::string& error);
bool ReadXer(std::string_view bytes, unsigned codePage, SourceSchedule& out, std::string& error);

// Texts equal but for the case of ASCII letters.
bool SameAsciiCase(std::string_view a, std::string_view b);

// A code page named in text: "1252", "CP1252", "windows-1252", "UTF-8", "ISO-8859-2" ...
// 0 when the text names none.
unsigned CodePageNamed(std::string_view text);

}  // namespace convert
