// A playback written to a folder: one PNG per frame, then an animated GIF of all frames and a
// page (index.html) that shows them with a slider. Nothing is kept in memory but the file names
// and captions; the GIF is made from the written frames at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scene.h"

namespace render {

// A long schedule is played with a day step that keeps the frames at about this many.
constexpr int kDefaultMostFrames = 250;

// The days a playback draws from `first` to `last`: every `step`-th day when a step is given
// (step > 0); otherwise the smallest step that keeps at most `mostFrames` frames, with the last
// day always drawn (it may then follow its neighbour closer than the step).
std::vector<int> PlaybackDays(int first, int last, int step, int mostFrames = kDefaultMostFrames);

// Makes the folder (and its parents) and checks that a file can be written in it; false with
// a clear reason.
bool PrepareFolder(const std::string& folder, std::string& error);

class Playback {
 public:
  explicit Playback(Scene& scene) : scene_(scene) {}

  // Starts a playback into the folder (made when missing); false when it cannot be written.
  bool Begin(const std::string& folder, const FrameOptions& options, std::string& error);

  // Draws the objects as they are now into frame `index` of the folder ("frame-0007.png"),
  // with the caption's lines across the top. The first line is the frame's title on the page.
  bool RenderFrame(const std::string& folder, int index, const std::vector<std::string>& caption,
                   const std::vector<sim::Object>& objects, std::string& error);

  // Finish also writes the frames as an H.264 video of this name in the folder, each frame
  // shown for `framesPerDay` video frames (25 a second); the page plays it beside the slider.
  void SetVideo(const std::string& fileName, int framesPerDay);
  // Told while Finish works through the frames: what it writes, how many frames are done.
  void SetProgress(std::function<void(const std::string& what, size_t done, size_t total)> progress);

  // Writes "animation.gif" (frames shrunk to at most 640 pixels wide, `delay` hundredths of a
  // second each), the video when one was asked for, and "index.html".
  bool Finish(int delayHundredths, std::string& error);

  const std::string& Folder() const { return folder_; }
  size_t FrameCount() const { return frames_.size(); }

 private:
  struct Frame {
    int Index;
    std::string File;
    std::vector<std::string> Caption;
  };
  Scene& scene_;
  std::string folder_;
  FrameOptions options_;
  std::vector<Frame> frames_;
  std::string video_;
  int framesPerDay_ = 0;
  std::function<void(const std::string&, size_t, size_t)> progress_;
};

// The page's HTML for frames (file name, caption lines); every text is escaped.
std::string PlaybackPage(const std::vector<std::pair<std::string, std::vector<std::string>>>& frames);
// The same with the video beside the slider (a file in the page's folder), each frame lasting
// `framesPerDay` of its 25 frames a second: moving the slider seeks the video, playing it
// moves the slider.
std::string PlaybackPage(const std::vector<std::pair<std::string, std::vector<std::string>>>& frames,
                         const std::string& video, int framesPerDay);

}  // namespace render
