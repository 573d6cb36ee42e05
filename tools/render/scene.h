// Drawing the simulated host's model as the viewer shows it: every object's triangles in the
// colour the plug-in gave it (or its own), with its edges, lit by one fixed light and seen
// through a parallel camera fitted to the whole model. Drawn off-screen with Mesa's OSMesa.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"
#include "sim/sim_host.h"

namespace render {

enum class View { Iso, Front, Side, Top };
bool ParseView(std::string_view text, View& view);
const char* ViewName(View view);

struct FrameOptions {
  int Width = 1280, Height = 800;
  View Camera = View::Iso;
  // Drawn this many times larger, then shrunk: smooth edges for a little more time.
  int Supersample = 1;
  std::vector<std::string> Caption;  // lines written across the top (UTF-8)
};

// Largest side of a picture; larger sizes are refused.
constexpr int kMaxSide = 8192;

// How bright a face with this normal is under the fixed light (0..1; both sides alike, since
// the windings of IFC meshes cannot be trusted).
float Shade(float nx, float ny, float nz);

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Takes the objects' shapes; rebuilt only when shapes or objects changed since the last call.
  // Shapes that cannot be drawn are left out and told in Problems().
  void Update(const std::vector<sim::Object>& objects);
  const std::vector<std::string>& Problems() const { return problems_; }
  size_t ObjectCount() const { return parts_.size(); }
  size_t TriangleCount() const { return triangleShade_.size(); }
  // Counts the rebuilds, so callers tell the problems of each model once.
  size_t Generation() const { return generation_; }

  // Draws the objects in their present colours. False with a reason when the picture cannot be
  // made (no off-screen renderer, a size out of range).
  bool Draw(const std::vector<sim::Object>& objects, const FrameOptions& options, Image& out,
            std::string& error);

  // Where the last Draw spent its time (milliseconds of the clock on the wall): the lists of
  // what to draw, handing them to OpenGL (vertex work and binning), the rasterizer's finish,
  // and reading the picture back with its caption.
  struct Times {
    double Lists = 0, Submit = 0, Raster = 0, Readback = 0;
  };
  const Times& LastTimes() const { return times_; }

  // Where a point of the model lands in a picture of these options (pixel, top left origin).
  bool Locate(double x, double y, double z, const FrameOptions& options, double& px, double& py) const;

 private:
  struct Part {
    uint64_t Id = 0;
    size_t Object = 0;  // index into the objects given to Update
    uint32_t FirstTriangle = 0, Triangles = 0;
    uint32_t FirstEdge = 0, Edges = 0;
    uint32_t FirstCorner = 0, Corners = 0;  // its edges' corners
    float Size = 0;  // largest side of its bounds
    // A watertight, consistently wound solid, stored with its faces turned outwards: drawn
    // opaque, its faces and edges turned away from the camera are hidden by its own front.
    bool Closed = false;
  };
  struct Camera;
  Camera CameraFor(const FrameOptions& options) const;

  void Build(const std::vector<sim::Object>& objects);
  // What depends on the view direction only: the see-through order and what a closed solid
  // turns away; made once per view and model.
  void PrepareView(const Camera& cam, View view);

  std::vector<std::pair<uint64_t, const sim::Mesh*>> signature_;
  bool built_ = false;
  size_t generation_ = 0;
  std::vector<Part> parts_;
  std::vector<std::string> problems_;
  double centre_[3] = {0, 0, 0};
  float low_[3] = {0, 0, 0}, high_[3] = {0, 0, 0};  // bounds, around the centre
  bool hasBounds_ = false;
  std::vector<float> trianglePoints_;   // 9 per triangle, around the centre
  std::vector<float> triangleShade_;    // 1 per triangle
  std::vector<float> triangleNormals_;  // 3 per triangle (outwards for closed parts)
  std::vector<uint32_t> triangleParts_; // the part of each triangle
  std::vector<float> edgePoints_;       // 3 per corner of an edge
  std::vector<uint32_t> edgeEnds_;      // 2 corners per edge
  std::vector<uint32_t> edgeFaces_;     // 2 per edge of a closed part: its two triangles

  // Per view (PrepareView).
  size_t viewGeneration_ = 0;
  View view_ = View::Iso;
  // Every triangle with its part, farthest first (read in order each frame).
  std::vector<std::pair<uint32_t, uint32_t>> depthOrder_;
  std::vector<uint8_t> turnedAway_;   // per triangle of a closed part
  std::vector<uint8_t> backEdge_;     // per edge of a closed part: both faces turned away

  // Per frame (kept to spare allocations). Vertex colours are rewritten only for parts whose
  // colours changed since the last frame.
  std::vector<uint8_t> triangleColours_, edgeColours_;
  std::vector<uint32_t> partFace_, partEdge_;
  size_t colouredGeneration_ = 0;
  uint32_t dirtyTriangles_[2] = {0, 0}, dirtyEdges_[2] = {0, 0};  // [first, end), edges by corner
  std::vector<uint32_t> opaque_, seeThrough_, opaqueEdges_, seeThroughEdges_;
  std::vector<uint8_t> partAlpha_;

  Times times_;

  // The last picture drawn (before its caption), what it showed, and in which view and size.
  Image lastPicture_;
  std::array<uint64_t, 6> lastFrameKey_{};
  std::vector<uint64_t> frameColours_, lastFrameColours_;  // per part: face << 32 | edge

  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace render
