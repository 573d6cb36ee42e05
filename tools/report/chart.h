// The S-curves of a quantities report as a chart: the total and each stage over the days, with
// axes, labels, a legend and each stage's planned finish (a dashed line to its curve).
#pragma once

#include <string>

#include "quantities.h"
#include "raster.h"

namespace report {

constexpr Rgb kBackground = 0xFFFFFF;
constexpr Rgb kTotalColour = 0x111111;
constexpr Rgb kAxisColour = 0x444444;
constexpr Rgb kGridColour = 0xE2E2E2;
// Colour of stage k (the palette repeats after ten).
Rgb StageColour(size_t k);

// Where the chart's parts lie, so that tests can find them.
struct ChartLayout {
  int Width = 0, Height = 0;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the plot area, edges included
  int LastDay = 1;
  double YMax = 1, YStep = 1;
  int DayStep = 1;
  int LegendLeft = 0, LegendTop = 0, LegendLine = 0;  // entry k's swatch at LegendTop + k * LegendLine

  int X(double day) const;
  int Y(double value) const;
};

ChartLayout Layout(const Result& result, int width, int height);
Raster DrawChart(const Result& result, const Options& options, const std::string& title, int width = 1280,
                 int height = 720);

}  // namespace report
