// The renderer on tiny hand-made models whose colours are known, the files it writes, and what
// it does with shapes it cannot draw.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/wait.h>

#include "image.h"
#include "playback.h"
#include "scene.h"
#include "sim/sim_host.h"
#ifdef KORVEX_RENDER_READS_IFC
#include "ifc_geometry.h"
#endif
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The colour is packed with red in the lowest byte, then green, then blue, and alpha on top, so
// 0xFF0000FF is opaque red and 0x8000FF00 is green at alpha 0x80.
int R(uint32_t c) { return c & 0xFF; }
int G(uint32_t c) { return (c >> 8) & 0xFF; }
int B(uint32_t c) { return (c >> 16) & 0xFF; }

// Eight hex digits, alpha first, so a failing check shows the whole packed pixel in the same
// layout as the colours written in the model text.
std::string Hex(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", c);
  return buf;
}

// Boxes in a row along x, seen from the front, before a white wall (y 5..6) that shows through.
const char kRow[] = R"(
object 1
name wall behind
colour FFFFFFFF
edge 00000000
box -1 5 0 8 6 1
object 2
name opaque, own colour red
colour FF0000FF
edge 00000000
box 0 0 0 1 1 1
object 3
name half see-through
box 2 0 0 3 1 1
object 4
name hidden
box 4 0 0 5 1 1
object 5
name contour only
box 6 0 0 7 1 1
object 6
name without shape
)";

// Each test reloads kRow into the process-wide host and then sets the colours a plug-in would set,
// so no test sees colours left by another.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host is a single shared instance (Instance()), so Reset must come before loading or
    // objects from earlier tests would remain.
    host_.Reset();
    std::string error;
    ASSERT_TRUE(host_.LoadModelText(kRow, &error)) << error;
    // What the plug-in would set: green at half opacity, hidden, only the contour in black.
    host_.FindObject(3)->Colour = 0x8000FF00;
    host_.FindObject(3)->EdgeColour = 0x00000000;
    // A face alpha of zero hides the box's faces; with an edge alpha of zero too, nothing of
    // object 4 is drawn.
    host_.FindObject(4)->Colour = 0x00FF0000;
    host_.FindObject(4)->EdgeColour = 0x00000000;
    // Faces hidden (alpha 0) but edges opaque black (0xFF000000): only the outline of object 5 is
    // drawn.
    host_.FindObject(5)->Colour = 0x00FFFFFF;
    host_.FindObject(5)->EdgeColour = 0xFF000000;
    // A front view of 400 × 160 puts the row of boxes, which spans x -1 to 8, across the picture.
    options_.Width = 400;
    options_.Height = 160;
    options_.Camera = render::View::Front;
  }

  // The boxes' front faces lie at y = 0, so a point at y 0 is on the face nearest the camera; its
  // pixel position is truncated to whole pixels.
  uint32_t At(const render::Image& image, double x, double z) {
    double px = 0, py = 0;
    EXPECT_TRUE(scene_.Locate(x, 0, z, options_, px, py));
    return image.Pixel(static_cast<int>(px), static_cast<int>(py));
  }

  // A reference to the shared host, not a copy, so Reset and LoadModelText act on the instance the
  // renderer reads.
  sim::SimHost& host_ = sim::SimHost::Instance();
  render::Scene scene_;
  render::FrameOptions options_;
};

