/*
 * Parses and runs the picture commands render, play-render, play-video and geometry, which are
 * reached through RunRenderCommand. That function returns false for any other command and
 * otherwise reports the outcome through ok and error. One scene, refreshed from SimHost's objects
 * before each use, is shared by every command. One DayStepper, set through SetDayStepper, decides
 * whether the host can move the schedule's day. The play commands turn their words into a
 * PlayRequest, plan the list of days, then for each day move the viewer, build a caption and draw
 * a frame into a playback folder or a video file.
 */
#include "render_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "playback.h"
#include "plugin_loader.h"
#include "scene.h"
#include "sim/utf.h"
#include "video.h"
#ifdef KORVEX_RENDER_READS_IFC
#include "ifc_geometry.h"
#endif

namespace hostrender {

namespace {

using hostapp::Out;

// A function-local static, so SetDayStepper and every command see the same stepper. Until it is
// set, its callables are empty, which is why each use first tests them.
DayStepper& Stepper() {
  static DayStepper stepper;
  return stepper;
}

// One scene for all commands. Callers run Update with the current objects before asking it for
// counts or drawings.
render::Scene& SharedScene() {
  static render::Scene scene;
  return scene;
}

// A path is absolute when it starts with either slash or has a drive colon second. "C:\x.png" and
// "/tmp/a.png" are kept as they are, while "out/a.png" becomes FOLDER/out/a.png before the
// separators are converted.
std::string ResolvePath(const std::string& folder, const std::string& path) {
  const bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
                        (path.size() >= 2 && path[1] == ':');
  return hostapp::NativeSeparators(absolute ? path : folder + "/" + path);
}

// Splits on whitespace with no quoting, so a path containing spaces cannot be passed as one word.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The whole word must be a base-10 integer between -1000000 and 1000000. "12x" fails because end
// stops at 'x', and "" fails before strtol is called. The bound also keeps the cast to int exact.
bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < -1000000 || value > 1000000) return false;
  out = static_cast<int>(value);
  return true;
}

