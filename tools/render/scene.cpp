/*
 * Renders sim objects into RGBA pictures with Mesa's off-screen OSMesa renderer and OpenGL buffer
 * objects. Update rebuilds geometry through Build only when object ids or meshes change: meshes
 * are checked, strays dropped, points recentred, corners welded, outline and crease edges found,
 * closed solids turned outward. Draw reuses the last picture when nothing changed, otherwise sorts
 * triangles per view in PrepareView, sends changed colour ranges and draws opaque then see-through
 * passes. A generation counter bumped by Build ties the GL buffers, view sort and colour caches to
 * the current geometry.
 */
#include "scene.h"

// Makes glext.h declare the buffer-object functions such as glGenBuffers and glBufferData so they
// can be called directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numeric>
#include <unordered_map>

// OSMesa keeps the frame buffers it made for the process's life (its own list, never freed):
// the leak checker of sanitizer builds is told so, not the reader of their reports.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace render {

namespace {

// Coordinates beyond this (metres) are taken for a broken file, not a site far from its origin.
constexpr double kHugeCoordinate = 1e8;
// An object this far (metres) from where most of the model stands is left out, so that one
// stray part does not shrink the building to a dot.
constexpr double kStrayDistance = 10000;
// The last picture is kept for a frame that changes nothing up to this size (16 MB).
constexpr size_t kKeptPixels = 4096 * 1024;
// Objects smaller than this many pixels are drawn without their edges.
constexpr double kSmallestEdged = 6;
// Neighbouring faces that meet at a sharper angle than this get an edge line between them.
const float kCreaseCos = std::cos(25.0f * 3.14159265f / 180.0f);

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector comes back as zero, which Build uses to recognise triangles without area.
Vec Normalized(Vec a) {
  const double l = std::sqrt(Dot(a, a));
  return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : Vec{};
}

// The fixed light: from the front left, above (z is up).
const Vec kLight = Normalized({-0.45, -0.75, 0.85});

// A corner's place, for finding corners that coincide.
struct Place {
  double x, y, z;
  // Coinciding means exactly equal coordinates; points a rounding error apart stay separate.
  bool operator==(const Place& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PlaceHash {
  size_t operator()(const Place& p) const {
    const std::hash<double> h;
    return h(p.x) * 0x9E3779B97F4A7C15ull ^ h(p.y) * 0xC2B2AE3D27D4EB4Full ^ h(p.z);
  }
};

std::string IdText(uint64_t id) { return "object " + std::to_string(id); }

// Marks a corner not yet copied into the edge points and, in edgeFaces_, an edge with no faces to
// test.
constexpr uint32_t kNoFace = 0xFFFFFFFFu;

}  // namespace

float Shade(float nx, float ny, float nz) {
  // The absolute value lights both sides of a face alike, so winding never changes brightness; the
  // result runs from 0.42 for a face edge-on to the light to 1.0 for one facing it or facing
  // straight away.
  const double d = std::fabs(nx * kLight.x + ny * kLight.y + nz * kLight.z);
  return static_cast<float>(0.42 + 0.58 * d);
}

// On an unknown name, view is left as it was.
bool ParseView(std::string_view text, View& view) {
  if (text == "iso") view = View::Iso;
  else if (text == "front") view = View::Front;
  else if (text == "side") view = View::Side;
  else if (text == "top") view = View::Top;
  else return false;
  return true;
}

const char* ViewName(View view) {
  switch (view) {
    case View::Iso: return "iso";
    case View::Front: return "front";
    case View::Side: return "side";
    case View::Top: return "top";
  }
  // Reached only for a value outside the four views.
  return "iso";
}

struct Scene::Context {
  OSMesaContext Gl = nullptr;
  // The memory OSMesa draws into, resized to each frame's supersampled size.
  std::vector<uint8_t> Buffer;
  // The corner points stay with the renderer between frames; colours are sent where they
  // changed, the lists of what to draw every frame.
  enum { kTrianglePoints, kEdgePoints, kTriangleColours, kEdgeColours, kOpaque, kSeeThrough, kOpaqueEdges,
         kSeeThroughEdges, kBufferCount };
  // The GL names of all eight buffers, made together on the first upload; Uploaded records which
  // geometry they hold.
  GLuint Buffers[kBufferCount] = {};
  size_t Uploaded = 0;  // the scene generation they hold
  // Bytes each list's buffer holds: a frame's list is written into it, and the buffer is made
  // anew only when the list outgrows it (new storage each frame costs an allocation and the
  // zeroing of its pages).
  size_t ListBytes[kBufferCount] = {};
  ~Context() {
    // A Context whose creation failed has nothing to free; otherwise the context is released
    // before it is destroyed.
    if (!Gl) return;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(Gl);
  }
};

// A parallel camera: model point p (around the centre) goes to
// ndc = ((p.r - cr) sx, (p.u - cu) sy + shift, (p.d - d0) sz - 1).
struct Scene::Camera {
  Vec Right, Up, Forward;
  double CentreRight = 0, CentreUp = 0, Near = 0, ScaleX = 1, ScaleY = 1, ScaleZ = 1, Shift = 0;
};

Scene::Scene() = default;
Scene::~Scene() = default;

void Scene::Update(const std::vector<sim::Object>& objects) {
  // Geometry is identified by each object's id and mesh pointer in order, objects without geometry
  // counting as no mesh; colour changes alone keep the built scene, while adding, removing or
  // reordering objects, or a new mesh, rebuilds it.
  std::vector<std::pair<uint64_t, const sim::Mesh*>> signature;
  signature.reserve(objects.size());
  for (const sim::Object& o : objects)
    signature.emplace_back(o.Id, o.HasGeometry ? o.Shape.get() : nullptr);
  if (built_ && signature == signature_) return;
  signature_ = std::move(signature);
  Build(objects);
  built_ = true;
}

void Scene::Build(const std::vector<sim::Object>& objects) {
  // The new generation invalidates the uploaded buffers, the view sort and the colour caches, each
  // of which compares its own generation with this one.
  ++generation_;
  parts_.clear();
  problems_.clear();
  trianglePoints_.clear();
  triangleShade_.clear();
  triangleNormals_.clear();
  triangleParts_.clear();
  edgePoints_.clear();
  edgeEnds_.clear();
  edgeFaces_.clear();
  hasBounds_ = false;

  // First the objects whose shape can be drawn at all, with their bounds.
  struct Candidate {
    size_t Object;
    Vec Low, High;
  };
  std::vector<Candidate> candidates;
  size_t empty = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    const sim::Object& o = objects[i];
    if (!o.HasGeometry || !o.Shape) continue;
    const sim::Mesh& m = *o.Shape;
    if (m.Triangles.empty() || m.Points.empty()) {
      ++empty;
      continue;
    }
    // Rejected when the coordinate or index arrays are not whole triples or any index is past the
    // last point.
    if (m.Points.size() % 3 != 0 || m.Triangles.size() % 3 != 0 ||
        std::any_of(m.Triangles.begin(), m.Triangles.end(),
                    [&](uint32_t c) { return c >= m.PointCount(); })) {
      problems_.push_back(IdText(o.Id) + ": broken mesh (a triangle names a missing corner), not drawn");
      continue;
    }
    Candidate c{i, {HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    bool finite = true;
    for (size_t p = 0; p < m.Points.size(); p += 3) {
      const double x = m.Points[p], y = m.Points[p + 1], z = m.Points[p + 2];
      // The first non-finite coordinate, or one beyond 10^8 m, rejects the whole object.
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || std::fabs(x) > kHugeCoordinate ||
          std::fabs(y) > kHugeCoordinate || std::fabs(z) > kHugeCoordinate) {
        finite = false;
        break;
      }
      c.Low = {std::min(c.Low.x, x), std::min(c.Low.y, y), std::min(c.Low.z, z)};
      c.High = {std::max(c.High.x, x), std::max(c.High.y, y), std::max(c.High.z, z)};
    }
    if (!finite) {
      problems_.push_back(IdText(o.Id) + ": coordinates out of range (not a number or beyond 10^8), not drawn");
      continue;
    }
    candidates.push_back(c);
  }
  // Empty meshes are reported as one count rather than a line each.
  if (empty) problems_.push_back(std::to_string(empty) + " objects have an empty mesh, not drawn");

  // Where most of the model stands: the median of the objects' centres.
  Vec middle;
  // The median is taken per axis with nth_element, which for an even count picks the upper middle
  // value: centres at x = 0, 1, 2 and 50000 give 2, so the object at 50000 lies over 10,000 m away
  // and is dropped.
  if (!candidates.empty()) {
    std::array<std::vector<double>, 3> axes;
    for (const Candidate& c : candidates) {
      axes[0].push_back((c.Low.x + c.High.x) / 2);
      axes[1].push_back((c.Low.y + c.High.y) / 2);
      axes[2].push_back((c.Low.z + c.High.z) / 2);
    }
    double m[3];
    for (int a = 0; a < 3; ++a) {
      auto mid = axes[a].begin() + axes[a].size() / 2;
      std::nth_element(axes[a].begin(), mid, axes[a].end());
      m[a] = *mid;
    }
    middle = {m[0], m[1], m[2]};
  }
  Vec low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  std::vector<Candidate> kept;
  for (const Candidate& c : candidates) {
    const Vec centre{(c.Low.x + c.High.x) / 2, (c.Low.y + c.High.y) / 2, (c.Low.z + c.High.z) / 2};
    const Vec away = Sub(centre, middle);
    const double distance = std::sqrt(Dot(away, away));
    if (distance > kStrayDistance) {
      problems_.push_back(IdText(objects[c.Object].Id) + ": " + std::to_string(static_cast<long long>(distance)) +
                          " m away from the rest of the model, not drawn");
      continue;
    }
    kept.push_back(c);
    low = {std::min(low.x, c.Low.x), std::min(low.y, c.Low.y), std::min(low.z, c.Low.z)};
    high = {std::max(high.x, c.High.x), std::max(high.y, c.High.y), std::max(high.z, c.High.z)};
  }
  // With nothing kept, hasBounds_ stays false and parts_ stays empty, so Draw renders only the
  // background and Locate answers false.
  if (kept.empty()) return;
  // Points are stored as floats relative to the centre of the kept bounds, which keeps float
  // precision for models far from their origin.
  centre_[0] = (low.x + high.x) / 2;
  centre_[1] = (low.y + high.y) / 2;
  centre_[2] = (low.z + high.z) / 2;
  low_[0] = static_cast<float>(low.x - centre_[0]);
  low_[1] = static_cast<float>(low.y - centre_[1]);
  low_[2] = static_cast<float>(low.z - centre_[2]);
  high_[0] = static_cast<float>(high.x - centre_[0]);
  high_[1] = static_cast<float>(high.y - centre_[1]);
  high_[2] = static_cast<float>(high.z - centre_[2]);
  hasBounds_ = true;

  // Triangles around the centre, and the edges worth a line: outlines and creases. Corners
  // at the same place are taken as one, so that a mesh made of loose triangles still shows
  // its outline rather than every diagonal.
  std::unordered_map<uint64_t, std::vector<uint32_t>> edgeTriangles;
  // edgeTriangles lists the faces along each undirected welded edge; directed counts each edge in
  // the direction its face runs; places maps a coordinate to the first point there; weld maps each
  // point to that first point; corners maps a point to its copy in edgePoints_.
  std::unordered_map<uint64_t, uint32_t> directed;
  std::unordered_map<Place, uint32_t, PlaceHash> places;
  std::vector<uint32_t> weld, corners;
  for (const Candidate& c : kept) {
    const sim::Object& o = objects[c.Object];
    const sim::Mesh& m = *o.Shape;
    Part part;
    part.Id = o.Id;
    part.Object = c.Object;
    part.FirstTriangle = static_cast<uint32_t>(triangleShade_.size());
    part.FirstEdge = static_cast<uint32_t>(edgeEnds_.size() / 2);
    part.FirstCorner = static_cast<uint32_t>(edgePoints_.size() / 3);
    // The largest side of the bounds, compared with the pixel scale in Draw to leave out the edges
    // of tiny objects.
    part.Size = static_cast<float>(std::max({c.High.x - c.Low.x, c.High.y - c.Low.y, c.High.z - c.Low.z}));
    const uint32_t partIndex = static_cast<uint32_t>(parts_.size());

    places.clear();
    weld.assign(m.PointCount(), 0);
    corners.assign(m.PointCount(), kNoFace);
    for (size_t p = 0; p < m.PointCount(); ++p) {
      const Place key{m.Points[p * 3], m.Points[p * 3 + 1], m.Points[p * 3 + 2]};
      // emplace keeps the first point at a place: for triangles 0-1-2 and 3-4-5 where 3 and 5
      // repeat 2 and 0, weld is 0, 1, 2, 2, 4, 0, and the diagonal 0-2 is found from both faces.
      weld[p] = places.emplace(key, static_cast<uint32_t>(p)).first->second;
    }
    auto point = [&](uint32_t i) { return Vec{m.Points[i * 3], m.Points[i * 3 + 1], m.Points[i * 3 + 2]}; };
    // The volume is summed about the object's own middle to keep the products small; for a closed
    // mesh the total does not depend on that point.
    const Vec mid{(c.Low.x + c.High.x) / 2, (c.Low.y + c.High.y) / 2, (c.Low.z + c.High.z) / 2};

    edgeTriangles.clear();
    directed.clear();
    size_t flat = 0;
    double volume = 0;  // six times the signed volume the windings enclose
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
      const uint32_t a = m.Triangles[t * 3], b = m.Triangles[t * 3 + 1], cc = m.Triangles[t * 3 + 2];
      const Vec pa = point(a), pb = point(b), pc = point(cc);
      const Vec n = Normalized(Cross(Sub(pb, pa), Sub(pc, pa)));
      // Triangles without area add nothing to the arrays; they are only counted.
      if (Dot(n, n) == 0) {
        ++flat;
        continue;
      }
      const uint32_t index = static_cast<uint32_t>(triangleShade_.size());
      for (const Vec& v : {pa, pb, pc}) {
        trianglePoints_.push_back(static_cast<float>(v.x - centre_[0]));
        trianglePoints_.push_back(static_cast<float>(v.y - centre_[1]));
        trianglePoints_.push_back(static_cast<float>(v.z - centre_[2]));
      }
      triangleShade_.push_back(Shade(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)));
      triangleNormals_.insert(triangleNormals_.end(),
                              {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
      triangleParts_.push_back(partIndex);
      // Each face adds its triple product, so an outward-wound closed mesh sums positive and an
      // inward one negative.
      volume += Dot(Sub(pa, mid), Cross(Sub(pb, mid), Sub(pc, mid)));
      const uint32_t w[3] = {weld[a], weld[b], weld[cc]};
      for (int k = 0; k < 3; ++k) {
        const uint32_t from = w[k], to = w[(k + 1) % 3];
        const uint32_t u = std::min(from, to), v = std::max(from, to);
        // An edge whose two ends were welded together has no length and is skipped.
        if (u == v) continue;
        // Undirected keys hold the lower welded index in the high 32 bits; directed keys keep the
        // face's own order.
        edgeTriangles[(uint64_t{u} << 32) | v].push_back(index);
        ++directed[(uint64_t{from} << 32) | to];
      }
    }
    part.Triangles = static_cast<uint32_t>(triangleShade_.size()) - part.FirstTriangle;
    // A part left without triangles added no points or edges, so it is reported and not kept.
    if (part.Triangles == 0) {
      problems_.push_back(IdText(o.Id) + ": " + std::to_string(flat) + " triangles, all without area, not drawn");
      continue;
    }
    // Closed: every edge between exactly two faces that run along it in opposite directions.
    part.Closed = volume != 0 && std::all_of(directed.begin(), directed.end(), [&](const auto& d) {
      if (d.second != 1) return false;
      // Swapping the key's two 32-bit halves gives the same edge run the other way.
      const auto back = directed.find((d.first << 32) | (d.first >> 32));
      return back != directed.end() && back->second == 1;
    });
    if (part.Closed && volume < 0) {  // wound inwards: turn every face around
      for (uint32_t t = part.FirstTriangle; t < part.FirstTriangle + part.Triangles; ++t) {
        float* p = &trianglePoints_[static_cast<size_t>(t) * 9];
        // Swapping each face's second and third corners reverses its winding; the normal is
        // negated to match, while the shade ignores the sign and stays.
        std::swap_ranges(p + 3, p + 6, p + 6);
        for (int k = 0; k < 3; ++k) triangleNormals_[static_cast<size_t>(t) * 3 + k] *= -1;
      }
    }
    for (const auto& [key, faces] : edgeTriangles) {
      bool line = faces.size() != 2;  // an outline, or where more than two faces meet
      if (!line) {
        const float* n0 = &triangleNormals_[static_cast<size_t>(faces[0]) * 3];
        const float* n1 = &triangleNormals_[static_cast<size_t>(faces[1]) * 3];
        // Two faces get a line when their normals are over 25 degrees apart, judged on the
        // absolute dot product: a box's faces meet with dot 0 and get one, the coplanar halves of
        // a face have dot 1 and do not.
        line = std::fabs(Dot({n0[0], n0[1], n0[2]}, {n1[0], n1[1], n1[2]})) < kCreaseCos;
      }
      if (!line) continue;
      // The part's edges share their corners (a box's twelve edges have eight): Mesa
      // transforms each corner once instead of once per edge.
      for (const uint32_t i : {static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key & 0xFFFFFFFFu)}) {
        if (corners[i] == kNoFace) {
          corners[i] = static_cast<uint32_t>(edgePoints_.size() / 3);
          const Vec v = point(i);
          edgePoints_.push_back(static_cast<float>(v.x - centre_[0]));
          edgePoints_.push_back(static_cast<float>(v.y - centre_[1]));
          edgePoints_.push_back(static_cast<float>(v.z - centre_[2]));
        }
        edgeEnds_.push_back(corners[i]);
      }
      // Only closed parts record their two faces, for the back-edge test; open parts get kNoFace,
      // so their edges are never back edges.
      if (part.Closed) {
        edgeFaces_.insert(edgeFaces_.end(), {faces[0], faces[1]});
      } else {
        edgeFaces_.insert(edgeFaces_.end(), {kNoFace, kNoFace});
      }
    }
    part.Edges = static_cast<uint32_t>(edgeEnds_.size() / 2) - part.FirstEdge;
    part.Corners = static_cast<uint32_t>(edgePoints_.size() / 3) - part.FirstCorner;
    parts_.push_back(part);
  }
}

void Scene::PrepareView(const Camera& cam, View view) {
  // The sort and culling flags depend only on the geometry and the view direction, so they are
  // rebuilt only when either changes.
  if (viewGeneration_ == generation_ && view_ == view) return;
  viewGeneration_ = generation_;
  view_ = view;
  const float fx = static_cast<float>(cam.Forward.x), fy = static_cast<float>(cam.Forward.y),
              fz = static_cast<float>(cam.Forward.z);
  const size_t triangles = triangleShade_.size(), edges = edgeEnds_.size() / 2;
  std::vector<float> depth(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    const float* p = &trianglePoints_[t * 9];
    // The sum of the three corners' forward distances is three times the centroid's, which leaves
    // the order unchanged.
    depth[t] = (p[0] + p[3] + p[6]) * fx + (p[1] + p[4] + p[7]) * fy + (p[2] + p[5] + p[8]) * fz;
  }
  std::vector<uint32_t> order(triangles);
  std::iota(order.begin(), order.end(), 0u);
  // A larger forward distance is farther from the eye, so triangles run farthest first; equal
  // depths keep index order, so the order is the same on every run.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return depth[a] > depth[b] || (depth[a] == depth[b] && a < b);
  });
  depthOrder_.resize(triangles);
  // Each entry carries its part so Draw can look up that part's alpha for the frame.
  for (size_t i = 0; i < triangles; ++i) depthOrder_[i] = {order[i], triangleParts_[order[i]]};
  turnedAway_.assign(triangles, 0);
  for (size_t t = 0; t < triangles; ++t) {
    // Only faces of closed parts can be turned away; an open surface may be seen from either side.
    if (!parts_[triangleParts_[t]].Closed) continue;
    const float* n = &triangleNormals_[t * 3];
    // A normal along the view direction faces away from the eye; the small threshold keeps faces
    // seen exactly edge-on.
    turnedAway_[t] = n[0] * fx + n[1] * fy + n[2] * fz > 1e-6f;
  }
  backEdge_.assign(edges, 0);
  for (size_t e = 0; e < edges; ++e) {
    const uint32_t f0 = edgeFaces_[e * 2], f1 = edgeFaces_[e * 2 + 1];
    backEdge_[e] = f0 != kNoFace && turnedAway_[f0] && turnedAway_[f1];
  }
}

