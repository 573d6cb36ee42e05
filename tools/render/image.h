// Pictures the renderer makes: an RGBA raster (top row first), written as PNG or as frames of an
// animated GIF, and captions drawn onto it with a small built-in font.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace render {

struct Image {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;  // 4 bytes per pixel, rows from the top

  void Resize(int width, int height);
  // 0xAABBGGRR, the host's colour layout; (0, 0) is the top left corner.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t abgr);
  // Mixes a colour over the pixel with the colour's alpha.
  void Blend(int x, int y, uint32_t abgr);
};

// Each pixel the mean of a factor x factor square (supersampled drawings).
Image Shrink(const Image& image, int factor);
// Halves the size until the width fits (the GIF's frames).
Image FitWidth(const Image& image, int maxWidth);

// False with a reason (the path and what failed).
bool WritePng(const std::string& path, const Image& image, std::string& error);
bool ReadPng(const std::string& path, Image& image, std::string& error);

// Caption lines (UTF-8) in a band across the top; letters outside the font become their plain
// Latin form ("ä" as "a") or '?'; a line too long for the picture ends in "...".
void DrawCaption(Image& image, const std::vector<std::string>& lines);
// Pixel scale of the caption's font for a picture of this height.
int CaptionScale(int height);

// An animated GIF that loops, with one fixed palette for all frames (a colour cube and greys),
// written frame by frame so that a long playback never sits in memory.
class GifWriter {
 public:
  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  bool Open(const std::string& path, int width, int height, int delayHundredths, std::string& error);
  // Frames of another size are fitted into the first frame's size (cropped or padded).
  bool Add(const Image& frame, std::string& error);
  bool Close(std::string& error);

 private:
  void* file_ = nullptr;  // GifFileType
  std::string path_;
  int width_ = 0, height_ = 0, delay_ = 0;
};

// The palette index of a colour in the GIF's fixed palette (tests check round trips).
uint8_t GifPaletteIndex(uint8_t r, uint8_t g, uint8_t b);
uint32_t GifPaletteColour(uint8_t index);  // 0xFFBBGGRR

}  // namespace render
