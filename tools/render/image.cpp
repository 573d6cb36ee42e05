/*
 * Provides the render tools' picture output. An RGBA raster offers bounds-checked pixel access and
 * alpha blending, and it can be shrunk by box averaging. It is written and read as PNG through
 * libpng, captioned with the 5x7 font, and written as animated GIF through giflib. Colours travel
 * as 0xAABBGGRR words whose low byte is red, the same order as the bytes in Rgba. GifWriter is
 * used as Open, then Add for each frame, then Close. Every frame maps to one fixed 256-entry
 * palette through a 32x32x32 lookup table built on first use.
 */
#include "image.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "font5x7.h"

namespace render {

void Image::Resize(int width, int height) {
  // Negative sizes become 0; every pixel starts as transparent black.
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  Rgba.assign(static_cast<size_t>(Width) * Height * 4, 0);
}

uint32_t Image::Pixel(int x, int y) const {
  // Reads outside the picture give 0, transparent black.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  const uint8_t* p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
  // The alpha byte is widened before shifting by 24 so it never shifts into int's sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Image::SetPixel(int x, int y, uint32_t abgr) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  uint8_t* p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
  // Byte i takes bits 8i to 8i+7, so red lands in byte 0 and alpha in byte 3.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(abgr >> (8 * i));
}

void Image::Blend(int x, int y, uint32_t abgr) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  uint8_t* p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
  const int a = abgr >> 24;
  for (int i = 0; i < 3; ++i) {
    const int c = (abgr >> (8 * i)) & 0xFF;
    // The result is rounded: red 255 at alpha 128 over 0 gives (32640 + 127) / 255 = 128. The
    // pixel ends up fully opaque.
    p[i] = static_cast<uint8_t>((c * a + p[i] * (255 - a) + 127) / 255);
  }
  p[3] = 255;
}

Image Shrink(const Image& image, int factor) {
  // A factor of 1 or less returns an unchanged copy.
  if (factor <= 1) return image;
  Image out;
  // Integer division drops leftover edge pixels: 1001 wide at factor 2 gives 500, and the last
  // column is ignored.
  out.Resize(image.Width / factor, image.Height / factor);
  const int n = factor * factor;
  for (int y = 0; y < out.Height; ++y) {
    for (int x = 0; x < out.Width; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        const uint8_t* p = &image.Rgba[(static_cast<size_t>(y * factor + dy) * image.Width + x * factor) * 4];
        for (int dx = 0; dx < factor; ++dx, p += 4)
          for (int i = 0; i < 4; ++i) sum[i] += p[i];
      }
      uint8_t* q = &out.Rgba[(static_cast<size_t>(y) * out.Width + x) * 4];
      // Adding n / 2 before dividing rounds each channel's mean to the nearest value.
      for (int i = 0; i < 4; ++i) q[i] = static_cast<uint8_t>((sum[i] + n / 2) / n);
    }
  }
  return out;
}

Image FitWidth(const Image& image, int maxWidth) {
  Image out = image;
  while (out.Width > maxWidth && out.Width >= 2 && out.Height >= 2) out = Shrink(out, 2);
  return out;
}

