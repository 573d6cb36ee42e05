// The host functions that the plug-in calls, exported by name from whichever program links this
// file (korvex-host, the test programs), as the real viewer's executable exports them. Each one
// works on SimHost::Instance() and stays cheap: imports call update_progress_bar millions of times.
#include <algorithm>
#include <type_traits>

#include "sim/sim_host.h"

#ifdef _WIN32
// Exported unmangled, so the plug-in can find each function by its plain C name.
#define SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Every export goes through here, so CheckHandle sees the plug-in's handle before any host state
// is read or changed.
sim::SimHost& Host(PluginRef h) {
  auto& host = sim::SimHost::Instance();
  host.CheckHandle(h);
  return host;
}

// A null text becomes an empty one; MaybeText keeps null apart as nullopt, which the progress log
// needs to tell a missing text from an empty one.
WideString Text(const char16_t* text) { return text ? WideString(text) : WideString(); }
std::optional<WideString> MaybeText(const char16_t* text) {
  return text ? std::optional<WideString>(text) : std::nullopt;
}

// The pointers point into the host's own stored strings, not copies; a missing text gives null.
const char16_t* Ptr(const std::optional<WideString>& s) { return s ? s->c_str() : nullptr; }
const char* Ptr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// Linear search by id; the pointer into Buttons is used at once by the callers. An unknown id
// gives null, so the button setters then do nothing.
sim::Button* FindButtonById(sim::SimHost& host, uint32_t id) {
  for (auto& b : host.Buttons)
    if (b.Id == id) return &b;
  return nullptr;
}

// The two-call pattern: a null array or no capacity asks for the count; otherwise at most
// `capacity` records are filled and their number returned.
template <typename Fill>
int32_t Answer(size_t total, void* records, int32_t capacity, Fill fill) {
  // Example: total 5 with capacity 3 fills records 0 to 2 and returns 3; a null array returns 5.
  if (!records || capacity <= 0) return static_cast<int32_t>(total);
  size_t n = std::min(total, static_cast<size_t>(capacity));
  for (size_t i = 0; i < n; ++i) fill(i);
  return static_cast<int32_t>(n);
}

int32_t AnswerIds(const std::vector<uint64_t>& all, uint64_t* ids, int32_t capacity) {
  return Answer(all.size(), ids, capacity, [&](size_t i) { ids[i] = all[i]; });
}

}  // namespace

// ---- events ----

SIM_EXPORT void on_model_load(PluginRef h, HostCallback callback) {
  // Callbacks are appended, so a callback registered twice is stored twice.
  Host(h).ModelLoadedCallbacks.push_back(callback);
}

SIM_EXPORT void on_selection_change(PluginRef h, HostCallback callback) {
  Host(h).SelectionCallbacks.push_back(callback);
}

// ---- ribbon ----

SIM_EXPORT uint32_t create_tab(PluginRef h, const char16_t* caption) {
  auto& host = Host(h);
  // Tabs, groups and buttons draw from one counter, so no two ribbon items of any kind share an
  // id.
  uint32_t id = host.NextRibbonId++;
  host.Tabs.push_back({id, Text(caption)});
  return id;
}

SIM_EXPORT uint32_t create_group(PluginRef h, uint32_t tab, const char16_t* caption) {
  auto& host = Host(h);
  uint32_t id = host.NextRibbonId++;
  // The parent tab id is stored as given, not checked against Tabs.
  host.Groups.push_back({id, tab, Text(caption)});
  return id;
}

SIM_EXPORT uint32_t create_button(PluginRef h, uint32_t group, HostCallback click) {
  auto& host = Host(h);
  uint32_t id = host.NextRibbonId++;
  // Value-initialised, so caption, description and image stay empty until set_button_text or
  // set_button_image.
  sim::Button b{};
  b.Id = id;
  b.Group = group;
  b.Click = click;
  host.Buttons.push_back(std::move(b));
  return id;
}

