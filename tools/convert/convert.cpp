/*
 * Turns a parsed source schedule into the plug-in's schedule set and writes it. Convert reads the
 * schedule, the optional model and the optional rules file, and hands them to MapSchedule. It then
 * refuses output paths that are one of the input files, saves the set, and ReportText summarises
 * the finished ConvertResult. MapSchedule numbers calendar days from the earliest task start and
 * gives each task one work with a stage, a catalogue entry per kind and an optional progress
 * curve. It then links works to model GUIDs from a task field or from rules.
 */
#include "convert.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace convert {

namespace {

// The plug-in's day table: one int32 per work and day (TProjectModel::kMaxDayCells).
constexpr int64_t kMaxDayCells = int64_t{1} << 28;
// Ceiling on the (task, element) pairs that rules produce, counted before duplicates are removed;
// MapSchedule fails past it.
constexpr size_t kMaxRzkLines = 5000000;

// Colours (0x00BBGGRR) and opacities of the catalogue's entries, in turn; the planner changes
// them later in the tasks editor.
constexpr int32_t Bgr(uint32_t r, uint32_t g, uint32_t b) {
  // Red goes in the low byte and blue in the third, so Bgr(196, 92, 68) is 0x00445CC4.
  return static_cast<int32_t>((b << 16) | (g << 8) | r);
}
struct PaletteEntry {
  int32_t Colour;
  int Opacity;
};
// Twelve entries, handed out by catalogue position modulo their count, so the thirteenth kind
// reuses the first colour.
constexpr PaletteEntry kPalette[] = {
    {Bgr(196, 92, 68), 100},   {Bgr(86, 140, 204), 80},   {Bgr(112, 172, 88), 100},
    {Bgr(224, 172, 60), 100},  {Bgr(150, 110, 186), 100}, {Bgr(72, 170, 170), 80},
    {Bgr(232, 128, 64), 100},  {Bgr(150, 150, 150), 100}, {Bgr(188, 150, 108), 100},
    {Bgr(98, 118, 204), 100},  {Bgr(206, 110, 150), 100}, {Bgr(142, 180, 56), 100},
};
constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// Strips spaces, tabs, CR and LF from both ends only; an all-blank input gives an empty string.
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

// Compares ignoring ASCII case, so --kind-field trade finds a field named Trade.
bool HasField(const SourceSchedule& s, const std::string& name) {
  for (const std::string& f : s.FieldNames)
    if (SameAsciiCase(f, name)) return true;
  return false;
}

// Field names for error messages, comma-separated in their first order; exact repeats collapse,
// names differing only in case both appear, and no fields gives "none".
std::string FieldList(const SourceSchedule& s) {
  std::string list;
  std::set<std::string> seen;
  for (const std::string& f : s.FieldNames)
    if (seen.insert(f).second) list += (list.empty() ? "" : ", ") + f;
  return list.empty() ? "none" : list;
}

// The task's last day: a finish at midnight ends the day before.
int64_t LastDayOf(const SourceTask& t) {
  // A milestone occupies just its start day, whatever its finish.
  if (t.Milestone) return DayOf(t.Start);
  int64_t day = DayOf(t.Finish);
  // Example: start on day 10 at 08:00 and finish on day 12 at 00:00 (a multiple of 1440 minutes)
  // give last day 11; a zero-length task at midnight keeps its day because Finish must exceed
  // Start.
  if (t.Finish > t.Start && t.Finish % 1440 == 0) --day;
  // The max keeps the last day from falling before the start day, so every work spans at least one
  // day.
  return std::max(day, DayOf(t.Start));
}

// Cumulative percentages from the first day to the last; empty for even progress.
std::vector<double> ProgressOf(const SourceTask& t, int64_t beg, int64_t fin, std::optional<int64_t> statusDay,
                               int64_t day0) {
  // n counts the days beg..fin inclusive and is at least 1, because LastDayOf never precedes the
  // start day; the result is either n values or empty. Timephased work wins when its total is
  // positive; otherwise a percentage curve needs a usable status day.
  const int64_t n = fin - beg + 1;
  std::vector<double> values;
  double total = 0;
  for (const WorkSlice& w : t.Work) total += w.Amount;
  if (total > 0) {
    // Timephased work: MS Project writes a day's work from one working start to the next, so
    // a slice belongs to the day it starts on; a longer slice is spread over its whole days.
    std::vector<double> perDay(static_cast<size_t>(n), 0.0);
    for (const WorkSlice& w : t.Work) {
      // Slice length rounds to the nearest whole day, at least one: a 9-hour slice (540 minutes)
      // gives (540+720)/1440 = 0, so 1 day; 36 hours gives 2. Negative spans count as zero.
      const int64_t length = std::max<int64_t>(1, (std::max<Minutes>(0, w.Finish - w.Start) + 720) / 1440);
      int64_t first = DayOf(w.Start) - day0, last = first + length - 1;
      // Slices outside the task are clamped onto its first or last day, so all of the total lands
      // in perDay and the running sum reaches total.
      first = std::clamp(first, beg, fin);
      last = std::clamp(last, first, fin);
      // Even share per covered day: 16 hours over days 3..4 puts 8 on each.
      const double share = w.Amount / static_cast<double>(last - first + 1);
      for (int64_t d = first; d <= last; ++d) perDay[static_cast<size_t>(d - beg)] += share;
    }
    double done = 0;
    for (int64_t i = 0; i < n; ++i) {
      done += perDay[static_cast<size_t>(i)];
      // Percent to one decimal, capped at 100: a third of the total done gives round(333.3)/10 =
      // 33.3.
      values.push_back(std::min(100.0, std::round(done * 1000.0 / total) / 10.0));
    }
    // Forces the curve to end at exactly 100 even when floating sums or rounding left it at 99.9.
    values.back() = 100;
    return values;
  }
  const double pct = t.PercentComplete;
  // Needs 0 < pct < 100 and a status day from the task's first day up to, but not on, its last; s
  // < fin keeps fin - s above zero for the second division.
  if (pct > 0 && pct < 100 && statusDay && *statusDay >= beg && *statusDay < fin) {
    // Even up to the percentage on the status day, then even to the finish.
    const int64_t s = *statusDay;
    for (int64_t d = beg; d <= fin; ++d) {
      // Example: beg 0, fin 9, status day 4, 50 %: day 0 gives 10, day 4 gives 50, day 5 gives 60,
      // day 9 gives 100.
      const double v = d <= s ? pct * static_cast<double>(d - beg + 1) / static_cast<double>(s - beg + 1)
                              : pct + (100 - pct) * static_cast<double>(d - s) / static_cast<double>(fin - s);
      values.push_back(std::round(v * 10.0) / 10.0);
    }
    values.back() = 100;
    return values;
  }
  // Reached with no work, with a finished or unstarted task, or with no status day inside the
  // task.
  return values;
}

// Splits on ; , | and whitespace; runs of separators give no empty items, so "A;;B " yields A and
// B, and an empty text yields none.
std::vector<std::string> SplitGuids(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '|') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace

// Fills result.Set, result.Links, FirstDay, LastDay and Notes; result.Source is left to the
// caller. A null model skips GUID checks, and a null rules pointer with no GUID field gives link
// mode "none".
bool MapSchedule(const SourceSchedule& source, const ConvertOptions& options,
                 const std::vector<ModelElement>* model, const std::vector<LinkRule>* rules,
                 ConvertResult& result, std::string& error) {
  // Also a precondition for day0, which is seeded from the first task.
  if (source.Tasks.empty()) {
    error = "the schedule has no work tasks (only summaries, or nothing)";
    return false;
  }
  // Both named fields are checked before any work is built, and the message lists the fields the
  // file has.
  for (const auto& [option, name] : {std::make_pair("--kind-field", options.KindField),
                                     std::make_pair("--guid-field", options.GuidField)})
    if (!name.empty() && !HasField(source, name)) {
      error = std::string(option) + ": the file has no field \"" + name + "\" (its fields: " + FieldList(source) + ")";
      return false;
    }

  ifctools::ScheduleSet set;
  set.Language = options.Language;
  set.Base = options.Base;

  // Days: calendar days from the earliest start.
  int64_t day0 = DayOf(source.Tasks.front().Start), last = 0;
  for (const SourceTask& t : source.Tasks) day0 = std::min(day0, DayOf(t.Start));
  for (const SourceTask& t : source.Tasks) last = std::max(last, LastDayOf(t) - day0);
  const int64_t days = last + 1;
  // kMaxDays is 36525, so a span of 36526 days or more is refused.
  if (days > kMaxDays) {
    error = "the schedule runs " + std::to_string(days) + " days, from " + FormatDate(day0 * 1440) + " to " +
            FormatDate((day0 + last) * 1440) + "; more than " + std::to_string(kMaxDays) +
            " days (100 years) is taken for a damaged file";
    return false;
  }
  // One row more than the task count: 1,000,000 tasks over 268 days need 268,000,268 cells, under
  // 2^28 (268,435,456), while 269 days exceed it.
  if (static_cast<int64_t>(source.Tasks.size() + 1) * days > kMaxDayCells) {
    error = "the schedule's " + std::to_string(source.Tasks.size()) + " works over " + std::to_string(days) +
            " days need a larger day table than the plug-in holds (" + std::to_string(kMaxDayCells) + " cells)";
    return false;
  }
  // The last day index is stored as the set's CriticalPath.
  set.CriticalPath = static_cast<int>(last);
  // A status date from the command line overrides the file's own.
  const std::optional<Minutes> status = options.StatusDate ? options.StatusDate : source.StatusDate;
  std::optional<int64_t> statusDay;
  if (status) statusDay = DayOf(*status) - day0;
  // Day1 and Day2 take the status day only inside the schedule; ProgressOf still receives it and
  // checks it against each task's days.
  if (statusDay && *statusDay >= 0 && *statusDay <= last) set.Day1 = set.Day2 = static_cast<int>(*statusDay);

  // Stages, catalogue and works.
  std::map<std::string, int> stageOf;
  std::map<std::string, int> codeOf;
  for (size_t i = 0; i < source.Tasks.size(); ++i) {
    const SourceTask& t = source.Tasks[i];
    ifctools::SetWork& w = set.Works.emplace_back();
    // Work ids are 1-based task positions; the RZK lines below use the same i + 1.
    w.Id = static_cast<int>(i) + 1;
    w.Name = t.Name;
    std::string path;
    for (const std::string& p : t.Path) path += (path.empty() ? "" : " / ") + p;
    if (!path.empty()) {
      auto [at, added] = stageOf.emplace(path, static_cast<int>(set.Stages.size()) + 1);
      if (added) set.Stages.push_back(path);
      w.Stage = at->second;
    }
    // Kind is the trimmed field value, or the trimmed task name when no field is set or the value
    // is blank for this task.
    std::string kind = options.KindField.empty() ? std::string() : Trim(t.Field(options.KindField));
    if (kind.empty()) kind = Trim(t.Name);
    // Catalogue codes are 1-based in first-seen order, so code - 1 indexes set.Catalogue, and a
    // repeated kind reuses its entry and colour.
    auto [entry, added] = codeOf.emplace(kind, static_cast<int>(set.Catalogue.size()) + 1);
    if (added) {
      const PaletteEntry& p = kPalette[set.Catalogue.size() % kPaletteSize];
      set.Catalogue.push_back({entry->second, kind, p.Colour, p.Opacity, false, true});
    }
    w.Code = entry->second;
    w.Opacity = set.Catalogue[static_cast<size_t>(entry->second) - 1].Opacity;
    // beg and fin are day offsets from day0, both within 0..last.
    const int64_t beg = DayOf(t.Start) - day0, fin = LastDayOf(t) - day0;
    w.Beg = static_cast<int>(beg);
    w.Fin = static_cast<int>(fin);
    w.Values = ProgressOf(t, beg, fin, statusDay, day0);
  }

  // Links.
  LinkReport& links = result.Links;
  // GUID to element index; elements without a GUID are left out and a repeated GUID keeps its
  // first element, so ModelElements counts distinct GUIDs.
  std::unordered_map<std::string, size_t> elementOf;
  if (model) {
    links.ModelChecked = true;
    for (size_t e = 0; e < model->size(); ++e)
      if (!(*model)[e].Guid.empty()) elementOf.emplace((*model)[e].Guid, e);
    links.ModelElements = elementOf.size();
  }
  std::vector<std::vector<std::string>> guidsOf(source.Tasks.size());
  // Field mode: with a model, GUIDs it lacks go to MissingGuids (exit status 1) and are not
  // linked; without a model every listed GUID is kept unchecked.
  if (!options.GuidField.empty()) {
    links.Mode = "task field \"" + options.GuidField + "\"";
    for (size_t i = 0; i < source.Tasks.size(); ++i)
      for (std::string& g : SplitGuids(source.Tasks[i].Field(options.GuidField))) {
        if (model && !elementOf.count(g)) links.MissingGuids.push_back({g, source.Tasks[i].Describe()});
        else guidsOf[i].push_back(std::move(g));
      }
  } else if (rules) {
    links.Mode = "rules file " + options.RulesPath;
    size_t pairs = 0;
    // Each rule pairs every matching task with every matching element that has a GUID; a rule
    // matching no task, or no element, is reported as idle.
    for (const LinkRule& rule : *rules) {
      std::vector<size_t> tasks, elements;
      for (size_t i = 0; i < source.Tasks.size(); ++i)
        if (TaskMatches(rule, source.Tasks[i])) tasks.push_back(i);
      if (model)
        for (size_t e = 0; e < model->size(); ++e)
          if (!(*model)[e].Guid.empty() && ElementMatches(rule, (*model)[e])) elements.push_back(e);
      if (tasks.empty() || elements.empty())
        links.IdleRules.push_back("line " + std::to_string(rule.Line) + " (" + rule.Text + "): " +
                                  (tasks.empty() ? "no task matches" : "no model element matches"));
      // A rule as wide as "every task -> every element" would make a file no one can use.
      pairs += tasks.size() * elements.size();
      if (pairs > kMaxRzkLines) {
        error = options.RulesPath + ": the rules link more than " + std::to_string(kMaxRzkLines) +
                " task and element pairs (line " + std::to_string(rule.Line) + " matches " +
                std::to_string(tasks.size()) + " tasks and " + std::to_string(elements.size()) + " elements)";
        return false;
      }
      for (size_t i : tasks)
        for (size_t e : elements) guidsOf[i].push_back((*model)[e].Guid);
    }
  } else {
    links.Mode = "none";
  }
  // A GUID is written once per work even when listed twice, but a GUID on several works gives one
  // line per work; linked counts distinct GUIDs over all works.
  std::unordered_set<std::string> linked;
  for (size_t i = 0; i < guidsOf.size(); ++i) {
    std::unordered_set<std::string> seen;
    for (const std::string& g : guidsOf[i])
      if (seen.insert(g).second) {
        set.Rzk.push_back({static_cast<int>(i) + 1, g});
        linked.insert(g);
      }
    // A work counts as linked when at least one GUID survived; otherwise it is listed by its
    // 1-based number.
    if (seen.empty()) links.WorksWithoutElements.push_back("work " + std::to_string(i + 1) + ": " + source.Tasks[i].Describe());
    else ++links.WorksLinked;
  }
  links.Lines = set.Rzk.size();
  links.Elements = linked.size();

  // Dates of day 0 and of the last day, formatted from their midnight minute.
  result.FirstDay = FormatDate(day0 * 1440);
  result.LastDay = FormatDate((day0 + last) * 1440);
  result.Notes = source.Notes;
  // Only when there is no status date at all: one note if any task under way lacks timephased
  // work, since such tasks fall back to even progress.
  if (!options.StatusDate && !source.StatusDate)
    for (const SourceTask& t : source.Tasks)
      if (t.PercentComplete > 0 && t.PercentComplete < 100 && t.Work.empty()) {
        result.Notes.push_back("tasks under way, but no status date: their progress is even (--status-date places it)");
        break;
      }
  result.Set = std::move(set);
  return true;
}

bool Convert(const ConvertOptions& options, ConvertResult& result, std::string& error,
             const std::function<void(const std::string& phase)>& progress) {
  auto phase = [&](const std::string& what) {
    if (progress) progress(what);
  };
  // Only one link source may be chosen; rules need the model because they select elements by its
  // data.
  if (!options.GuidField.empty() && !options.RulesPath.empty()) {
    error = "choose one way to link: --guid-field or --rules";
    return false;
  }
  if (!options.RulesPath.empty() && options.ModelPath.empty()) {
    error = "--rules needs the model (--model) whose elements the rules choose";
    return false;
  }
  // Everything is built in out and moved into result only after the files are saved, so a failure
  // leaves result untouched.
  ConvertResult out;
  phase("reading " + options.Input);
  if (!ReadSourceSchedule(options.Input, options.CodePage, out.Source, error)) return false;

  std::vector<ModelElement> model;
  if (!options.ModelPath.empty()) phase("reading the model " + options.ModelPath);
  if (!options.ModelPath.empty() && !ReadModelElements(options.ModelPath, model, error)) return false;
  std::vector<LinkRule> rules;
  if (!options.RulesPath.empty()) {
    // Reads the whole rules file as bytes; bad() catches a read error after a successful open.
    std::ifstream in(ifctools::PathOfUtf8(options.RulesPath), std::ios::binary);
    if (!in.is_open()) {
      error = options.RulesPath + ": cannot be read";
      return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      error = options.RulesPath + ": cannot be read";
      return false;
    }
    // ParseRules' message gets the rules path as a prefix.
    if (!ParseRules(text, rules, error)) {
      error = options.RulesPath + ": " + error;
      return false;
    }
  }
  phase("making " + std::to_string(out.Source.Tasks.size()) + " works and their links");
  // An absent model or rules file becomes a null pointer, which MapSchedule uses to choose its
  // link mode.
  if (!MapSchedule(out.Source, options, options.ModelPath.empty() ? nullptr : &model,
                   options.RulesPath.empty() ? nullptr : &rules, out, error))
    return false;

  std::string project = options.Project;
  // The default project name is the input's stem: "site/plan.xml" gives "plan".
  if (project.empty()) project = ifctools::Utf8OfPath(ifctools::PathOfUtf8(options.Input).stem());
  if (!ifctools::IsPlainName(project)) {
    error = "the project name \"" + project + "\" is no plain file name; choose one with --project";
    return false;
  }
  // The set must not take the place of a file it was made from.
  {
    namespace fs = std::filesystem;
    std::error_code ec;
    // base is the absolute output folder joined with the database name; the three targets are the
    // database XML and the project's XML and RZK files named in the usage text.
    const fs::path base = fs::absolute(ifctools::PathOfUtf8(options.OutFolder), ec) / ifctools::PathOfUtf8(options.Base);
    const fs::path targets[] = {base / ifctools::PathOfUtf8(options.Base + ".xml"),
                                base / ifctools::PathOfUtf8(project) / ifctools::PathOfUtf8(project + ".xml"),
                                base / ifctools::PathOfUtf8(project) / ifctools::PathOfUtf8(project + ".rzk")};
    for (const std::string& source : {options.Input, options.ModelPath, options.RulesPath}) {
      if (source.empty()) continue;
      for (const fs::path& target : targets)
        if (fs::exists(target, ec) && fs::equivalent(ifctools::PathOfUtf8(source), target, ec)) {
          error = ifctools::Utf8OfPath(target) + " is the file " + source +
                  " that the set is made from; choose another output folder";
          return false;
        }
    }
  }
  phase("writing the schedule set");
  // Reached only after every check passed, so bad input writes nothing.
  if (!ifctools::SaveScheduleSet(ifctools::WriteScheduleSet(out.Set), options.OutFolder, options.Base, project,
                                 out.ProjectPath, error))
    return false;
  result = std::move(out);
  return true;
}

std::string ReportText(const ConvertResult& r) {
  const ifctools::ScheduleSet& s = r.Set;
  std::string text;
  // Summary of the schedule read and the set written, then the links, then the notes.
  text += "Read " + r.Source.Format + (r.Source.Name.empty() ? "" : " \"" + r.Source.Name + "\"") + ": " +
          std::to_string(r.Source.Tasks.size()) + " work tasks\n";
  text += "Wrote " + r.ProjectPath + "\n";
  text += "  " + std::to_string(s.Works.size()) + " works on " + std::to_string(s.Stages.size()) + " stages, " +
          std::to_string(s.Catalogue.size()) + " catalogue entries\n";
  text += "  days 0 to " + std::to_string(s.CriticalPath) + " (" + r.FirstDay + " to " + r.LastDay + ")";
  if (s.Day1 || s.Day2) text += ", status day " + std::to_string(s.Day1);
  text += "\n";
  size_t curves = 0;
  // Works with a non-empty Values curve follow the file's progress; the rest use even progress.
  for (const auto& w : s.Works) curves += w.Values.empty() ? 0 : 1;
  text += "  progress: " + std::to_string(s.Works.size() - curves) + " even, " + std::to_string(curves) +
          " following the file's progress\n";
  const LinkReport& l = r.Links;
  text += "Links to the model: " + l.Mode + "\n";
  // Link counts and lists appear only when a link mode was chosen.
  if (l.Mode != "none") {
    text += "  " + std::to_string(l.Lines) + " RZK lines: " + std::to_string(l.WorksLinked) + " works carry " +
            std::to_string(l.Elements) + " elements";
    if (l.ModelChecked) text += " of the model's " + std::to_string(l.ModelElements);
    else text += " (no --model: the GUIDs are not checked)";
    text += "\n";
    if (!l.WorksWithoutElements.empty()) {
      text += "  " + std::to_string(l.WorksWithoutElements.size()) + " works without elements:\n";
      // At most 20 works without elements are listed, then "..." stands for the rest.
      for (size_t i = 0; i < l.WorksWithoutElements.size() && i < 20; ++i)
        text += "    " + l.WorksWithoutElements[i] + "\n";
      if (l.WorksWithoutElements.size() > 20) text += "    ...\n";
    }
    for (const std::string& idle : l.IdleRules) text += "  rule " + idle + "\n";
    if (!l.MissingGuids.empty()) {
      text += "  " + std::to_string(l.MissingGuids.size()) + " GUIDs the model lacks (left out of the RZK file):\n";
      // Every missing GUID is listed with its task, with no cap.
      for (const auto& m : l.MissingGuids) text += "    " + m.Guid + " of " + m.Task + "\n";
    }
  }
  for (const std::string& note : r.Notes) text += "Note: " + note + "\n";
  return text;
}

}  // namespace convert