// ---- PNG ----

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Called by libpng on a fatal error. It stores the message in the string given as the error
// pointer and jumps back to the setjmp in WritePng, so it never returns.
void PngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "libpng failed";
  png_longjmp(png, 1);
}
// Warnings are ignored.
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  if (image.Width <= 0 || image.Height <= 0) {
    error = path + ": the picture is empty";
    return false;
  }
  // A temporary file beside the target, renamed over it once complete: a failed write never
  // leaves half a picture under the real name.
  const std::string temporary = path + ".part";
  File file(std::fopen(temporary.c_str(), "wb"));
  if (!file) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  std::string pngError;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": libpng cannot start";
    return false;
  }
  // The row pointers point straight into Rgba; libpng only reads through them, so the const_cast
  // is needed only for its signature.
  std::vector<png_bytep> rows(image.Height);
  for (int y = 0; y < image.Height; ++y)
    rows[y] = const_cast<png_bytep>(&image.Rgba[static_cast<size_t>(y) * image.Width * 4]);
  // volatile keeps ok's value reliable after a longjmp back into this frame.
  volatile bool ok = false;  // set across setjmp
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file.get());
    png_set_compression_level(png, 3);  // frames come often; size matters less than time
    png_set_IHDR(png, info, image.Width, image.Height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  // The write struct is freed on both the success path and the error path.
  png_destroy_write_struct(&png, &info);
  // Buffered write errors can surface only at fclose, so its result counts too. release() stops
  // FileCloser from closing the file a second time.
  const bool closed = std::fclose(file.release()) == 0;
  if (!ok || !closed) {
    std::remove(temporary.c_str());
    // If libpng finished, the failure came from closing and errno explains it; otherwise libpng's
    // message does.
    error = path + ": cannot be written (" + (ok ? std::string(std::strerror(errno)) : pngError) + ")";
    return false;
  }
  // The real name appears only after a complete, closed write.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
  png_image png;
  // The simplified API needs a zeroed png_image with its version set.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Asks for 8-bit RGBA, the same layout as Rgba.
  png.format = PNG_FORMAT_RGBA;
  // The size is checked before Resize allocates memory for it.
  if (png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    error = path + ": too large";
    return false;
  }
  image.Resize(png.width, png.height);
  // A row stride of 0 lets libpng use rows of width times four bytes, packed with no gaps, as Rgba
  // stores them.
  if (!png_image_finish_read(&png, nullptr, image.Rgba.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  return true;
}

// ---- the caption, in the tools' 5 x 7 font (g, j, p, q, y within the seven rows) ----

namespace {

// The code points of a UTF-8 text, each shown as a letter of the font.
std::string Printable(const std::string& utf8) {
  std::string out;
  font5x7::ForEachCodePoint(utf8, [&](char32_t cp) {
    // ß becomes "ss", other code points from 0xC0 to 0xFF go through LatinPlain, a tab becomes a
    // space, and both dash forms become '-'.
    if (cp == 0xDF) out += "ss";
    else if (cp >= 0xC0 && cp <= 0xFF) out += font5x7::LatinPlain(cp);
    else if (cp == '\t') out += ' ';
    else if (cp >= 0x20 && cp < 0x7F) out += static_cast<char>(cp);
    else if (cp == 0x2013 || cp == 0x2014) out += '-';
    else out += '?';
  });
  return out;
}

}  // namespace

// One screen pixel per font pixel below 800 rows, two from 800 to 1199, and so on.
int CaptionScale(int height) { return std::max(1, height / 400); }

void DrawCaption(Image& image, const std::vector<std::string>& lines) {
  if (lines.empty() || image.Width <= 0) return;
  const int s = CaptionScale(image.Height);
  // A 5x7 glyph sits in a 6x10 cell, which leaves one column and three rows of spacing.
  const int cellW = 6 * s, cellH = 10 * s, margin = 4 * s;
  // Two lines at scale 1 need 2 * 10 + 8 = 28 rows, capped at the picture's height.
  const int band = std::min(image.Height, static_cast<int>(lines.size()) * cellH + 2 * margin);
  for (int y = 0; y < band; ++y)
    for (int x = 0; x < image.Width; ++x) image.Blend(x, y, 0xD8FFFFFF);
  // For example, 200 pixels wide at scale 1 fits (200 - 8) / 6 = 32 characters.
  const size_t fits = static_cast<size_t>(std::max(0, (image.Width - 2 * margin) / cellW));
  for (size_t l = 0; l < lines.size(); ++l) {
    std::string text = Printable(lines[l]);
    // A long line keeps fits - 3 characters plus "..."; when three or fewer fit, it is simply cut.
    if (text.size() > fits) text = fits > 3 ? text.substr(0, fits - 3) + "..." : text.substr(0, fits);
    // The +s lowers each glyph by one font row inside its cell.
    const int top = margin + static_cast<int>(l) * cellH + s;
    for (size_t k = 0; k < text.size(); ++k) {
      const int glyph = static_cast<unsigned char>(text[k]) - 0x20;
      // Characters outside the font's 95 glyphs from space onward are skipped, but their cell is
      // still used.
      if (glyph < 0 || glyph >= 95) continue;
      const int left = margin + static_cast<int>(k) * cellW;
      // Each bit set in a column's byte draws an s-by-s block of opaque dark grey.
      for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 7; ++row)
          if (font5x7::Glyph(glyph, font5x7::Descenders::Within)[col] & (1 << row))
            for (int dy = 0; dy < s; ++dy)
              for (int dx = 0; dx < s; ++dx)
                image.SetPixel(left + col * s + dx, top + row * s + dy, 0xFF202020);
    }
  }
}

// ---- GIF ----

namespace {

// 216 colours of a 6 x 6 x 6 cube, then 40 greys.
std::array<GifColorType, 256> MakePalette() {
  std::array<GifColorType, 256> palette{};
  int i = 0;
  // Six levels 51 apart (0 to 255) per channel; entry r*36 + g*6 + b.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b, ++i)
        palette[i] = {static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51),
                      static_cast<GifByteType>(b * 51)};
  for (int k = 0; k < 40; ++k, ++i) {
    // The greys run from 6 to 248 in 40 steps, leaving out black and white, which the cube already
    // has.
    const auto v = static_cast<GifByteType>((k + 1) * 255 / 41);
    palette[i] = {v, v, v};
  }
  return palette;
}

const std::array<GifColorType, 256>& Palette() {
  static const std::array<GifColorType, 256> palette = MakePalette();
  return palette;
}

uint8_t Nearest(int r, int g, int b) {
  const auto& p = Palette();
  auto distance = [&](int i) {
    const int dr = r - p[i].Red, dg = g - p[i].Green, db = b - p[i].Blue;
    return dr * dr + dg * dg + db * db;
  };
  // Each channel is rounded to its nearest cube level: 200 goes to (1000 + 127) / 255 = 4, which
  // is 204. Only that one cube entry is then compared against the greys.
  const int cube = ((r * 5 + 127) / 255) * 36 + ((g * 5 + 127) / 255) * 6 + (b * 5 + 127) / 255;
  int best = cube, bestDistance = distance(cube);
  for (int i = 216; i < 256; ++i)
    if (const int d = distance(i); d < bestDistance) best = i, bestDistance = d;
  return static_cast<uint8_t>(best);
}

// Nearest palette entry for each colour, looked up by its top 5 bits per channel.
const std::vector<uint8_t>& Lookup() {
  // Built once, on first use, by the local static's initialisation.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(32 * 32 * 32);
    for (int r = 0; r < 32; ++r)
      for (int g = 0; g < 32; ++g)
        for (int b = 0; b < 32; ++b) t[(r << 10) | (g << 5) | b] = Nearest(r * 8 + 4, g * 8 + 4, b * 8 + 4);
    return t;
  }();
  return table;
}

