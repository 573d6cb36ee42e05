// A plain picture of a headless form: every control drawn by the shared drawing code into a
// raster, texts shown as bars (there are no fonts here), written as an uncompressed PNG. Enough
// to see the layout, the colours and the grid's bars of a form without Windows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/ui/backend.h"

namespace ui {
// Shared with the backend's MeasureText, so the bars drawn here take the same sizes that layout
// measured.
TSize RecordingTextExtent(WideStringView text, const TFont& font);
}

namespace ui::backend {

namespace {

// Paints into one flat row-major buffer of TColor, width_ per row, filled with clBtnFace at the
// start. Drawing calls take coordinates of the current control; SetView gives that control's
// offset in the form and its clip, and every write is cut to clip_, so writes stay in the buffer
// as long as the clip lies within the raster.
class RasterCanvas : public TCanvas {
 public:
  RasterCanvas(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, clBtnFace) {}

  // Must be called before each control draws: ox and oy are added to every coordinate, and clip is
  // in raster coordinates, not the control's.
  void SetView(int ox, int oy, const TRect& clip) {
    ox_ = ox;
    oy_ = oy;
    clip_ = clip;
  }
  const std::vector<TColor>& Pixels() const { return pixels_; }

  // Translates, then intersects with the clip; an empty or inverted result draws nothing, because
  // the row loop does not run and the width is clamped to 0. clNone is transparent and draws
  // nothing at all.
  void FillRect(const TRect& rect, TColor color) override {
    if (color == clNone) return;
    const int l = std::max(rect.Left + ox_, clip_.Left), r = std::min(rect.Right + ox_, clip_.Right);
    const int t = std::max(rect.Top + oy_, clip_.Top), b = std::min(rect.Bottom + oy_, clip_.Bottom);
    for (int y = t; y < b; ++y)
      std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + l, std::max(r - l, 0), color);
  }
  // Four one-pixel strips along the inside of r, so Right and Bottom stay exclusive as in
  // FillRect.
  void FrameRect(const TRect& r, TColor color) override {
    FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
  }
  // One line per step, with each colour channel mixed in integer maths, so `to` itself is never
  // reached: red 0 to 255 over 4 rows gives 0, 63, 127, 191.
  void GradientFill(const TRect& r, TColor from, TColor to, bool vertical) override {
    const int steps = std::max(vertical ? r.Height() : r.Width(), 1);
    for (int i = 0; i < steps; ++i) {
      auto mix = [&](int a, int b) { return a + (b - a) * i / steps; };
      const TColor c = Rgb(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)),
                           mix(BlueOf(from), BlueOf(to)));
      if (vertical)
        FillRect({r.Left, r.Top + i, r.Right, r.Top + i + 1}, c);
      else
        FillRect({r.Left + i, r.Top, r.Left + i + 1, r.Bottom}, c);
    }
  }
  // Integer Bresenham stepping one pixel at a time; a zero-length line draws nothing.
  void Line(int x1, int y1, int x2, int y2, TColor color) override {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    while (x1 != x2 || y1 != y2) {  // the end point is left out, as GDI does
      FillRect({x1, y1, x1 + 1, y1 + 1}, color);
      const int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x1 += sx; }
      if (e2 <= dx) { err += dx; y1 += sy; }
    }
  }
  // No glyphs: each non-space character becomes a bar one advance wide, inset by 1 at the sides
  // and 3 at top and bottom, in the font colour. The optional clip is in control coordinates; it
  // is translated and intersected with the current clip for this call only, then restored.
  void TextOut(int x, int y, WideStringView text, const TFont& font, TColor background,
               const TRect* clip) override {
    const TRect saved = clip_;
    if (clip)
      clip_ = {std::max(clip_.Left, clip->Left + ox_), std::max(clip_.Top, clip->Top + oy_),
               std::min(clip_.Right, clip->Right + ox_), std::min(clip_.Bottom, clip->Bottom + oy_)};
    const TSize size = TextExtent(text, font);
    if (background != clNone) FillRect({x, y, x + size.Width, y + size.Height}, background);
    // Bold text spreads wider; with 6 per character, "ab" gives bars from x+1 to x+5 and from x+7
    // to x+11.
    const int advance = font.Bold ? 7 : 6;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u' ') continue;
      const int left = x + static_cast<int>(i) * advance;
      FillRect({left + 1, y + 3, left + advance - 1, y + size.Height - 3}, font.Color);
    }
    clip_ = saved;
  }
  TSize TextExtent(WideStringView text, const TFont& font) override {
    return RecordingTextExtent(text, font);
  }
  // Each pixel is read as alpha in the top byte and red, green, blue below it, then blended over
  // what is already drawn. A disabled picture has its alpha halved: 255 becomes 127, so a source
  // red of 200 over 100 gives (200*127+100*128)/255 = 149.
  void DrawImage(const TImageList& images, int index, int x, int y, bool enabled) override {
    const TPicture* picture = images.Picture(index);
    // An index the list does not hold draws nothing.
    if (!picture) return;
    for (int py = 0; py < picture->Height; ++py)
      for (int px = 0; px < picture->Width; ++px) {
        const int tx = x + px + ox_, ty = y + py + oy_;
        if (!clip_.Contains({tx, ty})) continue;
        const std::uint32_t p = picture->Pixels[static_cast<size_t>(py) * picture->Width + px];
        int a = static_cast<int>(p >> 24);
        if (!enabled) a /= 2;
        TColor& out = pixels_[static_cast<size_t>(ty) * width_ + tx];
        auto blend = [a](int src, int dst) { return (src * a + dst * (255 - a)) / 255; };
        out = Rgb(blend(static_cast<int>((p >> 16) & 0xFF), RedOf(out)),
                  blend(static_cast<int>((p >> 8) & 0xFF), GreenOf(out)),
                  blend(static_cast<int>(p & 0xFF), BlueOf(out)));
      }
  }

 private:
  int width_, height_;
  std::vector<TColor> pixels_;
  int ox_ = 0, oy_ = 0;
  TRect clip_;
};

