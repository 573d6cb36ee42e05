// Colours of the viewer's grid: a work's progress travels in the top byte of its colour cell.
#pragma once

#include <cstdint>
#include <cstdlib>

// (v << 24) | c, as 32 bits. Only the colour's 24 bits are taken: a colour with bits in its top
// byte (a work the catalogue lacks gets its code times 1000) would otherwise change the progress.
constexpr uint32_t PackAlphaColor(int32_t v, int32_t c) {
  return static_cast<uint32_t>(v) << 24 | (static_cast<uint32_t>(c) & 0x00FFFFFF);
}

struct TAlphaColor {
  int32_t Alpha;   // the top byte
  uint32_t Color;  // the low 24 bits, 0x00BBGGRR
};
constexpr TAlphaColor UnpackAlphaColor(uint32_t x) {
  return TAlphaColor{static_cast<int32_t>(x >> 24), x & 0x00FFFFFF};
}

// A colour that reads on c: its inverse, or white where the inverse would be the same mid grey.
constexpr uint32_t ContrastColor(uint32_t c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  const auto near = [](int channel) { return (2 * channel - 255 <= 20) && (255 - 2 * channel <= 20); };
  if (near(r) && near(g) && near(b)) return 0x00FFFFFF;
  return static_cast<uint32_t>((255 - r) | (255 - g) << 8 | (255 - b) << 16);
}
static_assert(ContrastColor(0x00FF00) == 0xFF00FF && ContrastColor(0x808080) == 0xFFFFFF);