std::string GifErrorText(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "giflib failed";
}

}  // namespace

uint8_t GifPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
  // Uses the same key as Add, so tests see exactly the index a frame would get.
  return Lookup()[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
}

uint32_t GifPaletteColour(uint8_t index) {
  const GifColorType& c = Palette()[index];
  // Green is shifted by 8 and blue by 16 to make 0xFFBBGGRR.
  return 0xFF000000u | c.Red | (c.Green << 8) | (static_cast<uint32_t>(c.Blue) << 16);
}

GifWriter::~GifWriter() {
  // If Close was never called, the file is closed here and any error is lost.
  if (file_) {
    int code = 0;
    EGifCloseFile(static_cast<GifFileType*>(file_), &code);
  }
}

bool GifWriter::Open(const std::string& path, int width, int height, int delayHundredths,
                     std::string& error) {
  int code = 0;
  path_ = path;
  // Opened here rather than by giflib, which would make the file readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  GifFileType* gif = EGifOpenFileHandle(fd, &code);  // closes fd from now on
  if (!gif) {
    ::close(fd);
    error = path + ": cannot be written (" + GifErrorText(code) + ")";
    return false;
  }
  // Stored before the remaining header writes, so the destructor closes the file if one of them
  // fails.
  file_ = gif;
  width_ = width;
  height_ = height;
  delay_ = delayHundredths;
  // GIF89 is needed for the extension blocks written here and in Add.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(256, Palette().data());
  // The palette becomes the global colour map, with 8 bits of colour resolution and background
  // index 0.
  const bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // Loop for ever (the NETSCAPE2.0 application block).
  static const GifByteType kLoop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block 1 followed by a little-endian loop count of 0, meaning no end.
  static const GifByteType kForever[] = {1, 0, 0};
  if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kForever, kForever) != GIF_OK ||
      EGifPutExtensionTrailer(gif) != GIF_OK) {
    error = path + ": cannot be written (" + GifErrorText(gif->Error) + ")";
    return false;
  }
  return true;
}

bool GifWriter::Add(const Image& frame, std::string& error) {
  auto* gif = static_cast<GifFileType*>(file_);
  if (!gif) {
    error = "the animation is not open";
    return false;
  }
  GraphicsControlBlock control{};
  // Frames are left in place rather than cleared; the delay is in hundredths of a second.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  // Every frame covers the whole screen from (0, 0), without interlacing or a local colour map.
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) != GIF_OK) {
    error = path_ + ": cannot be written (" + GifErrorText(gif->Error) + ")";
    return false;
  }
  std::vector<GifPixelType> line(width_);
  const auto& table = Lookup();
  // Pixels beyond a smaller frame are filled white.
  const uint8_t white = GifPaletteIndex(255, 255, 255);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (x >= frame.Width || y >= frame.Height) {
        line[x] = white;
        continue;
      }
      const uint8_t* p = &frame.Rgba[(static_cast<size_t>(y) * frame.Width + x) * 4];
      // Alpha is ignored; only the top five bits of red, green and blue pick the entry.
      line[x] = table[((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3)];
    }
    if (EGifPutLine(gif, line.data(), width_) != GIF_OK) {
      error = path_ + ": cannot be written (" + GifErrorText(gif->Error) + ")";
      return false;
    }
  }
  return true;
}

bool GifWriter::Close(std::string& error) {
  auto* gif = static_cast<GifFileType*>(file_);
  // file_ is cleared first, so the destructor never closes the file again, even after a failed
  // close. Closing a writer that is not open returns true.
  file_ = nullptr;
  if (!gif) return true;
  int code = 0;
  if (EGifCloseFile(gif, &code) != GIF_OK) {
    error = path_ + ": cannot be written (" + GifErrorText(code) + ")";
    return false;
  }
  return true;
}

}  // namespace render
