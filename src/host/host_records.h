// Records exchanged with the host viewer and the signatures of the host functions that the
// plug-in calls. Shared with the simulated host (tools/host), so both sides agree by construction.
#pragma once

#include <cstddef>
#include <cstdint>

// The opaque plugin handle that the host gives at load and takes as first argument of every call.
using PluginRef = void*;
using HostCallback = void (*)();

// Object info record, filled by get_object_info2.
struct ObjectInfoRecord {
  uint8_t reserved0[40];
  const char16_t* Guid;  // UTF-16 GUID text, or null
};
static_assert(sizeof(ObjectInfoRecord) == 48);
static_assert(offsetof(ObjectInfoRecord, Guid) == 40);

// Object name record, filled by get_object_info (the host fills at most 48 bytes).
struct ObjectNameRecord {
  uint8_t reserved0[24];
  const char* Name;  // 8-bit name, or null
  uint8_t reserved32[16];
};
static_assert(sizeof(ObjectNameRecord) == 48);
static_assert(offsetof(ObjectNameRecord, Name) == 24);

// Property set record, filled by get_property_sets.
struct PropertySetRecord {
  uint8_t reserved0[8];
  const char16_t* Name;
};
static_assert(sizeof(PropertySetRecord) == 16);
static_assert(offsetof(PropertySetRecord, Name) == 8);

// Key of one property set of one object, given to get_properties2.
struct SetKey {
  uint64_t ObjectId;
  int32_t SetIndex;
  int32_t reserved12;
};
static_assert(sizeof(SetKey) == 16);
static_assert(offsetof(SetKey, ObjectId) == 0);
static_assert(offsetof(SetKey, SetIndex) == 8);

// Set property record, filled by get_properties2.
struct SetPropertyRecord {
  uint8_t reserved0[8];
  const char16_t* Name;  // or null
  uint8_t reserved16[16];
  const char* Unit;      // 8-bit, or null
  uint8_t reserved40[8];
};
static_assert(sizeof(SetPropertyRecord) == 48);
static_assert(offsetof(SetPropertyRecord, Name) == 8);
static_assert(offsetof(SetPropertyRecord, Unit) == 32);

// Property record, filled by get_object_properties.
struct PropertyRecord {
  int32_t Kind;  // records of kind 1 are skipped everywhere
  uint8_t reserved4[20];
  const char16_t* Name;       // or null
  uint8_t reserved32[8];
  int32_t ValueType;          // 0 text, 2 integer, 3 boolean, others numeric
  int32_t reserved44;
  const char16_t* TextValue;  // or null
  double NumberValue;
  const char* Unit;           // 8-bit, or null
};
static_assert(sizeof(PropertyRecord) == 72);
static_assert(offsetof(PropertyRecord, Kind) == 0);
static_assert(offsetof(PropertyRecord, Name) == 24);
static_assert(offsetof(PropertyRecord, ValueType) == 40);
static_assert(offsetof(PropertyRecord, TextValue) == 48);
static_assert(offsetof(PropertyRecord, NumberValue) == 56);
static_assert(offsetof(PropertyRecord, Unit) == 64);

// Material record, filled by get_object_materials.
struct MaterialRecord {
  uint8_t reserved0[8];
  const char16_t* Name;
  uint8_t reserved16[8];
};
static_assert(sizeof(MaterialRecord) == 24);
static_assert(offsetof(MaterialRecord, Name) == 8);

// Signatures of the 38 host functions the plug-in calls (plugin handle first).
namespace host_sig {
using on_model_load = void(PluginRef, HostCallback);
using on_selection_change = void(PluginRef, HostCallback);
using create_tab = uint32_t(PluginRef, const char16_t* caption);
using create_group = uint32_t(PluginRef, uint32_t tab, const char16_t* caption);
using create_button = uint32_t(PluginRef, uint32_t group, HostCallback click);
using set_button_text = void(PluginRef, uint32_t id, const char16_t* caption, const char16_t* description);
using set_button_image = void(PluginRef, uint32_t id, const char16_t* png_path);
using set_button_down = void(PluginRef, uint32_t id, bool down);
using enable_button = void(PluginRef, uint32_t id, bool enabled);
using get_all_objects = int32_t(PluginRef, uint64_t* ids, int32_t capacity);
using get_selected = int32_t(PluginRef, uint64_t* ids, int32_t capacity);
using get_object_info = void(PluginRef, const uint64_t* ids, ObjectNameRecord* records, int32_t count);
using get_object_info2 = void(PluginRef, const uint64_t* ids, ObjectInfoRecord* records, int32_t count);
using get_object_materials = int32_t(PluginRef, uint64_t id, MaterialRecord* records, int32_t capacity);
using get_property_sets = int32_t(PluginRef, uint64_t id, PropertySetRecord* records, int32_t capacity);
using get_properties2 = int32_t(PluginRef, const SetKey* key, SetPropertyRecord* records, int32_t capacity);
using get_object_properties = int32_t(PluginRef, uint64_t id, int32_t zero, PropertyRecord* records, int32_t capacity);
using get_object_color = bool(PluginRef, uint64_t id, uint32_t* colour);
using first_geometry = bool(PluginRef, uint64_t id);
using get_geometry_color = void(PluginRef, uint32_t* colour, uint32_t* edge_colour);
using set_object_color = void(PluginRef, uint64_t id, uint32_t colour, bool flag);
using set_object_default_color = void(PluginRef, uint64_t id, bool flag);
using set_object_edge_color = void(PluginRef, uint64_t id, uint32_t colour, bool flag);
using select = void(PluginRef, uint64_t id, bool selected);
using invalidate = void(PluginRef);
using get_loaded_ifc_filename = const char16_t*(PluginRef, int32_t index);
using get_gui_color = uint32_t(PluginRef, int32_t which);
using message_box = int32_t(PluginRef, const char16_t* caption, const char16_t* text, int32_t style);
using set_open_dialog_params = void(PluginRef, const char16_t* filter, const char16_t* folder);
using open_file_dialog = bool(PluginRef, bool multi);
using get_open_dialog_file_nr = const char16_t*(PluginRef, int32_t index);
using set_save_dialog_params = void(PluginRef, const char16_t* filter, const char16_t* folder, const char16_t* file_name);
using set_save_dialog_default_extension = void(PluginRef, const char16_t* extension);
using save_dialog = bool(PluginRef, bool flag);
using get_save_dialog_name = const char16_t*(PluginRef);
using show_progress_bar = void(PluginRef, bool show, int32_t detail, const char16_t* caption);
using update_progress_bar = int32_t(PluginRef, int32_t percent, const char16_t* text, int32_t detail_percent, const char16_t* detail_text);
using get_view_rect = void(PluginRef, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
}  // namespace host_sig
