/*
 * Writes the host's line-based model text and a tab-separated side file from converted objects,
 * reads that side file back into a map from GUID to placement, and holds the byte-level helpers
 * the IFC tools share. Text fields pass through OneLine before they are written, so no field can
 * split its line or add one.
 */
#include "model_text.h"

#include "sim/utf.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ifctools {

namespace {

constexpr std::string_view kNull = "<null>";

// A text kept on its line: control characters become spaces, and so does `also` (the field
// separator of a property).
std::string OneLine(std::string_view text, char also = '\0', char replacement = ' ') {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    else if (also && c == also) c = replacement;
  }
  return out;
}

// The host keeps names and units as 8-bit text: what is beyond Latin-1 becomes '?'.
std::string Latin1Only(std::string_view utf8) {
  std::string out;
  // Each decoded code point above 0xFF becomes '?' and the rest are written back as UTF-8, so 'é'
  // stays but '€' turns into '?'.
  for (char32_t cp : sim::DecodeUtf8(utf8)) sim::AppendUtf8(out, cp <= 0xFF ? cp : U'?');
  return out;
}

// A line's argument that must not be empty: an empty text is written as missing.
std::string OrNull(const std::string& text) { return text.empty() ? std::string(kNull) : text; }

std::string Hex8(uint32_t value) {
  char buffer[9];
  // Eight upper-case hex digits, e.g. the default colour gives "FFC0C0C0".
  std::snprintf(buffer, sizeof buffer, "%08X", value);
  return buffer;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // The last field runs to the end of the line, and two adjacent TABs give an empty field: "a
    // TAB TAB b" splits into "a", "", "b"; a line without a TAB is one field.
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

void WriteProperty(std::ostringstream& out, const ModelProperty& p) {
  int type = p.ValueType;
  std::string value;
  if (type == kValueText) {
    // A '|' inside the text would end the field early, so it is written as '/'; a text the file
    // left out gets the missing mark.
    value = p.Text ? OneLine(*p.Text, '|', '/') : std::string(kNull);
  } else if (!std::isfinite(p.Number)) {
    type = kValueText;  // the format has no text for infinities
    // A NaN is the only value unequal to itself, so it is picked out before the sign decides
    // between the two infinities.
    value = p.Number != p.Number ? "NaN" : p.Number > 0 ? "Infinity" : "-Infinity";
  } else {
    value = FormatNumber(p.Number);
  }
  // After a leading 0 come value type, name, unit (Latin-1 only) and value, separated by '|'.
  out << "property 0|" << type << '|' << OneLine(p.Name, '|', '/') << '|'
      << Latin1Only(OneLine(p.Unit, '|', '/')) << '|' << value << '\n';
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  for (char32_t cp : sim::DecodeUtf8(text)) sim::AppendUtf8(out, cp);
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) sim::AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  // A path that exists but is not a regular file, such as a folder, is refused even when the
  // stream opens.
  if (!std::filesystem::is_regular_file(path, ec) || !in) {
    error = path + ": cannot be read";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read failed";
    return false;
  }
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      error = path + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    error = path + ": cannot be replaced";
    return false;
  }
  return true;
}

std::string FormatNumber(double value) {
  char buffer[64];
  // 64 bytes hold any double; e.g. 0.1 gives "0.1" and 1e21 gives "1e+21", which from_chars reads
  // back.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string WriteModelText(const std::vector<ModelObject>& objects, const std::string& ifcPath) {
  std::ostringstream out;
  out << "# Host model converted from an IFC file by korvex-ifc2model: " << objects.size()
      << " objects with geometry\n";
  if (!ifcPath.empty()) out << "ifc " << OneLine(ifcPath) << '\n';
  uint64_t id = 0;
  for (const ModelObject& o : objects) {
    out << "\nobject " << ++id << '\n';
    if (!o.Guid.empty()) out << "guid " << OneLine(o.Guid) << '\n';
    // The format cannot say "empty name": such a name is left out (a missing name).
    if (!o.Name.empty()) out << "name " << Latin1Only(OneLine(o.Name)) << '\n';
    out << "colour " << Hex8(o.Colour) << '\n';
    out << "geometry yes\n";
    for (const std::string& material : o.Materials) out << "material " << OrNull(OneLine(material)) << '\n';
    for (const ModelSet& set : o.Sets) {
      out << "set " << OrNull(OneLine(set.Name)) << '\n';
      for (const ModelProperty& p : set.Properties) WriteProperty(out, p);
    }
  }
  return out.str();
}

std::string WriteSideText(const std::vector<ModelObject>& objects) {
  std::ostringstream out;
  out << "# GUID\tstorey\televation\tIFC class\tpredefined type\n";
  for (const ModelObject& o : objects) {
    // Objects without a GUID cannot be matched back, so they get no line; the elevation field
    // stays empty when there is none.
    if (o.Guid.empty()) continue;
    out << OneLine(o.Guid) << '\t' << OneLine(o.Storey) << '\t'
        << (o.Elevation ? FormatNumber(*o.Elevation) : std::string()) << '\t'
        << OneLine(o.IfcClass) << '\t' << OneLine(o.PredefinedType) << '\n';
  }
  return out.str();
}

bool ReadSideText(const std::string& text, std::map<std::string, Placement>& out,
                  std::string& error) {
  std::map<std::string, Placement> read;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // With CRLF line endings getline leaves the CR, so it is dropped before any other test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f[0].empty()) {
      error = "line " + std::to_string(lineNo) + ": no GUID before the first TAB";
      return false;
    }
    // Missing trailing fields read as empty and extra fields are ignored, so a line holding only a
    // GUID gives empty storey, class and type and no elevation.
    f.resize(std::max<size_t>(f.size(), 5));
    Placement p{f[1], std::nullopt, f[3], f[4]};
    if (!f[2].empty()) {
      double elevation = 0;
      // The whole field must be a number: "3.5m" stops before 'm' and is refused.
      const auto [end, ec] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), elevation);
      if (ec != std::errc() || end != f[2].data() + f[2].size()) {
        error = "line " + std::to_string(lineNo) + ": elevation '" + f[2] + "' is not a number";
        return false;
      }
      p.Elevation = elevation;
    }
    read.emplace(f[0], std::move(p));
  }
  // The map is replaced only after every line is read, so a failure leaves the caller's map
  // untouched.
  out = std::move(read);
  return true;
}

}  // namespace ifctools
