/*
 * Reads the model's elements for linking, and parses and applies the link rules. ReadModelElements
 * takes an IFC file when the build includes the IFC reader, or else a host model text, which an
 * optional FILE.storeys side file supplements with storey and class per GUID. ParseRules turns
 * each rule line into task conditions before "->" and element conditions after it. TaskMatches and
 * ElementMatches need every condition on their side to match. Matching goes through
 * MatchesPattern: ASCII case is ignored, * and ? are wildcards and | separates alternatives.
 */
#include "model_links.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "model_text.h"
#include "schedule_files.h"
#include "sim/sim_host.h"
#include "sim/utf.h"
#ifdef KORVEX_CONVERT_READS_IFC
#include "ifc_reader.h"
#endif

namespace convert {

namespace {

// Lowercases ASCII letters only; all other bytes, UTF-8 included, compare exactly.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole file as bytes; false when it cannot be opened or a read fails.
bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(ifctools::PathOfUtf8(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The extension test ignores ASCII case, so "A.IFC" counts.
bool EndsWithIfc(const std::string& path) {
  return path.size() >= 4 && SameAsciiCase(std::string_view(path).substr(path.size() - 4), ".ifc");
}

// Values become text so that patterns can match them: booleans as "true" or "false", numbers
// through FormatNumber.
std::string PropertyValue(int valueType, const std::optional<std::string>& text, double number) {
  if (valueType == ifctools::kValueText) return text.value_or("");
  if (valueType == ifctools::kValueBoolean) return number != 0 ? "true" : "false";
  return ifctools::FormatNumber(number);
}

bool MatchesOne(std::string_view pattern, std::string_view text);

}  // namespace

// Alternatives are tried in turn until one matches the whole text: "IfcWindow|IfcDoor" matches
// "ifcdoor"; an empty alternative, as in "a|", matches only empty text.
bool MatchesPattern(std::string_view pattern, std::string_view text) {
  // Alternatives: "IfcWindow|IfcDoor".
  while (true) {
    const size_t bar = pattern.find('|');
    if (MatchesOne(pattern.substr(0, bar), text)) return true;
    if (bar == std::string_view::npos) return false;
    pattern.remove_prefix(bar + 1);
  }
}

namespace {

// Walks pattern and text together; on a mismatch after a *, it returns to just past that star and
// lets the star take one more text character. Example: "W*l" on "Wall" fails at 'a', then at the
// end of the pattern, and matches once the star has taken "al".
bool MatchesOne(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(text[t]))) {
      if (pattern[p] == '?')  // one character: all bytes of a UTF-8 sequence
        while (t + 1 < text.size() && (static_cast<unsigned char>(text[t + 1]) & 0xC0) == 0x80) ++t;
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

// The elements are built locally; out is replaced only on success.
bool ReadModelElements(const std::string& path, std::vector<ModelElement>& out, std::string& error) {
  std::vector<ModelElement> elements;
  if (EndsWithIfc(path)) {
#ifdef KORVEX_CONVERT_READS_IFC
    std::vector<ifctools::ModelObject> objects;
    if (!ifctools::ReadIfcFile(path, objects, error)) return false;
    for (const ifctools::ModelObject& o : objects) {
      ModelElement& e = elements.emplace_back();
      e.Guid = o.Guid;
      e.Name = o.Name;
      e.Storey = o.Storey;
      e.IfcClass = o.IfcClass;
      for (const ifctools::ModelSet& set : o.Sets)
        for (const ifctools::ModelProperty& p : set.Properties)
          e.Properties.push_back({set.Name, p.Name, PropertyValue(p.ValueType, p.Text, p.Number)});
    }
    out = std::move(elements);
    return true;
#else
    error = path + ": IFC files are read by the Linux build only (with IFC++); convert the model "
                   "with korvex-ifc2model and give the model text";
    return false;
#endif
  }
  std::string text, side;
  if (!ReadBytes(path, text)) {
    error = path + ": cannot be read";
    return false;
  }
  // The host's own loader parses the model text, and its reason is quoted in the error.
  sim::SimHost host;  // the host's own reader of its model format
  std::string why;
  if (!host.LoadModelText(text, &why)) {
    error = path + ": not a model the host reads (" + why + ")";
    return false;
  }
  std::map<std::string, ifctools::Placement> placements;
  const std::string sidePath = path + ".storeys";
  std::error_code ec;
  // The side file is optional: only an existing regular file is read, and then it must be readable
  // and valid.
  if (std::filesystem::is_regular_file(ifctools::PathOfUtf8(sidePath), ec)) {
    if (!ReadBytes(sidePath, side) || !ifctools::ReadSideText(side, placements, why)) {
      error = sidePath + ": " + (why.empty() ? "cannot be read" : why);
      return false;
    }
  }
  for (const sim::Object& o : host.Objects) {
    ModelElement& e = elements.emplace_back();
    e.Guid = o.Guid ? sim::Utf16ToUtf8(*o.Guid) : std::string();
    e.Name = o.Name ? ifctools::Latin1ToUtf8(*o.Name) : std::string();
    // Storey and class come only from the side file, matched by GUID; without it both stay empty,
    // so storey and class conditions see empty text.
    if (const auto found = placements.find(e.Guid); !e.Guid.empty() && found != placements.end()) {
      e.Storey = found->second.Storey;
      e.IfcClass = found->second.IfcClass;
    }
    for (const sim::PropertySet& set : o.Sets)
      for (const sim::Property& p : set.Properties) {
        // Host names and texts are UTF-16 and converted to UTF-8; a missing set or property name
        // becomes empty.
        const std::optional<std::string> text =
            p.Text ? std::optional<std::string>(sim::Utf16ToUtf8(*p.Text)) : std::nullopt;
        e.Properties.push_back({set.Name ? sim::Utf16ToUtf8(*set.Name) : std::string(),
                                p.Name ? sim::Utf16ToUtf8(*p.Name) : std::string(),
                                PropertyValue(p.ValueType == 0 ? ifctools::kValueText
                                              : p.ValueType == 3 ? ifctools::kValueBoolean
                                                                 : ifctools::kValueReal,
                                              text, p.Number)});
      }
  }
  out = std::move(elements);
  return true;
}

// Lines are numbered from 1, blank and comment lines included, so messages point at the file's
// lines; at <= size also reads a last line with no newline. A rule looks like: wbs=1.2.*
// name="Walls, ground" -> class=IfcWall storey="Level 1".
bool ParseRules(std::string_view text, std::vector<LinkRule>& rules, std::string& error) {
  std::vector<LinkRule> parsed;
  int number = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    // A UTF-8 byte order mark is dropped, on the first line only.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](const std::string& why) {
      error = "rules line " + std::to_string(number) + ": " + why + " (" + std::string(line) + ")";
      return false;
    };
    LinkRule rule;
    rule.Line = number;
    rule.Text = std::string(line);
    bool elementSide = false;
    size_t i = 0;
    while (i < line.size()) {
      // Spaces, tabs and commas separate conditions.
      if (line[i] == ' ' || line[i] == '\t' || line[i] == ',') {
        ++i;
        continue;
      }
      if (line.substr(i, 2) == "->") {
        if (elementSide) return fail("two \"->\"");
        elementSide = true;
        i += 2;
        continue;
      }
      // A condition must have '=' before any separator: "wbs 1.2 -> ..." fails naming "wbs".
      const size_t eq = line.find('=', i), blank = line.find_first_of(" \t,", i);
      if (eq == std::string_view::npos || (blank != std::string_view::npos && blank < eq))
        return fail("\"" + std::string(line.substr(i, blank == std::string_view::npos ? blank : blank - i)) +
                    "\" is no key=value");
      // Keys ignore ASCII case; rawKey keeps the original spelling for the name after the colon.
      const std::string rawKey(line.substr(i, eq - i));
      std::string key = rawKey;
      for (char& c : key) c = Fold(c);
      i = eq + 1;
      std::string value;
      // Example: the value "Level ""A""" becomes Level "A".
      if (i < line.size() && line[i] == '"') {
        // Quoted: spaces allowed, "" is one quote.
        ++i;
        while (true) {
          if (i >= line.size()) return fail("a quote is not closed");
          if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
              value += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value += line[i++];
        }
      } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',') value += line[i++];
      }
      // name is valid on both sides; field: and property: need a name after the colon.
      const bool taskKey = key == "wbs" || key == "name" || key == "id" || key == "stage" ||
                           (key.starts_with("field:") && key.size() > 6);
      const bool elementKey = key == "storey" || key == "class" || key == "name" || key == "guid" ||
                              (key.starts_with("property:") && key.size() > 9);
      if (!(elementSide ? elementKey : taskKey))
        return fail("\"" + key + "\" is not a " + (elementSide ? "model element's" : "task's") +
                    " key (task: wbs, name, id, stage, field:NAME; element: storey, class, name, "
                    "guid, property:NAME)");
      // Field and property names keep their case (they match without it anyway).
      if (const size_t colon = key.find(':'); colon != std::string::npos)
        key = key.substr(0, colon + 1) + rawKey.substr(colon + 1);
      (elementSide ? rule.Element : rule.Task).push_back({key, value});
    }
    // Every rule needs one "->" with at least one condition on each side.
    if (!elementSide) return fail("no \"->\" between the task and the model elements");
    if (rule.Task.empty()) return fail("no condition on the tasks before \"->\"");
    if (rule.Element.empty()) return fail("no condition on the model elements after \"->\"");
    parsed.push_back(std::move(rule));
  }
  // rules is replaced only when the whole text has parsed.
  rules = std::move(parsed);
  return true;
}