SIM_EXPORT void set_button_text(PluginRef h, uint32_t id, const char16_t* caption,
                                const char16_t* description) {
  // Both texts are replaced together; a null description becomes empty.
  if (auto* b = FindButtonById(Host(h), id)) {
    b->Caption = Text(caption);
    b->Description = Text(description);
  }
}

SIM_EXPORT void set_button_image(PluginRef h, uint32_t id, const char16_t* png_path) {
  if (auto* b = FindButtonById(Host(h), id)) b->Image = Text(png_path);
}

SIM_EXPORT void set_button_down(PluginRef h, uint32_t id, bool down) {
  if (auto* b = FindButtonById(Host(h), id)) b->Down = down;
}

SIM_EXPORT void enable_button(PluginRef h, uint32_t id, bool enabled) {
  if (auto* b = FindButtonById(Host(h), id)) b->Enabled = enabled;
}

// ---- objects ----

SIM_EXPORT int32_t get_all_objects(PluginRef h, uint64_t* ids, int32_t capacity) {
  auto& host = Host(h);
  // Ids come in the host's object order.
  return Answer(host.Objects.size(), ids, capacity, [&](size_t i) { ids[i] = host.Objects[i].Id; });
}

SIM_EXPORT int32_t get_selected(PluginRef h, uint64_t* ids, int32_t capacity) {
  auto& host = Host(h);
  std::vector<uint64_t> selected;
  // The selected ids are gathered first because Answer needs the total before filling.
  for (const auto& o : host.Objects)
    if (o.Selected) selected.push_back(o.Id);
  return AnswerIds(selected, ids, capacity);
}

SIM_EXPORT void get_object_info(PluginRef h, const uint64_t* ids, ObjectNameRecord* records,
                                int32_t count) {
  auto& host = Host(h);
  // Records are cleared before the lookup, so an unknown id leaves a record with a null name
  // rather than stale data.
  if (!ids || !records) return;
  for (int32_t i = 0; i < count; ++i) {
    records[i] = ObjectNameRecord{};
    // The name is the object's 8-bit text; a missing name stays null.
    if (auto* o = host.FindObject(ids[i])) records[i].Name = Ptr(o->Name);
  }
}

SIM_EXPORT void get_object_info2(PluginRef h, const uint64_t* ids, ObjectInfoRecord* records,
                                 int32_t count) {
  auto& host = Host(h);
  if (!ids || !records) return;
  for (int32_t i = 0; i < count; ++i) {
    records[i] = ObjectInfoRecord{};
    // Same pattern as get_object_info, but the record carries the GUID as UTF-16.
    if (auto* o = host.FindObject(ids[i])) records[i].Guid = Ptr(o->Guid);
  }
}

SIM_EXPORT int32_t get_object_materials(PluginRef h, uint64_t id, MaterialRecord* records,
                                        int32_t capacity) {
  auto* o = Host(h).FindObject(id);
  // An unknown object answers 0 whether the count or the records were asked for.
  if (!o) return 0;
  return Answer(o->Materials.size(), records, capacity, [&](size_t i) {
    records[i] = MaterialRecord{};
    records[i].Name = Ptr(o->Materials[i]);
  });
}

SIM_EXPORT int32_t get_property_sets(PluginRef h, uint64_t id, PropertySetRecord* records,
                                     int32_t capacity) {
  auto* o = Host(h).FindObject(id);
  if (!o) return 0;
  return Answer(o->Sets.size(), records, capacity, [&](size_t i) {
    records[i] = PropertySetRecord{};
    records[i].Name = Ptr(o->Sets[i].Name);
  });
}

SIM_EXPORT int32_t get_properties2(PluginRef h, const SetKey* key, SetPropertyRecord* records,
                                   int32_t capacity) {
  auto& host = Host(h);
  if (!key) return 0;
  auto* o = host.FindObject(key->ObjectId);
  // A negative or too large set index answers 0, like an unknown object.
  if (!o || key->SetIndex < 0 || static_cast<size_t>(key->SetIndex) >= o->Sets.size()) return 0;
  const auto& props = o->Sets[key->SetIndex].Properties;
  return Answer(props.size(), records, capacity, [&](size_t i) {
    records[i] = SetPropertyRecord{};
    records[i].Name = Ptr(props[i].Name);
    records[i].Unit = Ptr(props[i].Unit);
  });
}

