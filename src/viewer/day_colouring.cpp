// Colouring the host's model for one construction day, and the small operations on the host's
// object colours and selection that the viewer and the ribbon use.
//
// ColorDay runs at every step of the playback over every object of the model, so it makes one
// pass over the objects, looks nothing up by GUID, allocates nothing per object and copies no
// task list.
// Lists that disagree with each other (a task row past Works or DayValues, a day past a row, an
// object without a task list) are read as "no progress", never out of range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_api.h"
#include "host/host_passthrough.h"
#include "model/project_model.h"

namespace {

constexpr uint8_t kConstOpacity = 255;

// Alpha of a work's opacity: the percentage of 255, and opaque for "const". The loaders give
// only 0..100 and 255; anything between is held at opaque rather than wrapped.
constexpr std::array<uint8_t, 256> kAlphaOfOpacity = [] {
  std::array<uint8_t, 256> table{};
  for (int o = 0; o < 256; ++o) {
    const int alpha = o == kConstOpacity ? 255 : o * 255 / 100;
    table[o] = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
  }
  return table;
}();
static_assert(kAlphaOfOpacity[100] == 255 && kAlphaOfOpacity[50] == 127);
static_assert(kAlphaOfOpacity[10] == 25 && kAlphaOfOpacity[5] == 12);

constexpr uint32_t kRgbMask = 0x00FFFFFF;
constexpr uint32_t kContourAlpha = 10;
constexpr uint32_t kHighlightRed = 0xFF0000FF;

// A byte scaled by a percentage, truncated.
constexpr uint32_t Scale(uint32_t byte, uint32_t percent) { return byte * percent / 100; }

// The edge is a darker shade of the face: each of red, green and blue at 75 percent.
constexpr uint32_t EdgeShade(uint32_t colour) {
  return Scale(colour & 0xFF, 75) | Scale((colour >> 8) & 0xFF, 75) << 8 |
         Scale((colour >> 16) & 0xFF, 75) << 16;
}
static_assert(EdgeShade(0x0000FF) == 0x0000BF && EdgeShade(0x646464) == 0x4B4B4B);

// What one row of Works says on the day being coloured. Read once per row, so that the pass
// over the objects touches a small dense table instead of every work's row of day values.
struct TRowOnDay {
  uint32_t Face;      // colour with the alpha of the work's opacity in byte 3
  int16_t Progress;   // 0 when hidden or not started (or the lists disagree)
  bool Constant;      // opacity "const"
};

// Reused from day to day: the playback allocates nothing once the first day has been coloured.
std::vector<TRowOnDay>& RowScratch() {
  static std::vector<TRowOnDay> rows;
  return rows;
}

}  // namespace

