/*
 * Writes a playback into a folder: RenderFrame draws each frame through the Scene and saves it as
 * a numbered PNG, keeping only its index, file name and caption. Finish later reads those PNGs
 * back in index order to build an animated GIF, an optional video and an index.html page whose
 * script steps through the frames. Begin, or the first RenderFrame for a new folder, must come
 * first, since it checks the folder and clears the frame list. Every name and caption is escaped
 * for its place in the page.
 */
#include "playback.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "model_text.h"
#include "video.h"

namespace render {

namespace fs = std::filesystem;

std::vector<int> PlaybackDays(int first, int last, int step, int mostFrames) {
  std::vector<int> days;
  // A reversed range gives no days; first equal to last gives that one day.
  if (last < first) return days;
  const long long span = static_cast<long long>(last) - first + 1;
  const bool chosen = step <= 0;
  // With no step given, the stride is the ceiling of span over mostFrames, at least 1, and a
  // mostFrames below 1 counts as 1: first 1, last 1000, mostFrames 250 gives stride 4, so days 1,
  // 5, ... 997, then 1000 appended, 251 days in all.
  const long long stride = chosen ? std::max<long long>(1, (span + std::max(1, mostFrames) - 1) / std::max(1, mostFrames))
                                  : step;
  // The loop counts in long long so that stepping past last cannot overflow int.
  for (long long day = first; day <= last; day += stride) days.push_back(static_cast<int>(day));
  // Only a chosen stride forces the last day; a given step may stop short of it (0 to 10 in steps
  // of 4 gives 0, 4, 8). days is not empty here because first <= last.
  if (chosen && days.back() != last) days.push_back(last);
  return days;
}

bool PrepareFolder(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "no output folder given";
    return false;
  }
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  // The folder counts as made only if is_directory then finds it; ec carries the last error, if
  // any, for the message.
  if (!fs::is_directory(fs::path(folder), ec)) {
    error = "the output folder " + folder + " cannot be made" + (ec ? " (" + ec.message() + ")" : std::string());
    return false;
  }
  // An existing directory may still refuse new files, so an empty probe file is written and
  // deleted as the test.
  const std::string probe = (fs::path(folder) / ".korvex-write-test").string();
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) {
    error = "the output folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  std::fclose(f);
  std::remove(probe.c_str());
  return true;
}

bool Playback::Begin(const std::string& folder, const FrameOptions& options, std::string& error) {
  // The folder is checked before any state changes, so on failure the previous folder, options and
  // frames stay as they were.
  if (!PrepareFolder(folder, error)) return false;
  folder_ = folder;
  options_ = options;
  frames_.clear();
  return true;
}