// Every property of every set of the object, in set order.
SIM_EXPORT int32_t get_object_properties(PluginRef h, uint64_t id, int32_t zero,
                                         PropertyRecord* records, int32_t capacity) {
  auto* o = Host(h).FindObject(id);
  if (!o) return 0;
  size_t total = 0;
  for (const auto& s : o->Sets) total += s.Properties.size();
  // The total is counted across all sets first so that the count question is answered without
  // touching records.
  if (!records || capacity <= 0) return static_cast<int32_t>(total);
  size_t n = 0, limit = std::min(total, static_cast<size_t>(capacity));
  for (const auto& s : o->Sets)
    for (const auto& p : s.Properties) {
      // Example: sets of 2 and 3 properties with capacity 4 fill both of the first set and two of
      // the second, and the check then returns 4.
      if (n == limit) return static_cast<int32_t>(n);
      PropertyRecord& r = records[n++];
      r = PropertyRecord{};
      r.Kind = p.Kind;
      r.Name = Ptr(p.Name);
      r.ValueType = p.ValueType;
      r.TextValue = Ptr(p.Text);
      r.NumberValue = p.Number;
      r.Unit = Ptr(p.Unit);
    }
  return static_cast<int32_t>(n);
}

// ---- colours, selection, view ----

// True only for a colour set on the object; the model's own colour is its geometry's.
SIM_EXPORT bool get_object_color(PluginRef h, uint64_t id, uint32_t* colour) {
  auto* o = Host(h).FindObject(id);
  // With no colour set, false is returned and *colour is left untouched.
  if (!o || !o->Colour) return false;
  if (colour) *colour = *o->Colour;
  return true;
}

SIM_EXPORT bool first_geometry(PluginRef h, uint64_t id) {
  auto& host = Host(h);
  auto* o = host.FindObject(id);
  // An object without geometry clears the cursor, so a later get_geometry_color leaves its outputs
  // unchanged.
  if (!o || !o->HasGeometry) {
    host.CurrentGeometry.reset();
    return false;
  }
  // get_geometry_color reads this cursor, so it must follow a successful first_geometry for the
  // object wanted.
  host.CurrentGeometry = id;
  return true;
}

SIM_EXPORT void get_geometry_color(PluginRef h, uint32_t* colour, uint32_t* edge_colour) {
  auto& host = Host(h);
  auto* o = host.CurrentGeometry ? host.FindObject(*host.CurrentGeometry) : nullptr;
  if (!o) return;
  // These are the model's own colours, not those set through set_object_color.
  if (colour) *colour = o->OwnColour;
  if (edge_colour) *edge_colour = o->OwnEdgeColour;
}

SIM_EXPORT void set_object_color(PluginRef h, uint64_t id, uint32_t colour, bool flag) {
  auto& host = Host(h);
  // Counted before the lookup, so the counters count calls, including those for unknown ids.
  ++host.SetColourCount;
  if (auto* o = host.FindObject(id)) {
    o->Colour = colour;
    o->ColourFlag = flag;
  }
}

SIM_EXPORT void set_object_default_color(PluginRef h, uint64_t id, bool flag) {
  auto& host = Host(h);
  ++host.DefaultColourCount;
  if (auto* o = host.FindObject(id)) {
    // Clearing both colours makes get_object_color false again, so the object shows its own
    // colours.
    o->Colour.reset();
    o->EdgeColour.reset();
    o->ColourFlag = o->EdgeColourFlag = false;
  }
}