// The track bar has no drawing of its own (Windows draws it): a channel, ticks and the thumb.
void DrawTrackBar(TTrackBar& bar, TCanvas& canvas) {
  const TRect r = bar.ClientRect();
  canvas.FillRect(r, bar.Color());
  // right is kept past left, so a bar narrower than 25 pixels still gets a one-pixel channel.
  const int left = 12, right = std::max(r.Right - 12, left + 1), mid = r.Height() / 2;
  const int range = std::max(bar.Max() - bar.Min(), 1);
  // Maps a value to x between the margins: width 200, Min 0 and Max 10 give left 12 and right 188,
  // and Position 5 lands at 12+176*5/10 = 100. A range of at least 1 avoids dividing by zero when
  // Min equals Max.
  auto at = [&](int v) { return left + (right - left) * (v - bar.Min()) / range; };
  canvas.FillRect({left, mid - 2, right, mid + 2}, clWindow);
  canvas.FrameRect({left, mid - 2, right, mid + 2}, clBtnShadow);
  // The selection band is drawn only when it has a positive length.
  if (bar.SelEnd() > bar.SelStart())
    canvas.FillRect({at(bar.SelStart()), mid - 1, at(bar.SelEnd()), mid + 1}, clHighlight);
  const int x = at(bar.Position());
  canvas.FillRect({x - 5, mid - 10, x + 6, mid + 10}, 0xE0E0E0);
  canvas.FrameRect({x - 5, mid - 10, x + 6, mid + 10}, 0x707070);
}

