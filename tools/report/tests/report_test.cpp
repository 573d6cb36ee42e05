// The quantities report on a hand-made model and schedule whose sums are worked out below: a work
// partly done, one finished, one not started, a demolition, a work without elements and an
// element on two works; bad input; the chart's pixels and its PNG; the program itself.
//
// Days 0..4. Works (stage, values by day):
//   1 Foundations  Structure   50 100 100 100 100           elements 1001 (10 m3), 1003 (6 m3)
//   2 Walls        Structure    0   0  50 100 100           elements 1002 (4 m3), 1003, 1005 (none)
//   3 Shed removal Demolition  100 75   0   0   0 (reverse) element 1004 (8 m3)
//   4 Landscaping  Demolition   0   0   0  50 100           no elements
// Element 1006 (100 m3) has no work. Per work: 1 = 16 m3 x value, 2 = 10 m3 x value, 3 = 8 m3 x
// value. In the total an element counts as far as the least advanced of its works: 1001 gives
// 5 10 10 10 10, 1002 0 0 2 4 4, 1003 (min of works 1 and 2) 0 0 3 6 6, 1004 8 6 0 0 0, so the
// total is 13 16 15 20 20; Structure 5 10 15 20 20 (finish day 3), Demolition 8 6 0 0 0 (day 4).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef KORVEX_REPORT_TEST_READS_PNG
#include <png.h>
#endif
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "chart.h"
#include "quantities.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The base file that the project's Base="Base" attribute names; Site writes it at Base/Base.xml,
// two folders above the schedule. All four works use its job code 101.
const char kBase[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JOB Type="BASE" Language="e">
  <WRK>
    <Job ID="101"><name>Building</name><color>255</color><trans>100</trans><rvrs>0</rvrs><show>1</show></Job>
  </WRK>
</JOB>
)";

// PLN gives each work's planned beg and fin, so the stage finishes are Structure 3 (latest of
// works 1 and 2) and Demolition 4. DST rows follow the works in order. Work 1 reaches 50 and then
// 100 on days 0 and 1. Work 3 is a reverse work starting on day 1 and is 25 done then, so 75% of 8
// m3 still stands, which is 6. Works 2 and 4 have no points and, as the tables expect, come out 0,
// 50, 100 over their planned days.
const char kProject[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KVF Type="PROJECT" Language="e" Base="Base">
  <STG>
    <Stage><name>Structure</name></Stage>
    <Stage><name>Demolition</name></Stage>
  </STG>
  <WRK Max="4" Count="4">
    <Work ID="1"><code>101</code><stg>1</stg><name>Foundations</name><color>255</color><trans>100</trans><rvrs>0</rvrs><show>1</show></Work>
    <Work ID="2"><code>101</code><stg>1</stg><name>Walls</name><color>255</color><trans>100</trans><rvrs>0</rvrs><show>1</show></Work>
    <Work ID="3"><code>101</code><stg>2</stg><name>Shed removal</name><color>255</color><trans>100</trans><rvrs>1</rvrs><show>1</show></Work>
    <Work ID="4"><code>101</code><stg>2</stg><name>Landscaping</name><color>255</color><trans>100</trans><rvrs>0</rvrs><show>1</show></Work>
  </WRK>
  <ZRO><color>12632256</color><trans>20</trans><show>1</show></ZRO>
  <MDL Active="1">
    <Model ID="1" CriticalPath="4" Day1="0" Day2="4">
      <PLN>
        <P ID="1"><beg>0</beg><fin>1</fin></P>
        <P ID="2"><beg>2</beg><fin>3</fin></P>
        <P ID="3"><beg>1</beg><fin>2</fin></P>
        <P ID="4"><beg>3</beg><fin>4</fin></P>
      </PLN>
      <DST>
        <D Size="2" Values="50;100"/>
        <D Size="0" Values=""/>
        <D Size="2" Values="25;100"/>
        <D Size="0" Values=""/>
      </DST>
    </Model>
  </MDL>
</KVF>
)";

