/*
 * Maps IFC class names and predefined types to a kind of work and a host colour through one fixed
 * table, searched by exact, case-sensitive name, so unlisted classes fall back to Finishing and
 * light grey. Only slab entries are refined by predefined type: ROOF gives roof work and the roof
 * colour, and BASESLAB gives foundation work but keeps the slab colour. Scaffolding is recognised
 * from an object's name rather than its class, and property set names can be turned back into a
 * class name, but only one the table lists.
 */
#include "ifc_classes.h"

#include <algorithm>
#include <cctype>

namespace ifctools {

namespace {

// Colours as 0xAABBGGRR; rooms and openings are mostly see-through, as viewers draw them.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0xFF) {
  // Alpha goes in the top byte and red in the lowest: Rgb(170, 60, 40) packs to 0xFF283CAA.
  return (a << 24) | (b << 16) | (g << 8) | r;
}
// Light grey at full opacity; its three colour bytes are equal, so the channel order does not
// matter for it.
constexpr uint32_t kDefaultColour = 0xFFC0C0C0;
// Named so that ColourOfClass can give it to roof slabs as well as to IfcRoof.
constexpr uint32_t kRoofColour = Rgb(170, 60, 40);

struct ClassEntry {
  std::string_view Name;
  WorkKind Kind;
  uint32_t Colour;
};

// Exact IFC class names (IFC4 and IFC2x3). Classes not listed are finishing works in grey.
constexpr ClassEntry kClasses[] = {
    {"IfcSite", WorkKind::Site, Rgb(120, 170, 90)},
    {"IfcGeographicElement", WorkKind::Site, Rgb(100, 150, 80)},
    {"IfcFooting", WorkKind::Foundation, Rgb(130, 130, 130)},
    {"IfcPile", WorkKind::Foundation, Rgb(120, 120, 120)},
    {"IfcSlab", WorkKind::Slab, Rgb(170, 170, 170)},
    {"IfcSlabStandardCase", WorkKind::Slab, Rgb(170, 170, 170)},
    {"IfcSlabElementedCase", WorkKind::Slab, Rgb(170, 170, 170)},
    {"IfcWall", WorkKind::Wall, Rgb(230, 220, 200)},
    {"IfcWallStandardCase", WorkKind::Wall, Rgb(230, 220, 200)},
    {"IfcWallElementedCase", WorkKind::Wall, Rgb(230, 220, 200)},
    {"IfcCurtainWall", WorkKind::Wall, Rgb(160, 200, 220, 0xC0)},
    {"IfcColumn", WorkKind::Wall, Rgb(190, 190, 200)},
    {"IfcColumnStandardCase", WorkKind::Wall, Rgb(190, 190, 200)},
    {"IfcPlate", WorkKind::Wall, Rgb(200, 200, 210)},
    {"IfcPlateStandardCase", WorkKind::Wall, Rgb(200, 200, 210)},
    {"IfcChimney", WorkKind::Wall, Rgb(160, 80, 60)},
    {"IfcOpeningElement", WorkKind::Wall, Rgb(255, 200, 200, 0x40)},
    {"IfcOpeningStandardCase", WorkKind::Wall, Rgb(255, 200, 200, 0x40)},
    {"IfcBeam", WorkKind::Frame, Rgb(190, 140, 80)},
    {"IfcBeamStandardCase", WorkKind::Frame, Rgb(190, 140, 80)},
    {"IfcMember", WorkKind::Frame, Rgb(200, 155, 95)},
    {"IfcMemberStandardCase", WorkKind::Frame, Rgb(200, 155, 95)},
    {"IfcRoof", WorkKind::Roof, kRoofColour},
    {"IfcWindow", WorkKind::WindowDoor, Rgb(150, 200, 230, 0xC0)},
    {"IfcWindowStandardCase", WorkKind::WindowDoor, Rgb(150, 200, 230, 0xC0)},
    {"IfcDoor", WorkKind::WindowDoor, Rgb(140, 90, 50)},
    {"IfcDoorStandardCase", WorkKind::WindowDoor, Rgb(140, 90, 50)},
    {"IfcStair", WorkKind::Stair, Rgb(200, 180, 140)},
    {"IfcStairFlight", WorkKind::Stair, Rgb(200, 180, 140)},
    {"IfcRamp", WorkKind::Stair, Rgb(190, 170, 130)},
    {"IfcRampFlight", WorkKind::Stair, Rgb(190, 170, 130)},
    {"IfcRailing", WorkKind::Stair, Rgb(90, 90, 90)},
    {"IfcSpace", WorkKind::Finishing, Rgb(220, 235, 220, 0x40)},
    {"IfcCovering", WorkKind::Finishing, Rgb(240, 230, 210)},
    {"IfcFurnishingElement", WorkKind::Finishing, Rgb(200, 160, 120)},
    {"IfcFurniture", WorkKind::Finishing, Rgb(200, 160, 120)},
    {"IfcAnnotation", WorkKind::Finishing, Rgb(0, 0, 0)},
};

// A linear, exact and case-sensitive search, so "IfcWall" matches and "IFCWALL" returns nullptr;
// the first entry with the name wins.
const ClassEntry* Find(std::string_view ifcClass) {
  for (const ClassEntry& entry : kClasses)
    if (entry.Name == ifcClass) return &entry;
  return nullptr;
}

// Accepts the nullptr that Find returns for unlisted classes.
bool IsSlab(const ClassEntry* entry) { return entry && entry->Kind == WorkKind::Slab; }

// Each byte goes through std::tolower as an unsigned char, which keeps bytes above 127 from
// reaching it as negative values.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

WorkKind KindOfClass(std::string_view ifcClass, std::string_view predefinedType) {
  const ClassEntry* entry = Find(ifcClass);
  // Unlisted classes count as finishing works, as the table's comment says.
  if (!entry) return WorkKind::Finishing;
  // The predefined type is compared exactly, so "roof" in lower case leaves a slab as Slab.
  if (IsSlab(entry) && predefinedType == "ROOF") return WorkKind::Roof;
  if (IsSlab(entry) && predefinedType == "BASESLAB") return WorkKind::Foundation;
  return entry->Kind;
}

// Matches anywhere in the name, ignoring ASCII case: "Fassadengerüst 2" and "SCAFFOLD_North" both
// count as scaffolding.
bool NameMeansScaffolding(std::string_view name) {
  const std::string lower = Lower(name);
  // English and German names; "gerüst" in UTF-8 as well as in its ASCII spelling.
  for (std::string_view word : {"scaffold", "geruest", "ger\xC3\xBCst"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

uint32_t ColourOfClass(std::string_view ifcClass, std::string_view predefinedType) {
  const ClassEntry* entry = Find(ifcClass);
  if (!entry) return kDefaultColour;
  // Only ROOF changes the colour; a BASESLAB slab keeps the slab grey even though KindOfClass
  // makes it foundation work.
  if (IsSlab(entry) && predefinedType == "ROOF") return kRoofColour;
  return entry->Colour;
}

std::string ClassFromSetName(std::string_view setName) {
  std::string_view core;
  // The core is whatever lies between prefix and suffix: "Pset_WallCommon" (15 characters) gives
  // substr(5, 4) = "Wall", and "Qto_SlabBaseQuantities" gives "Slab"; "Pset_Common" leaves an
  // empty core.
  if (setName.starts_with("Pset_") && setName.ends_with("Common"))
    core = setName.substr(5, setName.size() - 5 - 6);
  else if (setName.starts_with("Qto_") && setName.ends_with("BaseQuantities"))
    core = setName.substr(4, setName.size() - 4 - 14);
  // Names without either pattern, and patterns with nothing between prefix and suffix, give no
  // class.
  if (core.empty()) return {};
  std::string candidate = "Ifc" + std::string(core);
  // The guess counts only when the table lists it: "Pset_WallCommon" gives "IfcWall", while
  // "Pset_DoorWindowGlazingTypeCommon" gives empty because "IfcDoorWindowGlazingType" is not
  // listed.
  return Find(candidate) ? candidate : std::string();
}

}  // namespace ifctools
