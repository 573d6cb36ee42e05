// The string grid: cells, selection and scrolling, and what a painting puts on the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "support/test_support.h"

using namespace ui;
using testing_support::Narrow;

namespace {

// A 400 x 200 client area, which fixes how many rows fit in the tests below.
TFormArgs GridFormArgs() {
  TFormArgs args;
  args.ClassName = u"KorvexTestForm";
  args.ClientWidth = 400;
  args.ClientHeight = 200;
  return args;
}

// form is declared first, so it is built before grid, which needs it as parent, and destroyed
// after it.
struct GridFixture {
  TForm form{GridFormArgs()};
  TStringGrid grid{form};
  // Three columns 100 wide with no fixed column, one fixed header row, rows 20 high and whole-row
  // selection.
  GridFixture() {
    grid.SetAlign(TAlign::Client);
    grid.SetColCount(3);
    grid.SetFixedCols(0);
    grid.SetRowCount(2);
    grid.SetDefaultRowHeight(20);
    grid.Options.RowSelect = true;
    for (int c = 0; c < 3; ++c) grid.SetColWidth(c, 100);
  }
};

}  // namespace

// Writes outside the grid are dropped and reads outside give an empty string, negative indices
// included.
TEST(StringGrid, CellsOutsideTheGridAreEmptyAndIgnored) {
  GridFixture f;
  f.grid.SetCell(1, 1, u"Walls");
  f.grid.SetCell(5, 1, u"outside");
  f.grid.SetCell(1, 9, u"outside");
  EXPECT_EQ(f.grid.Cell(1, 1), u"Walls");
  EXPECT_EQ(f.grid.Cell(5, 1), u"");
  EXPECT_EQ(f.grid.Cell(-1, 0), u"");
  f.grid.SetRowCount(1);  // below fixed rows + 1: kept at 2
  EXPECT_EQ(f.grid.RowCount(), 2);
  f.grid.SetRowCount(4);
  f.grid.SetCell(0, 3, u"last");
  // Shrinking to 3 drops row 3 and its text.
  f.grid.SetRowCount(3);
  f.grid.SetRowCount(4);
  EXPECT_EQ(f.grid.Cell(0, 3), u"");  // a dropped row comes back empty
  f.grid.ClearRows(1);
  EXPECT_EQ(f.grid.Cell(1, 1), u"");
}

TEST(StringGrid, RowSelectionScrollingAndUserActions) {
  GridFixture f;
  f.grid.SetRowCount(50);
  const int visible = f.grid.VisibleRowCount();
  // Each row takes its height plus a line, 21 pixels; after the header row, (200 - 21) / 21 = 8
  // rows fit.
  EXPECT_EQ(visible, (200 - 21) / 21);
  std::vector<std::string> events;
  f.grid.OnSelectCell = [&](Component*, int c, int r, bool& can) {
    events.push_back("select " + std::to_string(c) + "," + std::to_string(r));
    // Refuses only row 13, so the test can see a veto.
    can = r != 13;
  };
  f.grid.OnDblClick = [&](Component*) { events.push_back("dbl row " + std::to_string(f.grid.Row())); };
  f.grid.Options.FixedClickable = true;
  f.grid.OnFixedCellClick = [&](Component*, int c, int r) {
    events.push_back("fixed " + std::to_string(c) + "," + std::to_string(r));
  };

  // Row 40 is scrolled in as the last visible row: top row 40 - 8 + 1 = 33.
  EXPECT_TRUE(f.grid.SetRow(40));
  EXPECT_EQ(f.grid.Selection(), (TGridRect{0, 40, 2, 40}));
  EXPECT_EQ(f.grid.TopRow(), 40 - visible + 1);  // scrolled into view
  EXPECT_FALSE(f.grid.SetRow(13));              // refused by OnSelectCell
  EXPECT_EQ(f.grid.Row(), 40);
  f.grid.DblClickCell(2, 45);
  EXPECT_EQ(f.grid.Row(), 45);
  f.grid.ClickCell(1, 0);
  // With row selection the events report column 1, even for the double click on column 2; the
  // refused row 13 still produced an event, and the header click fires only OnFixedCellClick.
  EXPECT_EQ(events, (std::vector<std::string>{"select 1,40", "select 1,13", "select 1,45",
                                              "dbl row 45", "fixed 1,0"}));
  f.grid.SetSelection({0, 1, 5, 1});  // no event, clamped to the columns
  EXPECT_EQ(f.grid.Selection(), (TGridRect{0, 1, 2, 1}));
  // Scrolling is clamped so the last row stays at the bottom: 50 - 8 = 42.
  f.grid.SetTopRow(1000);
  EXPECT_EQ(f.grid.TopRow(), 50 - visible);
  // The top row clamps to 1, the first row below the header.
  f.grid.ScrollBy(-1000);
  EXPECT_EQ(f.grid.TopRow(), 1);
  f.grid.SetRow(45);
  f.grid.SetRowCount(3);  // the current row and the view follow a shrink
  EXPECT_EQ(f.grid.Row(), 2);
  EXPECT_EQ(f.grid.TopRow(), 1);
}

