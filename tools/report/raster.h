// A small RGB picture for charts: filled rectangles, thick lines, dashes and text in a built-in
// 5 x 7 font, written as PNG by an encoder of its own, so that the Windows build needs no
// imaging library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

// 0xRRGGBB.
using Rgb = uint32_t;

class Raster {
 public:
  Raster(int width, int height, Rgb background);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb Pixel(int x, int y) const;
  // Pixels outside the picture are left out.
  void Set(int x, int y, Rgb colour);
  void Fill(int x, int y, int width, int height, Rgb colour);
  // A line `thickness` pixels wide (a square brush along it).
  void Line(int x0, int y0, int x1, int y1, int thickness, Rgb colour);
  // A vertical dashed line from y0 to y1.
  void DashedVertical(int x, int y0, int y1, int thickness, Rgb colour);
  // Text (UTF-8) with its top left corner at (x, y), each font pixel scale x scale. Letters the
  // font lacks are shown by their plain Latin form ("ä" as "a") or '?'.
  void Text(int x, int y, const std::string& utf8, int scale, Rgb colour);
  // The same, turned a quarter to the left (reading upwards), its bottom left corner at (x, y).
  void TextUp(int x, int y, const std::string& utf8, int scale, Rgb colour);
  static int TextWidth(const std::string& utf8, int scale);
  static int TextHeight(int scale) { return 8 * scale; }

  // The picture as a PNG file (8-bit RGB). False with the reason.
  bool WritePng(const std::string& path, std::string& error) const;
  std::string PngBytes() const;

 private:
  int width_, height_;
  std::vector<uint8_t> rgb_;
};

}  // namespace report