// Returns the text after the last '/' or '\', or the whole path when it has no separator.
std::string ModelName(const sim::SimHost& host) {
  const std::string path = sim::Utf16ToUtf8(host.LoadedIfcPath);
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Tells once per model what the scene leaves out, and warns when nothing can be drawn.
void TellScene(const sim::SimHost& host) {
  // Holds the generation last reported, so the skipped-object lines and the warning repeat only
  // after Update has produced a new generation.
  static size_t told = 0;
  render::Scene& scene = SharedScene();
  scene.Update(host.Objects);
  if (told == scene.Generation()) return;
  told = scene.Generation();
  for (const std::string& p : scene.Problems()) Out("render: skipped: " + p + "\n");
  if (scene.ObjectCount() == 0)
    Out("render: warning: no object of the model has a shape to draw (" + std::to_string(host.Objects.size()) +
        " objects); the picture shows only its caption\n");
}

// Smooth edges (drawing twice as large) while that keeps a frame well within a second; big
// models are drawn at the picture's size.
int SupersampleFor(const sim::SimHost& host) {
  // Refreshes the scene first so the count matches the current model. For example, 60000 triangles
  // gives 2 and 60001 gives 1.
  render::Scene& scene = SharedScene();
  scene.Update(host.Objects);
  return scene.TriangleCount() <= 60000 ? 2 : 1;
}

// Always two lines: the given first line, then the works, or "none" when the works string is
// empty.
std::vector<std::string> CaptionOf(const std::string& first, const std::string& works) {
  std::vector<std::string> lines{first};
  lines.push_back(works.empty() ? "Active works: none" : "Active works: " + works);
  return lines;
}

// Accepted forms are FILE, FILE VIEW, FILE WIDTH HEIGHT and FILE WIDTH HEIGHT VIEW. With exactly
// two words, next stays 1 and the second word must be a view.
bool RenderNow(const std::vector<std::string>& args, const std::string& folder, std::string& error) {
  if (args.empty() || args.size() > 4) {
    error = "render FILE.png [WIDTH HEIGHT] [VIEW]";
    return false;
  }
  render::FrameOptions options;
  size_t next = 1;
  if (args.size() >= 3) {
    if (!ParseInt(args[1], options.Width) || !ParseInt(args[2], options.Height)) {
      error = "render: WIDTH and HEIGHT are whole numbers, not '" + args[1] + "' '" + args[2] + "'";
      return false;
    }
    next = 3;
  }
  if (next < args.size() && !render::ParseView(args[next], options.Camera)) {
    error = "render: the view is iso, front, side or top, not '" + args[next] + "'";
    return false;
  }
  if (args.size() == 2 && next == 1 && !render::ParseView(args[1], options.Camera)) {
    error = "render: give WIDTH and HEIGHT together, or a view (iso, front, side, top), not '" + args[1] + "'";
    return false;
  }

  sim::SimHost& host = sim::SimHost::Instance();
  int day = 0;
  std::string works;
  const DayStepper& stepper = Stepper();
  // The two-line day caption is used only when a stepper both exists and reports the current day.
  // Otherwise the single line says the colours are shown unchanged.
  if (stepper.Current && stepper.Current(day, works))
    options.Caption = CaptionOf(ModelName(host) + " - day " + std::to_string(day), works);
  else
    options.Caption = {ModelName(host) + " - the colours as they stand"};

  options.Supersample = SupersampleFor(host);
  const std::string path = ResolvePath(folder, args[0]);
  const size_t cut = path.find_last_of("/\\");
  // Prepares the folder part of the resolved path, or "." when the path has no separator.
  if (!render::PrepareFolder(cut == std::string::npos ? std::string(".") : path.substr(0, cut), error)) return false;
  // Runs after SupersampleFor, so the scene these messages describe is already up to date.
  TellScene(host);
  render::Image image;
  if (!SharedScene().Draw(host.Objects, options, image, error)) return false;
  if (!render::WritePng(path, image, error)) return false;
  Out("rendered " + args[0] + ": " + std::to_string(options.Width) + " x " + std::to_string(options.Height) +
      ", " + render::ViewName(options.Camera) + " view, " + std::to_string(SharedScene().ObjectCount()) +
      " objects, " + std::to_string(SharedScene().TriangleCount()) + " triangles\n");
  return true;
}

// A shown day lasts this many video frames (25 a second) unless asked otherwise.
constexpr int kDefaultFramesPerDay = 5;

// What play-render and play-video were asked: the days, the view, the video's pace.
struct PlayRequest {
  std::string Target;               // the folder or the video file
  // Words that parse as whole numbers and are neither views nor arguments of a keyword. Each
  // command decides what they mean.
  std::vector<int> Numbers;         // the positional numbers after it
  bool HasDays = false;             // "days FROM TO [STEP]"
  // A Step of 0 means no step was given; PlanDays then fills it in.
  int From = 0, To = 0, Step = 0;
  // Distinguishes an explicit step from one derived later, so every-day does not override a step
  // the user gave.
  bool StepGiven = false;
  bool EveryDay = false;
  bool Video = true;
  int FramesPerDay = kDefaultFramesPerDay;
  render::View Camera = render::View::Iso;
};

bool ValidFramesPerDay(const std::string& command, int framesPerDay, std::string& error) {
  if (framesPerDay >= 1 && framesPerDay <= render::kMaxFramesPerDay) return true;
  error = command + ": frames-per-day is 1 to " + std::to_string(render::kMaxFramesPerDay) + ", not " +
          std::to_string(framesPerDay);
  return false;
}

bool ValidDays(const std::string& command, const PlayRequest& request, std::string& error) {
  // Only checked when days were given. For example, "5 3" fails because TO < FROM, and "0 10 0"
  // fails only because the step was given.
  if (request.HasDays && (request.From < 0 || request.To < request.From || (request.StepGiven && request.Step <= 0))) {
    error = command + ": FROM TO STEP are days with FROM <= TO and STEP > 0, not '" + std::to_string(request.From) +
            " " + std::to_string(request.To) + " " + std::to_string(request.Step) + "'";
    return false;
  }
  return true;
}

bool ParsePlay(const std::string& command, const std::vector<std::string>& args, PlayRequest& request,
               std::string& error) {
  // Returns false with error left empty, so the caller can substitute its own usage line.
  if (args.empty()) return false;
  request.Target = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    int number = 0;
    // View words are tested before the keywords, so a view may stand anywhere; a later view
    // replaces an earlier one.
    if (render::ParseView(word, request.Camera)) continue;
    if (word == "every-day") {
      request.EveryDay = true;
    } else if (word == "no-video") {
      request.Video = false;
    } else if (word == "frames-per-day") {
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], request.FramesPerDay)) {
        error = command + ": frames-per-day needs a whole number";
        return false;
      }
      ++i;
    } else if (word == "days") {
      std::vector<int> days;
      while (i + 1 < args.size() && days.size() < 3 && ParseInt(args[i + 1], number)) days.push_back(number), ++i;
      if (days.size() < 2) {
        error = command + ": days needs FROM TO and perhaps STEP";
        return false;
      }
      request.HasDays = true;
      request.From = days[0], request.To = days[1];
      request.StepGiven = days.size() == 3;
      request.Step = request.StepGiven ? days[2] : 0;
    } else if (ParseInt(word, number)) {
      request.Numbers.push_back(number);
    } else {
      error = command + ": '" + word + "' is neither a number, a view (iso, front, side, top), every-day, " +
              "frames-per-day N, days FROM TO [STEP] nor no-video";
      return false;
    }
  }
  // Limits are checked only after every word is read, so the last frames-per-day given is the one
  // that counts.
  return ValidFramesPerDay(command, request.FramesPerDay, error) && ValidDays(command, request, error);
}

