// The canvas on a GDI device context, with the fonts and pictures it needs.
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "platform/ui/win32/gdi.h"

namespace ui::win32 {

namespace {

using FontKey = std::tuple<WideString, int, bool>;
// Fonts are cached by face name, height in device pixels and boldness, so one font used at two
// DPIs gets two handles. Colour is not part of the key because TextOut sets it on the DC for each
// call.
std::map<FontKey, HFONT>& Fonts() {
  static std::map<FontKey, HFONT> fonts;
  return fonts;
}

// Native copies of an image list: premultiplied 32-bit DIB sections, plain and greyed.
struct ImageBitmaps {
  // Starts at the largest value, so the first BitmapsOf builds the bitmaps unless the list's
  // Version() happens to equal it.
  std::uint64_t version = ~std::uint64_t{0};
  std::vector<HBITMAP> plain, grey;
  ~ImageBitmaps() {
    for (HBITMAP b : plain) ::DeleteObject(b);
    for (HBITMAP b : grey) ::DeleteObject(b);
  }
};

// Builds a top-down 32-bit DIB section with premultiplied alpha, which GdiAlphaBlend with
// AC_SRC_ALPHA expects. On failure the null bitmap is returned, and DrawImage then skips that
// image.
HBITMAP MakeBitmap(const TPicture& picture, bool greyed) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.Width;
  info.bmiHeader.biHeight = -picture.Height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  auto* out = static_cast<std::uint32_t*>(bits);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    const std::uint32_t p = picture.Pixels[i];
    std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Greyed: luminance is lifted halfway to white and opacity halved. Example: opaque red gives y
    // = 7650/100 = 76, then r = g = b = (76+255)/2 = 165 and a = 127.
    if (greyed) {
      const std::uint32_t y = (r * 30 + g * 59 + b * 11) / 100;
      r = g = b = (y + 255) / 2;
      a /= 2;
    }
    // Premultiplication scales each channel by a/255. Example: 0x80FF0000 gives a = 128 and red
    // 255*128/255 = 128.
    out[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
  }
  return bitmap;
}

// The cache hangs on the list's backend data even through a const reference. It is rebuilt
// completely whenever the list's version changes, with one plain and one grey bitmap per picture
// index.
ImageBitmaps& BitmapsOf(const TImageList& images) {
  auto& list = const_cast<TImageList&>(images);
  auto* bitmaps = static_cast<ImageBitmaps*>(list.BackendData());
  if (!bitmaps) {
    bitmaps = new ImageBitmaps;
    list.SetBackendData(bitmaps);
  }
  if (bitmaps->version != images.Version()) {
    for (HBITMAP b : bitmaps->plain) ::DeleteObject(b);
    for (HBITMAP b : bitmaps->grey) ::DeleteObject(b);
    bitmaps->plain.clear();
    bitmaps->grey.clear();
    for (int i = 0; i < images.Count(); ++i) {
      bitmaps->plain.push_back(MakeBitmap(*images.Picture(i), false));
      bitmaps->grey.push_back(MakeBitmap(*images.Picture(i), true));
    }
    bitmaps->version = images.Version();
  }
  return *bitmaps;
}

}  // namespace

// The height is scaled before the lookup, so 96-DPI height 12 at 144 DPI is looked up and created
// as 18. A failed creation caches the stock GUI font under the same key, so it is not retried.
HFONT FontHandle(const TFont& font, int dpi) {
  const int height = ToDevice(font.Height, dpi);
  const FontKey key{font.Name, height, font.Bold};
  auto it = Fonts().find(key);
  if (it != Fonts().end()) return it->second;
  LOGFONTW info{};
  info.lfHeight = height;
  info.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  info.lfCharSet = DEFAULT_CHARSET;
  info.lfQuality = DEFAULT_QUALITY;
  // The face name is cut to leave room for the terminating zero, which the zero-initialised
  // LOGFONTW already holds.
  const size_t n = std::min<size_t>(font.Name.size(), LF_FACESIZE - 1);
  std::copy_n(font.Name.data(), n, reinterpret_cast<char16_t*>(info.lfFaceName));
  HFONT handle = ::CreateFontIndirectW(&info);
  if (!handle) handle = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  Fonts()[key] = handle;
  return handle;
}

void ReleaseGdiCaches() {
  for (auto& [key, font] : Fonts()) ::DeleteObject(font);
  Fonts().clear();
}

// Frees the bitmaps that BitmapsOf attached to the list; the list's backend data is null
// afterwards, so a later BitmapsOf starts again.
void FreeImageBitmaps(TImageList& images) {
  delete static_cast<ImageBitmaps*>(images.BackendData());
  images.SetBackendData(nullptr);
}

// A non-positive DPI becomes 96, which keeps TextExtent from dividing by zero. SaveDC's state is
// restored by the destructor, undoing the colours, modes and alignment that the drawing calls set.
GdiCanvas::GdiCanvas(HDC dc, int originX, int originY, int dpi)
    : dc_(dc), ox_(originX), oy_(originY), dpi_(dpi > 0 ? dpi : 96), savedState_(::SaveDC(dc)) {}

GdiCanvas::~GdiCanvas() { ::RestoreDC(dc_, savedState_); }

// An opaque ExtTextOutW with no text paints the rectangle in the background colour.
void GdiCanvas::FillRect(const TRect& rect, TColor color) {
  if (rect.Empty() || color == clNone) return;
  const RECT r = R(rect);
  ::SetBkColor(dc_, color);
  ::ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);  // the fastest solid fill
}

