// Each picture is a stack of shapes, each sampled 4 x 4 times per pixel; the share of samples
// inside gives the shape's alpha, so edges come out smooth at 16 pixels.
#include "tasks/works_pictures.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Four samples per axis make 16 per pixel, so alpha comes in sixteenths: 8 of 16 samples inside
// gives 8 * 255 / 16 = 127.
constexpr int kSamples = 4;
constexpr double kPi = 3.14159265358979323846;

using Shape = std::function<bool(double, double)>;
// A shape test with its colour as 0xRRGGBB; the order of layers in the vector is the painting
// order.
struct Layer {
  Shape inside;
  uint32_t rgb;
};

bool Box(double x, double y, double l, double t, double r, double b) {
  return x >= l && x < r && y >= t && y < b;
}

bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx,
                double cy) {
  // The sign of this cross product says on which side of the edge p -> q the point lies.
  const auto side = [&](double px, double py, double qx, double qy) {
    return (qx - px) * (y - py) - (qy - py) * (x - px);
  };
  const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  // Inside means the three signs never mix, so either winding of the corners works and a point on
  // an edge (a zero) counts as inside.
  return !(negative && positive);
}

// Distance of the point from the segment a -> b.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  // Clamping the projection to 0..1 measures from the nearer end when the point lies beyond the
  // segment.
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// Two arrows chasing each other round a circle: "take again".
bool Reload(double x, double y) {
  const double dx = x - 8.0, dy = y - 8.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  // Screen y grows downwards, so negating dy makes angles run counter-clockwise from the right.
  double angle = std::atan2(-dy, dx);
  if (angle < 0) angle += 2 * kPi;
  // Gaps of 0.35 radians either side of 0 and pi split the ring into an upper and a lower arc,
  // leaving room for the two heads.
  const bool upper = angle > 0.35 && angle < kPi - 0.35;
  const bool lower = angle > kPi + 0.35 && angle < 2 * kPi - 0.35;
  const bool ring = r >= 4.0 && r <= 6.2 && (upper || lower);
  const bool headLeft = InTriangle(x, y, 0.8, 8.6, 5.6, 8.6, 3.2, 12.2);
  const bool headRight = InTriangle(x, y, 10.4, 7.4, 15.2, 7.4, 12.8, 3.8);
  return ring || headLeft || headRight;
}

// A floppy disk: its body, the label and the shutter.
bool DiskBody(double x, double y) {
  // Cuts the top-right corner on a diagonal: (13, 2) has 13 - 12 = 1 > 2 - 1.5 = 0.5, so it is
  // removed.
  return Box(x, y, 1.5, 1.5, 14.5, 14.5) && !(x > 12.0 && y < 4.0 && (x - 12.0) > y - 1.5);
}
bool DiskLabel(double x, double y) { return Box(x, y, 4.0, 1.5, 12.0, 6.5); }
bool DiskShutter(double x, double y) { return Box(x, y, 4.0, 9.0, 12.0, 14.5); }

bool FlagFrame(double x, double y) {
  // The frame is a border 1.2 wide, which FlagInside fills exactly.
  return Box(x, y, 2.0, 2.0, 14.0, 14.0) && !Box(x, y, 3.2, 3.2, 12.8, 12.8);
}
bool FlagInside(double x, double y) { return Box(x, y, 3.2, 3.2, 12.8, 12.8); }
bool Tick(double x, double y) {
  // The tick is two strokes: every point within 1.3 of either segment.
  return SegmentDistance(x, y, 4.5, 8.2, 7.0, 11.0) <= 1.3 ||
         SegmentDistance(x, y, 7.0, 11.0, 11.8, 4.8) <= 1.3;
}

// A down arrow onto a bar: "give to the catalogue".
bool ApplyArrow(double x, double y) {
  return Box(x, y, 6.2, 1.0, 9.8, 7.0) || InTriangle(x, y, 2.5, 6.5, 13.5, 6.5, 8.0, 12.0);
}
bool ApplyBar(double x, double y) { return Box(x, y, 2.0, 12.8, 14.0, 15.0); }

ui::TPicture Draw(const std::vector<Layer>& layers) {
  ui::TPicture picture;
  picture.Width = picture.Height = kWorksPictureSize;
  picture.Pixels.assign(static_cast<size_t>(kWorksPictureSize) * kWorksPictureSize, 0);
  for (int py = 0; py < kWorksPictureSize; ++py) {
    for (int px = 0; px < kWorksPictureSize; ++px) {
      // Layers are painted over each other; the last one that covers a sample wins it.
      double r = 0, g = 0, b = 0;
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample centres sit at 0.125, 0.375, 0.625 and 0.875 within the pixel.
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          const Layer* top = nullptr;
          for (const Layer& layer : layers)
            if (layer.inside(x, y)) top = &layer;
          if (!top) continue;
          ++hits;
          r += (top->rgb >> 16) & 0xFF;
          g += (top->rgb >> 8) & 0xFF;
          b += top->rgb & 0xFF;
        }
      }
      // A pixel with no hits keeps the 0 it was given: fully transparent.
      if (hits == 0) continue;
      // Coverage sets alpha, while the colour is averaged over the hit samples only, so a
      // half-covered edge keeps its full colour with alpha 127.
      const uint32_t alpha = static_cast<uint32_t>(hits * 255 / (kSamples * kSamples));
      const auto channel = [&](double sum) { return static_cast<uint32_t>(sum / hits + 0.5); };
      // Packed as alpha, red, green, blue from the high byte down.
      picture.Pixels[static_cast<size_t>(py) * kWorksPictureSize + px] =
          alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  return picture;
}

}  // namespace

ui::TPicture WorksPicture(TWorksPicture which) {
  switch (which) {
    case TWorksPicture::Reload: return Draw({{Reload, 0x2E9E3E}});
    case TWorksPicture::Save:
      return Draw({{DiskBody, 0x2D5FA8}, {DiskLabel, 0xF2F2F2}, {DiskShutter, 0x9DB6DB}});
    // FlagInside comes first so the frame and the tick are painted over it where they meet.
    case TWorksPicture::FlagOff: return Draw({{FlagInside, 0xFFFFFF}, {FlagFrame, 0x8A8A8A}});
    case TWorksPicture::FlagOn:
      return Draw({{FlagInside, 0xFFFFFF}, {FlagFrame, 0x2D5FA8}, {Tick, 0x2E9E3E}});
    case TWorksPicture::Apply: return Draw({{ApplyArrow, 0xD9822B}, {ApplyBar, 0x2D5FA8}});
  }
  // Reached only for a value the switch does not name, giving an empty picture.
  return {};
}
