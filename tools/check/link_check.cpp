/*
 * Works out how a schedule and a model link by loading both through the plug-in's readers and then
 * cross-indexing the loaded data. Check fills a Report in stages: first the model's objects (those
 * no task covers, and which work rows some task carries), then for each project its works
 * (carried, with days) and its element count, then the lines of the project's RZK file whose GUIDs
 * the model lacks. Text and Csv only format a finished Report and compute nothing new; both leave
 * out the days figures when PlanChecked is false.
 */
#include "link_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "data/dt_mod_xml.h"
#include "model_text.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "sim/utf.h"
#include "tool_inputs.h"

namespace linkcheck {

namespace {

using toolinputs::EndsWith;
using toolinputs::Narrow;

// The project file's RZK file: its name with the extension replaced, as the plug-in forms it.
WideString RzkPathOf(const WideString& projectFile) {
  // Only a dot after the last slash or backslash counts as an extension: "a.b/Tower" gives
  // "a.b/Tower.rzk", and "x/Tower.xml" gives "x/Tower.rzk".
  const size_t folderEnd = projectFile.find_last_of(u"/\\");
  const size_t dot = projectFile.rfind(u'.');
  const bool hasExtension = dot != WideString::npos && (folderEnd == WideString::npos || dot > folderEnd);
  return (hasExtension ? projectFile.substr(0, dot) : projectFile) + u".rzk";
}

// The assignment lines of an RZK file as the plug-in reads them: blank, heading ("N...") and
// page ("p...") lines are skipped; a line has at least six TAB fields, a work ID first and the
// GUID sixth.
struct RzkLine {
  // The physical line number, starting at 1 and counted per newline, so all pieces of one
  // over-long line share it.
  int Line;
  int WorkId;
  // The sixth TAB field as read, looked up as it stands in the model's GUID index.
  WideString Guid;
};
// Returns false only when the file cannot be opened; an empty file, or one whose lines are all
// skipped, returns true with no lines.
bool ReadRzk(const WideString& path, std::vector<RzkLine>& lines) {
  std::FILE* file = os::OpenFileForReading(path);
  if (!file) return false;
  char buffer[1024];
  int number = 0;
  std::vector<WideString> fields;
  bool lineStart = true;
  while (std::fgets(buffer, sizeof buffer, file)) {
    // A line longer than the buffer comes in pieces, each taken as a line (the plug-in's rule).
    const size_t length = std::strlen(buffer);
    // The number advances only when the previous piece ended with a newline. Example: a 1500-byte
    // line is read as a 1023-byte piece and then the rest, and both pieces carry that line's
    // number.
    if (lineStart) ++number;
    // A piece without a trailing newline (an over-long line, or a last line with no newline)
    // leaves the next piece on the same number.
    lineStart = length > 0 && buffer[length - 1] == '\n';
    const WideString text = os::AnsiToWide(std::string_view(buffer, length));
    // Every character up to and including the space, TAB and CR among them, is trimmed from both
    // ends, so CRLF endings and lines of only whitespace are handled the same as blank lines.
    size_t first = 0, end = text.size();
    while (first < end && text[first] <= u' ') ++first;
    while (end > first && text[end - 1] <= u' ') --end;
    if (first == end || text[first] == u'N' || text[first] == u'p') continue;
    SplitFields(text.substr(first, end - first), u'\t', fields);
    // A line with fewer than six fields, or whose first field does not read as an integer, is
    // dropped silently: it counts neither as an assignment nor as an error.
    const std::optional<int32_t> id = fields.size() >= 6 ? ReadIntOrNone(fields[0]) : std::nullopt;
    if (!id) continue;
    lines.push_back({number, *id, fields[5]});
  }
  std::fclose(file);
  return true;
}

}  // namespace

bool Check(const std::string& schedulePath, const std::string& modelPath, Report& report, std::string& error) {
  // The report is reset first, so a reused report carries nothing over from an earlier call.
  report = Report();
  report.Schedule = schedulePath;
  report.Model = modelPath;
  toolinputs::Wording wording;
  wording.UnreadableWithReason = true;
  wording.NoIfc = "IFC files cannot be read here (built without IFC++)";
  if (!toolinputs::LoadInputs(schedulePath, modelPath, wording, error)) return false;
  sim::SimHost& host = sim::SimHost::Instance();

  TProjectModel model(nullptr);
  TDtModXML data(&model);
  // Works keep the names the files give in English, where they give one.
  os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e");
  model.LoadSettings();
  if (!toolinputs::ImportSchedule(model, data, schedulePath, report.Messages, error)) return false;
  // The kind is judged by the path's .rzk ending alone; an RZK file carries no plan, so the days
  // checks are turned off for it.
  const bool rzk = EndsWith(schedulePath, ".rzk");
  report.Kind = rzk ? "RZK" : model.IsUnity ? "UNITY" : "PROJECT";
  report.PlanChecked = !rzk;

  // The model's elements.
  report.Objects = model.ObjectIds.size();
  // Marks each work row that at least one object's task points at; a task row outside the work
  // range is ignored, not added.
  std::vector<bool> rowCarried(model.Works.size(), false);
  std::vector<std::set<size_t>> projectElements;
  for (size_t i = 0; i < model.ObjectIds.size(); ++i) {
    const sim::Object* o = host.FindObject(model.ObjectIds[i]);
    Element e;
    e.Id = model.ObjectIds[i];
    if (o && o->Guid) e.Guid = Narrow(*o->Guid);
    if (o && o->Name) e.Name = ifctools::Latin1ToUtf8(*o->Name);
    if (!e.Guid.empty()) ++report.ObjectsWithGuid;
    // An object past the end of ObjectTasks counts as having no tasks and goes to Uncovered.
    const auto& tasks = i < model.ObjectTasks.size() ? model.ObjectTasks[i] : TProjectModel::TaskList();
    if (tasks.empty()) report.Uncovered.push_back(e);
    for (const TObjectTask& t : tasks)
      if (t.Row >= 0 && static_cast<size_t>(t.Row) < rowCarried.size()) rowCarried[t.Row] = true;
  }

  // Per project: its rows (the first is the row for elements without work), its RZK file.
  const size_t projects = model.ProjectFiles.size() > 1 ? model.ProjectFiles.size() - 1 : 0;
  // Project k (counted from 1) owns the rows from offsets[k-1] up to offsets[k]. The first of
  // these is its row for elements without work and is skipped. Example: offsets {0, 5} with 8
  // works give project 1 rows 1 to 4 and project 2 rows 6 and 7.
  const auto& offsets = model.ProjectWorkOffsets;
  // ProjectFiles[0] is not a project, so the loop starts at 1 and ends at ProjectFiles.size() - 1.
  for (size_t k = 1; k <= projects; ++k) {
    ProjectCount count;
    count.Project = static_cast<int>(k);
    count.Name = Narrow(FileBaseName(model.ProjectFiles[k]));
    // A missing offset makes the range empty instead of reading out of bounds, and end is clamped
    // to the work count.
    const size_t begin = k - 1 < offsets.size() ? static_cast<size_t>(offsets[k - 1]) : model.Works.size();
    const size_t end = std::min<size_t>(k < offsets.size() ? static_cast<size_t>(offsets[k]) : model.Works.size(),
                                        model.Works.size());
    std::set<int32_t> rows;
    for (size_t row = begin + 1; row < end; ++row) {
      const TWorkRecord& w = model.Works[row];
      rows.insert(static_cast<int32_t>(row));
      ++count.Works;
      Work work{count.Project, w.Id, Narrow(w.Name), Narrow(w.Stage)};
      if (rowCarried[row]) ++count.Carried;
      else report.Uncarried.push_back(work);
      bool hasDays = false;
      if (row < model.DayValues.size() && !model.DayValues[row].empty()) {
        const auto& days = model.DayValues[row];
        // Days count only if they vary: a row whose values are all equal, such as {5, 5, 5}, is
        // treated the same as an empty row.
        hasDays = std::any_of(days.begin(), days.end(), [&](int32_t v) { return v != days.front(); });
      }
      // WithDays is still counted without a plan; only the WithoutDays list is left empty then.
      if (hasDays) ++count.WithDays;
      else if (report.PlanChecked) report.WithoutDays.push_back(work);
    }
    // Counts objects, not tasks: the break stops at the object's first task in this project, so an
    // object with several tasks here counts once, though it can count in several projects.
    for (size_t i = 0; i < model.ObjectTasks.size(); ++i)
      for (const TObjectTask& t : model.ObjectTasks[i])
        if (rows.count(t.Row)) {
          ++count.Elements;
          break;
        }

    // For an RZK schedule the schedule file itself is read; otherwise the RZK file beside each
    // project file is read.
    const WideString rzkPath = rzk ? sim::Utf8ToUtf16(schedulePath) : RzkPathOf(model.ProjectFiles[k]);
    count.RzkFile = Narrow(rzkPath);
    std::vector<RzkLine> lines;
    count.RzkFound = ReadRzk(rzkPath, lines);
    count.RzkLines = static_cast<int>(lines.size());
    // The map is kept per project while MissingGuids collects across all projects, so the same
    // GUID in two projects' files gives two entries.
    std::map<WideString, size_t> missing;  // GUID -> its entry in MissingGuids
    for (const RzkLine& line : lines) {
      if (model.ObjectIndexByGuid.count(line.Guid)) continue;
      const auto [at, added] = missing.emplace(line.Guid, report.MissingGuids.size());
      if (added) report.MissingGuids.push_back({count.Project, count.RzkFile, line.Line, Narrow(line.Guid), 0});
      ++report.MissingGuids[at->second].Lines;
    }
    // Counts distinct GUIDs, not lines.
    count.RzkMissing = static_cast<int>(missing.size());
    report.Projects.push_back(count);
  }
  return true;
}

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string CsvField(const std::string& text) {
  // A field is quoted only if it holds a comma, a quote, CR or LF; quotes inside it are doubled,
  // so a"b is written as "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

// Builds a readable summary in a fixed order: a header, the plug-in's messages, one line per
// project, then each list with its count first. The last line says whether the report links.
std::string Text(const Report& r) {
  std::string out;
  out += "schedule: " + r.Schedule + " (" + r.Kind + ", " + std::to_string(r.Projects.size()) + " project" +
         (r.Projects.size() == 1 ? "" : "s") + ")\n";
  out += "model: " + r.Model + " (" + std::to_string(r.Objects) + " elements, " + std::to_string(r.ObjectsWithGuid) +
         " with a GUID)\n";
  for (const std::string& m : r.Messages) out += "the plug-in said: " + m + "\n";
  for (const ProjectCount& p : r.Projects) {
    out += "project " + std::to_string(p.Project) + " " + Quoted(p.Name) + ": " + std::to_string(p.Works) +
           " works, " + std::to_string(p.Carried) + " carried by elements, " +
           (r.PlanChecked ? std::to_string(p.WithDays) + " with days in the plan, " : std::string("no plan, ")) +
           std::to_string(p.Elements) + " elements with a work; RZK file " +
           (p.RzkFound ? std::to_string(p.RzkLines) + " lines, " + std::to_string(p.RzkMissing) +
                             " GUIDs the model lacks"
                       : std::string("not found")) +
           "\n";
  }
  out += "GUIDs of the RZK files that the model lacks: " + std::to_string(r.MissingGuids.size()) + "\n";
  for (const MissingGuid& g : r.MissingGuids)
    out += "  " + g.Guid + "  project " + std::to_string(g.Project) + ", " + g.RzkFile + " line " +
           std::to_string(g.Line) + (g.Lines > 1 ? " (and " + std::to_string(g.Lines - 1) + " more lines)" : "") + "\n";
  out += "elements that no work covers: " + std::to_string(r.Uncovered.size()) + "\n";
  for (const Element& e : r.Uncovered)
    out += "  " + std::to_string(e.Id) + "  " + (e.Guid.empty() ? std::string("(no GUID)") : e.Guid) +
           (e.Name.empty() ? "" : "  " + Quoted(e.Name)) + "\n";
  out += "works that no element carries: " + std::to_string(r.Uncarried.size()) + "\n";
  for (const Work& w : r.Uncarried)
    out += "  project " + std::to_string(w.Project) + " work " + std::to_string(w.Id) + "  " + Quoted(w.Name) +
           (w.Stage.empty() ? "" : " (" + w.Stage + ")") + "\n";
  if (r.PlanChecked) {
    out += "works whose plan has no days: " + std::to_string(r.WithoutDays.size()) + "\n";
    for (const Work& w : r.WithoutDays)
      out += "  project " + std::to_string(w.Project) + " work " + std::to_string(w.Id) + "  " + Quoted(w.Name) +
             (w.Stage.empty() ? "" : " (" + w.Stage + ")") + "\n";
  } else {
    // An RZK schedule prints the heading with a reason in place of a count, so the reader does not
    // take a zero for a result.
    out += "works whose plan has no days: not checked (an RZK file alone has no plan)\n";
  }
  out += r.Links() ? "everything links\n" : "schedule and model do not fully link\n";
  return out;
}

// Writes one row per finding under the eight-column header; columns that do not apply to a finding
// stay empty.
std::string Csv(const Report& r) {
  std::string out = "kind,project,work_id,work,guid,element_id,name,detail\n";
  auto row = [&](const std::string& kind, int project, const std::string& workId, const std::string& work,
                 const std::string& guid, const std::string& element, const std::string& name,
                 const std::string& detail) {
    // Project 0 is written as an empty field, so element rows, which belong to no project, show
    // nothing there.
    out += CsvField(kind) + "," + (project ? std::to_string(project) : std::string()) + "," + CsvField(workId) + "," +
           CsvField(work) + "," + CsvField(guid) + "," + CsvField(element) + "," + CsvField(name) + "," +
           CsvField(detail) + "\n";
  };
  for (const ProjectCount& p : r.Projects) {
    // Each project's figures become rows of kind "project count", with "name=value" in the detail
    // column, for example works=4.
    const std::pair<const char*, int> counts[] = {
        {"works", p.Works},       {"works carried", p.Carried}, {"works with days", p.WithDays},
        {"elements", p.Elements}, {"rzk lines", p.RzkLines},    {"rzk guids missing", p.RzkMissing}};
    for (const auto& [what, n] : counts) {
      // Without a plan the days count is left out, in the same way as in Text.
      if (!r.PlanChecked && std::string(what) == "works with days") continue;
      row("project count", p.Project, "", "", "", "", p.Name, std::string(what) + "=" + std::to_string(n));
    }
    // The path that could not be opened goes in the detail column.
    if (!p.RzkFound) row("rzk file not found", p.Project, "", "", "", "", p.Name, p.RzkFile);
  }
  for (const MissingGuid& g : r.MissingGuids)
    row("rzk guid missing in model", g.Project, "", "", g.Guid, "", "", g.RzkFile + ":" + std::to_string(g.Line));
  for (const Element& e : r.Uncovered) row("element without work", 0, "", "", e.Guid, std::to_string(e.Id), e.Name, "");
  for (const Work& w : r.Uncarried)
    row("work without element", w.Project, std::to_string(w.Id), w.Name, "", "", "", w.Stage);
  for (const Work& w : r.WithoutDays)
    row("work without days", w.Project, std::to_string(w.Id), w.Name, "", "", "", w.Stage);
  return out;
}

}  // namespace linkcheck
