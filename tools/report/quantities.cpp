/*
 * Turns a schedule and a model into per-day quantity curves and prints them. Build imports the
 * schedule into a model and makes one column per work, skipping each project's first row, grouped
 * into named stages. It reads each element's chosen parameter and sums quantities by the set of
 * works the element stands on. From those sums it fills the work columns, the total and the stage
 * curves, each holding LastDay + 1 values. Csv and Summary only read the Result that Build filled,
 * and DateAfter turns day numbers into dates.
 */
#include "quantities.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "sim/utf.h"
#include "tool_inputs.h"

namespace report {

namespace {

using toolinputs::Lower;
using toolinputs::Narrow;

// A number as the CSV shows it: up to six decimals, no trailing zeros.
std::string Number(double v) {
  // Values that round to zero at six decimals become 0 first, so a tiny negative prints "0", not
  // "-0". Since %.6f always writes a decimal point, stripping zeros never eats integer digits:
  // 2.500000 becomes 2.5 and 3.000000 becomes 3.
  if (std::fabs(v) < 5e-7) v = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string CsvField(const std::string& text) {
  // Fields are quoted only when they hold the ';' separator, a quote or a line break, and quotes
  // inside are doubled.
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The element's value of the parameter: its first record of that name.
enum class Value { Missing, Number, NotANumber };
Value FindQuantity(const std::vector<PropertyRecord>& records, const WideString& name, double& number,
                   std::string& unit) {
  // Records of Kind 1 and nameless records are skipped. The unit is taken even when the value
  // proves not to be a number. Text must parse whole as a finite, in-range number, with trailing
  // spaces allowed: "12.5 " counts, while "12.5 m", empty text or 1e999 do not.
  for (const PropertyRecord& r : records) {
    if (r.Kind == 1 || !r.Name || name != r.Name) continue;
    unit = r.Unit ? r.Unit : "";
    if (r.ValueType == 3) return Value::NotANumber;  // a yes/no is no quantity
    if (r.ValueType != 0) {
      number = r.NumberValue;
      return std::isfinite(number) ? Value::Number : Value::NotANumber;
    }
    const std::string text = r.TextValue ? Narrow(r.TextValue) : std::string();
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    number = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    return end != begin && end && *end == 0 && errno == 0 && std::isfinite(number) ? Value::Number
                                                                                    : Value::NotANumber;
  }
  return Value::Missing;
}

bool HasMaterial(const WideString& materials, const std::string& wanted) {
  return Lower(Narrow(materials)).find(Lower(wanted)) != std::string::npos;
}

// Per day, the weight of elements whose works are `rows`: as far as the least advanced of them
// has come (so an element built by one work and taken down by another counts from the first
// one's progress until the second takes it away).
void AddWeighted(const TProjectModel& model, const std::vector<int32_t>& rows, double quantity,
                 std::vector<double>& values) {
  // With values 60 and 30 on a day, a quantity of 10 adds 3. Callers pass only non-empty row sets;
  // an empty set would keep least at 100 and add the full quantity every day.
  for (size_t d = 0; d < values.size(); ++d) {
    int least = 100;
    for (int32_t r : rows) least = std::min<int>(least, model.DayValues[r][d]);
    values[d] += quantity * least / 100.0;
  }
}

}  // namespace

namespace {

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is shifted to start in March, so the leap day falls last. Eras are 400-year cycles of
  // 146097 days, and 719468 moves the origin so that 1970-01-01 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace

std::string DateAfter(const std::string& start, int days) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The trailing %c makes sscanf return 4 when anything follows the day, so only exactly three
  // numbers pass. Single digits are accepted and padded on output: "2025-1-5" with 0 days gives
  // "2025-01-05".
  if (std::sscanf(start.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1 || m < 1 || m > 12 ||
      d < 1 || d > 31)
    return std::string();
  const int64_t z = DaysFromCivil(y, m, d);
  int64_t yy = 0, mm = 0, dd = 0;
  CivilFromDays(z, yy, mm, dd);
  // Converting to days and back catches days past a month's end, which the arithmetic would roll
  // over, such as 2025-03-02 for 2025-02-30. The empty result marks the start as no date.
  // Otherwise, "2025-01-30" plus 3 days gives "2025-02-02".
  if (yy != y || mm != m || dd != d) return std::string();  // such as 2025-02-30
  CivilFromDays(z + days, yy, mm, dd);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(yy),
                static_cast<long long>(mm), static_cast<long long>(dd));
  return text;
}

bool Build(const std::string& schedulePath, const std::string& modelPath, const Options& options,
           Result& result, std::string& error) {
  result = Result();
  result.Schedule = schedulePath;
  result.Model = modelPath;
  result.Quantity = options.Quantity.empty() ? "elements" : options.Quantity;
  // The start date is checked before any input is loaded, so a bad date fails without reading
  // files.
  if (!options.Start.empty() && DateAfter(options.Start, 0).empty()) {
    error = options.Start + ": not a date of the form YYYY-MM-DD";
    return false;
  }
  toolinputs::Wording wording;
  wording.NoIfc = "IFC files cannot be read by this build; convert it with korvex-ifc2model first";
  wording.ModelErrorsWithPath = true;
  if (!toolinputs::LoadInputs(schedulePath, modelPath, wording, error)) return false;

  TProjectModel model(nullptr);
  TDtModXML data(&model);
  // Works keep the names the files give in English, where they give one. Set on the model, not
  // in the settings store: the user's own settings are never touched.
  model.LanguageCode = u"e";
  if (!toolinputs::ImportSchedule(model, data, schedulePath, result.Messages, error)) return false;

  // With no day values there is still one day, day 0. Rows are capped by both tables, so every row
  // used below indexes both Works and DayValues.
  const size_t days = model.DayValues.empty() ? 1 : model.DayValues.RowLength();
  const size_t rows = std::min(model.Works.size(), model.DayValues.size());
  result.LastDay = static_cast<int>(days) - 1;
  result.Objects = model.ObjectIds.size();

  // The works: every row but each project's first (elements without tasks).
  const auto& offsets = model.ProjectWorkOffsets;
  std::vector<int> columnOfRow(model.Works.size(), -1);
  std::vector<int> stageOfRow(model.Works.size(), -1);
  for (size_t row = 0; row < rows; ++row) {
    // The project is the count of offsets at or below the row, and the row is a project's first
    // when it equals the last such offset. Offsets {0, 5} skip rows 0 and 5, put rows 1..4 in
    // project 1 and rows from 6 on in project 2. Rows before the first offset count as project 1.
    const auto next = std::upper_bound(offsets.begin(), offsets.end(), static_cast<int32_t>(row));
    const int project = static_cast<int>(next - offsets.begin());
    const bool first = next != offsets.begin() && static_cast<size_t>(*(next - 1)) == row;
    if (first || (offsets.empty() && row == 0)) continue;
    const TWorkRecord& w = model.Works[row];
    WorkColumn column;
    column.Project = std::max(project, 1);
    column.Id = w.Id;
    column.Name = Narrow(w.Name);
    column.Stage = w.Stage.empty() ? "(no stage)" : Narrow(w.Stage);
    column.Finish = w.Finish;
    column.Reverse = w.Reverse;
    column.Values.assign(days, 0.0);
    // columnOfRow and stageOfRow map a model row to its index in Works and in Stages, or -1 for a
    // skipped row. Stages are matched by name, and a stage's finish is the latest of its works'
    // finishes.
    columnOfRow[row] = static_cast<int>(result.Works.size());
    auto stage = std::find_if(result.Stages.begin(), result.Stages.end(),
                              [&](const StageCurve& s) { return s.Name == column.Stage; });
    if (stage == result.Stages.end()) {
      result.Stages.push_back({column.Stage, w.Finish, std::vector<double>(days, 0.0)});
      stage = result.Stages.end() - 1;
    }
    stage->Finish = std::max(stage->Finish, w.Finish);
    stageOfRow[row] = static_cast<int>(stage - result.Stages.begin());
    result.Works.push_back(std::move(column));
  }

  // Elements: their quantity, gathered by the set of works they stand on, so that each set's
  // days are weighed once.
  const WideString quantityName = sim::Utf8ToUtf16(options.Quantity);
  std::vector<PropertyRecord> records;
  // Counts every element that has the parameter, numeric or not, with or without works. It serves
  // only to tell a parameter no element has from one that is merely unusable.
  std::map<std::string, size_t> unitsAll;  // every element's unit of the parameter
  struct Counted {
    double Quantity;
    std::string Unit;
    std::vector<int32_t> Rows;
  };
  std::vector<Counted> counted;
  for (size_t i = 0; i < model.ObjectIds.size(); ++i) {
    const uint64_t id = model.ObjectIds[i];
    double quantity = 1;
    std::string unit;
    Value value = Value::Number;
    if (!options.Quantity.empty()) {
      model.GetObjectProperties(id, records);
      value = FindQuantity(records, quantityName, quantity, unit);
      if (value != Value::Missing) ++unitsAll[unit];
    }
    std::vector<int32_t> works;
    if (i < model.ObjectTasks.size())
      for (const TObjectTask& t : model.ObjectTasks[i])
        if (t.Row >= 0 && static_cast<size_t>(t.Row) < rows && columnOfRow[t.Row] >= 0) works.push_back(t.Row);
    if (works.empty()) continue;
    if (!options.Material.empty() && !HasMaterial(model.ObjectMaterialsText(id), options.Material)) continue;
    ++result.WithWorks;
    const auto element = [&] {
      Element e;
      e.Id = id;
      WideString text;
      model.GetObjectGuid(id, text);
      e.Guid = Narrow(text);
      text.clear();
      model.GetObjectName(id, text);
      e.Name = Narrow(text);
      return e;
    };
    if (value == Value::Missing) {
      result.WithoutParameter.push_back(element());
      continue;
    }
    if (value == Value::NotANumber) {
      result.NotANumber.push_back(element());
      continue;
    }
    ++result.Units[unit];
    // Sorting lets elements on the same works share one byWorks key.
    std::sort(works.begin(), works.end());
    counted.push_back({quantity, unit, std::move(works)});
  }

  if (!options.Quantity.empty() && unitsAll.empty()) {
    error = modelPath + ": no element has the parameter \"" + options.Quantity + "\"";
    return false;
  }
  // The unit is "elements" when no parameter is asked for; otherwise it is the option's unit, else
  // the one unit the numeric elements use. With several units this fails and lists each unit's
  // count; with none, the unit stays empty.
  if (options.Quantity.empty()) {
    result.Unit = "elements";
  } else if (!options.Unit.empty()) {
    result.Unit = options.Unit;
  } else if (result.Units.size() > 1) {
    error = "the elements give \"" + options.Quantity + "\" in different units, which are not added up:";
    for (const auto& [unit, n] : result.Units)
      error += " " + (unit.empty() ? std::string("(none)") : unit) + " (" + std::to_string(n) + " elements)";
    error += "; choose one with --unit";
    return false;
  } else if (!result.Units.empty()) {
    result.Unit = result.Units.begin()->first;
  }

  std::map<std::vector<int32_t>, double> byWorks;              // all the element's works
  std::map<std::pair<int, std::vector<int32_t>>, double> byStage;  // its works of one stage
  for (Counted& c : counted) {
    if (!options.Quantity.empty() && c.Unit != result.Unit) {
      ++result.OtherUnit;
      continue;
    }
    ++result.Counted;
    byWorks[c.Rows] += c.Quantity;
    std::map<int, std::vector<int32_t>> stages;
    for (int32_t r : c.Rows) {
      WorkColumn& column = result.Works[columnOfRow[r]];
      ++column.Elements;
      stages[stageOfRow[r]].push_back(r);
    }
    // Each key joins a stage with only this element's works in it, so stage curves follow progress
    // within their own stage. For example, quantity 10 on rows 3 (stage A) and 7 (stage B) adds 10
    // under {3, 7} and 10 each under (A, {3}) and (B, {7}).
    for (auto& [stage, stageRows] : stages) byStage[{stage, stageRows}] += c.Quantity;
  }

  // A work's own column: its elements' quantity times its value on the day.
  std::vector<double> workQuantity(result.Works.size(), 0.0);
  // A work's quantity sums every element on it, whatever other works those elements share, and its
  // day value is divided by 100, so 50 shows half.
  for (const auto& [works, q] : byWorks)
    for (int32_t r : works) workQuantity[columnOfRow[r]] += q;
  for (size_t row = 0; row < rows; ++row) {
    if (columnOfRow[row] < 0) continue;
    WorkColumn& column = result.Works[columnOfRow[row]];
    const double q = workQuantity[columnOfRow[row]];
    for (size_t d = 0; d < days; ++d) column.Values[d] = q * model.DayValues[row][d] / 100.0;
  }
  result.Total.assign(days, 0.0);
  // The total takes each set's least progress over all its works, while stages take it over their
  // own works only, so the stage curves need not add up to the total.
  for (const auto& [works, q] : byWorks) AddWeighted(model, works, q, result.Total);
  for (const auto& [key, q] : byStage) AddWeighted(model, key.second, q, result.Stages[key.first].Values);
  return true;
}

std::string Csv(const Result& result, const Options& options) {
  const bool dates = !options.Start.empty();
  const bool projects = std::any_of(result.Works.begin(), result.Works.end(),
                                    [](const WorkColumn& w) { return w.Project > 1; });
  // Fields are separated by semicolons, and lines end in CRLF. Headers gain "project:" only when
  // some work lies beyond project 1, and a date column appears only with a start date.
  std::string out = "day;";
  if (dates) out += "date;";
  for (const WorkColumn& w : result.Works) {
    std::string head = (projects ? std::to_string(w.Project) + ":" : std::string()) + std::to_string(w.Id) + " " + w.Name;
    out += CsvField(head) + ";";
  }
  out += "total\r\n";
  for (int d = 0; d <= result.LastDay; ++d) {
    out += std::to_string(d) + ";";
    if (dates) out += DateAfter(options.Start, d) + ";";
    for (const WorkColumn& w : result.Works) out += Number(w.Values[d]) + ";";
    out += Number(result.Total[d]) + "\r\n";
  }
  return out;
}

std::string Summary(const Result& result) {
  std::string out;
  const auto line = [&](const std::string& text) { out += text + "\n"; };
  line("schedule: " + result.Schedule);
  line("model: " + result.Model + " (" + std::to_string(result.Objects) + " objects)");
  for (const std::string& m : result.Messages) line("  " + m);
  line("quantity: " + result.Quantity + (result.Unit.empty() || result.Unit == "elements" ? "" : " (" + result.Unit + ")"));
  line("elements with a work: " + std::to_string(result.WithWorks) + ", counted: " + std::to_string(result.Counted));
  const auto list = [&](const char* what, const std::vector<Element>& elements) {
    if (elements.empty()) return;
    line(std::string(what) + ": " + std::to_string(elements.size()));
    // At most 20 elements are listed, followed by "..." when there are more.
    for (size_t k = 0; k < elements.size() && k < 20; ++k)
      line("  " + std::to_string(elements[k].Id) + " " + elements[k].Guid + " " + elements[k].Name);
    if (elements.size() > 20) line("  ...");
  };
  list("elements without the parameter", result.WithoutParameter);
  list("elements whose parameter is no number", result.NotANumber);
  if (result.OtherUnit) line("elements in another unit, left out: " + std::to_string(result.OtherUnit));
  if (!result.Total.empty())
    line("total on the last day (" + std::to_string(result.LastDay) + "): " + Number(result.Total.back()));
  for (const StageCurve& s : result.Stages)
    line("stage " + s.Name + ": planned finish day " + std::to_string(s.Finish) + ", " +
         Number(s.Values.empty() ? 0 : s.Values.back()) + " on the last day");
  return out;
}

}  // namespace report
