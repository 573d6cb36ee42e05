// The string grid: cells, current cell and selection, scrolling by rows, and its drawing, shared by
// both backends.
#include <algorithm>
#include <utility>

#include "platform/ui/backend.h"
#include "platform/ui/ui.h"

namespace ui {

namespace {
// Bounds a grid's size so that a bad count cannot ask for an absurd allocation.
constexpr int kMaxCols = 1024;
constexpr int kMaxRows = 10'000'000;
// Out-of-range reads return a reference to this shared empty string, so it must outlive every
// caller's use of the reference.
const WideString kNoText;
}  // namespace

// The vectors are sized from the default 5 by 5 counts before Created tells the backend, so the
// backend sees a consistent grid.
TStringGrid::TStringGrid(Control& parent) : Control(&parent, ControlKind::StringGrid) {
  color_ = clWindow;
  bounds_ = {0, 0, 320, 120};
  colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
  cells_.assign(static_cast<size_t>(rowCount_), std::vector<WideString>(static_cast<size_t>(colCount_)));
  Created();
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SetColCount(int count) {
  // At least one column more than the fixed ones: with one fixed column, 0 becomes 2. Existing
  // texts and widths are kept; new columns get the default width and empty cells.
  count = std::clamp(count, std::max(1, fixedCols_ + 1), kMaxCols);
  if (count == colCount_) return;
  colCount_ = count;
  colWidths_.resize(static_cast<size_t>(count), defaultColWidth_);
  for (auto& row : cells_) row.resize(static_cast<size_t>(count));
  ClampView();
  Changed(Change::Items);
}

void TStringGrid::SetRowCount(int count) {
  count = std::clamp(count, std::max(1, fixedRows_ + 1), kMaxRows);
  if (count == rowCount_) return;
  rowCount_ = count;
  // Added rows start with colCount_ empty cells, so every row has the same length.
  cells_.resize(static_cast<size_t>(count), std::vector<WideString>(static_cast<size_t>(colCount_)));
  ClampView();
  Changed(Change::Items);
}

void TStringGrid::SetFixedRows(int count) {
  // Keeps at least one scrolling row: with five rows, at most four can be fixed.
  count = std::clamp(count, 0, rowCount_ - 1);
  if (count == fixedRows_) return;
  fixedRows_ = count;
  ClampView();
  Changed(Change::Items);
}

void TStringGrid::SetFixedCols(int count) {
  count = std::clamp(count, 0, colCount_ - 1);
  if (count == fixedCols_) return;
  fixedCols_ = count;
  ClampView();
  Changed(Change::Items);
}

const WideString& TStringGrid::Cell(int col, int row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return kNoText;
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCell(int col, int row, const WideString& text) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
  WideString& cell = cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  // An unchanged text fires nothing, so refilling a grid with the same texts does not repaint.
  if (cell == text) return;
  cell = text;
  Changed(Change::Repaint);
}

void TStringGrid::ClearRows(int fromRow) {
  // A negative start is treated as row 0; Repaint fires even when no row is cleared.
  for (int r = std::max(fromRow, 0); r < rowCount_; ++r)
    for (auto& cell : cells_[static_cast<size_t>(r)]) cell.clear();
  Changed(Change::Repaint);
}

void TStringGrid::SetDefaultColWidth(int width) {
  width = std::max(width, 0);
  defaultColWidth_ = width;
  // Every column, including ones sized with SetColWidth, takes the new width; there is no
  // unchanged check, so Repaint always fires.
  std::fill(colWidths_.begin(), colWidths_.end(), width);
  Changed(Change::Repaint);
}

void TStringGrid::SetDefaultRowHeight(int height) {
  // At least 1 pixel, so the row pitch is never 0 and the divisions in VisibleRowCount and
  // MouseToCell stay defined.
  height = std::max(height, 1);
  if (height == defaultRowHeight_) return;
  defaultRowHeight_ = height;
  ClampView();
  Changed(Change::Scroll);
}

int TStringGrid::ColWidth(int col) const {
  if (col < 0 || col >= colCount_) return 0;
  return colWidths_[static_cast<size_t>(col)];
}

void TStringGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= colCount_) return;
  width = std::max(width, 0);
  if (colWidths_[static_cast<size_t>(col)] == width) return;
  colWidths_[static_cast<size_t>(col)] = width;
  Changed(Change::Repaint);
}