// Every visible cell is painted in row order, header first; for each cell the handler runs after
// the grid's own drawing, so its operations follow.
TEST(StringGrid, PaintDrawsEveryVisibleCellThenTheHandler) {
  GridFixture f;
  f.grid.DrawingStyle = TGridDrawingStyle::Gradient;
  f.grid.GradientStartColor = 0x111111;
  f.grid.GradientEndColor = 0x222222;
  f.grid.SetColor(0xFFFFFF);
  f.grid.SetRowCount(3);
  f.grid.SetCell(0, 1, u"7");
  f.grid.SetCell(1, 1, u"Walls");
  f.grid.SetCell(2, 2, u"Roof");
  f.grid.SetSelection({0, 2, 2, 2});
  std::vector<std::string> drawn;
  f.grid.OnDrawCell = [&](Component*, int c, int r, const TRect& rect, TGridDrawState state,
                          TCanvas& canvas) {
    drawn.push_back(std::to_string(c) + "," + std::to_string(r) + (state.Fixed ? "F" : "") +
                    (state.Selected ? "S" : ""));
    if (c == 1 && r == 1) {  // a progress bar over the left half
      canvas.FillRect({rect.Left, rect.Top, rect.Left + rect.Width() / 2, rect.Bottom}, 0x00FF00);
      TFont bold = f.grid.Font();
      bold.Bold = true;
      bold.Color = 0xFF00FF;
      canvas.TextOut(rect.Left + 10, rect.Top + 2, u"50%", bold, clNone);
    }
  };
  TRecordingCanvas canvas;
  f.grid.Paint(canvas);
  EXPECT_EQ(drawn, (std::vector<std::string>{"0,0F", "1,0F", "2,0F", "0,1", "1,1", "2,1", "0,2S",
                                             "1,2S", "2,2S"}));
  const TRect header = f.grid.CellRect(1, 0);
  // Column 1 starts after column 0's 100 pixels and a 1-pixel line, so it spans 101 to 201; the
  // header row is 20 high.
  EXPECT_EQ(header, (TRect{101, 0, 201, 20}));
  const auto headerOps = canvas.OpsInside(header);
  ASSERT_FALSE(headerOps.empty());
  // The header is filled with a gradient from the start colour to the end colour.
  EXPECT_EQ(headerOps[0]->kind, TCanvasOp::Kind::Gradient);
  EXPECT_EQ(headerOps[0]->color, 0x111111u);
  EXPECT_EQ(headerOps[0]->color2, 0x222222u);

  const TRect cell = f.grid.CellRect(1, 1);
  const auto ops = canvas.OpsInside(cell);
  ASSERT_EQ(ops.size(), 4u);  // background, its text, then the handler's bar and text
  EXPECT_EQ(ops[0]->kind, TCanvasOp::Kind::Fill);
  EXPECT_EQ(ops[0]->color, 0xFFFFFFu);
  EXPECT_EQ(ops[1]->text, u"Walls");
  // The handler's bar covers half of the 100-pixel cell: 50 pixels.
  EXPECT_EQ(ops[2]->rect, (TRect{cell.Left, cell.Top, cell.Left + 50, cell.Bottom}));
  EXPECT_EQ(ops[2]->color, 0x00FF00u);
  EXPECT_EQ(ops[3]->text, u"50%");
  EXPECT_TRUE(ops[3]->font.Bold);
  EXPECT_EQ(ops[3]->color, 0xFF00FFu);
  // clNone was passed as the background, so the text is drawn without one.
  EXPECT_EQ(ops[3]->color2, clNone);

  const auto selected = canvas.OpsInside(f.grid.CellRect(2, 2));
  // The selected cell gets a highlight fill and highlight text, and the handler adds nothing
  // there.
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0]->color, clHighlight);
  EXPECT_EQ(selected[1]->color, clHighlightText);
  // Texts come in painting order: the handler's text follows the "Walls" it sits on, and the
  // header row holds no text.
  EXPECT_EQ(canvas.TextsInside(f.grid.ClientRect()),
            (std::vector<WideString>{u"7", u"Walls", u"50%", u"Roof"}));
}

// On its first call the handler destroys the fixture, grid included; Paint must notice and stop,
// so no further cell is drawn.
TEST(StringGrid, PaintStopsWhenTheHandlerDestroysTheGrid) {
  auto f = std::make_unique<GridFixture>();
  int calls = 0;
  f->grid.OnDrawCell = [&](Component*, int, int, const TRect&, TGridDrawState, TCanvas&) {
    ++calls;
    f.reset();
  };
  TRecordingCanvas canvas;
  f->grid.Paint(canvas);
  EXPECT_EQ(calls, 1);
}

// A point in the header row within 3 pixels of a column's right edge gives that column's index,
// anything else gives -1, and so does every point without ColSizing; column 1 ends at 201, so x =
// 203 hits it.
TEST(StringGrid, ColumnEdgesInTheFixedRowOnlyWithColSizing) {
  GridFixture f;  // columns 100 wide, a line of 1 between them; rows 20 high
  struct Case {
    const char* what;
    bool sizing;
    TPoint point;
    int edge;
  } cases[] = {
      {"right edge of column 0", true, {100, 5}, 0},
      {"within 3 pixels", true, {97, 5}, 0},
      {"edge of column 1", true, {203, 5}, 1},
      {"inside a column", true, {150, 5}, -1},
      {"below the fixed row", true, {100, 25}, -1},
      {"without the option", false, {100, 5}, -1},
  };
  // One fixture serves all cases; only ColSizing changes between them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.grid.Options.ColSizing = c.sizing;
    EXPECT_EQ(f.grid.ColumnEdgeAt(c.point), c.edge);
  }
}
