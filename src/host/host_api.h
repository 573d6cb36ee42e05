// Calling the host viewer. Every host function is looked up by name among the host executable's
// exports when the module is attached; a function the host lacks answers with its default
// (nothing, 0.0 — 1.0 for get_unit_factor — or 0/false/null).
#pragma once

#include <cstdint>
#include <functional>

#include "host/host_records.h"

namespace host {

// Binds the table once per process (a guard makes later calls no-ops).
void BindHostFunctions();

// Fills the table from any lookup, ignoring the guard. Tests use it to play hosts that lack
// some functions; the module entry routine never does.
using ExportLookup = std::function<void*(const char* name)>;
void BindHostTable(const ExportLookup& lookup);

// Number of host functions and whether the named one is bound (diagnostics and tests).
int HostFunctionCount();
bool IsBound(const char* name);

// Typed wrappers of the functions the plug-in calls.
void on_model_load(PluginRef h, HostCallback callback);
void on_selection_change(PluginRef h, HostCallback callback);
uint32_t create_tab(PluginRef h, const char16_t* caption);
uint32_t create_group(PluginRef h, uint32_t tab, const char16_t* caption);
uint32_t create_button(PluginRef h, uint32_t group, HostCallback click);
void set_button_text(PluginRef h, uint32_t id, const char16_t* caption, const char16_t* description);
void set_button_image(PluginRef h, uint32_t id, const char16_t* png_path);
void set_button_down(PluginRef h, uint32_t id, bool down);
void enable_button(PluginRef h, uint32_t id, bool enabled);
int32_t get_all_objects(PluginRef h, uint64_t* ids, int32_t capacity);
int32_t get_selected(PluginRef h, uint64_t* ids, int32_t capacity);
void get_object_info(PluginRef h, const uint64_t* ids, ObjectNameRecord* records, int32_t count);
void get_object_info2(PluginRef h, const uint64_t* ids, ObjectInfoRecord* records, int32_t count);
int32_t get_object_materials(PluginRef h, uint64_t id, MaterialRecord* records, int32_t capacity);
int32_t get_property_sets(PluginRef h, uint64_t id, PropertySetRecord* records, int32_t capacity);
int32_t get_properties2(PluginRef h, const SetKey* key, SetPropertyRecord* records, int32_t capacity);
int32_t get_object_properties(PluginRef h, uint64_t id, int32_t zero, PropertyRecord* records, int32_t capacity);
bool get_object_color(PluginRef h, uint64_t id, uint32_t* colour);
bool first_geometry(PluginRef h, uint64_t id);
void get_geometry_color(PluginRef h, uint32_t* colour, uint32_t* edge_colour);
void set_object_color(PluginRef h, uint64_t id, uint32_t colour, bool flag);
void set_object_default_color(PluginRef h, uint64_t id, bool flag);
void set_object_edge_color(PluginRef h, uint64_t id, uint32_t colour, bool flag);
void select(PluginRef h, uint64_t id, bool selected);
void invalidate(PluginRef h);
const char16_t* get_loaded_ifc_filename(PluginRef h, int32_t index);
uint32_t get_gui_color(PluginRef h, int32_t which);
int32_t message_box(PluginRef h, const char16_t* caption, const char16_t* text, int32_t style);
void set_open_dialog_params(PluginRef h, const char16_t* filter, const char16_t* folder);
bool open_file_dialog(PluginRef h, bool multi);
const char16_t* get_open_dialog_file_nr(PluginRef h, int32_t index);
void set_save_dialog_params(PluginRef h, const char16_t* filter, const char16_t* folder, const char16_t* file_name);
void set_save_dialog_default_extension(PluginRef h, const char16_t* extension);
bool save_dialog(PluginRef h, bool flag);
const char16_t* get_save_dialog_name(PluginRef h);
void show_progress_bar(PluginRef h, bool show, int32_t detail, const char16_t* caption);
int32_t update_progress_bar(PluginRef h, int32_t percent, const char16_t* text, int32_t detail_percent, const char16_t* detail_text);
void get_view_rect(PluginRef h, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

}  // namespace host

// Pass-through wrappers of the other host functions are generated in host_passthrough.h.