TEST_F(RenderTest, FacesShowTheirColourOpacityAndEdges) {
  render::Image image;
  std::string error;
  ASSERT_TRUE(scene_.Draw(host_.Objects, options_, image, error)) << error;
  ASSERT_EQ(image.Width, 400);
  ASSERT_EQ(image.Height, 160);
  // Object 6 has no shape, so five parts remain; each box is 12 triangles, 5 × 12 = 60.
  EXPECT_EQ(scene_.ObjectCount(), 5u);
  EXPECT_EQ(scene_.TriangleCount(), 60u);

  // Faces that look at the camera (all of them here) share one brightness.
  const float s = render::Shade(0, -1, 0);
  // Rounded to the nearest level: for example a shade of 0.8 gives 255 × 0.8 + 0.5 = 204.5,
  // truncated to 204.
  const int lit = static_cast<int>(255 * s + 0.5f);
  const double a = 128 / 255.0;
  // The see-through box shows its back face through its front face: two layers of green.
  const int mixed = static_cast<int>(255 * s * (1 - a) * (1 - a) + 0.5);
  struct Case {
    const char* what;
    double x, z;
    int r, g, b;
  } cases[] = {
      {"the wall behind", -0.5, 0.5, lit, lit, lit},
      {"opaque: the model's own colour", 0.5, 0.5, lit, 0, 0},
      {"half see-through green before the white wall", 2.5, 0.5, mixed, lit, mixed},
      {"hidden: the wall shows", 4.5, 0.5, lit, lit, lit},
      {"contour only: the wall shows inside", 6.5, 0.5, lit, lit, lit},
  };
  // Each channel may be off by 3 levels, which allows for blending and rounding.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t p = At(image, c.x, c.z);
    EXPECT_NEAR(R(p), c.r, 3) << Hex(p);
    EXPECT_NEAR(G(p), c.g, 3) << Hex(p);
    EXPECT_NEAR(B(p), c.b, 3) << Hex(p);
  }

  // The contour: a black line on the box's outline, none on the hidden box's.
  auto darkest = [&](double x, double z) {
    double px = 0, py = 0;
    EXPECT_TRUE(scene_.Locate(x, 0, z, options_, px, py));
    int dark = 255;
    for (int dx = -1; dx <= 1; ++dx) {
      const uint32_t p = image.Pixel(static_cast<int>(std::lround(px)) + dx, static_cast<int>(py));
      dark = std::min(dark, std::max({R(p), G(p), B(p)}));
    }
    return dark;
  };
  // x 6 and 7 are the left and right sides of the contour-only box; x 4 and 5 are those of the
  // hidden box, where the white wall must show.
  EXPECT_LT(darkest(6, 0.5), 40);
  EXPECT_LT(darkest(7, 0.5), 40);
  EXPECT_GT(darkest(4, 0.5), 150);
  EXPECT_GT(darkest(5, 0.5), 150);
}

TEST_F(RenderTest, DefaultColourAndEdgesFollowTheHost) {
  // Forgetting the colour (set_object_default_color) brings the own colour back, and an edge
  // colour with an alpha draws the outline.
  host_.FindObject(3)->Colour.reset();
  host_.FindObject(3)->EdgeColour.reset();
  // Blue sits in the third byte, so this is opaque blue; red must drop to 0 and blue rise to the
  // lit level.
  host_.FindObject(2)->Colour = 0xFFFF0000;  // blue over the own red
  render::Image image;
  std::string error;
  ASSERT_TRUE(scene_.Draw(host_.Objects, options_, image, error)) << error;
  const int lit = static_cast<int>(255 * render::Shade(0, -1, 0) + 0.5f);
  const int grey = static_cast<int>(0xC0 * render::Shade(0, -1, 0) + 0.5f);
  uint32_t p = At(image, 0.5, 0.5);
  EXPECT_NEAR(R(p), 0, 3);
  EXPECT_NEAR(B(p), lit, 3);
  p = At(image, 2.5, 0.5);
  EXPECT_NEAR(R(p), grey, 3) << Hex(p);
  EXPECT_NEAR(G(p), grey, 3) << Hex(p);
}

// A face or edge of nullopt resets that colour, so the object's own colour applies again.
TEST_F(RenderTest, FramesAfterColourChangesMatchAFreshScene) {
  // A scene kept across frames re-sends only what changed, and gives the last picture again
  // when nothing did: each frame must still be exactly the picture a new scene draws from the
  // same colours, with its own caption.
  struct Step {
    const char* what;
    uint64_t id;
    std::optional<uint32_t> face, edge;
  } steps[] = {
      {"nothing changed", 2, 0xFF0000FF, std::nullopt},
      {"still nothing", 2, 0xFF0000FF, std::nullopt},
      {"a face colour", 2, 0xFF00FF00, std::nullopt},
      {"an edge colour only", 2, 0xFF00FF00, 0xFF0000FF},
      {"hidden, its contour kept", 2, 0x00000000, 0xFF0000FF},
      {"see-through, the edges see-through too", 2, 0x80FF0000, 0x80000000},
      {"a hidden one shown again", 4, 0xFF00FFFF, 0xFF000000},
      {"back to the own colours", 2, std::nullopt, std::nullopt},
      {"the contour's edge hidden", 5, 0x00FFFFFF, 0x00000000},
  };
  // The iso view shows faces of several brightnesses, so shading errors in reused vertex colours
  // would show.
  options_.Camera = render::View::Iso;
  render::Image kept, fresh;
  std::string error;
  // The first draw primes the kept scene, so every step after it exercises the reuse of lists and
  // colours.
  ASSERT_TRUE(scene_.Draw(host_.Objects, options_, kept, error)) << error;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    host_.FindObject(step.id)->Colour = step.face;
    host_.FindObject(step.id)->EdgeColour = step.edge;
    options_.Caption = {step.what};
    ASSERT_TRUE(scene_.Draw(host_.Objects, options_, kept, error)) << error;
    // A new scene each step has no kept state, so it serves as the reference picture.
    render::Scene scene;
    ASSERT_TRUE(scene.Draw(host_.Objects, options_, fresh, error)) << error;
    // The pixels are compared exactly, not within a tolerance: rewriting only the changed colours
    // must give the same bytes.
    EXPECT_TRUE(kept.Rgba == fresh.Rgba);
  }
}

