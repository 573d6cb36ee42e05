// The simulated host's own model format: a small line-based UTF-8 text for hand-made test models.
//
//   # a comment; blank lines and leading blanks are ignored
//   ifc D:\Models\house.ifc          path that get_loaded_ifc_filename reports (optional; a model
//                                     file's own path otherwise)
//   object 101                       starts an object: its host id (decimal, unique)
//   guid 2O2Fr$t4X7Zf8NOew3FLOH      its GUID (none when the line is absent)
//   name Basic Wall:200mm            its 8-bit name (none when absent)
//   colour FFC0C0C0                  its own colour, hex 0xAABBGGRR (default FFC0C0C0)
//   edge FF000000                    its own edge colour (default FF000000)
//   geometry no                      yes (default) or no
//   box 0 0 0 5 0.3 3                a box between two opposite corners x y z, in metres; an
//                                     object may have several (what the host draws of it)
//   selected                         selected when the model is loaded
//   material Concrete                one material, in order
//   set Pset_WallCommon              starts a property set of the object
//   property 0|2|Width|mm|200        kind|value type|name|unit|value of a property of that set
//
// In `guid`, `name`, `material`, `set` and the name, unit and value of a property, the text
// <null> stands for a missing text (a null pointer at the host interface); an empty unit is an
// empty text. Value types: 0 text (the value is the text), 2 integer, 3 boolean, any other
// numeric; for all but 0 the value is a decimal number ('.' as separator) and the text is null.
// 8-bit texts (names, units) keep one byte per character: characters above U+00FF become '?'.
// A fault is reported with its line number and nothing of the current model changes.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_set>

#include "sim/sim_host.h"
#include "sim/utf.h"

