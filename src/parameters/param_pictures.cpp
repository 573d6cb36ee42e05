// Small flat pictures: a disk, arrows out of and into a tray, a magnifier, a plus, a circular arrow.
#include "parameters/param_pictures.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr uint32_t kBlue = 0xFF2F6FB5, kDark = 0xFF404040, kGreen = 0xFF2E9B4A, kWhite = 0xFFFFFFFF;

// Pixels start at zero, which the code treats as transparent. Dot drops coordinates outside the 16
// x 16 picture, so shapes may extend past the edge.
struct Painter {
  ui::TPicture p;
  Painter() {
    p.Width = p.Height = kParamPictureSize;
    p.Pixels.assign(kParamPictureSize * kParamPictureSize, 0);  // transparent
  }
  void Dot(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < p.Width && y < p.Height) p.Pixels[y * p.Width + x] = c;
  }
  void Box(int x0, int y0, int x1, int y1, uint32_t c) {  // inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Dot(x, y, c);
  }
  // A tray (open box) at the bottom and a vertical arrow, pointing down or up.
  void TrayArrow(bool down) {
    // The tray is two 5-pixel uprights and a bottom row, all inclusive. The shaft is 2 pixels wide
    // (x 7 and 8) and spans rows 1 to 9.
    Box(1, 10, 1, 14, kDark);
    Box(14, 10, 14, 14, kDark);
    Box(1, 14, 14, 14, kDark);
    Box(7, 1, 8, 9, kGreen);
    // The head has four rows with widths 8, 6, 4 and 2 pixels (x 4..11 down to 7..8). When down is
    // true they lie on rows 9, 8, 7, 6; otherwise on rows 1, 2, 3, 4.
    for (int k = 0; k < 4; ++k) {
      const int y = down ? 9 - k : 1 + k;
      Box(4 + k, y, 11 - k, y, kGreen);
    }
  }
};

}  // namespace

ui::TPicture ParamPicture(TParamPicture which) {
  Painter d;
  switch (which) {
    case TParamPicture::Save:
      d.Box(1, 1, 14, 14, kBlue);
      d.Box(4, 1, 11, 5, kWhite);
      d.Box(9, 2, 10, 4, kDark);
      d.Box(3, 9, 12, 14, kWhite);
      d.Box(4, 11, 11, 11, kDark);
      break;
    case TParamPicture::Export:
      d.TrayArrow(false);
      break;
    case TParamPicture::Import:
      d.TrayArrow(true);
      break;
    case TParamPicture::Find:
      // A ring of pixels whose distance from (6, 6) is between 3.5 and 5.2. Five overlapping 2 x 2
      // boxes then run diagonally from (10, 10) to (15, 15).
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const double r = std::hypot(x - 6.0, y - 6.0);
          if (r >= 3.5 && r <= 5.2) d.Dot(x, y, kDark);
        }
      for (int k = 0; k < 5; ++k) d.Box(10 + k, 10 + k, 11 + k, 11 + k, kDark);
      break;
    case TParamPicture::Add:
      d.Box(6, 2, 9, 13, kGreen);
      d.Box(2, 6, 13, 9, kGreen);
      break;
    case TParamPicture::Refresh:
      // A ring around (7.5, 7.5) with distances from 4.5 to 6.5, left open where x > 8 and y < 7.
      // The four boxes that follow form steps narrowing downward at the top right.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const double r = std::hypot(x - 7.5, y - 7.5);
          const bool gap = x > 8 && y < 7;
          if (r >= 4.5 && r <= 6.5 && !gap) d.Dot(x, y, kBlue);
        }
      d.Box(9, 1, 13, 1, kBlue);
      d.Box(10, 2, 13, 2, kBlue);
      d.Box(11, 3, 13, 3, kBlue);
      d.Box(12, 4, 13, 5, kBlue);
      break;
  }
  return d.p;
}
