// Drawing and the PNG encoder. The encoder writes one deflate block with the fixed codes, each
// row filtered as PNG's "Sub" or "Up" (whichever leaves more zeros) and every run of equal bytes
// as a back-reference: a chart is mostly flat colour, so a 1280 x 720 chart takes tens of KB.
#include "raster.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "font5x7.h"
#include "platform/os/os.h"

namespace report {

namespace {

// Font indexes of a UTF-8 text, one per letter shown.
std::vector<int> Glyphs(const std::string& utf8) {
  // Each entry is the code point minus 0x20, an index into the font's printable range; Text and
  // TextUp draw only indexes 0..94 and still advance past any other.
  std::vector<int> out;
  const auto put = [&](char c) { out.push_back(static_cast<unsigned char>(c) - 0x20); };
  font5x7::ForEachCodePoint(utf8, [&](char32_t cp) {
    // ß becomes two letters, so one code point can add two glyphs, and TextWidth counts both.
    if (cp == 0xDF) {
      put('s');
      put('s');
    } else if (cp >= 0xC0 && cp <= 0xFF) {
      // Accented Latin-1 letters are first turned into their plain letter and then shifted like
      // ASCII.
      put(font5x7::LatinPlain(cp));
    } else if (cp >= 0x20 && cp < 0x7F) {
      put(static_cast<char>(cp));
    } else if (cp == 0xB2 || cp == 0xB3) {  // m² and m³
      put(cp == 0xB2 ? '2' : '3');
    } else if (cp == 0x2013 || cp == 0x2014) {
      put('-');
    } else {
      put('?');
    }
  });
  return out;
}

// ---- PNG ----

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  // Built once on the first call: the table-driven CRC-32 that PNG chunks carry. The crc argument
  // is inverted on the way in and out, so passing an earlier result continues the sum over more
  // bytes.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Packs bits into bytes from the lowest bit up and appends each full byte to out_. The last,
// partial byte reaches out only through Flush, padded with zero bits.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // Bits taken from the lowest up (deflate's order for numbers and extra bits).
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // A Huffman code: its highest bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  void Flush() {
    if (used_) out_.push_back(static_cast<char>(byte_));
    byte_ = 0;
    used_ = 0;
  }

 private:
  void Bit(uint32_t bit) {
    byte_ |= bit << used_;
    if (++used_ == 8) Flush();
  }
  std::string& out_;
  uint32_t byte_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of a symbol 0..287.
void Symbol(BitWriter& w, int s) {
  // Deflate's fixed codes are 8 bits from 0x30 for 0..143, 9 bits from 0x190 for 144..255, 7 bits
  // from 0 for 256..279 and 8 bits from 0xC0 for 280..287. For example, byte 65 is written as 0x71
  // in 8 bits, and end-of-block 256 as seven zero bits.
  if (s < 144) w.Code(0x30 + s, 8);
  else if (s < 256) w.Code(0x190 + (s - 144), 9);
  else if (s < 280) w.Code(s - 256, 7);
  else w.Code(0xC0 + (s - 280), 8);
}

// A back-reference of 3..258 bytes at distance 1.
void Run(BitWriter& w, int length) {
  // Deflate's base lengths and extra-bit counts for the length symbols 257..285.
  static const int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  // Scans down for the largest base not above length. Length 10 gives index 7 (symbol 264, no
  // extra bits), 100 gives index 22 (base 99, symbol 279, extra value 1 in 4 bits) and 258 gives
  // symbol 285. Callers pass only 3..258.
  int code = 28;
  while (kBase[code] > length) --code;
  Symbol(w, 257 + code);
  w.Bits(static_cast<uint32_t>(length - kBase[code]), kExtra[code]);
  w.Code(0, 5);  // distance code 0: distance 1
}

// Wraps the data as a zlib stream: two header bytes, one fixed-code deflate block, then the
// Adler-32 of the input bytes, most significant byte first.
std::string Deflate(const std::vector<uint8_t>& data) {
  std::string out;
  out.push_back(0x78);  // zlib: deflate, 32 KB window
  out.push_back(0x01);
  BitWriter w(out);
  w.Bits(1, 1);  // the last block
  w.Bits(1, 2);  // fixed codes
  // Each new byte goes out as a literal, and the equal bytes after it, up to 258, become one
  // back-reference at distance 1 that repeats it. Bytes 7 7 7 7 7 give a literal 7 and a run of 4,
  // moving i by 5. Runs of one or two are left to the next passes as literals. Empty data yields
  // only the end-of-block symbol.
  for (size_t i = 0; i < data.size();) {
    Symbol(w, data[i]);
    size_t run = 0;
    while (i + 1 + run < data.size() && data[i + 1 + run] == data[i] && run < 258) ++run;
    if (run >= 3) {
      Run(w, static_cast<int>(run));
      i += 1 + run;
    } else {
      ++i;
    }
  }
  Symbol(w, 256);
  // Pads the final partial byte, so the checksum starts on a byte boundary as zlib requires.
  w.Flush();
  // Adler-32 runs over the bytes handed in (the filtered rows), not over the compressed output.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  for (int k = 3; k >= 0; --k) out.push_back(static_cast<char>(adler >> (8 * k)));
  return out;
}

// A PNG chunk holds the big-endian length of the data alone, the four-letter type, the data, and a
// CRC taken over type and data together.
void Chunk(std::string& png, const char* type, const std::string& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int k = 3; k >= 0; --k) png.push_back(static_cast<char>(n >> (8 * k)));
  std::string body(type, 4);
  body += data;
  png += body;
  const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  for (int k = 3; k >= 0; --k) png.push_back(static_cast<char>(crc >> (8 * k)));
}

}  // namespace

