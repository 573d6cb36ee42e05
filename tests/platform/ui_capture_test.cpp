// A small form like the viewer's, captured into a PNG (on Windows through real windows) that a
// person can look at: ui_capture.png in the build folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/os/os.h"
#include "platform/ui/ui.h"
#include "support/test_support.h"

using namespace ui;

namespace {

// A 16 x 16 "play" triangle, green on transparent.
TPicture Triangle() {
  // Rows 2 to 13 each get a run from x = 4 that widens by 2 per row up to row 7 and narrows after;
  // row 2 covers x = 4..5, and row 7 would be 12 wide but x < 14 cuts it to 10.
  TPicture p;
  p.Width = p.Height = 16;
  // Every pixel starts at 0, the transparent background.
  p.Pixels.assign(256, 0);
  for (int y = 2; y < 14; ++y)
    for (int x = 4; x < 4 + (y < 8 ? y - 1 : 14 - y) * 2 && x < 14; ++x)
      p.Pixels[static_cast<size_t>(y * 16 + x)] = 0xFF20A020;
  return p;
}

}  // namespace

// Builds a viewer-like form, shows it, captures it to a PNG in the build folder and checks only
// that the file starts with the PNG signature; judging the picture is left to a person.
TEST(Capture, FormWithGridTrackBarAndButtons) {
  TFormArgs args;
  args.ClassName = u"KorvexTestCaptureForm";
  args.Caption = u"Korvex 4D Viewer [capture]";
  args.ClientWidth = 590;
  args.ClientHeight = 181;
  args.MinWidth = 600;
  args.MinHeight = 200;
  TForm form(args);
  // days sits at the top, buttons at the bottom and main fills the rest; the tab set and the grid
  // then share main the same way.
  TPanel days(form), main(form), buttons(form);
  days.SetHeight(40);
  days.SetAlign(TAlign::Top);
  buttons.SetHeight(40);
  buttons.SetAlign(TAlign::Bottom);
  buttons.SetCaption(u"Day: 3");
  main.SetAlign(TAlign::Client);
  TTrackBar bar(days);
  bar.SetAlign(TAlign::Client);
  bar.SetRange(0, 10);
  bar.SetSelection(2, 7);
  bar.SetPosition(3);
  TStringGrid grid(main);
  TTabSet tabs(main);
  tabs.SetHeight(21);
  tabs.SetAlign(TAlign::Bottom);
  // The tab set's font is copied, changed and set back, so only the tabs turn bold.
  TFont bold = tabs.Font();
  bold.Bold = true;
  tabs.SetFont(bold);
  tabs.SetTabs({u"House", u"Garage"});
  tabs.SetTabIndex(0);
  grid.SetAlign(TAlign::Client);
  grid.SetColCount(4);
  grid.SetFixedCols(0);
  grid.SetRowCount(4);
  grid.SetDefaultRowHeight(20);
  grid.Options.RowSelect = true;
  grid.DrawingStyle = TGridDrawingStyle::Gradient;
  grid.GradientStartColor = 0xFFFFFF;
  grid.GradientEndColor = 0xE0E0E0;
  const int widths[] = {40, 160, 120, 240};
  const char16_t* titles[] = {u"Index", u"Stage", u"Color", u"Name"};
  for (int c = 0; c < 4; ++c) grid.SetColWidth(c, widths[c]);
  const char16_t* names[] = {u"Foundation", u"Walls", u"Roof"};
  const int progress[] = {100, 50, 10};
  for (int r = 1; r < 4; ++r) {
    // Column 0 shows the row number as a single character, which holds only for single-digit rows.
    grid.SetCell(0, r, std::u16string(1, static_cast<char16_t>(u'0' + r)));
    grid.SetCell(1, r, u"Stage 1");
    grid.SetCell(3, r, names[r - 1]);
  }
  grid.SetRowCount(9);  // more rows than fit: the scroll bar shows
  for (int r = 4; r < 9; ++r) grid.SetCell(3, r, u"Work " + std::u16string(1, static_cast<char16_t>(u'0' + r)));
  // Selects row 3 across all four columns.
  grid.SetSelection({0, 3, 3, 3});
  // Header cells get their title centred and column 2 of other rows gets a progress bar; other
  // cells keep the grid's own drawing.
  grid.OnDrawCell = [&](Component*, int c, int r, const TRect& rect, TGridDrawState,
                        TCanvas& canvas) {
    if (r == 0) {
      const TSize size = canvas.TextExtent(titles[c], grid.Font());
      // Centres the text: for a cell from 0 to 40 and a text 30 wide, x = (0 + 40 - 30) / 2 = 5.
      canvas.TextOut((rect.Left + rect.Right - size.Width) / 2, rect.Top + 4, titles[c], grid.Font());
    } else if (c == 2) {
      // Rows past the three named ones show 0 percent.
      const int p = r <= 3 ? progress[r - 1] : 0;
      canvas.FillRect(rect, grid.Color());
      canvas.FrameRect(rect, 0x00A000);
      // The bar is proportional: in the 120-wide column, 50 percent gives 120 * 50 / 100 = 60
      // pixels.
      canvas.FillRect({rect.Left, rect.Top, rect.Left + rect.Width() * p / 100, rect.Bottom}, 0x00A000);
      TFont font = grid.Font();
      font.Bold = true;
      font.Color = 0xFF5FFF;
      const std::u16string text = testing_support::Widen(std::to_string(p) + "%");
      const TSize size = canvas.TextExtent(text, font);
      canvas.TextOut((rect.Left + rect.Right - size.Width) / 2, rect.Top + 2, text, font);
    }
  };
  TImageList images(16, 16);
  // Add returns the image's index, 0 here, which play uses below.
  ASSERT_EQ(images.Add(Triangle()), 0);
  TSpeedButton speeds[3] = {TSpeedButton(buttons), TSpeedButton(buttons), TSpeedButton(buttons)};
  const char16_t* captions[] = {u".5x", u"1x", u"2x"};
  for (int i = 0; i < 3; ++i) {
    // The buttons sit side by side at x = 16, 40 and 64, all with group index 2.
    speeds[i].SetBounds(16 + 24 * i, 8, 24, 24);
    speeds[i].SetCaption(captions[i]);
    speeds[i].SetGroupIndex(2);
  }
  speeds[1].SetDown(true);
  TSpeedButton play(buttons);
  play.SetBounds(502, 8, 24, 24);
  play.SetImage(&images, 0);
  TCheckBox show(buttons);
  show.SetBounds(470, 12, 17, 17);
  show.SetChecked(true);
  TLabel start(buttons);
  start.SetLeft(160);
  start.SetTop(14);
  start.SetFontColor(clBlue);
  start.SetCaption(u"Selection start: 2");

  // The form is placed and shown before the capture, which draws its windows.
  form.SetBounds(100, 100, 640, 260);
  form.Show();
  const WideString path = testing_support::BuildPath("ui_capture.png");
  const bool captured = CaptureFormToPng(form, path);
  ASSERT_TRUE(captured);
  std::string bytes;
  ASSERT_TRUE(os::ReadFileBytes(path, bytes));
  ASSERT_GT(bytes.size(), 8u);
  // Every PNG file starts with this fixed eight-byte signature.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // A null window cannot be captured and reports false.
  EXPECT_FALSE(CaptureWindowToPng(nullptr, path));
}