// One row per element and work, joined by GUID: 1003 is on works 1 and 2, 1005 on work 2 without a
// volume, and 1006 on no work. The GUIDs are those Model writes.
const char kRzk[] =
    "N\tStage\tWork\tQuantity\tUnit\tGUID\n"
    "1\tStructure\tFoundations\t1\tpc\t0000000000000000001001\n"
    "1\tStructure\tFoundations\t1\tpc\t0000000000000000001003\n"
    "2\tStructure\tWalls\t1\tpc\t0000000000000000001002\n"
    "2\tStructure\tWalls\t1\tpc\t0000000000000000001003\n"
    "2\tStructure\tWalls\t1\tpc\t0000000000000000001005\n"
    "3\tDemolition\tShed removal\t1\tpc\t0000000000000000001004\n";

// The model; the unit of element 1002 can be changed.
std::string Model(const std::string& unit1002 = "m3") {
  std::string text = "ifc site.ifc\n";
  // Every object gets a Length in BaseQuantities, but NetVolume only when a volume is given, so
  // 1005 lacks it. Element 1002 takes unit1002, which the unit cases set to "l".
  const auto object = [&](int id, const char* material, const char* volume, const std::string& unit) {
    // The four-digit id follows 18 zeros, giving the 22 characters kRzk lists.
    text += "object " + std::to_string(id) + "\nguid 000000000000000000" + std::to_string(id) + "\nname Element " +
            std::to_string(id) + "\n";
    if (*material) text += std::string("material ") + material + "\n";
    text += "set BaseQuantities\nproperty 0|1|Length|m|1\n";
    if (*volume) text += "property 0|1|NetVolume|" + unit + "|" + volume + "\n";
  };
  object(1001, "Concrete C25/30", "10", "m3");
  object(1002, "Brick", "4", unit1002);
  object(1003, "Concrete C30/37", "6", "m3");
  object(1004, "Timber", "8", "m3");
  object(1005, "Concrete C25/30", "", "m3");
  object(1006, "Concrete C25/30", "100", "m3");
  return text;
}

// Writes the base, the schedule with its RZK file beside it, and the model into a fresh temporary
// folder owned by dir; schedule and model keep the narrow paths Build takes.
struct Site {
  testing_support::TempDir dir;
  std::string schedule, model;
  explicit Site(const std::string& modelText = Model()) {
    dir.Write("Base/Base.xml", kBase);
    schedule = testing_support::Narrow(dir.Write("Base/Site/Site.xml", kProject));
    dir.Write("Base/Site/Site.rzk", kRzk);
    model = testing_support::Narrow(dir.Write("site.txt", modelText));
  }
};

// EXPECT rather than ASSERT: a failed Build is reported, but the test goes on with whatever r
// holds, so the later checks still show what differs.
report::Result Build(const Site& site, const report::Options& options) {
  report::Result r;
  std::string error;
  EXPECT_TRUE(report::Build(site.schedule, site.model, options, r, error)) << error;
  return r;
}

report::Options Volume() {
  report::Options o;
  o.Quantity = "NetVolume";
  return o;
}