// Sizes below 1 are raised to 1, so the buffer is never empty. It holds three bytes per pixel, row
// by row from the top, and is painted with the background.
Raster::Raster(int width, int height, Rgb background)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      rgb_(static_cast<size_t>(width_) * height_ * 3) {
  Fill(0, 0, width_, height_, background);
}

Rgb Raster::Pixel(int x, int y) const {
  // A point outside the picture reads as 0, the same value as black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  return (Rgb{p[0]} << 16) | (Rgb{p[1]} << 8) | p[2];
}

void Raster::Set(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  p[0] = static_cast<uint8_t>(colour >> 16);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour);
}

void Raster::Fill(int x, int y, int width, int height, Rgb colour) {
  // Clips the rectangle to the picture; a zero or negative width or height draws nothing.
  const int x0 = std::max(x, 0), x1 = std::min(x + width, width_);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, height_);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) Set(xx, yy, colour);
}

void Raster::Line(int x0, int y0, int x1, int y1, int thickness, Rgb colour) {
  // Bresenham's integer walk for all directions. dy is kept negative, so one error term decides
  // whether to step in x, in y or in both.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Centres the square brush on the line: thickness 3 gives before 1, covering x-1..x+1. Thickness
  // 4 reaches one pixel further right and down than left and up.
  const int before = (thickness - 1) / 2;
  int err = dx + dy;
  for (;;) {
    Fill(x0 - before, y0 - before, thickness, thickness, colour);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Raster::DashedVertical(int x, int y0, int y1, int thickness, Rgb colour) {
  if (y0 > y1) std::swap(y0, y1);
  const int before = (thickness - 1) / 2;
  // Dashes are 6 pixels long, one every 10, and the last is cut at y1: from 0 to 13 this draws
  // 0..5 and 10..13.
  for (int y = y0; y <= y1; y += 10) Fill(x - before, y, thickness, std::min(6, y1 - y + 1), colour);
}

int Raster::TextWidth(const std::string& utf8, int scale) {
  const int n = static_cast<int>(Glyphs(utf8).size());
  // Each glyph takes 5 columns plus a 1-column gap, with the gap after the last one dropped: "m3"
  // at scale 2 is (12 - 1) * 2 = 22 pixels.
  return n == 0 ? 0 : (n * 6 - 1) * scale;
}

void Raster::Text(int x, int y, const std::string& utf8, int scale, Rgb colour) {
  int left = x;
  for (int glyph : Glyphs(utf8)) {
    // Each glyph column is a byte whose bits 0..7 are its rows from the top; eight rows leave room
    // for descenders under the seven-row body.
    if (glyph >= 0 && glyph < 95)
      for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 8; ++row)
          if (font5x7::Glyph(glyph, font5x7::Descenders::Below)[col] & (1 << row)) Fill(left + col * scale, y + row * scale, scale, scale, colour);
    left += 6 * scale;
  }
}

void Raster::TextUp(int x, int y, const std::string& utf8, int scale, Rgb colour) {
  int bottom = y;
  for (int glyph : Glyphs(utf8)) {
    if (glyph >= 0 && glyph < 95)
      for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 8; ++row)
          if (font5x7::Glyph(glyph, font5x7::Descenders::Below)[col] & (1 << row))
            Fill(x + row * scale, bottom - (col + 1) * scale, scale, scale, colour);
    bottom -= 6 * scale;
  }
}

std::string Raster::PngBytes() const {
  // Each row filtered as "Sub" or "Up", whichever leaves more zero bytes.
  const size_t stride = static_cast<size_t>(width_) * 3;
  // One filter-type byte goes before each row's stride bytes, as PNG scanlines need.
  std::vector<uint8_t> filtered;
  filtered.reserve((stride + 1) * height_);
  std::vector<uint8_t> sub(stride), up(stride);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = &rgb_[y * stride];
    const uint8_t* above = y > 0 ? &rgb_[(y - 1) * stride] : nullptr;
    size_t subZeros = 0, upZeros = 0;
    for (size_t i = 0; i < stride; ++i) {
      // Sub subtracts the byte three places back (the same channel of the pixel to the left). Up
      // subtracts the row above, which is zero for the first row, so Up leaves that row unchanged.
      sub[i] = static_cast<uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0));
      up[i] = static_cast<uint8_t>(row[i] - (above ? above[i] : 0));
      subZeros += sub[i] == 0;
      upZeros += up[i] == 0;
    }
    // Ties go to Sub (type 1); Up is type 2.
    const bool useUp = upZeros > subZeros;
    filtered.push_back(useUp ? 2 : 1);
    const std::vector<uint8_t>& chosen = useUp ? up : sub;
    filtered.insert(filtered.end(), chosen.begin(), chosen.end());
  }

  // PNG's eight-byte signature.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  // IHDR begins with width and height as big-endian 32-bit numbers.
  for (uint32_t v : {static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)})
    for (int k = 3; k >= 0; --k) header.push_back(static_cast<char>(v >> (8 * k)));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Deflate(filtered));
  Chunk(png, "IEND", std::string());
  return png;
}

bool Raster::WritePng(const std::string& path, std::string& error) const {
  // Written beside and then moved over an earlier file, which a failed write leaves as it was.
  if (!os::WriteFileAtomic(os::Utf8ToWide(path), PngBytes())) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace report