SIM_EXPORT void set_object_edge_color(PluginRef h, uint64_t id, uint32_t colour, bool flag) {
  auto& host = Host(h);
  ++host.SetEdgeColourCount;
  if (auto* o = host.FindObject(id)) {
    o->EdgeColour = colour;
    o->EdgeColourFlag = flag;
  }
}

// glibc declares a C function `select` of its own; the C++ name differs, the symbol does not.
#ifdef _WIN32
SIM_EXPORT void select(PluginRef h, uint64_t id, bool selected)
#else
SIM_EXPORT void sim_select(PluginRef h, uint64_t id, bool selected) __asm__("select");
SIM_EXPORT void sim_select(PluginRef h, uint64_t id, bool selected)
#endif
{
  // Counted for every call; only a known object's flag changes.
  auto& host = Host(h);
  ++host.SelectCount;
  if (auto* o = host.FindObject(id)) o->Selected = selected;
}

// Only counts the call; nothing is redrawn here.
SIM_EXPORT void invalidate(PluginRef h) { ++Host(h).InvalidateCount; }

SIM_EXPORT const char16_t* get_loaded_ifc_filename(PluginRef h, int32_t index) {
  auto& host = Host(h);
  // Only index 0 answers, with a pointer into LoadedIfcPath; other indexes give null.
  return index == 0 ? host.LoadedIfcPath.c_str() : nullptr;
}

SIM_EXPORT uint32_t get_gui_color(PluginRef h, int32_t which) { return Host(h).GuiColour(which); }

SIM_EXPORT void get_view_rect(PluginRef h, int32_t* left, int32_t* top, int32_t* right,
                              int32_t* bottom) {
  const auto& v = Host(h).View;
  if (left) *left = v.Left;
  if (top) *top = v.Top;
  if (right) *right = v.Right;
  if (bottom) *bottom = v.Bottom;
}

// ---- messages and progress ----

SIM_EXPORT int32_t message_box(PluginRef h, const char16_t* caption, const char16_t* text,
                               int32_t style) {
  auto& host = Host(h);
  // The style is stored with the texts, and the answer is whatever MessageBoxResult was preset to.
  host.Messages.push_back({Text(caption), Text(text), style});
  return host.MessageBoxResult;
}

SIM_EXPORT void show_progress_bar(PluginRef h, bool show, int32_t detail, const char16_t* caption) {
  auto& host = Host(h);
  ++host.ProgressCallCount;
  // The count and visibility change on every call, even once the log is full.
  host.ProgressVisible = show;
  // The log stops at ProgressLogLimit so millions of updates cannot grow it without bound: with a
  // limit of 1000 and 5000 calls, ProgressCallCount is 5000 and the log holds the first 1000.
  if (host.Progress.size() >= host.ProgressLogLimit) return;
  sim::ProgressCall call;
  call.IsShow = true;
  call.Show = show;
  call.Detail = detail;
  call.Caption = Text(caption);
  host.Progress.push_back(std::move(call));
}

SIM_EXPORT int32_t update_progress_bar(PluginRef h, int32_t percent, const char16_t* text,
                                       int32_t detail_percent, const char16_t* detail_text) {
  auto& host = Host(h);
  ++host.ProgressCallCount;
  if (host.Progress.size() >= host.ProgressLogLimit) return 0;
  sim::ProgressCall call;
  call.Percent = percent;
  // A null text is kept as nullopt, so the log shows whether the plug-in passed a text at all.
  call.Text = MaybeText(text);
  call.DetailPercent = detail_percent;
  call.DetailText = MaybeText(detail_text);
  host.Progress.push_back(std::move(call));
  // Always answers 0, whether or not the call was logged.
  return 0;
}

// ---- file dialogs: answered from NextOpenAnswer / NextSaveAnswer, each used once ----

SIM_EXPORT void set_open_dialog_params(PluginRef h, const char16_t* filter, const char16_t* folder) {
  auto& host = Host(h);
  // Only the last parameters are kept, for checks after the dialog.
  host.LastOpenFilter = Text(filter);
  host.LastOpenFolder = Text(folder);
}

