// Plain value types of the widget library: colours, rectangles, fonts, pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wide.h"

namespace ui {

// 0x00BBGGRR, as Windows' COLORREF. clNone is "no colour" (a transparent background).
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clNone = 0x1FFFFFFF;
// System colours resolved to the values of a default Windows 10 desktop, the same on both builds.
constexpr TColor clBtnFace = 0xF0F0F0;
constexpr TColor clBtnHighlight = 0xFFFFFF;
constexpr TColor clBtnShadow = 0xA0A0A0;
constexpr TColor clWindow = 0xFFFFFF;
constexpr TColor clWindowText = 0x000000;
constexpr TColor clHighlight = 0xD77800;
constexpr TColor clHighlightText = 0xFFFFFF;
constexpr TColor clGrayText = 0x6D6D6D;

constexpr int RedOf(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr TColor Rgb(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct TPoint {
  int X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int Width = 0, Height = 0;
  bool operator==(const TSize&) const = default;
};

// Right and bottom are outside the rectangle, as in Windows.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

struct TFont {
  WideString Name = u"Tahoma";
  int Height = -11;  // negative: character height in pixels, as Windows' LOGFONT
  TColor Color = clWindowText;
  bool Bold = false;
  bool operator==(const TFont&) const = default;
};

// A 32-bit picture: rows top to bottom, each pixel 0xAARRGGBB with straight (not premultiplied)
// alpha.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
  bool Valid() const {
    return Width > 0 && Height > 0 && Pixels.size() == static_cast<size_t>(Width) * Height;
  }
};

enum class TAlign { None, Top, Bottom, Left, Right, Client };
struct TAnchors {
  bool Left = true, Top = true, Right = false, Bottom = false;
  bool operator==(const TAnchors&) const = default;
};
// Where a form appears on its first showing: as designed (placed by code), or centred over its
// owner window.
enum class TPosition { Designed, OwnerCenter };
enum class TCloseAction { None, Hide, Free, Minimize };
enum class TMouseButton { Left, Right, Middle };

}  // namespace ui