Scene::Camera Scene::CameraFor(const FrameOptions& options) const {
  Camera cam;
  Vec eye, up{0, 0, 1};
  switch (options.Camera) {
    case View::Iso: eye = {1, -1, 1}; break;     // front right, above
    case View::Front: eye = {0, -1, 0}; break;   // from the south (-y)
    case View::Side: eye = {1, 0, 0}; break;     // from the east (+x)
    case View::Top: eye = {0, 0, 1}; up = {0, 1, 0}; break;
  }
  // Forward points from the eye towards the model, and Right and Up complete the frame: for Iso,
  // eye (1, -1, 1) gives Forward (-1, 1, -1) over the square root of 3.
  cam.Forward = Normalized({-eye.x, -eye.y, -eye.z});
  cam.Right = Normalized(Cross(cam.Forward, up));
  cam.Up = Cross(cam.Right, cam.Forward);

  double r0 = HUGE_VAL, r1 = -HUGE_VAL, u0 = HUGE_VAL, u1 = -HUGE_VAL, d0 = HUGE_VAL, d1 = -HUGE_VAL;
  // The eight corners of the centred bounds give the model's extent along each camera axis.
  for (int i = 0; i < 8; ++i) {
    const Vec p{i & 1 ? high_[0] : low_[0], i & 2 ? high_[1] : low_[1], i & 4 ? high_[2] : low_[2]};
    r0 = std::min(r0, Dot(p, cam.Right)), r1 = std::max(r1, Dot(p, cam.Right));
    u0 = std::min(u0, Dot(p, cam.Up)), u1 = std::max(u1, Dot(p, cam.Up));
    d0 = std::min(d0, Dot(p, cam.Forward)), d1 = std::max(d1, Dot(p, cam.Forward));
  }
  // With no bounds the camera frames a box from -1 to 1 on each axis.
  if (!hasBounds_) r0 = u0 = d0 = -1, r1 = u1 = d1 = 1;
  // Every extent is at least a thousandth of the largest, and the largest at least 1 mm, so a flat
  // model, such as a slab seen from the top, never divides by zero.
  const double size = std::max({r1 - r0, u1 - u0, d1 - d0, 1e-3});
  const double width = std::max(r1 - r0, size * 1e-3), height = std::max(u1 - u0, size * 1e-3);
  const double depth = std::max(d1 - d0, size * 1e-3);

  // The caption's band at the top is kept free.
  const int lines = static_cast<int>(options.Caption.size());
  const int s = CaptionScale(options.Height);
  // The band is 10 × s pixels per caption line plus 8 × s: two lines at scale 2 reserve 56 pixels.
  const double band = lines ? lines * 10 * s + 8 * s : 0;
  const double freeHeight = std::max(1.0, options.Height - band);
  // The model fills 92 percent of the width or of the height below the band, whichever is tighter,
  // at this many pixels per metre.
  const double pixels = std::min(options.Width * 0.92 / width, freeHeight * 0.92 / height);
  cam.CentreRight = (r0 + r1) / 2;
  cam.CentreUp = (u0 + u1) / 2;
  // The scales turn metres into normalised device coordinates, where the picture spans 2 units
  // each way.
  cam.ScaleX = pixels * 2 / options.Width;
  cam.ScaleY = pixels * 2 / options.Height;
  // A shift of -band/Height moves the model band/2 pixels down, centring it below the caption: 56
  // pixels of an 800-high picture gives -0.07.
  cam.Shift = -band / options.Height;
  // Near and ScaleZ map the depth range onto -1 to 1 with 1 percent spare at each end, so no face
  // reaches a clipping plane.
  cam.Near = d0 - depth * 0.01;
  cam.ScaleZ = 2 / (depth * 1.02);
  return cam;
}