bool TStringGrid::SelectCell(int col, int row) {
  // Fixed rows cannot become current; the column is only checked against the grid's range.
  if (col < 0 || row < fixedRows_ || col >= colCount_ || row >= rowCount_) return false;
  bool canSelect = true;
  // A false result from Fire means the handler destroyed the grid, so nothing of it may be touched
  // afterwards.
  if (!Fire(OnSelectCell, this, col, row, canSelect) || !canSelect) return false;
  row_ = row;
  col_ = col;
  // With RowSelect the selection runs from the first non-fixed column to the last one in the
  // chosen row.
  selection_ = Options.RowSelect ? TGridRect{fixedCols_, row, colCount_ - 1, row}
                                 : TGridRect{col, row, col, row};
  const int visible = VisibleRowCount();
  // Scrolls only as far as needed: with topRow_ 1 and four visible rows, selecting row 7 sets
  // topRow_ to 4, so that row 7 is the last one shown.
  if (row < topRow_)
    topRow_ = row;
  else if (row >= topRow_ + visible)
    topRow_ = row - visible + 1;
  ClampView();
  Changed(Change::Selection);
  return true;
}

// Asking for the current row or column again returns true without consulting OnSelectCell.
bool TStringGrid::SetRow(int row) { return row == row_ || SelectCell(col_, row); }
bool TStringGrid::SetCol(int col) { return col == col_ || SelectCell(col, row_); }

// Does not ask OnSelectCell and does not scroll; it may cover fixed cells, and the current cell
// moves to the selection's top-left corner.
void TStringGrid::SetSelection(const TGridRect& selection) {
  TGridRect s = selection;
  s.Left = std::clamp(s.Left, 0, colCount_ - 1);
  s.Right = std::clamp(s.Right, s.Left, colCount_ - 1);
  s.Top = std::clamp(s.Top, 0, rowCount_ - 1);
  s.Bottom = std::clamp(s.Bottom, s.Top, rowCount_ - 1);
  if (s == selection_) return;
  selection_ = s;
  row_ = s.Top;
  col_ = s.Left;
  Changed(Change::Selection);
}

int TStringGrid::VisibleRowCount() const {
  // With a client height of 120, one fixed row and a pitch of 25, 95 pixels remain, which fit 3
  // whole rows; a grid too small for any row still reports 1.
  const int pitch = defaultRowHeight_ + GridLineWidth();
  const int free = ClientRect().Height() - fixedRows_ * pitch;
  return std::max(free / pitch, 1);
}

int TStringGrid::VertScrollBarWidth() const {
  if (ScrollBars != TScrollStyle::Vertical && ScrollBars != TScrollStyle::Both) return 0;
  return backend::VertScrollBarWidth(*this);
}

void TStringGrid::SetTopRow(int row) {
  // The last top row that still fills a page: with 20 rows and 3 visible, that is row 17. When
  // every row fits, it falls back to the first scrolling row.
  const int last = std::max(fixedRows_, rowCount_ - VisibleRowCount());
  row = std::clamp(row, fixedRows_, last);
  if (row == topRow_) return;
  topRow_ = row;
  Changed(Change::Scroll);
}

void TStringGrid::ScrollBy(int rows) { SetTopRow(topRow_ + rows); }

// Brings the current cell, the selection and the top row back into range after any change of
// counts, fixed counts or row height.
void TStringGrid::ClampView() {
  const int firstRow = std::min(fixedRows_, rowCount_ - 1);
  const int firstCol = std::min(fixedCols_, colCount_ - 1);
  row_ = std::clamp(row_, firstRow, rowCount_ - 1);
  col_ = std::clamp(col_, firstCol, colCount_ - 1);
  selection_.Left = std::clamp(selection_.Left, 0, colCount_ - 1);
  selection_.Right = std::clamp(selection_.Right, selection_.Left, colCount_ - 1);
  selection_.Top = std::clamp(selection_.Top, 0, rowCount_ - 1);
  selection_.Bottom = std::clamp(selection_.Bottom, selection_.Top, rowCount_ - 1);
  const int last = std::max(fixedRows_, rowCount_ - VisibleRowCount());
  // Taking the larger bound keeps the clamp range ordered when the rows do not fill a page.
  topRow_ = std::clamp(topRow_, firstRow, std::max(last, firstRow));
}

