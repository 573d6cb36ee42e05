// The video writer read back with libavformat's own demuxer and decoder, the playback's video
// and page, korvex-host's play-video against the frames of play-render, and closed solids
// drawn with their turned-away faces left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

#include "image.h"
#include "playback.h"
#include "scene.h"
#include "sim/sim_host.h"
#include "support/test_support.h"
#include "video.h"

namespace {

namespace fs = std::filesystem;

// Byte `i` of a packed pixel, lowest first. DecodeVideoFrame puts red in byte 0, green in 1 and
// blue in 2, so here 0xFF2020E0 has red 0xE0 and blue 0x20.
int Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }

// How far two pictures are apart over the first one's area: the mean difference of a channel
// and the share of pixels off by more than `far` in some channel.
struct Difference {
  double Mean = 0, FarShare = 0;
};
// Walks only `a`'s area, so `b` must be at least as large; a decoded frame padded to even sides
// may be one column or row bigger. `far` 0 counts any change at all. With 160 x 100 = 16000
// pixels, a FarShare of 0.02 allows 320 pixels.
Difference Compare(const render::Image& a, const render::Image& b, int far) {
  // Mean is the average absolute difference per channel, over the three colour channels of every
  // pixel; alpha is never compared.
  Difference d;
  size_t farPixels = 0, sum = 0;
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
      int worst = 0;
      for (int i = 0; i < 3; ++i) {
        const int diff = std::abs(Channel(p, i) - Channel(q, i));
        sum += diff;
        worst = std::max(worst, diff);
      }
      // A pixel is far when its worst channel differs by more than `far`, so one bad channel is
      // enough.
      farPixels += worst > far;
    }
  }
  const double pixels = static_cast<double>(a.Width) * a.Height;
  d.Mean = sum / pixels / 3;
  d.FarShare = farPixels / pixels;
  return d;
}

