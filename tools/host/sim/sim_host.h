// The simulated host viewer: the state behind the exported host functions (ribbon, events,
// message boxes, progress display, dialogs, an IFC-like object model with colours and selection)
// and a log of what the plug-in did. Test programs and korvex-host link these objects and
// export the host functions, as the real viewer's executable does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wide.h"
#include "host/host_records.h"
#include "sim/mesh.h"

namespace sim {

struct Tab { uint32_t Id; WideString Caption; };
struct Group { uint32_t Id; uint32_t Tab; WideString Caption; };
struct Button {
  uint32_t Id;
  uint32_t Group;
  HostCallback Click = nullptr;
  WideString Caption, Description, Image;
  bool Enabled = true;
  bool Down = false;
};

struct MessageRecord { WideString Caption; WideString Text; int32_t Style; };

// One call of show_progress_bar or update_progress_bar, as made.
struct ProgressCall {
  bool IsShow = false;                 // show_progress_bar (else update_progress_bar)
  bool Show = false; int32_t Detail = 0; WideString Caption;   // show_progress_bar
  int32_t Percent = 0; std::optional<WideString> Text;         // update_progress_bar
  int32_t DetailPercent = 0; std::optional<WideString> DetailText;
};

struct Property {
  int32_t Kind = 0;
  std::optional<WideString> Name;
  std::optional<std::string> Unit;     // 8-bit
  int32_t ValueType = 0;               // 0 text, 2 integer, 3 boolean, others numeric
  std::optional<WideString> Text;
  double Number = 0;
};
struct PropertySet { std::optional<WideString> Name; std::vector<Property> Properties; };

struct Object {
  uint64_t Id = 0;
  std::optional<WideString> Guid;
  std::optional<std::string> Name;     // 8-bit
  std::vector<PropertySet> Sets;
  std::vector<std::optional<WideString>> Materials;
  bool HasGeometry = true;
  uint32_t OwnColour = 0xFFC0C0C0;     // 0xAABBGGRR, the model's own colour
  uint32_t OwnEdgeColour = 0xFF000000;
  std::optional<uint32_t> Colour;      // set by set_object_color; none = own colour
  std::optional<uint32_t> EdgeColour;
  bool Selected = false;
  // The flag of the last set_object_color / set_object_edge_color call on this object.
  bool ColourFlag = false;
  bool EdgeColourFlag = false;
  // What the host draws of it (none: nothing to draw); shared, models are copied whole.
  std::shared_ptr<const Mesh> Shape;
};

struct ViewRect { int32_t Left, Top, Right, Bottom; };

// Theme colours answered by get_gui_color (0x00BBGGRR): window, field, fixed cell, gradient.
constexpr uint32_t kGuiWindowColour = 0x00F0F0F0;
constexpr uint32_t kGuiFieldColour = 0x00FFFFFF;
constexpr uint32_t kGuiFixedColour = 0x00E3DFDA;
constexpr uint32_t kGuiGradientStart = 0x00FAF6F2;
constexpr uint32_t kGuiGradientEnd = 0x00E6DCD2;

class SimHost {
 public:
  static SimHost& Instance();
  void Reset();  // forgets everything, back to a freshly started host

  // ---- state the host functions work on ----
  PluginRef Plugin = nullptr;           // the handle given to on_plugin_load
  std::vector<Tab> Tabs;
  std::vector<Group> Groups;
  std::vector<Button> Buttons;
  std::vector<HostCallback> ModelLoadedCallbacks, SelectionCallbacks;
  std::vector<MessageRecord> Messages;
  std::vector<ProgressCall> Progress;
  std::vector<Object> Objects;
  WideString LoadedIfcPath;
  int InvalidateCount = 0;
  // Dialog answers: the next open/save dialog returns this path (none = cancelled).
  std::optional<WideString> NextOpenAnswer, NextSaveAnswer;
  WideString LastOpenFilter, LastOpenFolder, LastSaveFilter, LastSaveFolder, LastSaveFileName;
  WideString LastSaveExtension;
  int OpenDialogCount = 0, SaveDialogCount = 0;
  // What the last confirmed dialog chose (get_open_dialog_file_nr / get_save_dialog_name).
  std::optional<WideString> OpenChosen, SaveChosen;

  // Progress log: at most ProgressLogLimit calls are kept; every call is counted.
  size_t ProgressLogLimit = 200000;
  uint64_t ProgressCallCount = 0;
  bool ProgressVisible = false;         // after the last show_progress_bar

  int32_t MessageBoxResult = 1;         // what message_box answers (IDOK)
  ViewRect View{100, 80, 1380, 880};    // what get_view_rect answers
  uint32_t NextRibbonId = 1;            // tabs, groups and buttons share one id counter
  uint64_t SetColourCount = 0, SetEdgeColourCount = 0, DefaultColourCount = 0, SelectCount = 0;
  // Host function calls made with another handle than the one given at load (when known).
  int HandleMismatchCount = 0;
  // Object whose geometry get_geometry_color reads (set by first_geometry).
  std::optional<uint64_t> CurrentGeometry;

  // ---- driving the plug-in as the viewer would ----
  // Loads the host's own small model format (see model_file.cpp); false with a reason.
  bool LoadModelFile(const WideString& path, std::string* error = nullptr);
  bool LoadModelText(const std::string& text, std::string* error = nullptr);
  void FireModelLoaded();
  void FireSelectionChanged();
  Button* FindButton(WideStringView caption);
  bool ClickButton(WideStringView caption);  // false when absent or disabled
  Object* FindObject(uint64_t id);
  // Selects exactly the given objects (false when one is unknown; nothing changes then).
  bool SelectOnly(const std::vector<uint64_t>& ids);
  // Replaces the model (selection, colours and the geometry cursor go with the old one).
  void SetObjects(std::vector<Object> objects);

  uint32_t GuiColour(int32_t which) const;
  void CheckHandle(PluginRef h);

  // ---- text dump of what the plug-in built (korvex-host prints it) ----
  std::string DumpRibbon() const;
  std::string DumpMessages() const;
  std::string DumpColours() const;
  std::string DumpProgress() const;  // a summary: counts, shows, first and last updates

 private:
  // Id -> index into Objects; rebuilt when it no longer matches (tests edit Objects freely).
  std::unordered_map<uint64_t, size_t> index_;
};

}  // namespace sim
