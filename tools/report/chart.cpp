/*
 * Draws a quantities report as a raster chart. Layout derives the plot rectangle, the value step
 * and maximum, and the day step from the result's largest value and last day. Its X and Y map days
 * and values to pixels, and DrawChart places the grid, axes, curves, finish markers and legend
 * with that same layout, so tests can compute where each part lands. NiceStep picks round tick
 * steps, Label prints ticks with only the decimals the step needs, and Fit shortens text to its
 * room.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

constexpr int kScale = 2;  // font pixels of titles, labels and the legend

// A step of 1, 2, 2.5 or 5 times a power of ten that cuts `range` into at most `parts`.
double NiceStep(double range, int parts) {
  // The result is the smallest such step not below range / parts, so range / step never exceeds
  // parts. For example, range 37 with 8 parts gives raw 4.625 and power 1, so the step is 5. A raw
  // of 7 passes 5 and gives 10. A range of zero or less gives 1, so callers never get a zero step.
  if (range <= 0) return 1;
  const double raw = range / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * power >= raw) return f * power;
  return 10 * power;
}

// The decimals are the fewest, up to six, that make the step whole when scaled, so every multiple
// prints exactly. Step 2.5 gives one decimal and the labels 0.0, 2.5 and 5.0; step 5 gives none.
std::string Label(double v, double step) {
  char text[64];
  int decimals = 0;
  while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Text cut to a width, ending in "..." when cut.
std::string Fit(const std::string& text, int width, int scale) {
  if (Raster::TextWidth(text, scale) <= width) return text;
  std::string cut = text;
  // Bytes are dropped from the end until the cut plus "..." fits. UTF-8 continuation bytes and
  // then their lead byte go too, so a multibyte character is never split. If nothing fits, "..."
  // alone is returned, even when it is wider than the width.
  while (!cut.empty() && Raster::TextWidth(cut + "...", scale) > width) {
    cut.pop_back();
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
  }
  return cut + "...";
}

// Index d is drawn as day d. The first point is a zero-length line, so a one-day series still
// shows as a dot, and each later point joins the one before it.
void Curve(Raster& r, const ChartLayout& l, const std::vector<double>& values, int thickness, Rgb colour) {
  for (size_t d = 0; d < values.size(); ++d) {
    const int x = l.X(static_cast<double>(d)), y = l.Y(values[d]);
    if (d == 0)
      r.Line(x, y, x, y, thickness, colour);
    else
      r.Line(l.X(static_cast<double>(d - 1)), l.Y(values[d - 1]), x, y, thickness, colour);
  }
}

}  // namespace

Rgb StageColour(size_t k) {
  static const Rgb kPalette[10] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD,
                                   0x8C564B, 0xE377C2, 0x17BECF, 0xBCBD22, 0x7F7F7F};
  return kPalette[k % 10];
}

int ChartLayout::X(double day) const {
  return Left + static_cast<int>(std::lround(day * (Right - Left) / std::max(LastDay, 1)));
}

int ChartLayout::Y(double value) const {
  return Bottom - static_cast<int>(std::lround(value * (Bottom - Top) / YMax));
}

ChartLayout Layout(const Result& result, int width, int height) {
  ChartLayout l;
  l.Width = width;
  l.Height = height;
  l.Left = 110;
  l.Top = 60;
  l.Right = width - 330;
  l.Bottom = height - 70;
  l.LastDay = std::max(result.LastDay, 1);
  double top = 0;
  for (double v : result.Total) top = std::max(top, v);
  for (const StageCurve& s : result.Stages)
    for (double v : s.Values) top = std::max(top, v);
  // Values aim at about eight intervals, and YMax is the step's first multiple at or above the
  // largest value. The 1e-9 keeps an exact multiple, such as 40 with step 5, from rounding up to
  // 45. Top 37 gives step 5 and YMax 40; an all-zero result gives step 1 and YMax 1, so Y never
  // divides by zero.
  l.YStep = NiceStep(top > 0 ? top : 1, 8);
  l.YMax = std::max(1.0, std::ceil(top / l.YStep - 1e-9)) * l.YStep;
  // Days aim at about twelve intervals, and the cast drops any fraction: LastDay 25 gives step
  // 2.5, so ticks fall every 2 days.
  l.DayStep = static_cast<int>(std::max(1.0, NiceStep(l.LastDay, 12)));
  l.LegendLeft = l.Right + 30;
  l.LegendTop = l.Top + 4;
  l.LegendLine = 44;
  return l;
}

Raster DrawChart(const Result& result, const Options& options, const std::string& title, int width, int height) {
  const ChartLayout l = Layout(result, width, height);
  Raster r(width, height, kBackground);
  const int textH = Raster::TextHeight(kScale);

  r.Text(l.Left, 18, Fit(title, width - l.Left - 20, kScale), kScale, kTotalColour);

  // Grid, ticks and their numbers.
  for (int k = 0; k * l.YStep <= l.YMax + 1e-9; ++k) {
    const double v = k * l.YStep;
    const int y = l.Y(v);
    if (k > 0) r.Fill(l.Left + 1, y, l.Right - l.Left, 1, kGridColour);
    r.Fill(l.Left - 6, y, 6, 1, kAxisColour);
    const std::string label = Label(v, l.YStep);
    r.Text(l.Left - 10 - Raster::TextWidth(label, kScale), y - textH / 2, label, kScale, kAxisColour);
  }
  for (int day = 0; day <= l.LastDay; day += l.DayStep) {
    const int x = l.X(day);
    if (day > 0) r.Fill(x, l.Top, 1, l.Bottom - l.Top, kGridColour);
    r.Fill(x, l.Bottom + 1, 1, 6, kAxisColour);
    const std::string label = std::to_string(day);
    r.Text(x - Raster::TextWidth(label, kScale) / 2, l.Bottom + 12, label, kScale, kAxisColour);
  }
  r.Fill(l.Left, l.Top, 2, l.Bottom - l.Top + 1, kAxisColour);
  r.Fill(l.Left, l.Bottom, l.Right - l.Left + 1, 2, kAxisColour);
  std::string xTitle = "day";
  if (!options.Start.empty()) xTitle += " (day 0 = " + DateAfter(options.Start, 0) + ")";
  r.Text((l.Left + l.Right - Raster::TextWidth(xTitle, kScale)) / 2, l.Bottom + 40, xTitle, kScale, kTotalColour);
  const std::string yTitle = result.Quantity + (result.Unit.empty() || result.Unit == "elements" ? "" : " (" + result.Unit + ")");
  r.TextUp(16, (l.Top + l.Bottom + Raster::TextWidth(yTitle, kScale)) / 2, Fit(yTitle, l.Bottom - l.Top, kScale),
           kScale, kTotalColour);

  // The total, then each stage over it with its planned finish (a stage that makes the whole
  // total for a while shows as a coloured line on the black one).
  Curve(r, l, result.Total, 3, kTotalColour);
  for (size_t k = 0; k < result.Stages.size(); ++k) {
    const StageCurve& s = result.Stages[k];
    Curve(r, l, s.Values, 2, StageColour(k));
    // A finish outside 0..LastDay gets no marker. Values is indexed by the finish day, so it must
    // hold LastDay + 1 entries, as Build gives it.
    if (s.Finish >= 0 && s.Finish <= result.LastDay && !s.Values.empty()) {
      const int x = l.X(s.Finish), y = l.Y(s.Values[s.Finish]);
      r.DashedVertical(x, l.Bottom - 1, y, 2, StageColour(k));
      r.Fill(x - 4, y - 4, 9, 9, StageColour(k));
    }
  }

  // Legend: the total, then each stage with its planned finish.
  const int textW = width - l.LegendLeft - 40 - 10;
  const auto entry = [&](size_t k, Rgb colour, int thickness, const std::string& name, const std::string& note) {
    const int y = l.LegendTop + static_cast<int>(k) * l.LegendLine;
    r.Fill(l.LegendLeft, y + textH / 2 - thickness / 2, 30, thickness, colour);
    r.Text(l.LegendLeft + 40, y, Fit(name, textW, kScale), kScale, kTotalColour);
    if (!note.empty()) r.Text(l.LegendLeft + 40, y + textH + 6, Fit(note, textW, 1), 1, kAxisColour);
  };
  entry(0, kTotalColour, 3, "Total", "");
  const size_t room = static_cast<size_t>(std::max(0, (height - l.LegendTop - 10) / l.LegendLine));
  for (size_t k = 0; k < result.Stages.size() && k + 1 < room; ++k) {
    const StageCurve& s = result.Stages[k];
    std::string note = "planned finish: day " + std::to_string(s.Finish);
    if (!options.Start.empty()) note += " (" + DateAfter(options.Start, s.Finish) + ")";
    // On the last row that fits, when stages remain beyond it, that row gives the number not
    // shown, with an invisible swatch. At height 720, room is (720 - 64 - 10) / 44 = 14. With 20
    // stages, stages 0..11 fill rows 1..12 and row 13 reads "... 8 more stages"; with exactly 13
    // stages, all are drawn.
    if (k + 2 == room && result.Stages.size() > room - 1) {
      entry(k + 1, kBackground, 1, "... " + std::to_string(result.Stages.size() - k) + " more stages", "");
      break;
    }
    entry(k + 1, StageColour(k), 2, s.Name, note);
  }
  return r;
}

}  // namespace report