bool Scene::Locate(double x, double y, double z, const FrameOptions& options, double& px, double& py) const {
  if (!hasBounds_) return false;
  const Camera cam = CameraFor(options);
  const Vec p{x - centre_[0], y - centre_[1], z - centre_[2]};
  // The same mapping as Draw's matrix, then pixels with rows counted from the top; the point may
  // fall outside the picture.
  const double nx = (Dot(p, cam.Right) - cam.CentreRight) * cam.ScaleX;
  const double ny = (Dot(p, cam.Up) - cam.CentreUp) * cam.ScaleY + cam.Shift;
  px = (nx + 1) / 2 * options.Width;
  py = (1 - (ny + 1) / 2) * options.Height;
  return true;
}

bool Scene::Draw(const std::vector<sim::Object>& objects, const FrameOptions& options, Image& out,
                 std::string& error) {
  // Sizes outside 16 to kMaxSide are refused before anything else is touched.
  if (options.Width < 16 || options.Height < 16 || options.Width > kMaxSide || options.Height > kMaxSide) {
    error = "a picture is 16 to " + std::to_string(kMaxSide) + " pixels wide and high, not " +
            std::to_string(options.Width) + " x " + std::to_string(options.Height);
    return false;
  }
  Update(objects);
  // Supersampling is held to 1 to 4, then lowered until the enlarged picture fits kMaxSide on both
  // sides.
  int ss = std::clamp(options.Supersample, 1, 4);
  while (ss > 1 && (options.Width * ss > kMaxSide || options.Height * ss > kMaxSide)) --ss;
  const int width = options.Width * ss, height = options.Height * ss;

  // A frame whose colours, view and size are those of the last one (a playback's day on which
  // nothing changed) is the last picture with its new caption.
  const std::array<uint64_t, 6> frameKey{generation_, static_cast<uint64_t>(options.Camera),
                                         static_cast<uint64_t>(options.Width), static_cast<uint64_t>(options.Height),
                                         static_cast<uint64_t>(ss), options.Caption.size()};
  // Besides colours, the key holds what shapes the picture: geometry, view, size, supersampling
  // and the caption's line count, which sets the band; the text is drawn on later. Each part packs
  // its face colour into the high 32 bits and its edge colour into the low, or 0 when its object
  // is gone.
  frameColours_.resize(parts_.size());
  for (size_t index = 0; index < parts_.size(); ++index) {
    const Part& part = parts_[index];
    // A part finds its object by position and counts it as present only while the object there
    // still has the part's id.
    const sim::Object* o = part.Object < objects.size() && objects[part.Object].Id == part.Id ? &objects[part.Object]
                                                                                               : nullptr;
    frameColours_[index] = o ? static_cast<uint64_t>(o->Colour.value_or(o->OwnColour)) << 32 |
                                   o->EdgeColour.value_or(o->OwnEdgeColour)
                             : 0;
  }
  // A reused picture is a copy of the kept one with this frame's caption drawn on it; the phase
  // times are zeroed since nothing was drawn.
  if (lastPicture_.Width && frameKey == lastFrameKey_ && frameColours_ == lastFrameColours_) {
    times_ = {};
    out = lastPicture_;
    DrawCaption(out, options.Caption);
    return true;
  }
  // The kept picture is dropped now and stored again only when this draw succeeds, so a failed
  // draw is never reused.
  lastPicture_ = {};

  if (!context_) {
    auto context = std::make_unique<Context>();
    // RGBA colour, a 24-bit depth buffer, no stencil or accumulation buffer and no shared context;
    // made once and kept.
    context->Gl = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context->Gl) {
      error = "the off-screen renderer (Mesa's OSMesa) cannot start";
      return false;
    }
    context_ = std::move(context);
  }
  context_->Buffer.resize(static_cast<size_t>(width) * height * 4);
  if (!OSMesaMakeCurrent(context_->Gl, context_->Buffer.data(), GL_UNSIGNED_BYTE, width, height)) {
    error = "the off-screen renderer cannot draw a picture of " + std::to_string(width) + " x " +
            std::to_string(height);
    return false;
  }

  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
  Clock::time_point phase = Clock::now();

  // This frame's colours, and which triangles and edges go in which pass.
  const size_t triangles = triangleShade_.size();
  const Camera cam = CameraFor(options);
  PrepareView(cam, options.Camera);
  // After a rebuild the colour arrays start zeroed and the part colours at 0; since a colour with
  // alpha 0 is never written, 0 matches no written colour, so every visible part is coloured on
  // its first frame.
  if (colouredGeneration_ != generation_) {
    triangleColours_.assign(triangles * 12, 0);
    edgeColours_.assign(edgePoints_.size() / 3 * 4, 0);
    partFace_.assign(parts_.size(), 0);  // alpha 0: nothing written yet
    partEdge_.assign(parts_.size(), 0);
    colouredGeneration_ = generation_;
  }
  // The dirty ranges start empty, first at the end and last at 0, and widen over each part whose
  // colours are rewritten.
  dirtyTriangles_[0] = static_cast<uint32_t>(triangles), dirtyTriangles_[1] = 0;
  dirtyEdges_[0] = static_cast<uint32_t>(edgePoints_.size() / 3), dirtyEdges_[1] = 0;
  // Parts whose object is missing keep alpha 0 and join no pass.
  partAlpha_.assign(parts_.size(), 0);
  opaque_.clear();
  seeThrough_.clear();
  opaqueEdges_.clear();
  seeThroughEdges_.clear();
  // Edges of an object smaller than a few pixels would only blot out its colour (and cost
  // more than its faces): such objects are drawn without them.
  const double pixelsPerUnit = cam.ScaleX * options.Width / 2;
  for (size_t index = 0; index < parts_.size(); ++index) {
    const Part& part = parts_[index];
    const sim::Object* o = part.Object < objects.size() && objects[part.Object].Id == part.Id
                               ? &objects[part.Object]
                               : nullptr;
    if (!o) continue;  // Update keeps them in step; an object gone is simply not drawn
    const uint32_t face = o->Colour.value_or(o->OwnColour);
    const uint32_t edge = o->EdgeColour.value_or(o->OwnEdgeColour);
    // The top byte is the alpha: 0 hides the faces or edges, 255 makes them opaque.
    const uint8_t fa = face >> 24, ea = edge >> 24;
    partAlpha_[index] = fa;
    const uint32_t lastTriangle = part.FirstTriangle + part.Triangles, lastEdge = part.FirstEdge + part.Edges;
    // Rewritten only when the part's colour changed: the lowest byte goes to the first channel,
    // each colour byte times the face's shade and rounded, and the same four bytes go to all three
    // corners so the face is flat.
    if (fa && face != partFace_[index]) {
      partFace_[index] = face;
      for (uint32_t t = part.FirstTriangle; t < lastTriangle; ++t) {
        const float shade = triangleShade_[t];
        uint8_t* c = &triangleColours_[static_cast<size_t>(t) * 12];
        c[0] = static_cast<uint8_t>((face & 0xFF) * shade + 0.5f);
        c[1] = static_cast<uint8_t>(((face >> 8) & 0xFF) * shade + 0.5f);
        c[2] = static_cast<uint8_t>(((face >> 16) & 0xFF) * shade + 0.5f);
        c[3] = fa;
        std::copy(c, c + 4, c + 4);
        std::copy(c, c + 4, c + 8);
      }
      dirtyTriangles_[0] = std::min(dirtyTriangles_[0], part.FirstTriangle);
      dirtyTriangles_[1] = std::max(dirtyTriangles_[1], lastTriangle);
    }
    if (fa == 255) {
      // Faces turned away from the eye, which only closed parts have, stay out of the opaque list.
      for (uint32_t t = part.FirstTriangle; t < lastTriangle; ++t)
        if (!turnedAway_[t]) opaque_.insert(opaque_.end(), {t * 3, t * 3 + 1, t * 3 + 2});
    }
    if (ea && part.Size * pixelsPerUnit >= kSmallestEdged) {
      // Edge colours sit on the part's own corners, so a change touches only its corner range.
      if (edge != partEdge_[index]) {
        partEdge_[index] = edge;
        const uint32_t lastCorner = part.FirstCorner + part.Corners;
        for (uint32_t k = part.FirstCorner; k < lastCorner; ++k) {
          uint8_t* c = &edgeColours_[static_cast<size_t>(k) * 4];
          c[0] = edge & 0xFF;
          c[1] = (edge >> 8) & 0xFF;
          c[2] = (edge >> 16) & 0xFF;
          c[3] = ea;
        }
        dirtyEdges_[0] = std::min(dirtyEdges_[0], part.FirstCorner);
        dirtyEdges_[1] = std::max(dirtyEdges_[1], lastCorner);
      }
      // The list is chosen by the edge's own alpha, independent of the faces.
      std::vector<uint32_t>& list = ea == 255 ? opaqueEdges_ : seeThroughEdges_;
      // Behind its own opaque faces, a closed solid's back edges never show.
      const bool ownFront = fa == 255 && part.Closed;
      for (uint32_t e = part.FirstEdge; e < lastEdge; ++e)
        if (!ownFront || !backEdge_[e]) list.insert(list.end(), {edgeEnds_[e * 2], edgeEnds_[e * 2 + 1]});
    }
  }
  // See-through faces from the farthest to the nearest, each triangle on its own.
  if (std::any_of(partAlpha_.begin(), partAlpha_.end(), [](uint8_t a) { return a && a < 255; })) {
    // The list follows the view's depth order across all parts, turned-away faces included, so a
    // see-through solid's back shows through its front; the pass is skipped when no part is partly
    // transparent.
    for (const auto& [t, part] : depthOrder_) {
      const uint8_t a = partAlpha_[part];
      if (a && a < 255) seeThrough_.insert(seeThrough_.end(), {t * 3, t * 3 + 1, t * 3 + 2});
    }
  }

  times_.Lists = since(phase);
  phase = Clock::now();

  // Column-major: ndc = M * (x, y, z, 1).
  const float m[16] = {
      static_cast<float>(cam.Right.x * cam.ScaleX), static_cast<float>(cam.Up.x * cam.ScaleY),
      static_cast<float>(cam.Forward.x * cam.ScaleZ), 0,
      static_cast<float>(cam.Right.y * cam.ScaleX), static_cast<float>(cam.Up.y * cam.ScaleY),
      static_cast<float>(cam.Forward.y * cam.ScaleZ), 0,
      static_cast<float>(cam.Right.z * cam.ScaleX), static_cast<float>(cam.Up.z * cam.ScaleY),
      static_cast<float>(cam.Forward.z * cam.ScaleZ), 0,
      static_cast<float>(-cam.CentreRight * cam.ScaleX), static_cast<float>(-cam.CentreUp * cam.ScaleY + cam.Shift),
      static_cast<float>(-cam.Near * cam.ScaleZ - 1), 1};

  // The viewport is the supersampled size and the projection matrix does all the work. Lighting is
  // off since the shade is in the colours, culling off since the lists choose the faces, and a
  // line width of ss keeps edges about a pixel wide after the shrink.
  glViewport(0, 0, width, height);
  glClearColor(0.94f, 0.95f, 0.97f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glLineWidth(static_cast<float>(ss));
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);

  GLuint* buffers = context_->Buffers;
  auto send = [](GLenum target, GLuint buffer, size_t bytes, const void* data) {
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  };
  // After a rebuild all points and colours go in full; otherwise only the dirty ranges, 12 bytes
  // per triangle (three RGBA corners) and 4 per edge corner.
  if (context_->Uploaded != generation_) {
    // The names are made once, on this context's first upload.
    if (!buffers[0]) glGenBuffers(Context::kBufferCount, buffers);
    send(GL_ARRAY_BUFFER, buffers[Context::kTrianglePoints], trianglePoints_.size() * sizeof(float), trianglePoints_.data());
    send(GL_ARRAY_BUFFER, buffers[Context::kEdgePoints], edgePoints_.size() * sizeof(float), edgePoints_.data());
    send(GL_ARRAY_BUFFER, buffers[Context::kTriangleColours], triangleColours_.size(), triangleColours_.data());
    send(GL_ARRAY_BUFFER, buffers[Context::kEdgeColours], edgeColours_.size(), edgeColours_.data());
    context_->Uploaded = generation_;
  } else {
    if (dirtyTriangles_[0] < dirtyTriangles_[1]) {
      glBindBuffer(GL_ARRAY_BUFFER, buffers[Context::kTriangleColours]);
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(dirtyTriangles_[0]) * 12,
                      static_cast<GLsizeiptr>(dirtyTriangles_[1] - dirtyTriangles_[0]) * 12,
                      &triangleColours_[static_cast<size_t>(dirtyTriangles_[0]) * 12]);
    }
    if (dirtyEdges_[0] < dirtyEdges_[1]) {
      glBindBuffer(GL_ARRAY_BUFFER, buffers[Context::kEdgeColours]);
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(dirtyEdges_[0]) * 4,
                      static_cast<GLsizeiptr>(dirtyEdges_[1] - dirtyEdges_[0]) * 4,
                      &edgeColours_[static_cast<size_t>(dirtyEdges_[0]) * 4]);
    }
  }
  auto draw = [&](GLenum mode, int points, int colours, int list, const std::vector<uint32_t>& indices) {
    if (indices.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffers[points]);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[colours]);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    const size_t bytes = indices.size() * sizeof(uint32_t);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[list]);
    // An index buffer too small for this frame's list is remade with a quarter spare, 1,000 bytes
    // giving 1,250; shorter lists overwrite its start.
    if (bytes > context_->ListBytes[list]) {
      context_->ListBytes[list] = bytes + bytes / 4;
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(context_->ListBytes[list]), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), indices.data());
    glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
  };
  auto faces = [&](int list, const std::vector<uint32_t>& indices) {
    draw(GL_TRIANGLES, Context::kTrianglePoints, Context::kTriangleColours, list, indices);
  };
  auto lines = [&](int list, const std::vector<uint32_t>& indices) {
    draw(GL_LINES, Context::kEdgePoints, Context::kEdgeColours, list, indices);
  };

  // Faces sit a little behind their edges, so that an edge on a visible face is never hidden.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  // Opaque faces and edges go first with depth writes on; see-through ones follow with blending
  // and depth writes off, so opaque surfaces hide them but they never hide one another, the
  // far-to-near order giving the blend.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  faces(Context::kOpaque, opaque_);
  lines(Context::kOpaqueEdges, opaqueEdges_);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  faces(Context::kSeeThrough, seeThrough_);
  lines(Context::kSeeThroughEdges, seeThroughEdges_);
  // The depth mask, bindings and client arrays are reset for the next frame.
  glDepthMask(GL_TRUE);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  times_.Submit = since(phase);
  phase = Clock::now();
  // Submit times only issuing the calls; glFinish waits until Mesa has drawn, which Raster
  // measures.
  glFinish();
  times_.Raster = since(phase);
  phase = Clock::now();

  // OSMesa's rows run from the bottom.
  Image big;
  // Rows are flipped while copying, since the picture's rows run from the top.
  big.Resize(width, height);
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(&context_->Buffer[static_cast<size_t>(height - 1 - y) * row], row, &big.Rgba[static_cast<size_t>(y) * row]);
  // Every pixel is made fully opaque whatever alpha the passes left.
  for (size_t i = 3; i < big.Rgba.size(); i += 4) big.Rgba[i] = 255;
  out = ss > 1 ? Shrink(big, ss) : std::move(big);
  // Pictures up to kKeptPixels are kept, without their caption, with the key and colours they were
  // drawn with; the swap leaves old values in frameColours_, which the next draw overwrites.
  if (static_cast<size_t>(out.Width) * out.Height <= kKeptPixels) {
    lastPicture_ = out;
    lastFrameKey_ = frameKey;
    std::swap(lastFrameColours_, frameColours_);
  }
  // The caption goes on last so the kept picture stays free of it.
  DrawCaption(out, options.Caption);
  times_.Readback = since(phase);
  return true;
}

}  // namespace render