TEST_F(RenderTest, EveryViewFitsTheModelAndCaptionsAreWritten) {
  for (render::View view : {render::View::Iso, render::View::Front, render::View::Side, render::View::Top}) {
    SCOPED_TRACE(render::ViewName(view));
    options_.Camera = view;
    options_.Caption = {"Day 12", "Active works: Walls"};
    render::Image image;
    std::string error;
    ASSERT_TRUE(scene_.Draw(host_.Objects, options_, image, error)) << error;
    // The model's middle is drawn (not the background), and the caption's band has letters.
    double px = 0, py = 0;
    // (0.5, 0.5, 0.5) is the middle of the red box. It must fall inside the picture and below the
    // caption band, which the test takes as 10 × CaptionScale rows per line, with two lines here.
    ASSERT_TRUE(scene_.Locate(0.5, 0.5, 0.5, options_, px, py));
    EXPECT_GT(px, 0);
    EXPECT_LT(px, options_.Width);
    EXPECT_GT(py, 10 * render::CaptionScale(options_.Height) * 2);
    EXPECT_LT(py, options_.Height);
    int dark = 0;
    // Dark letters on the caption's light band: count the pixels in the top-left 120 × 24 whose
    // red is below 80.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 120; ++x) dark += R(image.Pixel(x, y)) < 80;
    EXPECT_GT(dark, 20);
  }
}

// Six unit boxes, then broken in different ways, test that each bad shape is left out with its own
// message.
TEST(RenderShapes, BadShapesAreSkippedAndTold) {
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  ASSERT_TRUE(host.LoadModelText("object 1\nbox 0 0 0 1 1 1\nobject 2\nbox 0 0 0 1 1 1\n"
                                 "object 3\nbox 0 0 0 1 1 1\nobject 4\nbox 0 0 0 1 1 1\n"
                                 "object 5\nbox 2 0 0 3 1 1\nobject 6\nbox 0 0 0 1 1 1\n",
                                 &error))
      << error;
  // The shapes are shared pointers, so each is copied before it is changed; index 99 points past
  // the eight points of the box.
  auto broken = std::make_shared<sim::Mesh>(*host.FindObject(2)->Shape);
  broken->Triangles[4] = 99;
  host.FindObject(2)->Shape = broken;
  auto huge = std::make_shared<sim::Mesh>(*host.FindObject(3)->Shape);
  // A NaN coordinate is reported as out of range.
  huge->Points[0] = std::nan("");
  host.FindObject(3)->Shape = huge;
  auto far = std::make_shared<sim::Mesh>();
  // Five million units from the other boxes: reported as away from the rest and left out.
  far->AddBox(5e6, 5e6, 0, 5e6 + 1, 5e6 + 1, 1);
  host.FindObject(4)->Shape = far;
  host.FindObject(6)->Shape = std::make_shared<sim::Mesh>();

  render::Scene scene;
  render::Image image;
  render::FrameOptions options;
  options.Width = options.Height = 64;
  ASSERT_TRUE(scene.Draw(host.Objects, options, image, error)) << error;
  // Only objects 1 and 5 remain: 2, 3 and 4 are refused and 6 has an empty mesh.
  EXPECT_EQ(scene.ObjectCount(), 2u);
  std::string told;
  for (const std::string& p : scene.Problems()) told += p + "\n";
  EXPECT_NE(told.find("object 2: broken mesh"), std::string::npos) << told;
  EXPECT_NE(told.find("object 3: coordinates out of range"), std::string::npos) << told;
  EXPECT_NE(told.find("object 4: "), std::string::npos) << told;
  EXPECT_NE(told.find("away from the rest"), std::string::npos) << told;
  EXPECT_NE(told.find("1 objects have an empty mesh"), std::string::npos) << told;
}