// Four strips one 96-DPI unit thick; each maps to 1 or 2 device pixels at 144 DPI, depending on
// how MulDiv rounds the edges.
void GdiCanvas::FrameRect(const TRect& rect, TColor color) {
  if (rect.Empty() || color == clNone) return;
  FillRect({rect.Left, rect.Top, rect.Right, rect.Top + 1}, color);
  FillRect({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, color);
  FillRect({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, color);
  FillRect({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, color);
}

// TRIVERTEX channels are 16-bit, so each 8-bit value is shifted up (0xFF becomes 0xFF00). If
// GdiGradientFill fails, the rectangle gets a solid fill in the start colour.
void GdiCanvas::GradientFill(const TRect& rect, TColor from, TColor to, bool vertical) {
  if (rect.Empty()) return;
  const RECT r = R(rect);
  TRIVERTEX v[2] = {};
  v[0].x = r.left;
  v[0].y = r.top;
  v[0].Red = static_cast<COLOR16>(RedOf(from) << 8);
  v[0].Green = static_cast<COLOR16>(GreenOf(from) << 8);
  v[0].Blue = static_cast<COLOR16>(BlueOf(from) << 8);
  v[1].x = r.right;
  v[1].y = r.bottom;
  v[1].Red = static_cast<COLOR16>(RedOf(to) << 8);
  v[1].Green = static_cast<COLOR16>(GreenOf(to) << 8);
  v[1].Blue = static_cast<COLOR16>(BlueOf(to) << 8);
  GRADIENT_RECT mesh{0, 1};
  if (!::GdiGradientFill(dc_, v, 2, &mesh, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H))
    FillRect(rect, from);
}

// The stock DC pen with SetDCPenColor draws in any colour without creating a pen per line.
void GdiCanvas::Line(int x1, int y1, int x2, int y2, TColor color) {
  if (color == clNone) return;
  HGDIOBJ oldPen = ::SelectObject(dc_, ::GetStockObject(DC_PEN));
  ::SetDCPenColor(dc_, color);
  ::MoveToEx(dc_, X(x1), Y(y1), nullptr);
  ::LineTo(dc_, X(x2), Y(y2));
  ::SelectObject(dc_, oldPen);
}

// TA_NOUPDATECP draws at the given point without using or moving the DC's current position. The
// clip rectangle is scaled and origin-shifted like the text point.
void GdiCanvas::TextOut(int x, int y, WideStringView text, const TFont& font, TColor background,
                        const TRect* clip) {
  if (text.empty()) return;
  HGDIOBJ oldFont = ::SelectObject(dc_, FontHandle(font, dpi_));
  ::SetTextColor(dc_, font.Color);
  ::SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  UINT options = 0;
  if (background == clNone) {
    ::SetBkMode(dc_, TRANSPARENT);
  } else {
    ::SetBkMode(dc_, OPAQUE);
    ::SetBkColor(dc_, background);
  }
  RECT r{};
  if (clip) {
    r = R(*clip);
    options |= ETO_CLIPPED;
  }
  ::ExtTextOutW(dc_, X(x), Y(y), options, clip ? &r : nullptr,
                reinterpret_cast<const wchar_t*>(text.data()), static_cast<UINT>(text.size()),
                nullptr);
  ::SelectObject(dc_, oldFont);
}

// Measured in device pixels and converted back to 96-DPI units.
TSize GdiCanvas::TextExtent(WideStringView text, const TFont& font) {
  HGDIOBJ oldFont = ::SelectObject(dc_, FontHandle(font, dpi_));
  SIZE size{};
  ::GetTextExtentPoint32W(dc_, reinterpret_cast<const wchar_t*>(text.data()),
                          static_cast<int>(text.size()), &size);
  ::SelectObject(dc_, oldFont);
  // Rounded up: a text measured to fit must not be cut when drawn.
  return {(size.cx * 96 + dpi_ - 1) / dpi_, (size.cy * 96 + dpi_ - 1) / dpi_};
}

// A null picture ends the call before the index is used on the bitmap arrays. The bitmap has the
// list's 96-DPI size and is stretched to the device size while blending.
void GdiCanvas::DrawImage(const TImageList& images, int index, int x, int y, bool enabled) {
  if (!images.Picture(index)) return;
  ImageBitmaps& bitmaps = BitmapsOf(images);
  HBITMAP bitmap = (enabled ? bitmaps.plain : bitmaps.grey)[static_cast<size_t>(index)];
  if (!bitmap) return;
  HDC source = ::CreateCompatibleDC(dc_);
  HGDIOBJ old = ::SelectObject(source, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::GdiAlphaBlend(dc_, X(x), Y(y), ToDevice(images.Width(), dpi_), ToDevice(images.Height(), dpi_),
                  source, 0, 0, images.Width(), images.Height(), blend);
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

// The control paints at origin 0,0 of a bitmap the client's size, and the finished picture is
// copied to the client's corner in one step.
void PaintBuffered(Control& control, HDC target, const RECT& client) {
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  HDC memory = ::CreateCompatibleDC(target);
  HBITMAP bitmap = ::CreateCompatibleBitmap(target, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  {
    // The canvas's scope ends before BitBlt, so its RestoreDC has run before the bitmap is
    // deselected and deleted.
    GdiCanvas canvas(memory, 0, 0, DpiOf(control));
    control.Paint(canvas);
  }
  ::BitBlt(target, client.left, client.top, width, height, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
}

}  // namespace ui::win32
