// The host's model text (tools/host/README.md, "Model files") as the IFC converter writes it,
// and the side file beside it that tells what the model text cannot: each object's storey and
// IFC class. All texts are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ifctools {

// Host value types of a property.
constexpr int kValueText = 0;
constexpr int kValueReal = 1;
constexpr int kValueInteger = 2;
constexpr int kValueBoolean = 3;

struct ModelProperty {
  std::string Name;
  std::string Unit;                  // empty when the value has none
  int ValueType = kValueText;
  std::optional<std::string> Text;   // text values; none for a value the file leaves out
  double Number = 0;                 // every other type
};

struct ModelSet {
  std::string Name;
  std::vector<ModelProperty> Properties;
};

struct ModelObject {
  std::string Guid;                  // IFC GlobalId; empty when the file has none
  std::string Name;                  // IFC Name
  std::string IfcClass;              // "IfcWallStandardCase"
  std::string PredefinedType;        // "ROOF", empty when not set
  std::string Storey;                // name of the building storey that holds it, if any
  std::optional<double> Elevation;   // that storey's elevation, in the project's length unit
  uint32_t Colour = 0xFFC0C0C0;      // host colour 0xAABBGGRR
  std::vector<ModelSet> Sets;
  std::vector<std::string> Materials;
};

// The model text: objects with host ids 1, 2, ... in order; `ifcPath` (when not empty) becomes
// the path that the host reports as the loaded IFC file.
std::string WriteModelText(const std::vector<ModelObject>& objects, const std::string& ifcPath);

// The side file: one line per object that has a GUID,
//   GUID <TAB> storey name <TAB> elevation <TAB> IFC class <TAB> predefined type
// with empty fields where there is nothing to say.
std::string WriteSideText(const std::vector<ModelObject>& objects);

struct Placement {
  std::string Storey;
  std::optional<double> Elevation;
  std::string IfcClass;
  std::string PredefinedType;
};

// Reads a side file (GUID -> placement; the first line of a GUID wins). False with a reason
// ("line N: ...") on a line it cannot read.
bool ReadSideText(const std::string& text, std::map<std::string, Placement>& out,
                  std::string& error);

// Whole files as bytes. A write goes to a temporary file beside the target that then replaces
// it, so a failed write leaves the old file as it was. False with a reason.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

// UTF-8 text with every broken sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// Latin-1 bytes (the host's 8-bit texts) as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// Shortest decimal text that reads back as the same double, with '.' whatever the locale.
std::string FormatNumber(double value);

}  // namespace ifctools