// A picture with flat areas and sharp borders: red and blue halves, a grey band, dark stripes.
render::Image TestPicture(int width, int height, int day) {
  // At height 100 the grey band covers rows 0 to 19. The stripe is six columns wide and moves 20
  // columns a day: columns 10 to 15 on day 0, 50 to 55 on day 2. That is what tells one day's
  // picture from another's.
  render::Image image;
  image.Resize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetPixel(x, y, y < height / 5 ? 0xFFE0E0E0u : x < width / 2 ? 0xFF2020E0u : 0xFFE04020u);
  // The `x < width` bound keeps the stripe inside narrow pictures.
  for (int x = 10 + day * 20; x < 16 + day * 20 && x < width; ++x)
    for (int y = height / 5; y < height; ++y) image.SetPixel(x, y, 0xFF101010u);
  return image;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Expected values for BT.709 limited range: Y runs 16 to 235 and Cb, Cr run 16 to 240 around 128.
// A tolerance of 1 allows for rounding.
TEST(Video, ColoursAreStoredAsBt709LimitedRange) {
  struct Case {
    const char* what;
    uint8_t r, g, b, y, cb, cr;
  } cases[] = {
      {"black", 0, 0, 0, 16, 128, 128},       {"white", 255, 255, 255, 235, 128, 128},
      {"red", 255, 0, 0, 63, 102, 240},       {"green", 0, 255, 0, 173, 42, 26},
      {"blue", 0, 0, 255, 32, 240, 118},      {"grey", 128, 128, 128, 126, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t y = 0, cb = 0, cr = 0;
    render::RgbToYuv709(c.r, c.g, c.b, y, cb, cr);
    EXPECT_NEAR(y, c.y, 1);
    EXPECT_NEAR(cb, c.cb, 1);
    EXPECT_NEAR(cr, c.cr, 1);
  }
}

// The odd case checks that the coded size is rounded up to even, 161 x 101 to 162 x 102, while the
// pictures still compare over their own 161 x 101 area.
TEST(Video, WrittenFramesReadBackWithTheirSizeCodecCountAndPictures) {
  struct Case {
    const char* what;
    int width, height, framesPerDay;
  } cases[] = {
      {"even sides", 160, 100, 3},
      {"odd sides are padded to even", 161, 101, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "film.mp4").string();
    render::VideoWriter video;
    std::string error;
    ASSERT_TRUE(video.Open(path, c.width, c.height, render::kVideoFramesPerSecond, error)) << error;
    // Each day's picture is sent as framesPerDay frames, so the file should hold 3 x framesPerDay
    // frames: 9 in the first case and 6 in the second.
    for (int day = 0; day < 3; ++day) ASSERT_TRUE(video.Add(TestPicture(c.width, c.height, day), c.framesPerDay, error)) << error;
    EXPECT_FALSE(fs::exists(path));  // written under another name until complete
    ASSERT_TRUE(video.Close(error)) << error;
    // After Close, the part file has been renamed, not copied.
    EXPECT_FALSE(fs::exists(path + ".part"));

    render::VideoInfo info;
    ASSERT_TRUE(render::ReadVideoInfo(path, info, error)) << error;
    EXPECT_NE(info.Container.find("mp4"), std::string::npos) << info.Container;
    EXPECT_EQ(info.Codec, "h264");
    EXPECT_EQ(info.PixelFormat, "yuv420p");
    // (c.width + 1) / 2 * 2 rounds up to even: 161 gives 162, and 160 stays 160.
    EXPECT_EQ(info.Width, (c.width + 1) / 2 * 2);
    EXPECT_EQ(info.Height, (c.height + 1) / 2 * 2);
    EXPECT_EQ(info.Frames, 3 * c.framesPerDay);
    EXPECT_NEAR(info.FramesPerSecond, 25, 0.01);
    EXPECT_TRUE(info.IndexAtFront);

    // Every frame of a day shows that day's picture, the last one included.
    for (int day = 0; day < 3; ++day) {
      // The first and last frame of each day; with 3 frames a day, day 1 gives frames 3 and 5.
      for (int64_t frame : {int64_t{day} * c.framesPerDay, int64_t{day + 1} * c.framesPerDay - 1}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        render::Image back;
        ASSERT_TRUE(render::DecodeVideoFrame(path, frame, back, error)) << error;
        // A far limit of 40 and a mean below 3 allow for the lossy coding and the shared chroma of
        // each 2 x 2 block at the colour borders.
        const Difference d = Compare(TestPicture(c.width, c.height, day), back, 40);
        EXPECT_LT(d.Mean, 3.0);
        EXPECT_LT(d.FarShare, 0.02);
      }
    }
    render::Image none;
    // One frame past the end. The error names the real count, here 9 or 6.
    EXPECT_FALSE(render::DecodeVideoFrame(path, 3 * c.framesPerDay, none, error));
    EXPECT_NE(error.find("has " + std::to_string(3 * c.framesPerDay) + " frames"), std::string::npos) << error;
  }
}

// Open rejects a side of 1 and 0 frames a second, and reports a directory that does not exist when
// it opens the output. Add before any Open that succeeded reports "no video is open".
TEST(Video, BadRequestsAreRefusedAndAnUnfinishedFileIsRemoved) {
  testing_support::TempDir dir;
  const std::string path = (dir.Path() / "film.mp4").string();
  std::string error;
  {
    render::VideoWriter video;
    EXPECT_FALSE(video.Open(path, 1, 100, 25, error));
    EXPECT_NE(error.find("2 to 8192 pixels"), std::string::npos) << error;
    EXPECT_FALSE(video.Open(path, 64, 64, 0, error));
    // Open only reaches the file open after the encoder starts, so this failure comes from
    // avio_open and its "cannot be written" message.
    EXPECT_FALSE(video.Open((dir.Path() / "missing" / "film.mp4").string(), 64, 64, 25, error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_FALSE(video.Add(TestPicture(64, 64, 0), 1, error));
    EXPECT_EQ(error, "no video is open");

    ASSERT_TRUE(video.Open(path, 64, 64, 25, error)) << error;
    // A count of 0 and one above kMaxFramesPerDay are both refused before anything is encoded.
    EXPECT_FALSE(video.Add(TestPicture(64, 64, 0), 0, error));
    EXPECT_FALSE(video.Add(TestPicture(64, 64, 0), render::kMaxFramesPerDay + 1, error));
    ASSERT_TRUE(video.Add(TestPicture(64, 64, 0), 2, error)) << error;
    // Frames go to the ".part" name while the video is being written.
    EXPECT_TRUE(fs::exists(path + ".part"));
  }  // dropped before Close: a stopped playback leaves no half video behind
  // Destroying the writer without Close deletes the part file and never creates the final name.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".part"));

  // A file that is not a video.
  std::ofstream(dir.Path() / "not.mp4") << "hello";
  render::VideoInfo info;
  EXPECT_FALSE(render::ReadVideoInfo((dir.Path() / "not.mp4").string(), info, error));
  EXPECT_NE(error.find("not.mp4"), std::string::npos) << error;
}

// One box, and a playback of it starting into `out` at this size.
void StartBoxPlayback(render::Playback& playback, const std::string& out, int width, int height) {
  sim::SimHost& host = sim::SimHost::Instance();
  host.Reset();
  std::string error;
  ASSERT_TRUE(host.LoadModelText("object 1\nbox 0 0 0 4 1 3\n", &error)) << error;
  render::FrameOptions options;
  options.Width = width;
  options.Height = height;
  ASSERT_TRUE(playback.Begin(out, options, error)) << error;
}

TEST(Video, PlaybackWritesTheVideoAndThePagePlaysIt) {
  sim::SimHost& host = sim::SimHost::Instance();
  std::string error;
  testing_support::TempDir dir;
  const std::string out = (dir.Path() / "play").string();
  render::Scene scene;
  render::Playback playback(scene);
  ASSERT_NO_FATAL_FAILURE(StartBoxPlayback(playback, out, 160, 100));
  // The file name holds a space and quotes so the page has to percent-encode it. At 4 frames a
  // day, 3 days give 12 frames.
  playback.SetVideo("film \"1\".mp4", 4);
  std::vector<size_t> told;
  // Progress should arrive once per drawn frame, with a total of 3 and done counting 1, 2, 3.
  playback.SetProgress([&](const std::string&, size_t done, size_t total) {
    EXPECT_EQ(total, 3u);
    told.push_back(done);
  });
  const uint32_t colours[] = {0x40FFFFFF, 0xFF00A0FF, 0xFF00C000};
  for (int day = 0; day < 3; ++day) {
    // Each day gives the box a different colour so the frames differ.
    host.FindObject(1)->Colour = colours[day];
    ASSERT_TRUE(playback.RenderFrame(out, day, {"Day " + std::to_string(day)}, host.Objects, error)) << error;
  }
  ASSERT_TRUE(playback.Finish(50, error)) << error;
  EXPECT_EQ(told, (std::vector<size_t>{1, 2, 3}));

  render::VideoInfo info;
  ASSERT_TRUE(render::ReadVideoInfo((fs::path(out) / "film \"1\".mp4").string(), info, error)) << error;
  EXPECT_EQ(info.Frames, 12);
  EXPECT_EQ(info.Width, 160);
  render::Image frame, png;
  // With 4 frames a day, frames 8 to 11 belong to day 2, so frame 9 must match frame-0002.png.
  ASSERT_TRUE(render::DecodeVideoFrame((fs::path(out) / "film \"1\".mp4").string(), 9, frame, error)) << error;
  ASSERT_TRUE(render::ReadPng((fs::path(out) / "frame-0002.png").string(), png, error)) << error;
  EXPECT_LT(Compare(png, frame, 40).Mean, 3.0);

  const std::string html = ReadFile(fs::path(out) / "index.html");
  // A space becomes %20 and a quote becomes %22 in the src attribute.
  EXPECT_NE(html.find("<video id=\"video\" src=\"film%20%221%22.mp4\""), std::string::npos) << html;
  EXPECT_NE(html.find("const videoFramesPerDay = 4;"), std::string::npos);
  EXPECT_NE(html.find("type=\"range\""), std::string::npos);
  // The page must not load anything over the network.
  EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from outside
}

// PlaybackDays(first, last, step, most) picks the days to play. The counts follow from the steps:
// 0 to 805 at step 4 gives 0, 4, ..., 804, which is 202 days, and 805 added makes 203. At step 33,
// 0 to 8019 is 244 days, plus 8049 makes 245. 251 days at step 2 give 0 to 250, which is 126 days.
// A step given by the caller does not get the last day added, so 0 to 10 at step 4 ends on 8.
TEST(Video, LongSchedulesArePlayedWithADayStepEndingOnTheLastDay) {
  struct Case {
    const char* what;
    int first, last, step, most;
    size_t count;
    int second, final;
  } cases[] = {
      {"short: every day", 0, 49, 0, 250, 50, 1, 49},
      {"805 days: step 4, the last day added", 0, 805, 0, 250, 203, 4, 805},
      {"8,050 days: step 33", 0, 8049, 0, 250, 245, 33, 8049},
      {"exactly the most", 1, 250, 0, 250, 250, 2, 250},
      {"one more than the most", 0, 250, 0, 250, 126, 2, 250},
      {"a given step keeps its own end", 0, 10, 4, 250, 3, 4, 8},
      {"one day", 7, 7, 0, 250, 1, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> days = render::PlaybackDays(c.first, c.last, c.step, c.most);
    ASSERT_EQ(days.size(), c.count);
    // Adding the last day can go one past `most`, never more.
    EXPECT_LE(days.size(), static_cast<size_t>(c.most) + 1);
    EXPECT_EQ(days.front(), c.first);
    // The second day shows the step used, and the only day stands in when there is just one.
    EXPECT_EQ(days.size() > 1 ? days[1] : days[0], c.second);
    EXPECT_EQ(days.back(), c.final);
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end()));
  }
  // A first day after the last day gives no days at all.
  EXPECT_TRUE(render::PlaybackDays(5, 4, 0).empty());
}

// A frame removed between drawing and finishing: the playback says which, and leaves neither
// a half GIF nor a half video behind.
TEST(Video, AFrameGoneBeforeTheEndIsToldAndNothingHalfIsLeft) {
  // Frame 1 is deleted after all three are drawn, so Finish must fail while building the outputs.
  // The error has to name that file, and neither output nor its part file may remain.
  sim::SimHost& host = sim::SimHost::Instance();
  std::string error;
  testing_support::TempDir dir;
  const std::string out = (dir.Path() / "play").string();
  render::Scene scene;
  render::Playback playback(scene);
  ASSERT_NO_FATAL_FAILURE(StartBoxPlayback(playback, out, 96, 64));
  playback.SetVideo("playback.mp4", 2);
  for (int day = 0; day < 3; ++day)
    ASSERT_TRUE(playback.RenderFrame(out, day, {"Day " + std::to_string(day)}, host.Objects, error)) << error;
  fs::remove(fs::path(out) / "frame-0001.png");
  EXPECT_FALSE(playback.Finish(50, error));
  EXPECT_NE(error.find("frame-0001.png"), std::string::npos) << error;
  for (const char* name : {"animation.gif", "animation.gif.part", "playback.mp4", "playback.mp4.part"})
    EXPECT_FALSE(fs::exists(fs::path(out) / name)) << name;
}

// korvex-host plays a small schedule (the tower: works over days 0 to 10) on a model of boxes:
// play-video's frames match the pictures play-render draws of the same days.
TEST(HostVideoCommands, VideoFramesMatchThePicturesOfTheirDays) {
  // The example project is copied so its model can be rewritten.
  testing_support::TempDir dir;
  fs::copy(KORVEX_SOURCE_DIR "/examples/schedule/project", dir.Path() / "project", fs::copy_options::recursive);
  const fs::path model = dir.Path() / "project" / "Base7" / "Tower" / "model.txt";
  std::istringstream original(ReadFile(model));
  std::string boxed;
  int placed = 0;
  // After each "object" line a box is inserted. Box i runs from x = 2i to 2i + 1.5 and is 1 + i
  // deep, so the five objects stand apart and differ in size.
  for (std::string line; std::getline(original, line);) {
    boxed += line + "\n";
    if (line.rfind("object ", 0) == 0) {
      boxed += "box " + std::to_string(placed * 2) + " 0 0 " + std::to_string(placed * 2 + 1.5) + " 1 " +
               std::to_string(1 + placed) + "\n";
      ++placed;
    }
  }
  ASSERT_EQ(placed, 5);
  std::ofstream(model) << boxed;
  std::ofstream(dir.Path() / "a.scenario")
      << "model project/Base7/Tower/model.txt\nfire model-loaded\n"
         "answer-open project/Base7/Tower/Tower.xml\nclick Import\nclick 4D-Viewer\n"
         "play-render frames front\n"
         "play-video out/tower.mp4 3 front\n"
         "play-video out/bad.mp4 0\n";
  fs::create_directories(dir.Path() / "registry");
  const fs::path log = dir.Path() / "log.txt";
  // Every path is in single quotes so spaces in the temp directory survive the shell, and stdout
  // and stderr both go to the log.
  const std::string command = std::string("'") + KORVEX_HOST_PROGRAM + "' --registry '" +
                              (dir.Path() / "registry").string() + "' --quiet-progress '" + KORVEX_PLUGIN_LIBRARY +
                              "' '" + (dir.Path() / "a.scenario").string() + "' >'" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadFile(log);
  // std::system returns a wait status, so WIFEXITED and WEXITSTATUS read the exit code out of it.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 2) << output;  // the last line's frames-per-day 0 is refused
  EXPECT_NE(output.find("play-render: 11 frames (days 0 to 10, step 1)"), std::string::npos) << output;
  EXPECT_NE(output.find("playback.mp4"), std::string::npos) << output;
  EXPECT_NE(output.find("play-render: drawn 11 of 11 frames (100%)"), std::string::npos) << output;
  // 11 days at 3 frames a day make 33 frames, at the default size of 1280 x 800.
  EXPECT_NE(output.find("play-video: 11 days (0 to 10, step 1) into out/tower.mp4: 1280 x 800 H.264, 33 frames"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("line 8: play-video: frames-per-day is 1 to 1500, not 0"), std::string::npos) << output;

  const std::string video = (dir.Path() / "out" / "tower.mp4").string();
  render::VideoInfo info;
  std::string error;
  ASSERT_TRUE(render::ReadVideoInfo(video, info, error)) << error;
  EXPECT_EQ(info.Codec, "h264");
  EXPECT_EQ(info.PixelFormat, "yuv420p");
  EXPECT_EQ(info.Width, 1280);
  EXPECT_EQ(info.Height, 800);
  EXPECT_EQ(info.Frames, 33);
  EXPECT_TRUE(info.IndexAtFront);
  for (int day : {0, 4, 10}) {
    SCOPED_TRACE("day " + std::to_string(day));
    render::Image frame, png;
    // day * 3 + 1 is the middle of a day's three frames; for day 4 that is frame 13.
    ASSERT_TRUE(render::DecodeVideoFrame(video, day * 3 + 1, frame, error)) << error;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", day);
    ASSERT_TRUE(render::ReadPng((dir.Path() / "frames" / name).string(), png, error)) << error;
    // A slightly looser far limit than in the writer test, at this larger size.
    const Difference d = Compare(png, frame, 48);
    EXPECT_LT(d.Mean, 2.0);
    EXPECT_LT(d.FarShare, 0.01);
  }
  // The days differ: a frame of day 0 is not the picture of day 10.
  render::Image first, last;
  ASSERT_TRUE(render::DecodeVideoFrame(video, 0, first, error)) << error;
  ASSERT_TRUE(render::ReadPng((dir.Path() / "frames" / "frame-0010.png").string(), last, error)) << error;
  // More than 1% of the pixels must differ clearly, so matching frames cannot come from identical
  // days.
  EXPECT_GT(Compare(last, first, 48).FarShare, 0.01);
  // play-render also makes playback.mp4, and its page refers to it.
  EXPECT_NE(ReadFile(dir.Path() / "frames" / "index.html").find("playback.mp4"), std::string::npos);
}

// A closed solid drawn opaque leaves out what it turns away from the camera: the picture is the
// one drawn with every face, whichever way its faces are wound.
TEST(ClosedSolids, PictureIsTheSameWhicheverWayTheyAreWoundAndWithEveryFaceDrawn) {
  sim::SimHost& host = sim::SimHost::Instance();
  std::string error;
  // Reloads two boxes, swaps in a modified copy of object 1's mesh and draws it at 240 x 160 from
  // the given view. Copying the mesh leaves the loaded shape as it was, apart from the swapped
  // pointer.
  auto draw = [&](const std::function<void(sim::Mesh&)>& change, render::View view) {
    host.Reset();
    EXPECT_TRUE(host.LoadModelText("object 1\ncolour FF3060C0\nedge FF202020\nbox 0 0 0 4 2 3\n"
                                   "object 2\ncolour FF808080\nedge FF000000\nbox 5 0 0 6 3 1\n",
                                   &error))
        << error;
    auto mesh = std::make_shared<sim::Mesh>(*host.FindObject(1)->Shape);
    change(*mesh);
    host.FindObject(1)->Shape = mesh;
    render::Scene scene;
    render::FrameOptions options;
    options.Width = 240;
    options.Height = 160;
    options.Camera = view;
    render::Image image;
    EXPECT_TRUE(scene.Draw(host.Objects, options, image, error)) << error;
    return image;
  };
  auto asIs = [](sim::Mesh&) {};
  // Swapping the second and third index of every triangle reverses its winding, so every face
  // points inwards.
  auto inwards = [](sim::Mesh& m) {
    for (size_t t = 0; t < m.Triangles.size(); t += 3) std::swap(m.Triangles[t + 1], m.Triangles[t + 2]);
  };
  // A small triangle inside the box opens it: nothing is left out then.
  auto opened = [](sim::Mesh& m) {
    const uint32_t first = static_cast<uint32_t>(m.PointCount());
    m.Points.insert(m.Points.end(), {1, 1, 1, 2, 1, 1, 1, 1, 2});
    m.Triangles.insert(m.Triangles.end(), {first, first + 1, first + 2});
  };
  for (render::View view : {render::View::Iso, render::View::Front, render::View::Top}) {
    SCOPED_TRACE(render::ViewName(view));
    // The opened mesh is no longer closed, so every face is drawn; it serves as the reference.
    const render::Image reference = draw(opened, view);
    for (const auto& [what, change] : {std::pair<const char*, std::function<void(sim::Mesh&)>>{"outwards", asIs},
                                       {"inwards", inwards}}) {
      SCOPED_TRACE(what);
      const render::Image image = draw(change, view);
      ASSERT_EQ(image.Rgba.size(), reference.Rgba.size());
      // A far limit of 0 requires the two pictures to be identical.
      EXPECT_EQ(Compare(reference, image, 0).FarShare, 0.0);
    }
  }
  // Without its top the box is open: seen from above, its inside shows, not the background.
  const render::Image open = draw([](sim::Mesh& m) { m.Triangles.erase(m.Triangles.begin() + 6, m.Triangles.begin() + 12); },
                                  render::View::Top);
  // (1, Height - 2) is taken as a background corner and (2/5 of the width, half the height) as a
  // point over the box.
  const uint32_t background = open.Pixel(1, open.Height - 2), inside = open.Pixel(open.Width * 2 / 5, open.Height / 2);
  EXPECT_NE(inside, background);
  // Object 1's colour FF3060C0 has red 0xC0 and blue 0x30 in channel order.
  EXPECT_GT(Channel(inside, 0), Channel(inside, 2));  // the box's own colour: more red than blue
}

}  // namespace