SIM_EXPORT bool open_file_dialog(PluginRef h, bool multi) {
  auto& host = Host(h);
  ++host.OpenDialogCount;
  // The answer is consumed: a moved-from optional still holds a value, so reset is needed, and a
  // second dialog without a new answer then returns false.
  host.OpenChosen = std::move(host.NextOpenAnswer);
  host.NextOpenAnswer.reset();
  return host.OpenChosen.has_value();
}

SIM_EXPORT const char16_t* get_open_dialog_file_nr(PluginRef h, int32_t index) {
  auto& host = Host(h);
  // Only the first file answers; the text lives in OpenChosen until the next dialog replaces it.
  return index == 0 && host.OpenChosen ? host.OpenChosen->c_str() : nullptr;
}

SIM_EXPORT void set_save_dialog_params(PluginRef h, const char16_t* filter, const char16_t* folder,
                                       const char16_t* file_name) {
  auto& host = Host(h);
  host.LastSaveFilter = Text(filter);
  host.LastSaveFolder = Text(folder);
  host.LastSaveFileName = Text(file_name);
}

SIM_EXPORT void set_save_dialog_default_extension(PluginRef h, const char16_t* extension) {
  Host(h).LastSaveExtension = Text(extension);
}

SIM_EXPORT bool save_dialog(PluginRef h, bool flag) {
  auto& host = Host(h);
  ++host.SaveDialogCount;
  // Same one-use consumption as open_file_dialog.
  host.SaveChosen = std::move(host.NextSaveAnswer);
  host.NextSaveAnswer.reset();
  return host.SaveChosen.has_value();
}

SIM_EXPORT const char16_t* get_save_dialog_name(PluginRef h) {
  auto& host = Host(h);
  // Null once a dialog was cancelled or before any dialog.
  return host.SaveChosen ? host.SaveChosen->c_str() : nullptr;
}

// Every export has exactly the signature the plug-in calls it with.
#define SIM_CHECK(name) static_assert(std::is_same_v<decltype(name), host_sig::name>, #name);
// A signature that drifts from host_sig fails the build with the export's name; on POSIX select is
// checked under its C++ name sim_select.
SIM_CHECK(on_model_load)
SIM_CHECK(on_selection_change)
SIM_CHECK(create_tab)
SIM_CHECK(create_group)
SIM_CHECK(create_button)
SIM_CHECK(set_button_text)
SIM_CHECK(set_button_image)
SIM_CHECK(set_button_down)
SIM_CHECK(enable_button)
SIM_CHECK(get_all_objects)
SIM_CHECK(get_selected)
SIM_CHECK(get_object_info)
SIM_CHECK(get_object_info2)
SIM_CHECK(get_object_materials)
SIM_CHECK(get_property_sets)
SIM_CHECK(get_properties2)
SIM_CHECK(get_object_properties)
SIM_CHECK(get_object_color)
SIM_CHECK(first_geometry)
SIM_CHECK(get_geometry_color)
SIM_CHECK(set_object_color)
SIM_CHECK(set_object_default_color)
SIM_CHECK(set_object_edge_color)
SIM_CHECK(invalidate)
SIM_CHECK(get_loaded_ifc_filename)
SIM_CHECK(get_gui_color)
SIM_CHECK(message_box)
SIM_CHECK(set_open_dialog_params)
SIM_CHECK(open_file_dialog)
SIM_CHECK(get_open_dialog_file_nr)
SIM_CHECK(set_save_dialog_params)
SIM_CHECK(set_save_dialog_default_extension)
SIM_CHECK(save_dialog)
SIM_CHECK(get_save_dialog_name)
SIM_CHECK(show_progress_bar)
SIM_CHECK(update_progress_bar)
SIM_CHECK(get_view_rect)
#ifdef _WIN32
SIM_CHECK(select)
#else
static_assert(std::is_same_v<decltype(sim_select), host_sig::select>, "select");
#endif
#undef SIM_CHECK