// The days to draw: the given step, every day, or a step that keeps a long schedule within
// render::kDefaultMostFrames frames; a chosen step always ends on the last day.
bool PlanDays(const std::string& command, PlayRequest& request, std::vector<int>& days, std::string& error) {
  const DayStepper& stepper = Stepper();
  // Stepping needs both Range and Step; Current alone does not count.
  const bool stepping = stepper.Range && stepper.Step;
  if (!stepping)
    Out(command + ": no viewer moves the days in this host; every frame shows the colours as they stand\n");
  if (!request.HasDays) {
    if (stepping) {
      if (!stepper.Range(request.From, request.To)) {
        error = command + ": the schedule has no days to play (import a schedule and open the viewer first)";
        return false;
      }
    } else {
      // Without a stepper or given days, the plan covers the single day 0.
      request.From = request.To = 0;
    }
  }
  if (request.EveryDay && !request.StepGiven) request.Step = 1;
  // A Step of 0 leaves the choice of step to PlaybackDays.
  days = render::PlaybackDays(request.From, request.To, request.Step);
  // Recovers the step used, for the summary line. For example, days {0, 7, 14} give 7, and a
  // single day gives 1.
  if (request.Step == 0) request.Step = days.size() > 1 ? days[1] - days[0] : 1;  // for the summary
  return true;
}

// Without stepping the day number is still printed, but the second line says the colours were not
// moved.
std::vector<std::string> FrameCaption(bool stepping, const sim::SimHost& host, int day, const std::string& works) {
  return stepping ? CaptionOf(ModelName(host) + " - day " + std::to_string(day), works)
                  : std::vector<std::string>{ModelName(host) + " - day " + std::to_string(day),
                                             "No viewer moved the day: the colours as they stand"};
}

// Moves the viewer to the day (when one moves the days here) and gives the frame's caption.
bool ShowDay(const std::string& command, int day, std::vector<std::string>& caption, std::string& error) {
  const DayStepper& stepper = Stepper();
  std::string works;
  const bool stepping = stepper.Range && stepper.Step;
  // Step's own message is prefixed with the command and day, for example "play-render: day 12: "
  // followed by that message.
  if (stepping && !stepper.Step(day, works, error)) {
    error = command + ": day " + std::to_string(day) + ": " + error;
    return false;
  }
  caption = FrameCaption(stepping, sim::SimHost::Instance(), day, works);
  return true;
}

// A line on stderr now and then while frames are made: about ten lines for a playback.
class ProgressLine {
 public:
  // every_ is a tenth of the total, at least 1. With 95 frames it reports every 9th frame plus the
  // last; with 5 frames it reports every frame.
  ProgressLine(std::string command, size_t total)
      : command_(std::move(command)), total_(total), every_(std::max<size_t>(1, total / 10)),
        start_(std::chrono::steady_clock::now()) {}
  void Frame(size_t done, const std::string& what) {
    if (done != total_ && done % every_ != 0) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The percentage is truncated by integer division. The time per frame is averaged over all
    // frames since construction.
    std::fprintf(stderr, "%s: %s %zu of %zu frames (%d%%), %.2f s a frame\n", command_.c_str(), what.c_str(), done, total_,
                 static_cast<int>(done * 100 / std::max<size_t>(1, total_)), seconds / std::max<size_t>(1, done));
    std::fflush(stderr);
  }