// False when a drawing handler destroyed the form.
bool DrawTree(Control& control, RasterCanvas& canvas, int ox, int oy, const TRect& parentClip,
              const std::shared_ptr<const bool>& alive) {
  // A hidden control hides its whole subtree, yet the walk goes on with its siblings.
  if (!control.Visible()) return true;
  const TRect own{ox, oy, ox + control.ClientRect().Width(), oy + control.ClientRect().Height()};
  // A control may draw only where it overlaps every ancestor: its client rectangle at the given
  // offset, cut by the parent's clip. A fully clipped control is skipped together with its
  // children.
  const TRect clip{std::max(own.Left, parentClip.Left), std::max(own.Top, parentClip.Top),
                   std::min(own.Right, parentClip.Right), std::min(own.Bottom, parentClip.Bottom)};
  if (clip.Empty()) return true;
  canvas.SetView(ox, oy, clip);
  if (control.Kind() == ControlKind::TrackBar)
    DrawTrackBar(static_cast<TTrackBar&>(control), canvas);
  else
    control.Paint(canvas);
  // Checked right after Paint and before any child pointer is touched, since a handler may have
  // destroyed the form.
  if (!*alive) return false;
  for (Control* child : control.Controls())
    if (!DrawTree(*child, canvas, ox + child->Left(), oy + child->Top(), clip, alive)) return false;
  return true;
}

// The CRC-32 that PNG chunks carry, taken over the bytes from `from` to the end; the table is
// built once, on the first call.
std::uint32_t Crc32(const std::string& bytes, size_t from) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i)
    c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Appends big-endian, most significant byte first, as PNG and zlib want.
void Put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, which is why start is taken after the
  // length is written.
  const size_t start = png.size();
  png.append(type, 4);
  png += data;
  Put32(png, Crc32(png, start));
}

// RGB, 8 bits, rows filtered with "none", deflate in stored blocks (no compression).
std::string EncodePng(int width, int height, const std::vector<TColor>& pixels) {
  std::string raw;
  // Each row is one filter byte (0, none) and then 3 bytes per pixel, so a width of 100 gives 301
  // bytes a row.
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    for (int x = 0; x < width; ++x) {
      const TColor c = pixels[static_cast<size_t>(y) * width + x];
      raw.push_back(static_cast<char>(RedOf(c)));
      raw.push_back(static_cast<char>(GreenOf(c)));
      raw.push_back(static_cast<char>(BlueOf(c)));
    }
  }
  // A zlib stream: a header, stored deflate blocks, then the Adler-32 of the raw bytes.
  std::string z = "\x78\x01";
  // Adler-32 sums, reduced modulo 65521 after every byte so they never overflow.
  std::uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  // Stored blocks hold at most 65535 bytes, so 130000 raw bytes become a block of 65535 and a last
  // one of 64465. The at == 0 test still writes one empty last block when raw is empty.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    // Each block header holds the last-block flag, then the length and its one's complement, low
    // byte first.
    z.push_back(last ? '\1' : '\0');
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, at, n);
    if (last) break;
  }
  // The Adler-32 trailer is big-endian, unlike the block lengths.
  Put32(z, (b << 16) | a);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", std::string());
  return png;
}

}  // namespace

// Only windows registered as headless forms can be captured. Gives false for an unknown window, an
// empty path, a size outside 1..16384, a form destroyed while drawing, or a write that reports
// failure.
bool CaptureWindowToPng(os::WindowHandle window, const WideString& path) {
  TForm* form = FormOfWindow(window);
  if (!form || path.empty()) return false;
  const int width = form->ClientWidth(), height = form->ClientHeight();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  RasterCanvas canvas(width, height);
  std::shared_ptr<const bool> alive = form->AliveToken();
  const TRect all{0, 0, width, height};
  canvas.SetView(0, 0, all);
  // The form paints its own background over the whole raster first; its children then draw over
  // it, clipped to the client area.
  form->Paint(canvas);
  for (Control* child : form->Controls())
    if (!DrawTree(*child, canvas, child->Left(), child->Top(), all, alive)) return false;
  return os::WriteFileAtomic(path, EncodePng(width, height, canvas.Pixels()));
}

}  // namespace ui::backend
