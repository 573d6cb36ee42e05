// Primavera P6's XER export: tab-separated text, an ERMHDR line, then per table a %T line with
// its name, a %F line with the field names and %R lines with the rows. The text is decoded
// from the code page the header names (the platform layer's converters), then read as UTF-8.
#include <algorithm>
#include <map>
#include <set>

#include "platform/os/os.h"
#include "source_schedule.h"

namespace convert {

namespace {

// Converts the bytes of a Primavera P6 XER export into a SourceSchedule, filling `out` only when
// every check passes. It picks a code page (the caller's, else one named in the ERMHDR line, else
// UTF-8 or Windows-1252), decodes the bytes into one UTF-8 string, and splits its lines into the
// wanted tables. Table rows hold string_views into that string, so every later step reads the
// decoded text without copying it. It then links PROJWBS nodes into root-first paths and gathers
// user-defined fields and activity codes by task_id. Last, it turns TASK rows into tasks and sorts
// them by WBS position, then by dates and code.
struct Table {
  // Field names are owned copies; the rows point into the decoded text, which must outlive the
  // table.
  std::vector<std::string> Fields;
  std::vector<std::vector<std::string_view>> Rows;

  // Index of the first field with this name, or -1, which Row turns into an empty value, so a
  // missing field reads like an empty cell.
  int Column(std::string_view name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
      if (Fields[i] == name) return static_cast<int>(i);
    return -1;
  }
};

// One row's value by column, empty where the row is short or the table lacks the field.
struct Row {
  // Held by reference, so a Row must not outlive the row vector it reads.
  const std::vector<std::string_view>& Values;
  std::string operator[](int column) const {
    // Rows shorter than the %F line, and columns of -1, read as empty.
    if (column < 0 || static_cast<size_t>(column) >= Values.size()) return {};
    std::string_view v = Values[static_cast<size_t>(column)];
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.remove_suffix(1);
    return std::string(v);
  }
};

// Every tab starts a new field, so empty fields are kept: "a\t\tb" gives "a", "", "b", and a line
// with no tab gives one field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return out;
}

// Checks only the shape of each sequence: the lead byte gives the count of continuation bytes (0
// to 3), and each of those must be 10xxxxxx; e.g. C3 A9 has C3 >> 5 == 6, so one continuation
// byte, and A9 & C0 == 80.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // 9 marks a byte that cannot lead a sequence; the size test rejects a sequence cut off by the
    // end of the input, while single bytes always pass it.
    if (n == 9 || i + n >= s.size() + (n ? 0 : 1)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// A header field that names a code page ("CP1252", "windows-1251", "UTF-8"); bare numbers are
// left alone there, they are versions and ids.
bool LooksLikeCodePage(std::string_view field) {
  std::string t;
  // Lowercases only ASCII letters, so "Windows-1251" matches the prefix "windows-" and then a
  // digit.
  for (char c : field) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (t == "utf-8" || t == "utf8") return true;
  for (std::string_view prefix : {"windows-", "cp", "ibm", "iso-8859-", "codepage"})
    if (t.size() > prefix.size() && t.starts_with(prefix) && t[prefix.size()] >= '0' &&
        t[prefix.size()] <= '9')
      return true;
  // "codepage" counts even without a digit after it; every other prefix needs one, and a bare
  // "1252" matches none.
  return t.starts_with("codepage");
}

}  // namespace

// A codePage of 0 means the caller chose none; on failure `error` is set and `out` is left as it
// was.
bool ReadXer(std::string_view bytes, unsigned codePage, SourceSchedule& out, std::string& error) {
  const size_t firstEnd = bytes.find('\n');
  // With no newline, the whole input is the header.
  const std::string_view header = bytes.substr(0, firstEnd);
  if (!header.starts_with("ERMHDR")) {
    error = "is not a P6 XER file (it does not begin with ERMHDR)";
    return false;
  }
  SourceSchedule schedule;
  schedule.Format = "P6 XER";

  // The code page: the planner's choice, else the header's, else UTF-8 when the bytes are.
  std::string codePageName;
  if (!codePage) {
    // The first header field that looks like a code page wins; fields after it are not looked at.
    for (std::string_view field : SplitTabs(header)) {
      while (!field.empty() && (field.back() == '\r' || field.back() == ' ')) field.remove_suffix(1);
      if (!LooksLikeCodePage(field)) continue;
      // A result of 0 means the name is unknown, which stops the read instead of falling back to a
      // guess.
      codePage = CodePageNamed(field);
      codePageName = std::string(field);
      if (!codePage) {
        error = "the header names the code page \"" + codePageName + "\", which is unknown";
        return false;
      }
      break;
    }
  }
  std::string text;
  if (!codePage) {
    // UTF-8 validity is tested on the whole file, not just the header.
    if (ValidUtf8(bytes)) {
      codePage = 65001;
    } else {
      codePage = 1252;
      schedule.Notes.push_back("the file names no code page and is not UTF-8: read as Windows-1252 "
                               "(--code-page chooses another)");
    }
  }
  // UTF-8 input is copied as it is; any other code page goes through wide text and back to UTF-8.
  if (codePage == 65001) {
    text.assign(bytes);
  } else {
    WideString wide;
    if (!os::CodePageToWide(codePage, bytes, wide)) {
      error = "the code page " + (codePageName.empty() ? std::to_string(codePage) : "\"" + codePageName + "\"") +
              " is unknown to this system";
      return false;
    }
    text = os::WideToUtf8(wide);
  }

  // Tables.
  std::map<std::string, Table> tables;
  // Tables not listed here are skipped: their %F and %R lines fall through because `current` is
  // null.
  static const std::set<std::string> kWanted = {"PROJECT", "PROJWBS", "TASK", "UDFTYPE", "UDFVALUE",
                                                "ACTVTYPE", "ACTVCODE", "TASKACTV"};
  Table* current = nullptr;
  size_t lineNumber = 0;
  // A last line without '\n' ends at the text's size, and `at` then steps past the end and stops
  // the loop.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("%T\t")) {
      const std::string name(line.substr(3));
      // operator[] creates the entry, so a table listed twice is found by its fields already being
      // set.
      current = kWanted.count(name) ? &tables[name] : nullptr;
      if (current && !current->Fields.empty()) {
        error = "line " + std::to_string(lineNumber) + ": the table " + name + " comes twice";
        return false;
      }
    } else if (line.starts_with("%F\t")) {
      if (current)
        for (std::string_view f : SplitTabs(line.substr(3))) current->Fields.emplace_back(f);
    } else if (line.starts_with("%R\t")) {
      if (current) current->Rows.push_back(SplitTabs(line.substr(3)));
    }
  }
  // count is tested first because tables["TASK"] would create an empty entry; absent tables
  // elsewhere read as empty through the same operator[].
  if (!tables.count("TASK") || tables["TASK"].Fields.empty()) {
    error = "is not a P6 XER file with activities (it has no TASK table)";
    return false;
  }

  // Projects: their names and the data date, which places the percentages complete.
  const Table& projects = tables["PROJECT"];
  for (const auto& values : projects.Rows) {
    const Row r{values};
    // Only the first project's short name is kept, and a missing column leaves it empty for the
    // next project to fill.
    if (schedule.Name.empty()) schedule.Name = r[projects.Column("proj_short_name")];
    Minutes when;
    const std::string dataDate = r[projects.Column("last_recalc_date")];
    // The first project whose last_recalc_date parses sets the status date; unparsable dates are
    // passed over, not reported.
    if (!schedule.StatusDate && !dataDate.empty() && ParseDateTime(dataDate, when)) schedule.StatusDate = when;
  }

  // The WBS tree.
  struct Node {
    std::string Parent, ShortName, Name;
    long long Seq = 0;
    bool ProjectNode = false;
  };
  std::map<std::string, Node> nodes;
  const Table& wbs = tables["PROJWBS"];
  for (const auto& values : wbs.Rows) {
    const Row r{values};
    const std::string id = r[wbs.Column("wbs_id")];
    Node n{r[wbs.Column("parent_wbs_id")], r[wbs.Column("wbs_short_name")], r[wbs.Column("wbs_name")], 0,
           r[wbs.Column("proj_node_flag")] == "Y"};
    try {
      // An empty or non-numeric seq_num throws and leaves Seq at 0; "12abc" still reads as 12.
      n.Seq = std::stoll(r[wbs.Column("seq_num")]);
    } catch (...) {
    }
    // Duplicate wbs_ids are refused, since the later lookups by id would otherwise hit just one of
    // them.
    if (!nodes.emplace(id, n).second) {
      error = "two WBS nodes have the wbs_id " + id;
      return false;
    }
  }
  // Path and order of a node: the chain up to the project's own node (left out), bounded
  // against a file whose parents go round in a circle.
  struct Place {
    std::vector<std::string> Names, Codes;
    std::vector<std::pair<long long, std::string>> Order;
  };
  std::map<std::string, Place> places;
  // Results are cached by id; std::map keeps references stable, so a returned Place stays valid as
  // more are added.
  auto placeOf = [&](const std::string& id) -> const Place& {
    auto found = places.find(id);
    if (found != places.end()) return found->second;
    Place p;
    std::string at = id;
    // At most nodes.size() + 1 steps, so a cycle of parents ends the walk instead of looping; a
    // missing parent or the project node also ends it.
    for (size_t steps = 0; steps <= nodes.size(); ++steps) {
      const auto n = nodes.find(at);
      if (n == nodes.end() || n->second.ProjectNode) break;
      // Prepending makes the lists root-first: for node C under B under the project node A, Names
      // is B, C and the WBS code becomes "B.C".
      p.Names.insert(p.Names.begin(), n->second.Name.empty() ? n->second.ShortName : n->second.Name);
      p.Codes.insert(p.Codes.begin(), n->second.ShortName);
      p.Order.insert(p.Order.begin(), {n->second.Seq, n->second.ShortName});
      at = n->second.Parent;
    }
    return places.emplace(id, std::move(p)).first->second;
  };

  // Custom fields: user-defined fields of activities and activity codes.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> fieldsOf;  // task_id -> fields
  {
    const Table& types = tables["UDFTYPE"];
    std::map<std::string, std::string> labelOf;
    for (const auto& values : types.Rows) {
      const Row r{values};
      // Only TASK labels are used for values, yet every non-empty label, whatever its table, is
      // added to FieldNames.
      if (r[types.Column("table_name")] == "TASK")
        labelOf[r[types.Column("udf_type_id")]] = r[types.Column("udf_type_label")];
      const std::string label = r[types.Column("udf_type_label")];
      if (!label.empty()) schedule.FieldNames.push_back(label);
    }
    const Table& udf = tables["UDFVALUE"];
    for (const auto& values : udf.Rows) {
      const Row r{values};
      const auto label = labelOf.find(r[udf.Column("udf_type_id")]);
      if (label == labelOf.end()) continue;
      std::string value = r[udf.Column("udf_text")];
      // udf_text wins; udf_number is used only when the text is empty.
      if (value.empty()) value = r[udf.Column("udf_number")];
      // fk_id is read as a task_id: values land in the same map the activity codes use.
      fieldsOf[r[udf.Column("fk_id")]].emplace_back(label->second, value);
    }
    const Table& actvTypes = tables["ACTVTYPE"];
    std::map<std::string, std::string> typeName;
    for (const auto& values : actvTypes.Rows) {
      const Row r{values};
      typeName[r[actvTypes.Column("actv_code_type_id")]] = r[actvTypes.Column("actv_code_type")];
      schedule.FieldNames.push_back(r[actvTypes.Column("actv_code_type")]);
    }
    const Table& codes = tables["ACTVCODE"];
    std::map<std::string, std::string> codeName;
    for (const auto& values : codes.Rows) {
      const Row r{values};
      std::string name = r[codes.Column("actv_code_name")];
      // Falls back to short_name when a code has no name.
      if (name.empty()) name = r[codes.Column("short_name")];
      codeName[r[codes.Column("actv_code_id")]] = name;
    }
    const Table& taskCodes = tables["TASKACTV"];
    for (const auto& values : taskCodes.Rows) {
      const Row r{values};
      const auto type = typeName.find(r[taskCodes.Column("actv_code_type_id")]);
      const auto code = codeName.find(r[taskCodes.Column("actv_code_id")]);
      // Assignments whose type or code is not defined above are dropped silently.
      if (type == typeName.end() || code == codeName.end()) continue;
      fieldsOf[r[taskCodes.Column("task_id")]].emplace_back(type->second, code->second);
    }
  }

  // Activities.
  const Table& tasks = tables["TASK"];
  const int cId = tasks.Column("task_id"), cCode = tasks.Column("task_code"), cName = tasks.Column("task_name"),
            cWbs = tasks.Column("wbs_id"), cType = tasks.Column("task_type"),
            cStart = tasks.Column("target_start_date"), cEnd = tasks.Column("target_end_date"),
            cEarlyStart = tasks.Column("early_start_date"), cEarlyEnd = tasks.Column("early_end_date"),
            cActStart = tasks.Column("act_start_date"), cActEnd = tasks.Column("act_end_date"),
            cRemEnd = tasks.Column("reend_date"), cPct = tasks.Column("phys_complete_pct");
  // Only task_id is required; other missing columns read as empty cells.
  if (cId < 0) {
    error = "the TASK table has no task_id field";
    return false;
  }
  struct Keyed {
    std::vector<std::pair<long long, std::string>> Order;
    SourceTask Task;
  };
  std::vector<Keyed> read;
  std::set<std::string> ids;
  size_t skipped = 0;
  for (const auto& values : tasks.Rows) {
    const Row r{values};
    Keyed k;
    SourceTask& t = k.Task;
    t.Id = r[cId];
    t.Code = r[cCode];
    t.Name = r[cName];
    if (t.Id.empty()) {
      error = t.Describe() + " has no task_id";
      return false;
    }
    // Ids are checked before summaries are skipped, so a skipped activity still clashes with a
    // later one of the same id.
    if (!ids.insert(t.Id).second) {
      error = "two activities have the task_id " + t.Id + " (the second is " + t.Describe() + ")";
      return false;
    }
    const std::string type = r[cType];
    if (type == "TT_WBS" || type == "TT_LOE") {  // summaries and level of effort: no construction
      ++skipped;
      continue;
    }
    t.Milestone = type == "TT_Mile" || type == "TT_FinMile";
    // An activity with no wbs_id, or an unknown one, gets an empty path and sorts before the WBS
    // nodes.
    const Place& place = placeOf(r[cWbs]);
    t.Path = place.Names;
    for (const std::string& code : place.Codes) t.Wbs += (t.Wbs.empty() ? "" : ".") + code;
    k.Order = place.Order;
    // Takes the first non-empty column only: if it does not parse the call fails without trying
    // the next, and if all are empty it succeeds and leaves `when` unset.
    auto date = [&](std::initializer_list<int> columns, std::optional<Minutes>& when, std::string& text) {
      for (int c : columns) {
        text = r[c];
        if (text.empty()) continue;
        Minutes m;
        if (!ParseDateTime(text, m)) return false;
        when = m;
        return true;
      }
      return true;
    };
    std::optional<Minutes> start, finish, actStart, actEnd;
    std::string startText, finishText, text;
    // Start is actual, then target, then early start; finish is the actual finish, or for a
    // started activity the remaining end, then target and early end, else target then early end.
    if (!date({cActStart}, actStart, text) || !date({cActEnd}, actEnd, text) ||
        !date({cActStart, cStart, cEarlyStart}, start, startText) ||
        !date(actEnd ? std::initializer_list<int>{cActEnd}
                     : actStart ? std::initializer_list<int>{cRemEnd, cEnd, cEarlyEnd}
                                : std::initializer_list<int>{cEnd, cEarlyEnd},
              finish, finishText)) {
      // `text` can still hold the actual-start value when a later date fails, so the loop below
      // narrows the message to the one value that does not parse.
      error = t.Describe() + " has the date \"" + text + startText + finishText +
              "\", which is no date between 1900 and 2199";
      // Only the failing date is named.
      for (const std::string* s : {&text, &startText, &finishText}) {
        Minutes m;
        if (!s->empty() && !ParseDateTime(*s, m)) {
          error = t.Describe() + " has the date \"" + *s + "\", which is no date between 1900 and 2199";
          break;
        }
      }
      return false;
    }
    if (!start || !finish) {
      error = t.Describe() + " has no " + (start ? "finish" : "start") + " date";
      return false;
    }
    t.Start = *start;
    t.Finish = *finish;
    t.ActualStart = actStart;
    t.ActualFinish = actEnd;
    // Only a start with no finish, or the reverse, is refused above; an activity with neither date
    // fails there too, reported as missing its start.
    if (t.Finish < t.Start) {
      error = t.Describe() + " finishes (" + finishText + ") before it starts (" + startText + ")";
      return false;
    }
    try {
      const std::string pct = r[cPct];
      // Out-of-range percentages are clamped, e.g. "105" becomes 100; a non-numeric value throws
      // and becomes 0.
      t.PercentComplete = pct.empty() ? 0 : std::clamp(std::stod(pct), 0.0, 100.0);
    } catch (...) {
      t.PercentComplete = 0;
    }
    if (const auto f = fieldsOf.find(t.Id); f != fieldsOf.end()) t.Fields = f->second;
    read.push_back(std::move(k));
  }
  if (skipped)
    schedule.Notes.push_back(std::to_string(skipped) + " WBS summary or level-of-effort activit" +
                             (skipped == 1 ? "y is" : "ies are") + " no work (left out)");
  // Schedule order: the WBS tree (siblings by their sequence), then start, finish and code.
  std::stable_sort(read.begin(), read.end(), [](const Keyed& a, const Keyed& b) {
    // Orders compare pair by pair on (seq_num, short name); with equal prefixes the shorter path,
    // the parent node, sorts first: (1,"A") comes before (1,"A"),(2,"B").
    if (a.Order != b.Order) {
      // A node's own activities come before those of the nodes below it.
      const size_t common = std::min(a.Order.size(), b.Order.size());
      for (size_t i = 0; i < common; ++i)
        if (a.Order[i] != b.Order[i]) return a.Order[i] < b.Order[i];
      return a.Order.size() < b.Order.size();
    }
    // stable_sort keeps file order for activities equal in path, start, finish and code.
    return std::tie(a.Task.Start, a.Task.Finish, a.Task.Code) < std::tie(b.Task.Start, b.Task.Finish, b.Task.Code);
  });
  for (Keyed& k : read) schedule.Tasks.push_back(std::move(k.Task));
  // `out` is assigned only here, after every check has passed.
  out = std::move(schedule);
  return true;
}

}  // namespace convert
