// The simulated host viewer: the state behind the exported host functions (ribbon, events,
// message boxes, progress display, dialogs, an IFC-like object model with colours and selection)
// and a log of what the plug-in did. Test programs and korvex-host link these objects and
// export the host functions, as the real viewer's executable does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/wide.h"
#include "shell/host_records.h"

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
};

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

  // ---- driving the plug-in as the viewer would ----
  // Loads the host's own small model format (see model_file.cpp); false with a reason.
  bool LoadModelFile(const WideString& path, std::string* error = nullptr);
  bool LoadModelText(const std::string& text, std::string* error = nullptr);
  void FireModelLoaded();
  void FireSelectionChanged();
  Button* FindButton(WideStringView caption);
  bool ClickButton(WideStringView caption);  // false when absent or disabled
  Object* FindObject(uint64_t id);

  // ---- text dump of what the plug-in built (korvex-host prints it) ----
  std::string DumpRibbon() const;
  std::string DumpMessages() const;
};

}  // namespace sim
