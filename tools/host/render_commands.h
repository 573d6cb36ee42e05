// The scenario commands that draw the host's model (native korvex-host with tools/render):
//
//   render FILE.png [WIDTH HEIGHT] [VIEW]      the model as it is coloured now
//   play-render DIR [FROM TO [STEP]] [VIEW] [every-day] [frames-per-day N] [no-video]
//                                              one frame per day (a long schedule: a day step that
//                                              keeps about 250 frames), then animation.gif,
//                                              playback.mp4 and index.html
//   play-video FILE.mp4 [FRAMES-PER-DAY] [VIEW] [every-day] [days FROM TO [STEP]]
//                                              the same days as an H.264 video only
//   geometry FILE.ifc                          the IFC file's shapes for the loaded model (by GUID)
//
// VIEW is iso (default), front, side or top. Moving the days belongs to the 4D viewer: the
// interpreter hands in a DayStepper; without one, play-render draws the colours as they stand.
#pragma once

#include <functional>
#include <string>

#include "sim/sim_host.h"

namespace hostrender {

struct DayStepper {
  // The days the schedule has (first, last); false when there is nothing to step through.
  std::function<bool(int& first, int& last)> Range;
  // Shows the day (the plug-in recolours the host's objects) and tells the active works as one
  // line for the caption; false with a reason when the day cannot be shown.
  std::function<bool(int day, std::string& activeWorks, std::string& error)> Step;
  // The day shown now and its active works, for `render`; false when no day is shown.
  std::function<bool(int& day, std::string& activeWorks)> Current;
};

// Replaces the stepper (an empty one: no viewer).
void SetDayStepper(DayStepper stepper);

// Runs `command` when it is one of the render commands and answers true; `ok` then tells
// whether it worked (else `error` says why). Paths are relative to `folder`.
bool RunRenderCommand(const std::string& command, const std::string& arg, const std::string& folder,
                      bool& ok, std::string& error);

// After a model file was loaded: an IFC file's shapes go to its objects. Prints what could not
// be drawn. False with a reason when the file has no shape at all (the model stays loaded).
bool AttachIfcGeometry(sim::SimHost& host, const std::string& ifcPath, std::string& error);

}  // namespace hostrender