bool Playback::RenderFrame(const std::string& folder, int index, const std::vector<std::string>& caption,
                           const std::vector<sim::Object>& objects, std::string& error) {
  // A different folder restarts the playback with the options already held, which drops every
  // frame recorded for the old folder.
  if (folder != folder_ && !Begin(folder, options_, error)) return false;
  // The range keeps the name short: at most six digits, padded to four, so 7 becomes
  // frame-0007.png and 123456 frame-123456.png.
  if (index < 0 || index > 999999) {
    error = "frame number " + std::to_string(index) + " is out of range";
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", index);
  // The caption is set on a copy so the stored options never keep a frame's caption.
  FrameOptions options = options_;
  options.Caption = caption;
  Image image;
  // A frame that fails to draw or write leaves no entry in the list.
  if (!scene_.Draw(objects, options, image, error)) return false;
  if (!WritePng((fs::path(folder_) / name).string(), image, error)) return false;
  // Rendering an index again overwrites its PNG and only replaces the caption, so each index
  // appears once.
  for (Frame& f : frames_) {
    if (f.Index == index) {
      f.Caption = caption;
      return true;
    }
  }
  frames_.push_back({index, name, caption});
  return true;
}

namespace {

// A JavaScript string literal that is also safe inside <script>.
std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out += '"';
}

// The #views box is left open here so that PlaybackPage can add the video column before closing
// it.
const char kPageHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Korvex 4D playback</title>
<style>
body { font-family: sans-serif; margin: 1em; background: #f4f5f7; color: #222; }
#views { display: flex; flex-wrap: wrap; gap: 1.2em; align-items: flex-start; }
#frames, #film { flex: 1 1 480px; min-width: 0; }
#picture, #video { max-width: 100%; border: 1px solid #bbb; background: #fff; }
#controls { margin: 0.6em 0; display: flex; gap: 0.8em; align-items: center; }
#slider { flex: 1; }
#caption { white-space: pre-line; min-height: 2.6em; }
</style>
</head>
<body>
<div id="views">
<div id="frames">
<div id="controls">
<button id="play" type="button">Play</button>
<input id="slider" type="range" min="0" max="0" value="0">
<span id="position"></span>
</div>
<div id="caption"></div>
<img id="picture" alt="frame">
<p><a href="animation.gif">The whole playback as an animated GIF</a></p>
</div>
)";

const char kPageScript[] = R"(<script>
const frames = [
)";

// Relies on frames and videoFramesPerDay defined before it. Slider, arrow keys and the Play timer
// (a frame every 400 ms, wrapping) call show, then seekVideo, which moves a paused video to the
// middle of that frame: at 10 video frames per day, frame 3 lands at 1.4 s. A playing video moves
// the slider to floor(time × 25 / videoFramesPerDay).
const char kPageTail[] = R"(const slider = document.getElementById("slider");
const picture = document.getElementById("picture");
const caption = document.getElementById("caption");
const position = document.getElementById("position");
const play = document.getElementById("play");
const video = document.getElementById("video");
let timer = null;
function show(i) {
  const f = frames[i];
  if (!f) return;
  slider.value = i;
  picture.src = f.file;
  caption.textContent = f.caption.join("\n");
  position.textContent = (i + 1) + " / " + frames.length;
}
// The video and the slider show the same day: seeking lands in the middle of that day's frames.
function seekVideo(i) {
  if (video && video.paused) video.currentTime = (i + 0.5) * videoFramesPerDay / 25;
}
slider.max = Math.max(0, frames.length - 1);
slider.addEventListener("input", () => { show(Number(slider.value)); seekVideo(Number(slider.value)); });
if (video) {
  video.addEventListener("timeupdate", () => {
    if (video.paused) return;
    const i = Math.min(frames.length - 1, Math.floor(video.currentTime * 25 / videoFramesPerDay));
    if (i !== Number(slider.value)) show(i);
  });
}
play.addEventListener("click", () => {
  if (timer) { clearInterval(timer); timer = null; play.textContent = "Play"; return; }
  play.textContent = "Pause";
  timer = setInterval(() => {
    const next = (Number(slider.value) + 1) % frames.length;
    show(next);
    seekVideo(next);
  }, 400);
});
document.addEventListener("keydown", (e) => {
  let i = Number(slider.value);
  if (e.key === "ArrowRight") i = Math.min(frames.length - 1, i + 1);
  else if (e.key === "ArrowLeft") i = Math.max(0, i - 1);
  else return;
  show(i);
  seekVideo(i);
});
show(0);
</script>
</body>
</html>
)";

// A file name as a relative link: every byte but letters, digits and "-._~" percent-encoded, so
// that no name can become a scheme, a query or leave the attribute.
std::string UrlPath(const std::string& name) {
  // A space becomes %20 and a slash %2F, so the link only names a file in the page's own folder.
  std::string out;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", u);
      out += buf;
    }
  }
  return out;
}

// An attribute value in double quotes.
std::string HtmlAttribute(const std::string& text) {
  // Single quotes are left as they are, since every attribute this file writes is in double
  // quotes.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string PlaybackPage(const std::vector<std::pair<std::string, std::vector<std::string>>>& frames) {
  return PlaybackPage(frames, std::string(), 0);
}

