// Each picture is a shape test sampled 4 x 4 times per pixel: the share of samples inside gives
// the pixel's alpha, so the edges come out smooth at 16 pixels.
#include "viewer/playback_pictures.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr int kSamples = 4;
constexpr double kPi = 3.14159265358979323846;

// Half-plane test of the point against the edge a -> b (inside on the right-hand turn).
double Side(double ax, double ay, double bx, double by, double x, double y) {
  return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx,
                double cy) {
  const double d1 = Side(ax, ay, bx, by, x, y);
  const double d2 = Side(bx, by, cx, cy, x, y);
  const double d3 = Side(cx, cy, ax, ay, x, y);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

bool Play(double x, double y) { return InTriangle(x, y, 4.0, 2.0, 13.5, 8.0, 4.0, 14.0); }

bool Pause(double x, double y) {
  const bool rows = y >= 2.5 && y < 13.5;
  return rows && ((x >= 3.5 && x < 7.0) || (x >= 9.0 && x < 12.5));
}

// A ring open at the upper right, its end carrying an arrow head: "round again".
bool Replay(double x, double y) {
  constexpr double cx = 8.0, cy = 8.5, radius = 4.65, gapEnd = 60.0 * kPi / 180.0;
  const double dx = x - cx, dy = y - cy;
  const double r = std::sqrt(dx * dx + dy * dy);
  double angle = std::atan2(-dy, dx);  // counter-clockwise from the right
  if (angle < 0) angle += 2 * kPi;
  const bool ring = r >= 3.4 && r <= 5.9 && angle >= gapEnd;
  // The head at the ring's end, pointing clockwise along it.
  const double ex = cx + radius * std::cos(gapEnd), ey = cy - radius * std::sin(gapEnd);
  const double ux = std::sin(gapEnd), uy = std::cos(gapEnd);  // clockwise tangent on screen
  const double nx = -uy, ny = ux;
  const bool head = InTriangle(x, y, ex + 2.8 * nx, ey + 2.8 * ny, ex - 2.8 * nx, ey - 2.8 * ny,
                               ex + 3.2 * ux, ey + 3.2 * uy);
  return ring || head;
}

ui::TPicture Draw(const std::function<bool(double, double)>& inside, uint32_t rgb) {
  ui::TPicture picture;
  picture.Width = picture.Height = kPlaybackPictureSize;
  picture.Pixels.assign(static_cast<size_t>(kPlaybackPictureSize) * kPlaybackPictureSize, 0);
  for (int py = 0; py < kPlaybackPictureSize; ++py) {
    for (int px = 0; px < kPlaybackPictureSize; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          if (inside(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples)) ++hits;
      const uint32_t alpha = static_cast<uint32_t>(hits * 255 / (kSamples * kSamples));
      picture.Pixels[static_cast<size_t>(py) * kPlaybackPictureSize + px] =
          alpha == 0 ? 0 : (alpha << 24 | rgb);
    }
  }
  return picture;
}

}  // namespace

ui::TPicture PlaybackPicture(TPlaybackPicture which) {
  switch (which) {
    case TPlaybackPicture::Play: return Draw(Play, 0x2E9E3E);     // green
    case TPlaybackPicture::Pause: return Draw(Pause, 0x2D5FA8);   // blue
    case TPlaybackPicture::Replay: return Draw(Replay, 0xD9822B); // orange
  }
  return {};
}