// The expected sums are the ones worked out in the header, checked through the CSV text and the
// counters.
TEST(QuantitiesReport, SumsPerWorkStageAndTotalAsWorkedOutByHand) {
  Site site;
  struct Case {
    const char* what;
    report::Options options;
    std::string csv;
    size_t counted, withoutParameter;
  };
  // Day 0 is 2026-02-27, so in that non-leap year day 2 falls on 2026-03-01.
  report::Options dated = Volume();
  dated.Start = "2026-02-27";
  report::Options concrete = Volume();
  // Upper case, so the match must ignore case to find "Concrete C25/30" and "Concrete C30/37".
  concrete.Material = "CONCRETE";
  // Net volume, day 2: works 16 x 100% = 16 and 10 x 50% = 5; the total is 1001's 10 + 1002's 2 +
  // 1003 at min(100, 50)% of 6 = 3, which is 15. Counted are 1001..1004, and 1005 lacks the
  // parameter. In the concrete case Timber drops out, so work 3 stays 0 and day 2 totals 10 + 3 =
  // 13.
  const Case cases[] = {
      {"net volume", Volume(),
       "day;1 Foundations;2 Walls;3 Shed removal;4 Landscaping;total\r\n"
       "0;8;0;8;0;13\r\n1;16;0;6;0;16\r\n2;16;5;0;0;15\r\n3;16;10;0;0;20\r\n4;16;10;0;0;20\r\n",
       4, 1},
      {"dates from day 0 over the end of February", dated,
       "day;date;1 Foundations;2 Walls;3 Shed removal;4 Landscaping;total\r\n"
       "0;2026-02-27;8;0;8;0;13\r\n1;2026-02-28;16;0;6;0;16\r\n2;2026-03-01;16;5;0;0;15\r\n"
       "3;2026-03-02;16;10;0;0;20\r\n4;2026-03-03;16;10;0;0;20\r\n",
       4, 1},
      // Counted: works 1 (2 elements), 2 (3), 3 (1); total 1001 .5 1 1 1 1, 1002 and 1005
      // 0 0 .5 1 1 each, 1003 0 0 .5 1 1, 1004 1 .75 0 0 0.
      {"count of elements", report::Options(),
       "day;1 Foundations;2 Walls;3 Shed removal;4 Landscaping;total\r\n"
       "0;1;0;1;0;1.5\r\n1;2;0;0.75;0;1.75\r\n2;2;1.5;0;0;2.5\r\n3;2;3;0;0;4\r\n4;2;3;0;0;4\r\n",
       5, 0},
      // Concrete only: 1001 (10), 1003 (6); 1005 is concrete without a volume.
      {"concrete elements", concrete,
       "day;1 Foundations;2 Walls;3 Shed removal;4 Landscaping;total\r\n"
       "0;8;0;0;0;5\r\n1;16;0;0;0;10\r\n2;16;3;0;0;13\r\n3;16;6;0;0;16\r\n4;16;6;0;0;16\r\n",
       2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const report::Result r = Build(site, c.options);
    EXPECT_EQ(report::Csv(r, c.options), c.csv);
    EXPECT_EQ(r.Counted, c.counted);
    EXPECT_EQ(r.WithoutParameter.size(), c.withoutParameter);
  }

  // A second build to check the stage curves. Structure adds 1001, 1002 and 1003, so on day 2 it
  // is 10 + 2 + 3 = 15; Demolition holds only 1004.
  const report::Result r = Build(site, Volume());
  EXPECT_EQ(r.Unit, "m3");
  ASSERT_EQ(r.Stages.size(), 2u);
  EXPECT_EQ(r.Stages[0].Name, "Structure");
  EXPECT_EQ(r.Stages[0].Finish, 3);
  EXPECT_EQ(r.Stages[0].Values, (std::vector<double>{5, 10, 15, 20, 20}));
  EXPECT_EQ(r.Stages[1].Name, "Demolition");
  EXPECT_EQ(r.Stages[1].Finish, 4);
  EXPECT_EQ(r.Stages[1].Values, (std::vector<double>{8, 6, 0, 0, 0}));
  ASSERT_EQ(r.WithoutParameter.size(), 1u);
  EXPECT_EQ(r.WithoutParameter[0].Id, 1005u);
  // Landscaping has no elements but still gets a column, which stays 0.
  EXPECT_EQ(r.Works[3].Elements, 0u);
  const std::string summary = report::Summary(r);
  EXPECT_NE(summary.find("elements without the parameter: 1\n  1005 0000000000000000001005 Element 1005"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("stage Structure: planned finish day 3"), std::string::npos) << summary;
}

TEST(QuantitiesReport, BadInputIsReportedAndNothingIsSummed) {
  struct Case {
    const char* what;
    std::string model;
    report::Options options;
    const char* error;  // empty: accepted
    size_t otherUnit;
  };
  report::Options nope = Volume();
  nope.Quantity = "NetVolumeX";
  report::Options litres = Volume();
  litres.Unit = "m3";
  report::Options badDate = Volume();
  badDate.Start = "2026-02-30";
  // With 1002 in "l", 1001, 1003 and 1004 remain in m3; 1005 has no volume and 1006 no work, hence
  // 1 and 3 elements. Choosing m3 leaves 1002 out, counted in OtherUnit.
  const Case cases[] = {
      {"a parameter no element has", Model(), nope, "no element has the parameter \"NetVolumeX\"", 0},
      {"units that differ", Model("l"), Volume(),
       "in different units, which are not added up: l (1 elements) m3 (3 elements); choose one with --unit", 0},
      {"units that differ, one chosen", Model("l"), litres, "", 1},
      {"a date that does not exist", Model(), badDate, "2026-02-30: not a date", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site(c.model);
    report::Result r;
    std::string error;
    const bool built = report::Build(site.schedule, site.model, c.options, r, error);
    // An empty expected error means Build must succeed.
    EXPECT_EQ(built, !*c.error);
    if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
    else EXPECT_EQ(r.OtherUnit, c.otherUnit);
  }
  Site site;
  report::Result r;
  std::string error;
  // A schedule path that does not exist.
  EXPECT_FALSE(report::Build(site.schedule + ".missing", site.model, Volume(), r, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

TEST(QuantitiesReport, DatesCountCalendarDays) {
  // 2024 is a leap year and 2023 is not, so 2023-02-29 is no date and yields an empty string.
  EXPECT_EQ(report::DateAfter("2024-02-28", 1), "2024-02-29");
  EXPECT_EQ(report::DateAfter("2024-12-31", 1), "2025-01-01");
  EXPECT_EQ(report::DateAfter("2023-02-29", 0), "");
  EXPECT_EQ(report::DateAfter("yesterday", 0), "");
}

TEST(QuantitiesChart, CurvesFinishesAndLegendAtTheirPixels) {
  Site site;
  const report::Options options = Volume();
  const report::Result r = Build(site, options);
  // Layout is given the same size the chart was drawn at, so its X and Y map days and values to
  // the same pixels as the drawing.
  const report::Raster chart = report::DrawChart(r, options, "Net volume", 1280, 720);
  const report::ChartLayout l = report::Layout(r, 1280, 720);
  // 20 is the largest total (days 3 and 4).
  EXPECT_EQ(l.YMax, 20);
  const int textMiddle = report::Raster::TextHeight(2) / 2;
  struct Point {
    const char* what;
    int x, y;
    report::Rgb colour;
  };
  // Structure and total are both 20 on days 3 and 4, and the stage colour is expected there.
  // Finish marks are looked for 3 pixels past the finish day. At day 0.5 every curve is at most
  // 16, so value 19 is background. Legend samples are 15 pixels in, at the text's middle on each
  // legend line.
  const Point points[] = {
      {"total on day 1: 16", l.X(1), l.Y(16), report::kTotalColour},
      {"the structure over the total on day 4: 20", l.X(4) - 5, l.Y(20), report::StageColour(0)},
      {"total on day 0: 13", l.X(0) + 1, l.Y(13), report::kTotalColour},
      {"demolition on day 1: 6", l.X(1), l.Y(6), report::StageColour(1)},
      {"finish of the structure, day 3", l.X(3) + 3, l.Y(20) + 3, report::StageColour(0)},
      {"finish of the demolition, day 4", l.X(4) + 3, l.Y(0) - 3, report::StageColour(1)},
      {"nothing above the curves", l.X(0.5), l.Y(19), report::kBackground},
      {"the value axis", l.Left, l.Y(19), report::kAxisColour},
      {"legend: total", l.LegendLeft + 15, l.LegendTop + textMiddle, report::kTotalColour},
      {"legend: structure", l.LegendLeft + 15, l.LegendTop + l.LegendLine + textMiddle, report::StageColour(0)},
      {"legend: demolition", l.LegendLeft + 15, l.LegendTop + 2 * l.LegendLine + textMiddle, report::StageColour(1)},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(chart.Pixel(p.x, p.y), p.colour) << std::hex << chart.Pixel(p.x, p.y);
  }
}

#ifdef KORVEX_REPORT_TEST_READS_PNG
TEST(QuantitiesChart, PngReadsBackPixelForPixel) {
  // An odd width, a thick line, a box, text and every other pixel of the last row in a changing
  // colour give rows of both flat runs and changing bytes, so both filters and plenty of literals
  // are exercised.
  report::Raster picture(301, 57, 0xFFFFFF);
  picture.Line(0, 0, 300, 56, 3, 0x1F77B4);
  picture.Fill(10, 30, 50, 20, 0xD62728);
  picture.Text(100, 5, "Net volume 12.5 m3", 2, 0x111111);
  for (int x = 0; x < 301; x += 2) picture.Set(x, 56, static_cast<report::Rgb>(x * 0x010203));
  testing_support::TempDir dir;
  const std::string path = (dir.Path() / "chart.png").string();
  std::string error;
  ASSERT_TRUE(picture.WritePng(path, error)) << error;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  // Read back as 8-bit RGB, whatever the file declares.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(image.width, 301u);
  ASSERT_EQ(image.height, 57u);
  int wrong = 0;
  for (int y = 0; y < 57; ++y)
    for (int x = 0; x < 301; ++x) {
      const uint8_t* p = &rgb[(y * 301 + x) * 3];
      // Counts each pixel whose decoded colour differs from the picture's.
      wrong += ((report::Rgb{p[0]} << 16) | (p[1] << 8) | p[2]) != picture.Pixel(x, y);
    }
  EXPECT_EQ(wrong, 0);
}
#endif

#ifndef _WIN32
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int RunProgram(const std::string& arguments, const fs::path& output) {
  // Paths are quoted in single quotes for the shell, and 2>&1 sends the errors and the summary to
  // output as well.
  const std::string command = std::string("'") + KORVEX_REPORT_PROGRAM + "' " + arguments + " >'" +
                              output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // -1 when the program did not exit normally, for example when it was killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QuantitiesReportProgram, WritesTheCsvAndTheChartOrSaysWhatIsWrong) {
  Site site;
  const fs::path out = site.dir.Path() / "out.txt";
  const fs::path csv = site.dir.Path() / "volume.csv", png = site.dir.Path() / "volume.png";
  const std::string files = "'" + site.schedule + "' '" + site.model + "'";
  ASSERT_EQ(RunProgram("--quantity NetVolume --csv '" + csv.string() + "' --chart '" + png.string() + "' " + files, out), 0)
      << ReadFile(out);
  // The written CSV must equal what the library builds from the same files.
  EXPECT_EQ(ReadFile(csv), report::Csv(Build(site, Volume()), Volume()));
  EXPECT_EQ(ReadFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_NE(ReadFile(out).find("elements without the parameter: 1"), std::string::npos) << ReadFile(out);

  EXPECT_EQ(RunProgram("--quantity Nothing " + files, out), 2);
  EXPECT_NE(ReadFile(out).find("no element has the parameter \"Nothing\""), std::string::npos) << ReadFile(out);
  // The folder "no" does not exist, so the atomic write cannot succeed.
  EXPECT_EQ(RunProgram("--csv '" + (site.dir.Path() / "no" / "x.csv").string() + "' " + files, out), 2);
  EXPECT_NE(ReadFile(out).find("the CSV file cannot be written"), std::string::npos) << ReadFile(out);
  // --quantity with no value after it.
  EXPECT_EQ(RunProgram("--quantity", out), 2);
  // Only the quoted schedule path, so there is just one file.
  EXPECT_EQ(RunProgram(files.substr(0, files.find(' ')), out), 2);
}
#endif

}  // namespace
