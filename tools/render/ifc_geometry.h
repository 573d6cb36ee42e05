// The shapes of an IFC file's products, made with IFC++'s geometry converter (Carve meshes,
// placed in the model's coordinates) and given to the host's objects by GUID.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace render {

struct IfcShape {
  std::string Guid;
  std::string IfcClass;
  std::shared_ptr<sim::Mesh> Mesh;
};

struct IfcShapes {
  std::vector<IfcShape> Shapes;       // products whose shape has triangles, in product order
  std::vector<std::string> Problems;  // what could not be drawn, one line each
};

// False with a reason when IFC++ reads nothing; products whose geometry fails are left out and
// told in Problems.
bool ReadIfcShapes(const std::string& path, IfcShapes& shapes, std::string& error);
bool ReadIfcShapesFromText(const std::string& stepText, IfcShapes& shapes, std::string& error);

struct AttachCount {
  size_t Attached = 0;     // objects that got a shape
  size_t NoShape = 0;      // objects with geometry whose GUID has no shape (openings, ...)
  size_t UnknownGuid = 0;  // shapes whose GUID names no object
};
// Gives each object the shape of the product with its GUID (the first, when a GUID repeats).
AttachCount AttachShapes(std::vector<sim::Object>& objects, const IfcShapes& shapes);

}  // namespace render
