// The one drawing surface of the widget library. The string grid, the tab set, panels and speed
// buttons draw through it, and so do the forms' own cell handlers: on Windows it paints with GDI,
// in the headless build it records every operation so that tests can read what a cell shows.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace ui {

class TImageList;

class TCanvas {
 public:
  virtual ~TCanvas() = default;
  virtual void FillRect(const TRect& rect, TColor color) = 0;
  // A one-pixel outline just inside the rectangle.
  virtual void FrameRect(const TRect& rect, TColor color) = 0;
  // From `from` at the top (or left) to `to` at the bottom (or right).
  virtual void GradientFill(const TRect& rect, TColor from, TColor to, bool vertical) = 0;
  // A one-pixel line from (x1, y1) up to, not including, (x2, y2).
  virtual void Line(int x1, int y1, int x2, int y2, TColor color) = 0;
  // Text with its top left corner at (x, y); background clNone leaves what is below. With a clip
  // rectangle nothing is drawn outside it.
  virtual void TextOut(int x, int y, WideStringView text, const TFont& font,
                       TColor background = clNone, const TRect* clip = nullptr) = 0;
  virtual TSize TextExtent(WideStringView text, const TFont& font) = 0;
  // A picture of the list with its top left corner at (x, y), blended by its alpha; a disabled
  // picture is drawn greyed.
  virtual void DrawImage(const TImageList& images, int index, int x, int y,
                         bool enabled = true) = 0;

  int TextWidth(WideStringView text, const TFont& font) { return TextExtent(text, font).Width; }
};

// One recorded operation of a TRecordingCanvas.
struct TCanvasOp {
  enum class Kind { Fill, Frame, Gradient, Line, Text, Image };
  Kind kind = Kind::Fill;
  TRect rect;               // fill, frame, gradient; text: its extent; image: where it went
  TColor color = clNone;    // fill/frame/line colour, gradient start, text colour
  TColor color2 = clNone;   // gradient end; text background (clNone = transparent)
  bool vertical = false;    // gradient direction
  int x = 0, y = 0;         // text and image origin; line start
  int x2 = 0, y2 = 0;       // line end
  WideString text;
  TFont font;
  bool clipped = false;
  TRect clip;
  const TImageList* images = nullptr;
  int image = -1;
  bool enabled = true;
};

// The headless canvas (and a test aid on both builds): keeps every operation in order. Text
// extents are fixed so that layouts are the same on every machine: 6 pixels a character (7 in
// bold) and |font height| + 2 pixels high.
class TRecordingCanvas : public TCanvas {
 public:
  void FillRect(const TRect& rect, TColor color) override;
  void FrameRect(const TRect& rect, TColor color) override;
  void GradientFill(const TRect& rect, TColor from, TColor to, bool vertical) override;
  void Line(int x1, int y1, int x2, int y2, TColor color) override;
  void TextOut(int x, int y, WideStringView text, const TFont& font, TColor background = clNone,
               const TRect* clip = nullptr) override;
  TSize TextExtent(WideStringView text, const TFont& font) override;
  void DrawImage(const TImageList& images, int index, int x, int y, bool enabled = true) override;

  std::vector<TCanvasOp> Ops;
  void Clear() { Ops.clear(); }
  // Operations whose rectangle lies inside `area` (texts by their origin), in drawing order.
  std::vector<const TCanvasOp*> OpsInside(const TRect& area) const;
  // The texts drawn with their origin inside `area`, in drawing order.
  std::vector<WideString> TextsInside(const TRect& area) const;
};

}  // namespace ui