 private:
  std::string command_;
  size_t total_, every_;
  std::chrono::steady_clock::time_point start_;
};

bool PlayRender(const std::vector<std::string>& args, const std::string& folder, std::string& error) {
  PlayRequest request;
  if (!ParsePlay("play-render", args, request, error)) {
    if (error.empty())
      error = "play-render DIR [FROM TO [STEP]] [VIEW] [every-day] [frames-per-day N] [no-video]";
    return false;
  }
  // Two or three positional numbers mean FROM TO [STEP]. One number, or more than three, falls to
  // the usage error below.
  if (request.Numbers.size() == 2 || request.Numbers.size() == 3) {
    if (request.HasDays) {
      error = "play-render: give the days once, as FROM TO [STEP] or as days FROM TO [STEP]";
      return false;
    }
    request.HasDays = true;
    request.From = request.Numbers[0], request.To = request.Numbers[1];
    request.StepGiven = request.Numbers.size() == 3;
    request.Step = request.StepGiven ? request.Numbers[2] : 0;
    if (!ValidDays("play-render", request, error)) return false;
  } else if (!request.Numbers.empty()) {
    error = "play-render DIR [FROM TO [STEP]] [VIEW] [every-day] [frames-per-day N] [no-video]";
    return false;
  }
  std::vector<int> days;
  if (!PlanDays("play-render", request, days, error)) return false;

  sim::SimHost& host = sim::SimHost::Instance();
  const std::string dir = ResolvePath(folder, request.Target);
  render::Playback playback(SharedScene());
  render::FrameOptions options;
  options.Camera = request.Camera;
  options.Supersample = SupersampleFor(host);
  // Begin runs before SetVideo and before any frame is drawn.
  if (!playback.Begin(dir, options, error)) return false;
  if (request.Video) playback.SetVideo("playback.mp4", request.FramesPerDay);
  TellScene(host);
  const auto start = std::chrono::steady_clock::now();
  ProgressLine progress("play-render", days.size());
  for (size_t index = 0; index < days.size(); ++index) {
    std::vector<std::string> caption;
    // Frames are numbered by their position in the plan, not by day, so they count up from 0
    // without gaps.
    if (!ShowDay("play-render", days[index], caption, error) ||
        !playback.RenderFrame(dir, static_cast<int>(index), caption, host.Objects, error))
      return false;
    progress.Frame(index + 1, "drawn");
  }
  // Measured before Finish, so the per-frame figure in the summary covers drawing only.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ProgressLine encoding("play-render", days.size());
  // The total passed to the callback is ignored; the encoding lines use the day count as their
  // total.
  playback.SetProgress([&](const std::string& what, size_t done, size_t) { encoding.Frame(done, what + ":"); });
  if (!playback.Finish(40, error)) return false;
  Out("play-render: " + std::to_string(playback.FrameCount()) + " frames (days " + std::to_string(request.From) +
      " to " + std::to_string(request.To) + ", step " + std::to_string(request.Step) + ") in " + request.Target +
      ", with animation.gif" + (request.Video ? ", playback.mp4" : "") + " and index.html; " +
      std::to_string(static_cast<int>(seconds * 1000 / std::max<size_t>(1, playback.FrameCount()))) +
      " ms per frame\n");
  return true;
}