TRect TStringGrid::CellRect(int col, int row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {};
  // Rows scrolled above the top row have no rectangle, while fixed rows always keep theirs.
  if (row >= fixedRows_ && row < topRow_) return {};
  const int line = GridLineWidth();
  int x = 0;
  for (int c = 0; c < col; ++c) x += colWidths_[static_cast<size_t>(c)] + line;
  const int pitch = defaultRowHeight_ + line;
  // Fixed rows keep their slot; a scrolling row is placed after them by its distance from topRow_.
  // With one fixed row, topRow_ 4 and pitch 25, row 5 lands at y = (1+5-4)*25 = 50.
  const int y = row < fixedRows_ ? row * pitch : (fixedRows_ + row - topRow_) * pitch;
  const TRect client = ClientRect();
  // A cell starting past the client area is treated as not shown; a partly visible cell is
  // returned whole.
  if (x >= client.Right || y >= client.Bottom) return {};
  return {x, y, x + colWidths_[static_cast<size_t>(col)], y + defaultRowHeight_};
}

bool TStringGrid::MouseToCell(TPoint point, int& col, int& row) const {
  if (point.X < 0 || point.Y < 0) return false;
  const int line = GridLineWidth();
  const int pitch = defaultRowHeight_ + line;
  // This is the inverse of CellRect. A point on a grid line belongs to the cell left of or above
  // it: with pitch 25, y 60 is slot 2, which is row topRow_+1 when one row is fixed. The client
  // area's bounds are not checked.
  const int slot = point.Y / pitch;
  row = slot < fixedRows_ ? slot : topRow_ + slot - fixedRows_;
  if (row >= rowCount_) return false;
  int x = 0;
  for (int c = 0; c < colCount_; ++c) {
    const int next = x + colWidths_[static_cast<size_t>(c)] + line;
    if (point.X < next) {
      col = c;
      return true;
    }
    x = next;
  }
  return false;
}

int TStringGrid::ColumnEdgeAt(TPoint point) const {
  if (!Options.ColSizing || fixedRows_ == 0) return -1;
  const int pitch = defaultRowHeight_ + GridLineWidth();
  if (point.Y < 0 || point.Y >= fixedRows_ * pitch) return -1;
  int x = 0;
  for (int c = 0; c < colCount_; ++c) {
    x += colWidths_[static_cast<size_t>(c)];
    // The drag zone is 3 pixels either side of a column's right edge, and only within the fixed
    // rows; the scan stops once it has passed the point.
    if (point.X >= x - 3 && point.X <= x + 3) return c;
    x += GridLineWidth();
    if (x > point.X + 3) break;
  }
  return -1;
}

void TStringGrid::ClickCell(int col, int row, TMouseButton button) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
  // Clicks the cell's centre. A scrolled-out cell has an empty rectangle, so the reported point is
  // (0,0).
  const TRect r = CellRect(col, row);
  Click(col, row, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, button);
}

void TStringGrid::ClickAt(TPoint point, TMouseButton button) {
  int col = 0, row = 0;
  if (!MouseToCell(point, col, row)) {
    // A click beside the cells still reaches OnMouseDown, with no cell selected.
    Fire(OnMouseDown, this, button, point.X, point.Y);
    return;
  }
  Click(col, row, point, button);
}

void TStringGrid::Click(int col, int row, TPoint point, TMouseButton button) {
  if (!Enabled()) return;
  // OnSelectCell or OnMouseDown may destroy the grid; the token tells whether the grid still
  // exists after each handler.
  std::shared_ptr<const bool> alive = AliveToken();
  const bool fixed = row < fixedRows_ || col < fixedCols_;
  if (!fixed && button == TMouseButton::Left) {
    // With RowSelect the current column is kept while the row is selected, and then moved to the
    // clicked column without asking OnSelectCell again.
    SelectCell(Options.RowSelect ? col_ : col, row);
    if (!*alive) return;
    if (Options.RowSelect) col_ = col;
  }
  if (!Fire(OnMouseDown, this, button, point.X, point.Y)) return;
  // Clicks on fixed cells never select; OnMouseDown fires for any button, while OnFixedCellClick
  // fires only for the left button with FixedClickable.
  if (fixed && Options.FixedClickable && button == TMouseButton::Left)
    Fire(OnFixedCellClick, this, col, row);
}

void TStringGrid::DblClickCell(int col, int row) {
  if (!Enabled()) return;
  std::shared_ptr<const bool> alive = AliveToken();
  // Plays the first click of the double click (selection and OnMouseDown) before OnDblClick,
  // stopping if that click destroyed the grid.
  ClickCell(col, row);
  if (!*alive) return;
  Fire(OnDblClick, this);
}