TEST(RenderShapes, AModelWithoutShapesStillGivesACaptionedPicture) {
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  // Object 1 has no box and object 2 is marked "geometry no", so nothing can be drawn; the picture
  // must still carry its caption.
  ASSERT_TRUE(host.LoadModelText("object 1\nobject 2\ngeometry no\n", &error)) << error;
  render::Scene scene;
  render::Image image;
  render::FrameOptions options;
  options.Width = 200;
  options.Height = 100;
  options.Caption = {"nothing to draw"};
  ASSERT_TRUE(scene.Draw(host.Objects, options, image, error)) << error;
  EXPECT_EQ(scene.ObjectCount(), 0u);
  EXPECT_GT(R(image.Pixel(2, 2)), 240);  // the caption's light band ...
  int dark = 0;
  for (int x = 0; x < 100; ++x) dark += R(image.Pixel(x, 8)) < 80;
  EXPECT_GT(dark, 5);  // ... with its letters
}

TEST(RenderShapes, PictureSizesOutOfRangeAreRefused) {
  render::Scene scene;
  render::Image image;
  std::string error;
  // 0 and -5 are too small and 20000 is above kMaxSide; the message gives the accepted range as 16
  // to 8192.
  for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 20000}, std::pair{-5, -5}}) {
    render::FrameOptions options;
    options.Width = w;
    options.Height = h;
    EXPECT_FALSE(scene.Draw({}, options, image, error));
    EXPECT_NE(error.find("16 to 8192"), std::string::npos) << error;
  }
}

TEST(ModelBoxes, BoxLinesGiveShapesAndBadOnesAreRefused) {
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  // A box with its corners given in reverse order is still accepted. Two box lines on object 7
  // give 2 × 12 triangles and 2 × 8 points, and object 8, without a box, gets no shape.
  ASSERT_TRUE(host.LoadModelText("object 7\nbox 1 1 1 0 0 0\nbox 2 0 0 3 1 1\nobject 8\n", &error)) << error;
  ASSERT_TRUE(host.FindObject(7)->Shape);
  EXPECT_EQ(host.FindObject(7)->Shape->TriangleCount(), 24u);
  EXPECT_EQ(host.FindObject(7)->Shape->PointCount(), 16u);
  EXPECT_FALSE(host.FindObject(8)->Shape);

  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"box 0 0 0 1 1 1\n", "line 1: 'box' before the first object"},
      {"object 1\nbox 0 0 0 1 1\n", "line 2: a box is six numbers"},
      {"object 1\nbox 0 0 0 1 1 1 1\n", "line 2: a box is six numbers"},
      {"object 1\nbox 0 0 0 1 1 x\n", "line 2: a box is six numbers"},
      {"object 1\nbox 0 0 0 1 1 inf\n", "line 2: a box is six numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(host.LoadModelText(c.text, &error));
    // rfind(message, 0) == 0 holds only when the error starts with the message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    // A failed load must keep the two objects from the load above.
    EXPECT_EQ(host.Objects.size(), 2u);  // the loaded model stays
  }
}