namespace sim {

namespace {

constexpr std::string_view kNull = "<null>";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<WideString> WideOrNull(std::string_view s) {
  if (s == kNull) return std::nullopt;
  return Utf8ToUtf16(s);
}

std::optional<std::string> BytesOrNull(std::string_view s) {
  if (s == kNull) return std::nullopt;
  std::string out;
  for (char16_t c : Utf8ToUtf16(s)) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

template <typename T>
bool ParseInt(std::string_view s, T& out, int base = 10) {
  if (base == 16 && (s.starts_with("0x") || s.starts_with("0X"))) s.remove_prefix(2);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// 'text' (built by appending: GCC 12 misreads "'" + std::string(...) as an overlapping copy).
std::string Quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out += '\'';
  return out;
}

struct Parsed {
  std::vector<Object> Objects;
  std::optional<WideString> IfcPath;
};

bool Parse(const std::string& text, Parsed& model, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  std::unordered_set<uint64_t> ids;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line = Trim(raw);
    if (lineNo == 1 && line.starts_with("\xEF\xBB\xBF")) line = Trim(line.substr(3));
    if (line.empty() || line.front() == '#') continue;
    size_t space = line.find_first_of(" \t");
    std::string_view key = line.substr(0, space);
    std::string_view arg = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    Object* obj = model.Objects.empty() ? nullptr : &model.Objects.back();
    auto needObject = [&] { return obj ? true : fail(Quoted(key) + " before the first object"); };
    auto needArg = [&] { return !arg.empty() ? true : fail(Quoted(key) + " needs a value"); };

    if (key == "ifc") {
      if (!needArg()) return false;
      model.IfcPath = Utf8ToUtf16(arg);
    } else if (key == "object") {
      uint64_t id = 0;
      if (!ParseInt(arg, id)) return fail("object id " + Quoted(arg) + " is not a decimal number");
      if (!ids.insert(id).second) return fail("object id " + std::to_string(id) + " appears twice");
      model.Objects.emplace_back().Id = id;
    } else if (key == "guid") {
      if (!needObject() || !needArg()) return false;
      obj->Guid = WideOrNull(arg);
    } else if (key == "name") {
      if (!needObject() || !needArg()) return false;
      obj->Name = BytesOrNull(arg);
    } else if (key == "colour" || key == "edge") {
      if (!needObject()) return false;
      uint32_t colour = 0;
      if (!ParseInt(arg, colour, 16)) return fail(std::string(key) + " " + Quoted(arg) + " is not a hex colour AABBGGRR");
      (key == "colour" ? obj->OwnColour : obj->OwnEdgeColour) = colour;
    } else if (key == "geometry") {
      if (!needObject()) return false;
      if (arg != "yes" && arg != "no") return fail("geometry must be yes or no");
      obj->HasGeometry = arg == "yes";
    } else if (key == "box") {
      if (!needObject()) return false;
      double c[6];
      std::istringstream numbers{std::string(arg)};
      std::string word;
      int n = 0;
      while (numbers >> word) {
        if (n == 6 || !ParseDouble(word, c[n]) || !std::isfinite(c[n]))
          return fail("a box is six numbers x0 y0 z0 x1 y1 z1, not " + Quoted(arg));
        ++n;
      }
      if (n != 6) return fail("a box is six numbers x0 y0 z0 x1 y1 z1, not " + Quoted(arg));
      auto shape = obj->Shape ? std::make_shared<Mesh>(*obj->Shape) : std::make_shared<Mesh>();
      shape->AddBox(c[0], c[1], c[2], c[3], c[4], c[5]);
      obj->Shape = std::move(shape);
    } else if (key == "selected") {
      if (!needObject()) return false;
      if (!arg.empty()) return fail("'selected' takes no value");
      obj->Selected = true;
    } else if (key == "material") {
      if (!needObject() || !needArg()) return false;
      obj->Materials.push_back(WideOrNull(arg));
    } else if (key == "set") {
      if (!needObject() || !needArg()) return false;
      obj->Sets.push_back({WideOrNull(arg), {}});
    } else if (key == "property") {
      if (!needObject()) return false;
      if (obj->Sets.empty()) return fail("'property' before the first set of the object");
      std::vector<std::string_view> f;
      for (size_t start = 0;;) {
        size_t bar = arg.find('|', start);
        f.push_back(Trim(arg.substr(start, bar == std::string_view::npos ? bar : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
      }
      if (f.size() != 5) return fail("a property is kind|value type|name|unit|value (5 fields, got " + std::to_string(f.size()) + ")");
      Property p;
      if (!ParseInt(f[0], p.Kind)) return fail("property kind " + Quoted(f[0]) + " is not a number");
      if (!ParseInt(f[1], p.ValueType)) return fail("property value type " + Quoted(f[1]) + " is not a number");
      p.Name = WideOrNull(f[2]);
      p.Unit = BytesOrNull(f[3]);
      if (p.ValueType == 0) {
        p.Text = WideOrNull(f[4]);
      } else if (!ParseDouble(f[4], p.Number)) {
        return fail("property value " + Quoted(f[4]) + " is not a number");
      }
      obj->Sets.back().Properties.push_back(std::move(p));
    } else {
      return fail("unknown keyword " + Quoted(key));
    }
  }
  return true;
}

}  // namespace

bool SimHost::LoadModelText(const std::string& text, std::string* error) {
  Parsed model;
  std::string why;
  if (!Parse(text, model, why)) {
    if (error) *error = why;
    return false;
  }
  SetObjects(std::move(model.Objects));
  LoadedIfcPath = model.IfcPath.value_or(WideString());
  return true;
}

bool SimHost::LoadModelFile(const WideString& path, std::string* error) {
#ifdef _WIN32
  std::filesystem::path fsPath(std::wstring(path.begin(), path.end()));
#else
  std::filesystem::path fsPath(Utf16ToUtf8(path));
#endif
  std::error_code ec;
  std::ifstream in(fsPath, std::ios::binary);
  if (!std::filesystem::is_regular_file(fsPath, ec) || !in) {
    if (error) *error = Utf16ToUtf8(path) + ": cannot be read";
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Parsed model;
  std::string why;
  if (!Parse(bytes, model, why)) {
    if (error) *error = Utf16ToUtf8(path) + ": " + why;
    return false;
  }
  SetObjects(std::move(model.Objects));
  LoadedIfcPath = model.IfcPath.value_or(path);
  return true;
}

}  // namespace sim