std::string PlaybackPage(const std::vector<std::pair<std::string, std::vector<std::string>>>& frames,
                         const std::string& video, int framesPerDay) {
  std::string page = kPageHead;
  // With no video name the film column is left out; the name is percent-encoded, then
  // attribute-escaped, for both the source and the download link.
  if (!video.empty()) {
    const std::string link = UrlPath(video);
    page += "<div id=\"film\">\n<video id=\"video\" src=\"" + HtmlAttribute(link) +
            "\" controls muted playsinline preload=\"metadata\"></video>\n<p><a href=\"" + HtmlAttribute(link) +
            "\" download>The video (H.264, MP4) for a presentation</a></p>\n</div>\n";
  }
  page += "</div>\n";
  page += kPageScript;
  // Every entry, the last included, ends with a comma, which a JavaScript array literal accepts.
  for (const auto& [file, caption] : frames) {
    page += "  {file: " + JsString(file) + ", caption: [";
    for (size_t i = 0; i < caption.size(); ++i) page += (i ? ", " : "") + JsString(caption[i]);
    page += "]},\n";
  }
  // At least 1, so the script's seek and timeupdate arithmetic never divides by zero.
  page += "];\nconst videoFramesPerDay = " + std::to_string(std::max(1, framesPerDay)) + ";\n";
  return page + kPageTail;
}

void Playback::SetVideo(const std::string& fileName, int framesPerDay) {
  // An empty name turns filming off again, since Finish films only when the name is non-empty.
  video_ = fileName;
  framesPerDay_ = framesPerDay;
}

void Playback::SetProgress(std::function<void(const std::string&, size_t, size_t)> progress) {
  progress_ = std::move(progress);
}

bool Playback::Finish(int delayHundredths, std::string& error) {
  if (folder_.empty()) {
    error = "no playback was started";
    return false;
  }
  // Sorting by index makes the GIF, video and page follow frame order rather than the order frames
  // were rendered.
  std::sort(frames_.begin(), frames_.end(), [](const Frame& a, const Frame& b) { return a.Index < b.Index; });
  std::vector<std::pair<std::string, std::vector<std::string>>> list;
  for (const Frame& f : frames_) list.emplace_back(f.File, f.Caption);
  const std::string pagePath = (fs::path(folder_) / "index.html").string();
  // With no frames only the page is written, listing nothing.
  if (frames_.empty()) return ifctools::WriteTextFile(pagePath, PlaybackPage(list), error);

  // The GIF and the video are made from the frames as written, one at a time.
  const std::string gifPath = (fs::path(folder_) / "animation.gif").string();
  // The GIF is built under a .part name and renamed only when complete, so a failed run leaves no
  // half-written animation.gif.
  const std::string partPath = gifPath + ".part";
  GifWriter gif;
  VideoWriter video;
  const bool filming = !video_.empty();
  const std::string what = filming ? "animation.gif and " + video_ : std::string("animation.gif");
  bool opened = false;
  auto fail = [&]() {
    if (opened) {
      // The close's own error is discarded so error keeps the first cause; the partial file is
      // removed.
      std::string ignored;  // the first reason is the one to tell
      gif.Close(ignored);
      std::remove(partPath.c_str());
    }
    return false;
  };
  for (size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    Image image;
    if (!ReadPng((fs::path(folder_) / f.File).string(), image, error)) return fail();
    // The video opens on the first frame at that frame's full size and gets each frame before the
    // GIF's shrink, framesPerDay_ video frames apiece.
    if (filming && i == 0 &&
        !video.Open((fs::path(folder_) / video_).string(), image.Width, image.Height, kVideoFramesPerSecond, error))
      return false;
    if (filming && !video.Add(image, framesPerDay_, error)) return fail();
    image = FitWidth(image, 640);
    if (!opened) {
      // The GIF opens on the first frame with its shrunken size.
      if (!gif.Open(partPath, image.Width, image.Height, delayHundredths, error)) return false;
      opened = true;
    }
    if (!gif.Add(image, error)) return fail();
    // Reported after each frame reaches both outputs, e.g. 3 of 120.
    if (progress_) progress_(what, i + 1, frames_.size());
  }
  if (!gif.Close(error)) {
    std::remove(partPath.c_str());
    return false;
  }
  // If moving the finished GIF to its final name fails, the .part file is removed.
  if (std::rename(partPath.c_str(), gifPath.c_str()) != 0) {
    error = gifPath + ": cannot be written (" + std::strerror(errno) + ")";
    std::remove(partPath.c_str());
    return false;
  }
  // The video is closed only once the GIF is in place, and the page links it only when filming.
  if (filming && !video.Close(error)) return false;
  return ifctools::WriteTextFile(pagePath, filming ? PlaybackPage(list, video_, framesPerDay_) : PlaybackPage(list),
                                 error);
}

}  // namespace render