void TProjectModel::ColorDay(int32_t day, bool showContours) {
  const PluginRef handle = PluginHandle;
  const size_t workCount = Works.size();
  const size_t taskListCount = ObjectTasks.size();

  std::vector<TRowOnDay>& rows = RowScratch();
  rows.resize(workCount);
  for (size_t r = 0; r < workCount; ++r) {
    const TWorkRecord& work = Works[r];
    int32_t v = 0;
    if (work.Show && r < DayValues.size() && day >= 0 &&
        static_cast<size_t>(day) < DayValues[r].size())
      v = DayValues[r][static_cast<size_t>(day)];
    rows[r].Face = (static_cast<uint32_t>(work.Color) & kRgbMask) |
                   uint32_t{kAlphaOfOpacity[work.Opacity]} << 24;
    rows[r].Progress = static_cast<int16_t>(v <= 0 ? 0 : v >= 100 ? 100 : v);
    rows[r].Constant = work.Opacity == kConstOpacity;
  }

  // Objects without works take the first project's pseudo-work, whatever the day.
  const bool haveDefault = workCount > 0;
  uint32_t defaultFace = 0;
  if (haveDefault) {
    const TWorkRecord& zero = Works[0];
    const uint32_t alpha = zero.Show ? kAlphaOfOpacity[zero.Opacity] : 0;
    defaultFace = (static_cast<uint32_t>(zero.Color) & kRgbMask) | alpha << 24;
  }

  // Kept across objects on purpose: an object that answers neither colour query has no
  // geometry to draw, and the last colour read is as good as any.
  uint32_t c = 0xFFFFFFFF;
  uint32_t e = 0xFFFFFFFF;
  const TRowOnDay* const rowTable = rows.data();
  // The five host functions of the loop, looked up once: the table never changes after binding,
  // and a missing one answers as its wrapper would (false, nothing).
  const auto getColour = reinterpret_cast<host_sig::get_object_color*>(host::TableEntry(host::fn_get_object_color));
  const auto firstGeometry = reinterpret_cast<host_sig::first_geometry*>(host::TableEntry(host::fn_first_geometry));
  const auto geometryColour =
      reinterpret_cast<host_sig::get_geometry_color*>(host::TableEntry(host::fn_get_geometry_color));
  const auto setColour = reinterpret_cast<host_sig::set_object_color*>(host::TableEntry(host::fn_set_object_color));
  const auto setEdgeColour =
      reinterpret_cast<host_sig::set_object_edge_color*>(host::TableEntry(host::fn_set_object_edge_color));
  const size_t objectCount = ObjectIds.size();
  for (size_t i = 0; i < objectCount; ++i) {
    const uint64_t id = ObjectIds[i];
    const bool coloured = getColour && getColour(handle, id, &c);
    e = c;
    if (!coloured && firstGeometry && firstGeometry(handle, id) && geometryColour) geometryColour(handle, &c, &e);

    bool finished = false;
    uint32_t finishedFace = 0;
    int32_t progress = 0;  // largest progress of a work under way
    uint32_t progressFace = 0;
    bool progressConst = false;

    const TaskList* tasks = i < taskListCount ? &ObjectTasks[i] : nullptr;
    if (tasks == nullptr || tasks->empty()) {
      finished = haveDefault;
      finishedFace = defaultFace;
    } else {
      for (const TObjectTask& task : *tasks) {
        const size_t row = static_cast<uint32_t>(task.Row);
        if (row >= workCount) continue;
        const TRowOnDay& state = rowTable[row];
        if (state.Progress == 0) continue;
        if (state.Progress == 100) {
          finished = true;  // the last finished work of the list wins
          finishedFace = state.Face;
        } else if (state.Progress > progress) {  // the first work at the highest progress wins
          progress = state.Progress;
          progressFace = state.Face;
          progressConst = state.Constant;
        }
      }
    }

    uint32_t face;
    uint32_t percent;
    bool constant = false;
    if (progress > 0) {
      face = progressFace;
      percent = static_cast<uint32_t>(progress);
      constant = progressConst;
    } else if (finished) {
      face = finishedFace;
      percent = 100;
    } else {
      face = c;
      percent = 0;
    }

    const bool contour = percent == 0 && showContours;
    uint32_t faceAlpha;
    uint32_t edgeAlpha;
    if (constant) {
      faceAlpha = 255;
      edgeAlpha = contour ? kContourAlpha : 255;
    } else {
      faceAlpha = Scale(face >> 24, percent);
      edgeAlpha = contour ? kContourAlpha : Scale(e >> 24, percent);
    }
    const uint32_t edge = EdgeShade(face) | edgeAlpha << 24;
    face = (face & kRgbMask) | faceAlpha << 24;

    if (setColour) setColour(handle, id, face, false);
    if (setEdgeColour) setEdgeColour(handle, id, edge, false);
  }
  host::invalidate(handle);
}

void TProjectModel::RestoreDefaultColors() {
  for (const uint64_t id : ObjectIds) host::set_object_default_color(PluginHandle, id, true);
  host::invalidate(PluginHandle);
}

void TProjectModel::HighlightObject(const WideString& guid) {
  const auto found = ObjectIndexByGuid.find(guid);
  if (found == ObjectIndexByGuid.end()) return;
  const int32_t index = found->second;
  if (index < 0 || static_cast<size_t>(index) >= ObjectIds.size()) return;
  host::set_object_color(PluginHandle, ObjectIds[index], kHighlightRed, true);
  host::invalidate(PluginHandle);
}

void TProjectModel::ClearHostSelection() {
  if (ObjectsGathered) {
    std::vector<uint64_t> selected;
    GetHostSelection(selected);
    // Selected objects are drawn in the host's selection colour, which hides the day's colours.
    for (const uint64_t id : selected) host::select(PluginHandle, id, false);
  }
  host::invalidate(PluginHandle);
}

void TProjectModel::GetHostSelection(std::vector<uint64_t>& out) {
  out.clear();
  if (!ObjectsGathered) return;
  const int32_t count = host::get_selected(PluginHandle, nullptr, 0);
  if (count <= 0) return;
  out.resize(static_cast<size_t>(count));
  const int32_t filled = host::get_selected(PluginHandle, out.data(), count);
  // A host that fills fewer than it announced leaves no made-up identifiers behind.
  if (filled >= 0 && filled < count) out.resize(static_cast<size_t>(filled));
}