// Every condition must match; an absent value is matched as empty text, so a task without the
// field fits only patterns that accept empty text.
bool TaskMatches(const LinkRule& rule, const SourceTask& task) {
  for (const LinkRule::Condition& c : rule.Task) {
    std::string value;
    if (c.Key == "wbs") value = task.Wbs;
    else if (c.Key == "name") value = task.Name;
    else if (c.Key == "id") value = task.Code;
    else if (c.Key == "stage") {
      // The same " / " joining MapSchedule uses for stage names, so a stage pattern can match
      // those names.
      for (const std::string& p : task.Path) value += (value.empty() ? "" : " / ") + p;
    } else value = task.Field(std::string_view(c.Key).substr(6));
    if (!MatchesPattern(c.Pattern, value)) return false;
  }
  return true;
}

// Every condition must match; for a property condition, one property with that name and a matching
// value is enough.
bool ElementMatches(const LinkRule& rule, const ModelElement& element) {
  for (const LinkRule::Condition& c : rule.Element) {
    if (c.Key.starts_with("property:")) {
      // "Set/Property" or just "Property" (in any set).
      const std::string_view name = std::string_view(c.Key).substr(9);
      // Split at the first slash: "Pset_WallCommon/IsExternal" names a set and a property, and a
      // name without a slash matches in any set.
      const size_t slash = name.find('/');
      bool any = false;
      for (const ElementProperty& p : element.Properties) {
        const bool named = slash == std::string_view::npos
                               ? SameAsciiCase(p.Name, name)
                               : SameAsciiCase(p.Set, name.substr(0, slash)) && SameAsciiCase(p.Name, name.substr(slash + 1));
        if (named && MatchesPattern(c.Pattern, p.Value)) {
          any = true;
          break;
        }
      }
      if (!any) return false;
      continue;
    }
    // ParseRules admits only these keys here, so the last branch is guid.
    const std::string& value = c.Key == "storey" ? element.Storey
                               : c.Key == "class" ? element.IfcClass
                               : c.Key == "name"  ? element.Name
                                                  : element.Guid;
    if (!MatchesPattern(c.Pattern, value)) return false;
  }
  return true;
}

}  // namespace convert
