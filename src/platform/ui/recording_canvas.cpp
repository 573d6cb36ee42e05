// The recording canvas: every drawing operation kept in order, with fixed text metrics.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/ui/canvas.h"

namespace ui {

namespace {
// Measures text without a font engine: each character is 6 pixels wide (7 when bold) and the
// height is the font's pixel height plus 2; five characters in the default font of height -11 give
// 30 by 13.
TSize FixedExtent(WideStringView text, const TFont& font) {
  return {static_cast<int>(text.size()) * (font.Bold ? 7 : 6), std::abs(font.Height) + 2};
}
}  // namespace

// Uses the same fixed metrics as the canvas, so text measured before drawing matches the
// rectangles the canvas records.
TSize RecordingTextExtent(WideStringView text, const TFont& font) { return FixedExtent(text, font); }

void TRecordingCanvas::FillRect(const TRect& rect, TColor color) {
  TCanvasOp op;
  op.kind = TCanvasOp::Kind::Fill;
  op.rect = rect;
  op.color = color;
  Ops.push_back(std::move(op));
}

void TRecordingCanvas::FrameRect(const TRect& rect, TColor color) {
  TCanvasOp op;
  op.kind = TCanvasOp::Kind::Frame;
  op.rect = rect;
  op.color = color;
  Ops.push_back(std::move(op));
}

void TRecordingCanvas::GradientFill(const TRect& rect, TColor from, TColor to, bool vertical) {
  TCanvasOp op;
  op.kind = TCanvasOp::Kind::Gradient;
  op.rect = rect;
  op.color = from;
  op.color2 = to;
  op.vertical = vertical;
  Ops.push_back(std::move(op));
}

void TRecordingCanvas::Line(int x1, int y1, int x2, int y2, TColor color) {
  TCanvasOp op;
  op.kind = TCanvasOp::Kind::Line;
  op.x = x1;
  op.y = y1;
  op.x2 = x2;
  op.y2 = y2;
  op.color = color;
  // The bounding box is inclusive of both end points while Right and Bottom are exclusive, hence
  // the +1; a line from (5,2) to (1,8) records {1,2,6,9}.
  op.rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  Ops.push_back(std::move(op));
}

void TRecordingCanvas::TextOut(int x, int y, WideStringView text, const TFont& font,
                               TColor background, const TRect* clip) {
  TCanvasOp op;
  op.kind = TCanvasOp::Kind::Text;
  op.x = x;
  op.y = y;
  op.text = WideString(text);
  op.font = font;
  op.color = font.Color;
  op.color2 = background;
  const TSize size = FixedExtent(text, font);
  // The recorded rectangle is the measured text extent from (x, y); the clip rectangle is stored
  // beside it and does not shrink it.
  op.rect = {x, y, x + size.Width, y + size.Height};
  if (clip) {
    op.clipped = true;
    op.clip = *clip;
  }
  Ops.push_back(std::move(op));
}

TSize TRecordingCanvas::TextExtent(WideStringView text, const TFont& font) {
  return FixedExtent(text, font);
}

void TRecordingCanvas::DrawImage(const TImageList& images, int index, int x, int y, bool enabled) {
  TCanvasOp op;
  op.kind = TCanvasOp::Kind::Image;
  op.images = &images;
  op.image = index;
  op.x = x;
  op.y = y;
  op.enabled = enabled;
  // An image is recorded with a zero-size rectangle, because the list's picture size is not taken
  // into account here; OpsInside tests only its origin.
  op.rect = {x, y, x, y};
  Ops.push_back(std::move(op));
}

std::vector<const TCanvasOp*> TRecordingCanvas::OpsInside(const TRect& area) const {
  std::vector<const TCanvasOp*> found;
  for (const TCanvasOp& op : Ops) {
    // Text and images count as inside when their origin point lies in the area, even if their
    // extent crosses its edge; every other operation must lie wholly within the area.
    const bool inside = op.kind == TCanvasOp::Kind::Text || op.kind == TCanvasOp::Kind::Image
                            ? area.Contains({op.x, op.y})
                            : op.rect.Left >= area.Left && op.rect.Top >= area.Top &&
                                  op.rect.Right <= area.Right && op.rect.Bottom <= area.Bottom;
    if (inside) found.push_back(&op);
  }
  return found;
}

// Keeps the drawing order of the recorded text operations.
std::vector<WideString> TRecordingCanvas::TextsInside(const TRect& area) const {
  std::vector<WideString> texts;
  for (const TCanvasOp* op : OpsInside(area))
    if (op->kind == TCanvasOp::Kind::Text) texts.push_back(op->text);
  return texts;
}

}  // namespace ui
