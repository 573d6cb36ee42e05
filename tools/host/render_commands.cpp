#include "render_commands.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "playback.h"
#include "plugin_loader.h"
#include "scene.h"
#include "sim/utf.h"
#ifdef KORVEX_RENDER_READS_IFC
#include "ifc_geometry.h"
#endif

namespace hostrender {

namespace {

using hostapp::Out;

DayStepper& Stepper() {
  static DayStepper stepper;
  return stepper;
}

render::Scene& SharedScene() {
  static render::Scene scene;
  return scene;
}

std::string ResolvePath(const std::string& folder, const std::string& path) {
  const bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
                        (path.size() >= 2 && path[1] == ':');
  return hostapp::NativeSeparators(absolute ? path : folder + "/" + path);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < -1000000 || value > 1000000) return false;
  out = static_cast<int>(value);
  return true;
}

std::string ModelName(const sim::SimHost& host) {
  const std::string path = sim::Utf16ToUtf8(host.LoadedIfcPath);
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Tells once per model what the scene leaves out, and warns when nothing can be drawn.
void TellScene(const sim::SimHost& host) {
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
  render::Scene& scene = SharedScene();
  scene.Update(host.Objects);
  return scene.TriangleCount() <= 60000 ? 2 : 1;
}

std::vector<std::string> CaptionOf(const std::string& first, const std::string& works) {
  std::vector<std::string> lines{first};
  lines.push_back(works.empty() ? "Active works: none" : "Active works: " + works);
  return lines;
}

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
  if (stepper.Current && stepper.Current(day, works))
    options.Caption = CaptionOf(ModelName(host) + " - day " + std::to_string(day), works);
  else
    options.Caption = {ModelName(host) + " - the colours as they stand"};

  options.Supersample = SupersampleFor(host);
  const std::string path = ResolvePath(folder, args[0]);
  const size_t cut = path.find_last_of("/\\");
  if (!render::PrepareFolder(cut == std::string::npos ? std::string(".") : path.substr(0, cut), error)) return false;
  TellScene(host);
  render::Image image;
  if (!SharedScene().Draw(host.Objects, options, image, error)) return false;
  if (!render::WritePng(path, image, error)) return false;
  Out("rendered " + args[0] + ": " + std::to_string(options.Width) + " x " + std::to_string(options.Height) +
      ", " + render::ViewName(options.Camera) + " view, " + std::to_string(SharedScene().ObjectCount()) +
      " objects, " + std::to_string(SharedScene().TriangleCount()) + " triangles\n");
  return true;
}

bool PlayRender(const std::vector<std::string>& args, const std::string& folder, std::string& error) {
  render::FrameOptions options;
  std::vector<std::string> rest = args;
  if (rest.size() == 2 || rest.size() == 5) {
    if (!render::ParseView(rest.back(), options.Camera)) {
      error = "play-render: the view is iso, front, side or top, not '" + rest.back() + "'";
      return false;
    }
    rest.pop_back();
  }
  if (rest.size() != 1 && rest.size() != 4) {
    error = "play-render DIR [FROM TO STEP] [VIEW]";
    return false;
  }
  const DayStepper& stepper = Stepper();
  int first = 0, last = 0, step = 1;
  const bool stepping = stepper.Range && stepper.Step;
  if (rest.size() == 4) {
    if (!ParseInt(rest[1], first) || !ParseInt(rest[2], last) || !ParseInt(rest[3], step) || step <= 0 ||
        first < 0 || last < first) {
      error = "play-render: FROM TO STEP are days with FROM <= TO and STEP > 0, not '" + rest[1] + " " +
              rest[2] + " " + rest[3] + "'";
      return false;
    }
  } else if (stepping && !stepper.Range(first, last)) {
    error = "play-render: the schedule has no days to play (import a schedule and open the viewer first)";
    return false;
  }
  if (!stepping)
    Out("play-render: no viewer moves the days in this host; every frame shows the colours as they stand\n");

  sim::SimHost& host = sim::SimHost::Instance();
  const std::string dir = ResolvePath(folder, rest[0]);
  render::Playback playback(SharedScene());
  options.Supersample = SupersampleFor(host);
  if (!playback.Begin(dir, options, error)) return false;
  TellScene(host);
  const auto start = std::chrono::steady_clock::now();
  int index = 0;
  for (long long day = first; day <= last; day += step, ++index) {
    std::string works;
    if (stepping && !stepper.Step(static_cast<int>(day), works, error)) {
      error = "play-render: day " + std::to_string(day) + ": " + error;
      return false;
    }
    const std::vector<std::string> caption =
        stepping ? CaptionOf(ModelName(host) + " - day " + std::to_string(day), works)
                 : std::vector<std::string>{ModelName(host) + " - day " + std::to_string(day),
                                            "No viewer moved the day: the colours as they stand"};
    if (!playback.RenderFrame(dir, index, caption, host.Objects, error)) return false;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!playback.Finish(40, error)) return false;
  Out("play-render: " + std::to_string(playback.FrameCount()) + " frames (days " + std::to_string(first) + " to " +
      std::to_string(last) + ", step " + std::to_string(step) + ") in " + rest[0] +
      ", with animation.gif and index.html; " +
      std::to_string(static_cast<int>(seconds * 1000 / std::max<size_t>(1, playback.FrameCount()))) +
      " ms per frame\n");
  return true;
}

}  // namespace

void SetDayStepper(DayStepper stepper) { Stepper() = std::move(stepper); }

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

bool RunRenderCommand(const std::string& command, const std::string& arg, const std::string& folder,
                      bool& ok, std::string& error) {
  if (command != "render" && command != "play-render" && command != "geometry") return false;
  ok = false;
  try {
    const std::vector<std::string> args = Words(arg);
    if (command == "render") {
      ok = RenderNow(args, folder, error);
    } else if (command == "play-render") {
      ok = PlayRender(args, folder, error);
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
