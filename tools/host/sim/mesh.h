// The shape of an object in the simulated host's model: triangles over shared corner points,
// in the model's own coordinates (doubles, so that far-away site coordinates keep their detail).
// Hand-made models describe boxes; models read from IFC files carry IFC++'s meshes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Mesh {
  std::vector<double> Points;       // x, y, z of each corner
  std::vector<uint32_t> Triangles;  // three corner indexes per triangle

  size_t PointCount() const { return Points.size() / 3; }
  size_t TriangleCount() const { return Triangles.size() / 3; }

  // Appends the closed box between two opposite corners (twelve triangles).
  void AddBox(double x0, double y0, double z0, double x1, double y1, double z1);
};

}  // namespace sim
