#include "sim/mesh.h"

#include <algorithm>

namespace sim {

void Mesh::AddBox(double x0, double y0, double z0, double x1, double y1, double z1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (z0 > z1) std::swap(z0, z1);
  const auto base = static_cast<uint32_t>(PointCount());
  // Corner i has bit 0 for x, bit 1 for y, bit 2 for z.
  for (int i = 0; i < 8; ++i) {
    Points.push_back(i & 1 ? x1 : x0);
    Points.push_back(i & 2 ? y1 : y0);
    Points.push_back(i & 4 ? z1 : z0);
  }
  // Two triangles per side, counter-clockwise seen from outside.
  static const uint32_t kSides[6][4] = {
      {0, 2, 3, 1},  // bottom (z0)
      {4, 5, 7, 6},  // top (z1)
      {0, 1, 5, 4},  // front (y0)
      {2, 6, 7, 3},  // back (y1)
      {0, 4, 6, 2},  // left (x0)
      {1, 3, 7, 5},  // right (x1)
  };
  for (const auto& s : kSides) {
    for (uint32_t c : {s[0], s[1], s[2], s[0], s[2], s[3]}) Triangles.push_back(base + c);
  }
}

}  // namespace sim
