// The host function table: one entry per host function, filled once at process attach from the
// host executable's exports, and the wrappers that call through it.
#include "host/host_api.h"

#include <cstring>

#include "platform/os/os.h"
#include "host/host_passthrough.h"

namespace host {
namespace {

// One name per HOST_FUNCTION line of host_functions.def, in that file's order; slot i of g_table
// holds the export found under kNames[i], so the two arrays share one index.
const char* const kNames[] = {
#define HOST_FUNCTION(name, result, use, bools) #name,
#include "host/host_functions.def"
#undef HOST_FUNCTION
};
// Fails the build when the .def list and kHostFunctionCount disagree, so the names and the table
// slots always match in length.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kHostFunctionCount);

// All slots are null until binding, so a wrapper reached before BindHostFunctions, or one for an
// export the host lacks, sees null and returns its fallback.
void* g_table[kHostFunctionCount] = {};
// Set before the lookup runs, so only the first BindHostFunctions call binds and every later call
// returns at once.
bool g_bindingStarted = false;

// Casts a slot to the wrapper's own signature; a null slot stays null, which is the case HOST_CALL
// tests for.
template <class Sig>
Sig* Entry(HostFunctionIndex index) {
  return reinterpret_cast<Sig*>(g_table[index]);
}

}  // namespace

// Gives the raw slot, null when unbound, without checking that the index is inside the table.
void* TableEntry(HostFunctionIndex index) { return g_table[index]; }

void BindHostFunctions() {
  if (g_bindingStarted) return;
  g_bindingStarted = true;
  // Exports are looked up in the process's main executable, which is the host itself, under the
  // names in kNames.
  os::ModuleHandle main = os::MainExecutableModule();
  BindHostTable([main](const char* name) { return os::FindExport(main, name); });
}

// Overwrites every slot whatever g_bindingStarted says, so it can rebind with another lookup; an
// empty lookup clears the whole table and every wrapper then falls back.
void BindHostTable(const ExportLookup& lookup) {
  for (int i = 0; i < kHostFunctionCount; ++i) g_table[i] = lookup ? lookup(kNames[i]) : nullptr;
}

int HostFunctionCount() { return kHostFunctionCount; }

// Linear scan by exact, case-sensitive name; an unknown name gives false, just as a known but
// unbound one does.
bool IsBound(const char* name) {
  for (int i = 0; i < kHostFunctionCount; ++i)
    if (std::strcmp(kNames[i], name) == 0) return g_table[i] != nullptr;
  return false;
}

// A bound function is called with the caller's arguments; a missing one gives the default.
#define HOST_CALL(name, fallback, ...)                                  \
  if (auto* fn = Entry<host_sig::name>(fn_##name)) \
    return fn(__VA_ARGS__);                                           \
  return fallback

// Each wrapper passes its arguments on unchanged; a void wrapper does nothing when unbound, and
// the others return a neutral value such as 0, false or nullptr.
void on_model_load(PluginRef h, HostCallback cb) { HOST_CALL(on_model_load, void(), h, cb); }
void on_selection_change(PluginRef h, HostCallback cb) { HOST_CALL(on_selection_change, void(), h, cb); }
uint32_t create_tab(PluginRef h, const char16_t* caption) { HOST_CALL(create_tab, 0u, h, caption); }
uint32_t create_group(PluginRef h, uint32_t tab, const char16_t* caption) {
  HOST_CALL(create_group, 0u, h, tab, caption);
}
uint32_t create_button(PluginRef h, uint32_t group, HostCallback click) {
  HOST_CALL(create_button, 0u, h, group, click);
}
void set_button_text(PluginRef h, uint32_t id, const char16_t* caption, const char16_t* description) {
  HOST_CALL(set_button_text, void(), h, id, caption, description);
}
void set_button_image(PluginRef h, uint32_t id, const char16_t* png_path) {
  HOST_CALL(set_button_image, void(), h, id, png_path);
}
void set_button_down(PluginRef h, uint32_t id, bool down) { HOST_CALL(set_button_down, void(), h, id, down); }
void enable_button(PluginRef h, uint32_t id, bool enabled) { HOST_CALL(enable_button, void(), h, id, enabled); }
// Unbound, it returns 0 and writes nothing into ids, whatever the capacity.
int32_t get_all_objects(PluginRef h, uint64_t* ids, int32_t capacity) {
  HOST_CALL(get_all_objects, 0, h, ids, capacity);
}
int32_t get_selected(PluginRef h, uint64_t* ids, int32_t capacity) { HOST_CALL(get_selected, 0, h, ids, capacity); }
void get_object_info(PluginRef h, const uint64_t* ids, ObjectNameRecord* records, int32_t count) {
  HOST_CALL(get_object_info, void(), h, ids, records, count);
}
void get_object_info2(PluginRef h, const uint64_t* ids, ObjectInfoRecord* records, int32_t count) {
  HOST_CALL(get_object_info2, void(), h, ids, records, count);
}
int32_t get_object_materials(PluginRef h, uint64_t id, MaterialRecord* records, int32_t capacity) {
  HOST_CALL(get_object_materials, 0, h, id, records, capacity);
}
int32_t get_property_sets(PluginRef h, uint64_t id, PropertySetRecord* records, int32_t capacity) {
  HOST_CALL(get_property_sets, 0, h, id, records, capacity);
}
int32_t get_properties2(PluginRef h, const SetKey* key, SetPropertyRecord* records, int32_t capacity) {
  HOST_CALL(get_properties2, 0, h, key, records, capacity);
}
int32_t get_object_properties(PluginRef h, uint64_t id, int32_t zero, PropertyRecord* records, int32_t capacity) {
  HOST_CALL(get_object_properties, 0, h, id, zero, records, capacity);
}
// Unbound, it returns false and leaves *colour as the caller set it.
bool get_object_color(PluginRef h, uint64_t id, uint32_t* colour) { HOST_CALL(get_object_color, false, h, id, colour); }
bool first_geometry(PluginRef h, uint64_t id) { HOST_CALL(first_geometry, false, h, id); }
// Unbound, both outputs keep the values the caller gave them.
void get_geometry_color(PluginRef h, uint32_t* colour, uint32_t* edge_colour) {
  HOST_CALL(get_geometry_color, void(), h, colour, edge_colour);
}
void set_object_color(PluginRef h, uint64_t id, uint32_t colour, bool flag) {
  HOST_CALL(set_object_color, void(), h, id, colour, flag);
}
void set_object_default_color(PluginRef h, uint64_t id, bool flag) {
  HOST_CALL(set_object_default_color, void(), h, id, flag);
}
void set_object_edge_color(PluginRef h, uint64_t id, uint32_t colour, bool flag) {
  HOST_CALL(set_object_edge_color, void(), h, id, colour, flag);
}
void select(PluginRef h, uint64_t id, bool selected) { HOST_CALL(select, void(), h, id, selected); }
void invalidate(PluginRef h) { HOST_CALL(invalidate, void(), h); }
// Returns nullptr when unbound, as the other text getters here do, so a caller that reads the text
// has to allow for null.
const char16_t* get_loaded_ifc_filename(PluginRef h, int32_t index) {
  HOST_CALL(get_loaded_ifc_filename, nullptr, h, index);
}
uint32_t get_gui_color(PluginRef h, int32_t which) { HOST_CALL(get_gui_color, 0u, h, which); }
// Unbound, it shows nothing and returns 0; ReportEntryFailure goes through this wrapper, so a host
// without this export gives the user no failure message.
int32_t message_box(PluginRef h, const char16_t* caption, const char16_t* text, int32_t style) {
  HOST_CALL(message_box, 0, h, caption, text, style);
}
void set_open_dialog_params(PluginRef h, const char16_t* filter, const char16_t* folder) {
  HOST_CALL(set_open_dialog_params, void(), h, filter, folder);
}
bool open_file_dialog(PluginRef h, bool multi) { HOST_CALL(open_file_dialog, false, h, multi); }
const char16_t* get_open_dialog_file_nr(PluginRef h, int32_t index) {
  HOST_CALL(get_open_dialog_file_nr, nullptr, h, index);
}
void set_save_dialog_params(PluginRef h, const char16_t* filter, const char16_t* folder, const char16_t* file_name) {
  HOST_CALL(set_save_dialog_params, void(), h, filter, folder, file_name);
}
void set_save_dialog_default_extension(PluginRef h, const char16_t* extension) {
  HOST_CALL(set_save_dialog_default_extension, void(), h, extension);
}
bool save_dialog(PluginRef h, bool flag) { HOST_CALL(save_dialog, false, h, flag); }
const char16_t* get_save_dialog_name(PluginRef h) { HOST_CALL(get_save_dialog_name, nullptr, h); }
// ReportEntryFailure calls this with show false to hide a bar a failed operation left open;
// unbound, nothing is hidden.
void show_progress_bar(PluginRef h, bool show, int32_t detail, const char16_t* caption) {
  HOST_CALL(show_progress_bar, void(), h, show, detail, caption);
}
// Unbound, it returns 0 and the host's display is not touched.
int32_t update_progress_bar(PluginRef h, int32_t percent, const char16_t* text, int32_t detail_percent,
                            const char16_t* detail_text) {
  HOST_CALL(update_progress_bar, 0, h, percent, text, detail_percent, detail_text);
}
// Unbound, the four outputs are left exactly as the caller set them, so a caller that needs a
// rectangle must start from values it can use.
void get_view_rect(PluginRef h, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  HOST_CALL(get_view_rect, void(), h, left, top, right, bottom);
}

#undef HOST_CALL

}  // namespace host
