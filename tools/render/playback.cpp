#include "playback.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "model_text.h"

namespace render {

namespace fs = std::filesystem;

bool PrepareFolder(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "no output folder given";
    return false;
  }
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  if (!fs::is_directory(fs::path(folder), ec)) {
    error = "the output folder " + folder + " cannot be made" + (ec ? " (" + ec.message() + ")" : std::string());
    return false;
  }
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
  if (!PrepareFolder(folder, error)) return false;
  folder_ = folder;
  options_ = options;
  frames_.clear();
  return true;
}

bool Playback::RenderFrame(const std::string& folder, int index, const std::vector<std::string>& caption,
                           const std::vector<sim::Object>& objects, std::string& error) {
  if (folder != folder_ && !Begin(folder, options_, error)) return false;
  if (index < 0 || index > 999999) {
    error = "frame number " + std::to_string(index) + " is out of range";
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", index);
  FrameOptions options = options_;
  options.Caption = caption;
  Image image;
  if (!scene_.Draw(objects, options, image, error)) return false;
  if (!WritePng((fs::path(folder_) / name).string(), image, error)) return false;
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

const char kPageHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Korvex 4D playback</title>
<style>
body { font-family: sans-serif; margin: 1em; background: #f4f5f7; color: #222; }
#picture { max-width: 100%; border: 1px solid #bbb; background: #fff; }
#controls { margin: 0.6em 0; display: flex; gap: 0.8em; align-items: center; }
#slider { flex: 1; }
#caption { white-space: pre-line; min-height: 2.6em; }
</style>
</head>
<body>
<div id="controls">
<button id="play" type="button">Play</button>
<input id="slider" type="range" min="0" max="0" value="0">
<span id="position"></span>
</div>
<div id="caption"></div>
<img id="picture" alt="frame">
<p><a href="animation.gif">The whole playback as an animated GIF</a></p>
<script>
const frames = [
)";

const char kPageTail[] = R"(];
const slider = document.getElementById("slider");
const picture = document.getElementById("picture");
const caption = document.getElementById("caption");
const position = document.getElementById("position");
const play = document.getElementById("play");
let timer = null;
function show(i) {
  const f = frames[i];
  if (!f) return;
  slider.value = i;
  picture.src = f.file;
  caption.textContent = f.caption.join("\n");
  position.textContent = (i + 1) + " / " + frames.length;
}
slider.max = Math.max(0, frames.length - 1);
slider.addEventListener("input", () => show(Number(slider.value)));
play.addEventListener("click", () => {
  if (timer) { clearInterval(timer); timer = null; play.textContent = "Play"; return; }
  play.textContent = "Pause";
  timer = setInterval(() => {
    const next = (Number(slider.value) + 1) % frames.length;
    show(next);
  }, 400);
});
document.addEventListener("keydown", (e) => {
  if (e.key === "ArrowRight") show(Math.min(frames.length - 1, Number(slider.value) + 1));
  if (e.key === "ArrowLeft") show(Math.max(0, Number(slider.value) - 1));
});
show(0);
</script>
</body>
</html>
)";

}  // namespace

std::string PlaybackPage(const std::vector<std::pair<std::string, std::vector<std::string>>>& frames) {
  std::string page = kPageHead;
  for (const auto& [file, caption] : frames) {
    page += "  {file: " + JsString(file) + ", caption: [";
    for (size_t i = 0; i < caption.size(); ++i) page += (i ? ", " : "") + JsString(caption[i]);
    page += "]},\n";
  }
  return page + kPageTail;
}

bool Playback::Finish(int delayHundredths, std::string& error) {
  if (folder_.empty()) {
    error = "no playback was started";
    return false;
  }
  std::sort(frames_.begin(), frames_.end(), [](const Frame& a, const Frame& b) { return a.Index < b.Index; });
  std::vector<std::pair<std::string, std::vector<std::string>>> list;
  for (const Frame& f : frames_) list.emplace_back(f.File, f.Caption);
  if (!ifctools::WriteTextFile((fs::path(folder_) / "index.html").string(), PlaybackPage(list), error))
    return false;
  if (frames_.empty()) return true;

  // The GIF is made from the frames as written, one at a time.
  const std::string gifPath = (fs::path(folder_) / "animation.gif").string();
  const std::string partPath = gifPath + ".part";
  GifWriter gif;
  bool opened = false;
  for (const Frame& f : frames_) {
    Image image;
    if (!ReadPng((fs::path(folder_) / f.File).string(), image, error)) return false;
    image = FitWidth(image, 640);
    if (!opened) {
      if (!gif.Open(partPath, image.Width, image.Height, delayHundredths, error)) return false;
      opened = true;
    }
    if (!gif.Add(image, error)) {
      gif.Close(error);
      std::remove(partPath.c_str());
      return false;
    }
  }
  if (!gif.Close(error)) {
    std::remove(partPath.c_str());
    return false;
  }
  if (std::rename(partPath.c_str(), gifPath.c_str()) != 0) {
    error = gifPath + ": cannot be written (" + std::strerror(errno) + ")";
    std::remove(partPath.c_str());
    return false;
  }
  return true;
}

}  // namespace render
