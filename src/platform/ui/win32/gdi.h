// GDI pieces of the Win32 backend: the canvas on a device context, cached fonts and the native
// copies of image lists.
#pragma once

#include <windows.h>

#include "platform/os/win32/this_module.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui.h"

namespace ui::win32 {

using os::win32::ThisModule;
// The library works in 96-DPI units; a window of a higher DPI gets them scaled here, at the
// border with Windows (window places and sizes, mouse points, drawing, fonts).
int DpiOf(Control& control);  // the DPI of the control's form window
int SystemDpi();
inline int ToDevice(int v, int dpi) { return ::MulDiv(v, dpi, 96); }
inline int FromDevice(int v, int dpi) { return ::MulDiv(v, 96, dpi); }
HFONT FontHandle(const TFont& font, int dpi = 96);
void ReleaseGdiCaches();  // when the last window of the library is gone

// Paints with GDI on a device context; the origin (in device pixels) may be moved so that a
// control draws itself into a larger picture (capture). Coordinates and fonts are in 96-DPI units
// and scaled to `dpi`.
class GdiCanvas : public TCanvas {
 public:
  explicit GdiCanvas(HDC dc, int originX = 0, int originY = 0, int dpi = 96);
  ~GdiCanvas() override;
  void FillRect(const TRect& rect, TColor color) override;
  void FrameRect(const TRect& rect, TColor color) override;
  void GradientFill(const TRect& rect, TColor from, TColor to, bool vertical) override;
  void Line(int x1, int y1, int x2, int y2, TColor color) override;
  void TextOut(int x, int y, WideStringView text, const TFont& font, TColor background = clNone,
               const TRect* clip = nullptr) override;
  TSize TextExtent(WideStringView text, const TFont& font) override;
  void DrawImage(const TImageList& images, int index, int x, int y, bool enabled = true) override;

 private:
  int X(int x) const { return ToDevice(x, dpi_) + ox_; }
  int Y(int y) const { return ToDevice(y, dpi_) + oy_; }
  RECT R(const TRect& r) const { return {X(r.Left), Y(r.Top), X(r.Right), Y(r.Bottom)}; }
  HDC dc_;
  int ox_, oy_, dpi_;
  int savedState_;
};

// Paints a control's client area with the shared drawing code through an off-screen bitmap.
void PaintBuffered(Control& control, HDC target, const RECT& client);

}  // namespace ui::win32
