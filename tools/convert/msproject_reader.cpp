// MS Project's XML file (namespace http://schemas.microsoft.com/project), read with the
// project's own XML layer (libxml2 natively, MSXML on Windows): the tasks in file order with
// their outline, dates, progress and custom fields, and the assignments' timephased work.
#include <fstream>
#include <map>
#include <set>

#include "platform/os/os.h"
#include "platform/xml/xml.h"
#include "schedule_files.h"
#include "source_schedule.h"

namespace convert {

namespace {

// Looked for in the raw bytes of the root's start tag, because the XML layer's root check here
// compares only the element's name.
constexpr std::string_view kNamespace = "http://schemas.microsoft.com/project";

std::string Utf8(const WideString& text) { return os::WideToUtf8(text); }

// Text of the named child, converted to UTF-8 but not trimmed: callers trim keys, numbers and
// dates, while a task's Name is kept as written.
std::string Text(const xml::XmlElement& e, const char16_t* name) { return Utf8(e.ChildText(name)); }

// Strips spaces, tabs, CR and LF from both ends; the back goes first, so an all-blank text is
// already empty when the front loop runs. Example: " 12\r\n" gives "12".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
    ++start;
  return text.substr(start);
}

// The whole text as a decimal integer, else `fallback`: stoll must consume every character, so
// "3x" falls back, and empty or out-of-range text makes stoll throw, which also falls back.
long long Number(const std::string& text, long long fallback) {
  try {
    size_t used = 0;
    const long long value = std::stoll(text, &used);
    return used == text.size() ? value : fallback;
  } catch (...) {
    return fallback;
  }
}

// The start tag of the root names MS Project's namespace.
bool NamesProjectNamespace(const std::string& path) {
  std::ifstream in(ifctools::PathOfUtf8(path), std::ios::binary);
  // Only the first 8192 bytes are searched, so a root start tag beyond them is not found and the
  // file counts as foreign; a shorter file shrinks `head` to the bytes actually read.
  std::string head(8192, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  // UTF-16 files: look at the low bytes only.
  if (head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'))) {
    std::string narrow;
    for (char c : head)
      if (c) narrow += c;
    head = narrow;
  }
  // The first "<Project" in the head is taken as the root's start tag. The namespace must appear
  // between it and the next '>', or in the rest of the head when no '>' follows.
  const size_t root = head.find("<Project");
  if (root == std::string::npos) return false;
  const size_t end = head.find('>', root);
  return head.substr(root, end == std::string::npos ? std::string::npos : end - root).find(kNamespace) !=
         std::string::npos;
}

// A task as read, before the outline is known: Level and Summary later decide whether it becomes a
// work or a holder of others, and its date texts are parsed only for works, so summary rows may
// lack dates.
struct RawTask {
  std::string Uid;
  int Level = 1;
  bool Summary = false;
  SourceTask Task;
  std::string StartText, FinishText;
};

}  // namespace

// Works in passes over one parsed document: header dates, custom-field definitions, tasks in file
// order, the assignments' timephased work, then the outline. Any error returns false with `out`
// untouched, because it is assigned only at the very end.
bool ReadMsProjectXml(const std::string& path, SourceSchedule& out, std::string& error) {
  xml::XmlDocument doc;
  if (!doc.LoadForReading(os::Utf8ToWide(path))) {
    // ReadSourceSchedule sends here every file that does not begin with ERMHDR, hence a message
    // that names both formats.
    error = path + ": is neither an MS Project XML file nor a P6 XER file (it is not well-formed XML)";
    return false;
  }
  const xml::XmlElement root = doc.Root();
  if (root.Name() != u"Project" || !NamesProjectNamespace(path)) {
    error = path + ": is not an MS Project XML file (its root is not a Project element in the namespace " +
            std::string(kNamespace) + ")";
    return false;
  }
  SourceSchedule schedule;
  schedule.Format = "MS Project XML";
  schedule.Name = Trimmed(Text(root, u"Title"));
  if (schedule.Name.empty()) schedule.Name = Trimmed(Text(root, u"Name"));
  // StatusDate wins. CurrentDate serves only when StatusDate is empty, "NA" or no date, and then a
  // note tells the planner so. When neither is usable, StatusDate stays empty.
  for (const char16_t* field : {u"StatusDate", u"CurrentDate"}) {
    const std::string text = Trimmed(Text(root, field));
    Minutes when;
    if (!text.empty() && text != "NA" && ParseDateTime(text, when)) {
      schedule.StatusDate = when;
      if (std::u16string_view(field) == u"CurrentDate")
        schedule.Notes.push_back("the file has no status date: its current date " + FormatDate(when) +
                                 " places the percentages complete");
      break;
    }
  }

  // Custom fields: the field's own name ("Text1") and the planner's alias ("IFC GUIDs").
  std::map<std::string, std::vector<std::string>> fieldNames;
  // Each FieldID maps to the field's own name and to its alias, whichever are present. Every task
  // value is then stored under each name, so SourceTask::Field finds it by either, "Text1" or "IFC
  // GUIDs".
  for (const xml::XmlElement& a : root.Child(u"ExtendedAttributes").Children()) {
    const std::string id = Trimmed(Text(a, u"FieldID"));
    std::vector<std::string>& names = fieldNames[id];
    for (const char16_t* item : {u"FieldName", u"Alias"}) {
      const std::string name = Trimmed(Text(a, item));
      if (!name.empty()) {
        names.push_back(name);
        schedule.FieldNames.push_back(name);
      }
    }
  }

  std::vector<RawTask> raw;
  std::set<std::string> uids;
  size_t inactive = 0;
  for (const xml::XmlElement& t : root.Child(u"Tasks").Children()) {
    RawTask r;
    r.Uid = Trimmed(Text(t, u"UID"));
    SourceTask& task = r.Task;
    task.Id = r.Uid;
    task.Code = Trimmed(Text(t, u"ID"));
    task.Name = Text(t, u"Name");
    // The UID is checked before blank and inactive rows are skipped, so those rows also need a UID
    // and may not repeat one.
    if (r.Uid.empty()) {
      error = path + ": a task without a UID (" + task.Describe() + ")";
      return false;
    }
    if (!uids.insert(r.Uid).second) {
      error = path + ": two tasks have the UID " + r.Uid + " (the second is " + task.Describe() + ")";
      return false;
    }
    if (Trimmed(Text(t, u"IsNull")) == "1") continue;              // a blank row
    if (Trimmed(Text(t, u"Active")) == "0") {                      // an inactive task does not happen
      ++inactive;
      continue;
    }
    // A missing or non-integer OutlineLevel counts as 1. UID 0, or a level of 0 or less, marks the
    // project's own summary, which is dropped.
    r.Level = static_cast<int>(Number(Trimmed(Text(t, u"OutlineLevel")), 1));
    if (r.Uid == "0" || r.Level <= 0) continue;                     // the project's own summary task
    r.Summary = Trimmed(Text(t, u"Summary")) == "1";
    task.Wbs = Trimmed(Text(t, u"WBS"));
    task.Milestone = Trimmed(Text(t, u"Milestone")) == "1";
    r.StartText = Trimmed(Text(t, u"Start"));
    r.FinishText = Trimmed(Text(t, u"Finish"));
    const std::string percent = Trimmed(Text(t, u"PercentComplete"));
    // An integer percentage clamped to 0..100; text that is not wholly an integer counts as 0.
    task.PercentComplete = static_cast<double>(std::min(100LL, std::max(0LL, Number(percent, 0))));
    // Actual dates are optional and "NA" means none, but a text that is present and is no date
    // fails the whole read.
    for (const auto& [item, target] : {std::make_pair(u"ActualStart", &task.ActualStart),
                                       std::make_pair(u"ActualFinish", &task.ActualFinish)}) {
      const std::string text = Trimmed(Text(t, item));
      Minutes when;
      if (!text.empty() && text != "NA") {
        if (!ParseDateTime(text, when)) {
          error = path + ": " + task.Describe() + " has the date \"" + text + "\", which is no date between 1900 and 2199";
          return false;
        }
        *target = when;
      }
    }
    for (const xml::XmlElement& a : t.Children()) {
      if (a.Name() != u"ExtendedAttribute") continue;
      const auto names = fieldNames.find(Trimmed(Text(a, u"FieldID")));
      // Values of attributes whose FieldID the header never defined are ignored.
      if (names == fieldNames.end()) continue;
      const std::string value = Text(a, u"Value");
      for (const std::string& name : names->second) task.Fields.emplace_back(name, value);
    }
    raw.push_back(std::move(r));
  }

  if (inactive)
    schedule.Notes.push_back(std::to_string(inactive) + (inactive == 1 ? " inactive task is" : " inactive tasks are") +
                             " left out");

  // Timephased work of the assignments: remaining (type 1) and actual (type 2) work.
  std::map<std::string, size_t> taskOfUid;
  // Indexes `raw` by UID. Blank, inactive and project-summary tasks are not in `raw`, so their
  // assignments find nothing and are skipped.
  for (size_t i = 0; i < raw.size(); ++i) taskOfUid[raw[i].Uid] = i;
  for (const xml::XmlElement& a : root.Child(u"Assignments").Children()) {
    const auto found = taskOfUid.find(Trimmed(Text(a, u"TaskUID")));
    if (found == taskOfUid.end()) continue;
    for (const xml::XmlElement& d : a.Children()) {
      if (d.Name() != u"TimephasedData") continue;
      const std::string type = Trimmed(Text(d, u"Type"));
      // Only types 1 and 2 are kept, both in the same list. A slice whose dates or duration do not
      // parse, or whose amount is zero or less, is dropped without an error.
      if (type != "1" && type != "2") continue;
      WorkSlice slice;
      if (!ParseDateTime(Trimmed(Text(d, u"Start")), slice.Start) ||
          !ParseDateTime(Trimmed(Text(d, u"Finish")), slice.Finish) ||
          !ParseDuration(Trimmed(Text(d, u"Value")), slice.Amount) || slice.Amount <= 0)
        continue;
      raw[found->second].Task.Work.push_back(slice);
    }
  }

  // The outline: a task is a summary when the file says so or the next task lies below it.
  std::vector<std::string> holders;  // names of the summary tasks above, by outline level
  for (size_t i = 0; i < raw.size(); ++i) {
    RawTask& r = raw[i];
    // A task counts as a summary when the file flags it or when the next kept row has a deeper
    // level.
    const bool summary = r.Summary || (i + 1 < raw.size() && raw[i + 1].Level > r.Level);
    // `holders` is a stack indexed by depth, where depth 0 is level 1. Example: Rohbau (level 1),
    // Erdgeschoss (level 2) and a task (level 3) give [Rohbau, Erdgeschoss]. A later Obergeschoss
    // at level 2 cuts the stack to [Rohbau] and pushes itself, giving [Rohbau, Obergeschoss].
    const size_t depth = static_cast<size_t>(std::max(1, r.Level)) - 1;
    if (holders.size() > depth) holders.resize(depth);
    if (summary) {
      while (holders.size() < depth) holders.push_back(std::string());
      holders.push_back(Trimmed(r.Task.Name));
      continue;
    }
    SourceTask& task = r.Task;
    for (const std::string& h : holders)
      if (!h.empty()) task.Path.push_back(h);
    // Dates are required only of works. A missing start is reported before a missing finish.
    if (r.StartText.empty() || r.FinishText.empty() || r.StartText == "NA" || r.FinishText == "NA") {
      error = path + ": " + task.Describe() + " has no " +
              (r.StartText.empty() || r.StartText == "NA" ? "start" : "finish") + " date";
      return false;
    }
    for (const std::string* text : {&r.StartText, &r.FinishText}) {
      // Pointer identity picks Start or Finish as the target.
      Minutes& when = text == &r.StartText ? task.Start : task.Finish;
      if (!ParseDateTime(*text, when)) {
        error = path + ": " + task.Describe() + " has the date \"" + *text + "\", which is no date between 1900 and 2199";
        return false;
      }
    }
    // Equal start and finish pass, as milestones and zero-duration tasks need.
    if (task.Finish < task.Start) {
      error = path + ": " + task.Describe() + " finishes (" + r.FinishText + ") before it starts (" + r.StartText + ")";
      return false;
    }
    schedule.Tasks.push_back(std::move(task));
  }
  out = std::move(schedule);
  return true;
}

}  // namespace convert