TEST(RenderFiles, PngRoundTripAndUnwritablePlaces) {
  testing_support::TempDir dir;
  render::Image image;
  image.Resize(3, 2);
  image.SetPixel(0, 0, 0xFF0000FF);
  image.SetPixel(2, 1, 0xFF00FF00);
  std::string error;
  const std::string path = (fs::path(dir.Path()) / "a.png").string();
  ASSERT_TRUE(render::WritePng(path, image, error)) << error;
  render::Image back;
  ASSERT_TRUE(render::ReadPng(path, back, error)) << error;
  EXPECT_EQ(back.Width, 3);
  EXPECT_EQ(back.Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(back.Pixel(2, 1), 0xFF00FF00u);
  // After a successful write, no file with the .part suffix may be left beside the picture.
  EXPECT_FALSE(fs::exists(path + ".part"));

  // A folder where a file stands, and a file inside a missing folder.
  std::ofstream(fs::path(dir.Path()) / "file") << "x";
  // A path under a regular file cannot become a folder.
  EXPECT_FALSE(render::PrepareFolder((fs::path(dir.Path()) / "file" / "out").string(), error));
  EXPECT_NE(error.find("cannot be made"), std::string::npos) << error;
  EXPECT_FALSE(render::WritePng((fs::path(dir.Path()) / "missing" / "a.png").string(), image, error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

TEST(RenderFiles, PlaybackWritesFramesAnimationAndPage) {
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  ASSERT_TRUE(host.LoadModelText("object 1\nbox 0 0 0 4 1 3\n", &error)) << error;
  testing_support::TempDir dir;
  const std::string out = (fs::path(dir.Path()) / "play" / "frames").string();
  render::Scene scene;
  render::Playback playback(scene);
  render::FrameOptions options;
  options.Width = 160;
  options.Height = 100;
  ASSERT_TRUE(playback.Begin(out, options, error)) << error;
  // The first colour has alpha 0x40, so one frame is drawn see-through.
  const uint32_t colours[] = {0x40FFFFFF, 0xFF00A0FF, 0xFF00C000};
  for (int day = 0; day < 3; ++day) {
    host.FindObject(1)->Colour = colours[day];
    // The caption carries markup, to check that the page escapes it.
    ASSERT_TRUE(playback.RenderFrame(out, day, {"Day " + std::to_string(day), "</script><b>&"}, host.Objects, error))
        << error;
  }
  ASSERT_TRUE(playback.Finish(50, error)) << error;
  for (const char* name : {"frame-0000.png", "frame-0001.png", "frame-0002.png", "animation.gif", "index.html"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / name)) << name;

  std::ifstream gif(fs::path(out) / "animation.gif", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(gif)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_NE(bytes.find("NETSCAPE2.0"), std::string::npos);
  size_t frames = 0;
  // Each GIF frame has one graphic control extension, which starts with bytes 21 F9 04. The count
  // steps one byte past each match, so three frames give three matches.
  for (size_t at = 0; (at = bytes.find("\x21\xF9\x04", at)) != std::string::npos; ++at) ++frames;
  EXPECT_EQ(frames, 3u);

  std::ifstream page(fs::path(out) / "index.html");
  std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("\"frame-0002.png\""), std::string::npos);
  EXPECT_NE(html.find("type=\"range\""), std::string::npos);
  // The raw caption must not appear in the page, or it could close the page's script.
  EXPECT_EQ(html.find("</script><b>"), std::string::npos);  // captions cannot end the script
  EXPECT_EQ(html.find("http"), std::string::npos);           // nothing from outside
}

TEST(RenderFiles, GifPaletteKeepsPlainColours) {
  struct Case {
    uint8_t r, g, b;
  } cases[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 153, 51}, {128, 128, 128}};
  for (const Case& c : cases) {
    // Mapping a colour to its palette index and back must stay within 8 levels per channel for
    // these plain colours.
    const uint32_t back = render::GifPaletteColour(render::GifPaletteIndex(c.r, c.g, c.b));
    EXPECT_NEAR(R(back), c.r, 8);
    EXPECT_NEAR(G(back), c.g, 8);
    EXPECT_NEAR(B(back), c.b, 8);
  }
}

}  // namespace

namespace {

#ifdef KORVEX_RENDER_READS_IFC
TEST(IfcShapes, UnreadableFilesAndFilesWithoutShapesAreTold) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"not an IFC file", "hello, world", "IFC++"},
      {"no product has a shape",
       "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('a.ifc','',(''),(''),'','','');\n"
       "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
       "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'P',$,$,$,$,$,$);\n"
       "#2=IFCBUILDINGELEMENTPROXY('1YvctVUKr0kugbFTf53O9L',$,'no shape',$,$,$,$,$,$);\nENDSEC;\nEND-ISO-10303-21;\n",
       "no product of the file has a shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    render::IfcShapes shapes;
    std::string error;
    // Text that is not IFC fails with an error naming the IFC++ library; a file whose only product
    // has no representation fails with its own message.
    EXPECT_FALSE(render::ReadIfcShapesFromText(c.text, shapes, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  render::IfcShapes shapes;
  std::string error;
  // The error for a missing file names its path.
  EXPECT_FALSE(render::ReadIfcShapes("/nonexistent/house.ifc", shapes, error));
  EXPECT_NE(error.find("/nonexistent/house.ifc"), std::string::npos) << error;
}

TEST(IfcShapes, FzkHausShapesGoToTheirObjects) {
  const std::string path = KORVEX_FZK_HAUS_DIR "/AC20-FZK-Haus.ifc";
  ASSERT_TRUE(fs::exists(path)) << path;
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string text, error;
  ASSERT_TRUE(host.LoadModelFile(testing_support::Widen(KORVEX_SOURCE_DIR "/examples/fzk-haus/model.txt"), &error))
      << error;
  render::IfcShapes shapes;
  ASSERT_TRUE(render::ReadIfcShapes(path, shapes, error)) << error;
  const render::AttachCount count = render::AttachShapes(host.Objects, shapes);
  // 121 objects: 90 with faces; the openings and the 14 annotations (lines, no faces) have none.
  EXPECT_EQ(count.Attached, 90u);
  EXPECT_EQ(count.NoShape, 31u);
  EXPECT_EQ(count.UnknownGuid, 0u);
  ASSERT_FALSE(shapes.Problems.empty());
  EXPECT_NE(shapes.Problems[0].find("14 products have a representation but no faces"), std::string::npos)
      << shapes.Problems[0];

  // Drawn from the front, the house stands in the middle of the picture.
  render::Scene scene;
  render::Image image;
  render::FrameOptions options;
  options.Width = 320;
  options.Height = 200;
  options.Camera = render::View::Front;
  ASSERT_TRUE(scene.Draw(host.Objects, options, image, error)) << error;
  EXPECT_EQ(scene.ObjectCount(), 90u);
  EXPECT_TRUE(scene.Problems().empty());
  // Pixel (1, 1) is taken as the background; the pixel at (160, 110), just below the middle of the
  // 320 × 200 picture, must differ from it.
  const uint32_t background = image.Pixel(1, 1);
  EXPECT_NE(image.Pixel(160, 110), background);
}
#endif

// korvex-host with the real plug-in: the render commands in a scenario, and an output folder
// that cannot be made, which ends the scenario with exit status 2.
TEST(HostRenderCommands, ScenarioWritesPicturesAndRefusesUnwritableFolders) {
  testing_support::TempDir dir;
  // One 4 × 2 × 3 box: 12 triangles, as the host reports below.
  std::ofstream(dir.Path() / "model.txt") << "object 1\ncolour FF3060C0\nbox 0 0 0 4 2 3\n";
  // The fifth line asks for a folder under /proc, which cannot be made; that line ends the
  // scenario with status 2.
  std::ofstream(dir.Path() / "a.scenario") << "model model.txt\nfire model-loaded\n"
                                             "render out/a.png 200 120 front\n"
                                             "play-render frames 0 2 1\n"
                                             "render /proc/korvex/a.png\n";
  fs::create_directories(dir.Path() / "registry");
  const fs::path log = dir.Path() / "log.txt";
  // Paths are quoted with single quotes for the shell, and stdout and stderr both go to the log
  // that the checks read.
  const std::string command = std::string("'") + KORVEX_HOST_PROGRAM + "' --registry '" +
                              (dir.Path() / "registry").string() + "' '" + KORVEX_PLUGIN_LIBRARY + "' '" +
                              (dir.Path() / "a.scenario").string() + "' >'" + log.string() + "' 2>&1";
  // std::system returns a wait status, decoded with WIFEXITED and WEXITSTATUS.
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 2) << output;
  EXPECT_NE(output.find("rendered out/a.png: 200 x 120, front view, 1 objects, 12 triangles"), std::string::npos)
      << output;
  // play-render with 0 2 1 gives three frames, the last named frame-0002.png.
  EXPECT_NE(output.find("play-render: 3 frames"), std::string::npos) << output;
  EXPECT_NE(output.find("line 5: the output folder /proc/korvex cannot be made"), std::string::npos) << output;
  render::Image image;
  std::string error;
  ASSERT_TRUE(render::ReadPng((dir.Path() / "out" / "a.png").string(), image, error)) << error;
  EXPECT_EQ(image.Width, 200);
  for (const char* name : {"frame-0002.png", "animation.gif", "index.html"})
    EXPECT_TRUE(fs::exists(dir.Path() / "frames" / name)) << name;
}

}  // namespace