// Windows sends the first click of a double click as a click, which has selected the cell.
void TStringGrid::DblClickAt(TPoint) {
  if (Enabled()) Fire(OnDblClick, this);
}

void TStringGrid::MouseMoveTo(int x, int y) { Fire(OnMouseMove, this, x, y); }

void TStringGrid::DefaultDrawCell(TCanvas& canvas, int col, int row, const TRect& rect,
                                  TGridDrawState state) {
  TFont font = Font();
  if (state.Fixed) {
    // Fixed cells are filled with a vertical gradient or FixedColor, selected cells with the
    // highlight colour and highlight text, and all other cells with the grid's colour.
    if (DrawingStyle == TGridDrawingStyle::Gradient)
      canvas.GradientFill(rect, GradientStartColor, GradientEndColor, true);
    else
      canvas.FillRect(rect, FixedColor);
  } else if (state.Selected) {
    canvas.FillRect(rect, clHighlight);
    font.Color = clHighlightText;
  } else {
    canvas.FillRect(rect, Color());
  }
  const WideString& text = Cell(col, row);
  // The text is inset 2 pixels and clipped to the cell; clNone leaves the filled background
  // visible behind it.
  if (!text.empty()) canvas.TextOut(rect.Left + 2, rect.Top + 2, text, font, clNone, &rect);
}

void TStringGrid::Paint(TCanvas& canvas) {
  std::shared_ptr<const bool> alive = AliveToken();
  const TRect client = ClientRect();
  const int line = GridLineWidth();
  int bottom = 0, right = 0;
  // Returns false once the grid has been destroyed by a handler, so both row loops stop painting
  // at once.
  auto paintRow = [&](int row) {
    for (int col = 0; col < colCount_; ++col) {
      const TRect rect = CellRect(col, row);
      if (rect == TRect{}) break;  // past the right edge
      if (rect.Empty()) continue;  // a column of width 0
      TGridDrawState state;
      state.Fixed = row < fixedRows_ || col < fixedCols_;
      state.Selected = !state.Fixed && row >= selection_.Top && row <= selection_.Bottom &&
                       col >= selection_.Left && col <= selection_.Right;
      state.Focused = row == row_ && col == col_ && Focused();
      if (DefaultDrawing) DefaultDrawCell(canvas, col, row, rect, state);
      // The lines right of and below the cell.
      const bool vert = state.Fixed ? Options.FixedVertLine : Options.VertLine;
      const bool horz = state.Fixed ? Options.FixedHorzLine : Options.HorzLine;
      const TColor lineColor = state.Fixed ? clBtnShadow : GridLineColor;
      // The right line also covers the corner below the cell. When lines are switched off, the
      // background colour is painted there so that nothing left over from earlier drawing remains.
      canvas.FillRect({rect.Right, rect.Top, rect.Right + line, rect.Bottom + line},
                      vert ? lineColor : Color());
      canvas.FillRect({rect.Left, rect.Bottom, rect.Right, rect.Bottom + line},
                      horz ? lineColor : Color());
      // OnDrawCell runs after the default drawing and the lines, so it can draw over both.
      if (OnDrawCell && !Fire(OnDrawCell, this, col, row, rect, state, canvas)) return false;
      // Tracks how far the cells and their lines reach, so that only the remainder of the client
      // area is cleared below.
      right = std::max(right, rect.Right + line);
      bottom = std::max(bottom, rect.Bottom + line);
    }
    return *alive;
  };
  for (int row = 0; row < fixedRows_ && row < rowCount_; ++row)
    if (!paintRow(row)) return;
  for (int row = topRow_; row < rowCount_; ++row) {
    // Stops at the first row that starts at or below the client bottom, or whose first cell has no
    // rectangle.
    if (CellRect(0, row).Top >= client.Bottom || CellRect(0, row) == TRect{}) break;
    if (!paintRow(row)) return;
  }
  // The area beyond the cells.
  if (right < client.Right) canvas.FillRect({right, 0, client.Right, client.Bottom}, Color());
  // The strip below the cells only reaches `right`, because the area to its right was already
  // cleared over the full height.
  if (bottom < client.Bottom) canvas.FillRect({0, bottom, right, client.Bottom}, Color());
}

}  // namespace ui
