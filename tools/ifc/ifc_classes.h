// What the IFC tools make of an IFC class: the colour the converter gives its objects in the
// host's model and the kind of construction work the schedule maker plans for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ifctools {

// Kinds of work, in the order a house is built; the schedule's catalogue has one entry each.
enum class WorkKind {
  Site,         // terrain and site preparation
  Foundation,   // footings, piles, ground slabs
  Slab,         // floor slabs
  Wall,         // walls, columns, plates and the openings cut into them
  Frame,        // beams and members that carry no roof
  Roof,         // roofs, roof slabs, and the framing of a storey that has them
  WindowDoor,   // windows and doors
  Stair,        // stairs, ramps, railings
  Finishing,    // rooms, coverings, furniture, annotations and whatever else
  Scaffolding,  // temporary works, dismantled at the end: a work that removes
};

constexpr int kWorkKindCount = 10;

// The kind of work of an object of this IFC class (as IFC++ names it: "IfcWallStandardCase")
// and predefined type ("ROOF", may be empty). Roof framing is decided later, per storey.
WorkKind KindOfClass(std::string_view ifcClass, std::string_view predefinedType);

// Temporary works are told by their name, since IFC has no class for them.
bool NameMeansScaffolding(std::string_view name);

// The host colour (0xAABBGGRR) of an object of this class and predefined type.
uint32_t ColourOfClass(std::string_view ifcClass, std::string_view predefinedType);

// A class guessed from property set names ("Pset_WallCommon", "Qto_SlabBaseQuantities"), for
// models that come without the side file; empty when nothing fits.
std::string ClassFromSetName(std::string_view setName);

}  // namespace ifctools