bool PlayVideo(const std::vector<std::string>& args, const std::string& folder, std::string& error) {
  PlayRequest request;
  const char usage[] = "play-video FILE.mp4 [FRAMES-PER-DAY] [VIEW] [every-day] [days FROM TO [STEP]]";
  if (!ParsePlay("play-video", args, request, error)) {
    if (error.empty()) error = usage;
    return false;
  }
  // At most one positional number is allowed, and no-video makes no sense here. Days can only be
  // given with the days keyword.
  if (request.Numbers.size() > 1 || !request.Video) {
    error = usage;
    return false;
  }
  if (request.Numbers.size() == 1) {
    request.FramesPerDay = request.Numbers[0];
    if (!ValidFramesPerDay("play-video", request.FramesPerDay, error)) return false;
  }
  std::vector<int> days;
  if (!PlanDays("play-video", request, days, error)) return false;

  sim::SimHost& host = sim::SimHost::Instance();
  const std::string path = ResolvePath(folder, request.Target);
  const size_t cut = path.find_last_of("/\\");
  if (!render::PrepareFolder(cut == std::string::npos ? std::string(".") : path.substr(0, cut), error)) return false;
  render::FrameOptions options;
  options.Camera = request.Camera;
  options.Supersample = SupersampleFor(host);
  TellScene(host);
  render::VideoWriter video;
  // The video takes the size of the default frame options, since this command takes no size
  // arguments.
  if (!video.Open(path, options.Width, options.Height, render::kVideoFramesPerSecond, error)) return false;
  const auto start = std::chrono::steady_clock::now();
  ProgressLine progress("play-video", days.size());
  render::Image image;
  for (size_t index = 0; index < days.size(); ++index) {
    // ShowDay writes the caption straight into options, so each frame is drawn with its own day's
    // caption.
    if (!ShowDay("play-video", days[index], options.Caption, error)) return false;
    if (!SharedScene().Draw(host.Objects, options, image, error)) return false;
    if (!video.Add(image, request.FramesPerDay, error)) return false;
    progress.Frame(index + 1, "drawn and encoded");
  }
  // Read before Close.
  const int64_t frames = video.FramesWritten();
  if (!video.Close(error)) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char length[32];
  // Length in seconds is frames divided by the frame rate. For example, 50 frames at 25 a second
  // gives "2.0".
  std::snprintf(length, sizeof length, "%.1f", static_cast<double>(frames) / render::kVideoFramesPerSecond);
  Out("play-video: " + std::to_string(days.size()) + " days (" + std::to_string(request.From) + " to " +
      std::to_string(request.To) + ", step " + std::to_string(request.Step) + ") into " + request.Target + ": " +
      std::to_string(video.Width()) + " x " + std::to_string(video.Height()) + " H.264, " + std::to_string(frames) +
      " frames, " + length + " s at " + std::to_string(render::kVideoFramesPerSecond) + " frames a second; " +
      std::to_string(static_cast<int>(seconds * 1000 / std::max<size_t>(1, days.size()))) + " ms per day\n");
  return true;
}

}  // namespace

// Replaces the shared stepper; every later command sees the new callables.
void SetDayStepper(DayStepper stepper) { Stepper() = std::move(stepper); }

// Lists the file's problems, then the counts. It fails when no shape was attached, even if the
// file itself was read.
bool AttachIfcGeometry(sim::SimHost& host, const std::string& ifcPath, std::string& error) {
#ifdef KORVEX_RENDER_READS_IFC
  render::IfcShapes shapes;
  if (!render::ReadIfcShapes(ifcPath, shapes, error)) return false;
  for (const std::string& p : shapes.Problems) Out("geometry: skipped: " + p + "\n");
  const render::AttachCount count = render::AttachShapes(host.Objects, shapes);
  Out("geometry: " + std::to_string(count.Attached) + " objects got their shape, " + std::to_string(count.NoShape) +
      " have none (openings and the like)" +
      (count.UnknownGuid ? ", " + std::to_string(count.UnknownGuid) + " shapes name no object of the model" : "") +
      "\n");
  if (count.Attached == 0) {
    error = ifcPath + ": no shape of the file belongs to an object of the loaded model";
    return false;
  }
  return true;
#else
  error = ifcPath + ": this korvex-host reads no IFC geometry (it was built without IFC++)";
  return false;
#endif
}

// The return value only says whether the command belongs here; ok and error carry the result.
bool RunRenderCommand(const std::string& command, const std::string& arg, const std::string& folder,
                      bool& ok, std::string& error) {
  if (command != "render" && command != "play-render" && command != "play-video" && command != "geometry")
    return false;
  // Set before dispatch, so an error branch or an exception leaves it false.
  ok = false;
  try {
    const std::vector<std::string> args = Words(arg);
    if (command == "render") {
      ok = RenderNow(args, folder, error);
    } else if (command == "play-render") {
      ok = PlayRender(args, folder, error);
    } else if (command == "play-video") {
      ok = PlayVideo(args, folder, error);
    } else if (args.size() != 1) {
      error = "geometry FILE.ifc";
    } else {
      ok = AttachIfcGeometry(sim::SimHost::Instance(), ResolvePath(folder, args[0]), error);
    }
  } catch (const std::exception& e) {
    error = command + ": " + e.what();
    ok = false;
  }
  return true;
}

}  // namespace hostrender
