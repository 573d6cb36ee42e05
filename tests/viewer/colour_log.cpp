/*
 * Records a set of nine host functions while forwarding each call to the executable's own export.
 * The constructor rebinds the host function table through Lookup, which hands out a recording
 * wrapper for each of the nine names and the real export for any other name. Every wrapper appends
 * a HostCall to one shared list and calls the export found by the same name. The destructor binds
 * the table back to the real exports and empties the list; Named and the ToString overloads only
 * read it.
 */
#include "colour_log.h"

#include <cstdio>
#include <cstring>

#include "host/host_api.h"
#include "platform/os/os.h"

namespace viewer_test {
namespace {

// One list for every ColourLog; a second log alive at the same time would share it, and either
// log's constructor or destructor would clear it.
std::vector<HostCall> g_calls;

// Finds the export of that name in the main executable. It serves both as the default binding and
// as the target each wrapper forwards to.
void* Real(const char* name) { return os::FindExport(os::MainExecutableModule(), name); }

template <class Sig>
Sig* RealOf(const char* name) {
  return reinterpret_cast<Sig*>(Real(name));
}

// Queries are recorded after forwarding, so Colour holds what the host answered. It is 0 when the
// host did not answer or when no pointer was given.
bool GetObjectColor(PluginRef h, uint64_t id, uint32_t* colour) {
  const bool answered = RealOf<host_sig::get_object_color>("get_object_color")(h, id, colour);
  g_calls.push_back({"get_object_color", id, answered && colour ? *colour : 0, answered});
  return answered;
}
bool FirstGeometry(PluginRef h, uint64_t id) {
  const bool answered = RealOf<host_sig::first_geometry>("first_geometry")(h, id);
  g_calls.push_back({"first_geometry", id, 0, answered});
  return answered;
}
void GetGeometryColor(PluginRef h, uint32_t* colour, uint32_t* edge) {
  RealOf<host_sig::get_geometry_color>("get_geometry_color")(h, colour, edge);
  // Only the first colour is kept; the edge colour is not recorded, and Flag is always false.
  g_calls.push_back({"get_geometry_color", 0, colour ? *colour : 0, false});
}
// Setters are recorded before they are forwarded, with the arguments exactly as the plug-in passed
// them.
void SetObjectColor(PluginRef h, uint64_t id, uint32_t colour, bool flag) {
  g_calls.push_back({"set_object_color", id, colour, flag});
  RealOf<host_sig::set_object_color>("set_object_color")(h, id, colour, flag);
}
void SetObjectEdgeColor(PluginRef h, uint64_t id, uint32_t colour, bool flag) {
  g_calls.push_back({"set_object_edge_color", id, colour, flag});
  RealOf<host_sig::set_object_edge_color>("set_object_edge_color")(h, id, colour, flag);
}
void SetObjectDefaultColor(PluginRef h, uint64_t id, bool flag) {
  g_calls.push_back({"set_object_default_color", id, 0, flag});
  RealOf<host_sig::set_object_default_color>("set_object_default_color")(h, id, flag);
}
int32_t GetSelected(PluginRef h, uint64_t* ids, int32_t capacity) {
  const int32_t n = RealOf<host_sig::get_selected>("get_selected")(h, ids, capacity);
  // The fields are reused here: Id holds the capacity, Colour the count returned, and Flag whether
  // a buffer was given. For example, a call with a null buffer and capacity 0 that returns 3 is
  // logged as id 0, colour 3, flag false.
  g_calls.push_back({"get_selected", static_cast<uint64_t>(capacity), static_cast<uint32_t>(n), ids != nullptr});
  return n;
}
void Select(PluginRef h, uint64_t id, bool selected) {
  g_calls.push_back({"select", id, 0, selected});
  RealOf<host_sig::select>("select")(h, id, selected);
}
void Invalidate(PluginRef h) {
  g_calls.push_back({"invalidate", 0, 0, false});
  RealOf<host_sig::invalidate>("invalidate")(h);
}

void* Lookup(const char* name) {
  struct Entry { const char* name; void* fn; };
  // Each wrapper's address is stored as void*, matching what the binder receives from Real.
  static const Entry kRecorded[] = {
      {"get_object_color", reinterpret_cast<void*>(&GetObjectColor)},
      {"first_geometry", reinterpret_cast<void*>(&FirstGeometry)},
      {"get_geometry_color", reinterpret_cast<void*>(&GetGeometryColor)},
      {"set_object_color", reinterpret_cast<void*>(&SetObjectColor)},
      {"set_object_edge_color", reinterpret_cast<void*>(&SetObjectEdgeColor)},
      {"set_object_default_color", reinterpret_cast<void*>(&SetObjectDefaultColor)},
      {"get_selected", reinterpret_cast<void*>(&GetSelected)},
      {"select", reinterpret_cast<void*>(&Select)},
      {"invalidate", reinterpret_cast<void*>(&Invalidate)},
  };
  // Names are compared in full, so only these nine exact names are recorded.
  for (const Entry& e : kRecorded)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return Real(name);
}

}  // namespace

ColourLog::ColourLog() {
  // Cleared first, so calls left over from an earlier log do not show.
  g_calls.clear();
  host::BindHostTable(Lookup);
}

ColourLog::~ColourLog() {
  // Rebinds to the real exports before clearing, so no call made after this point is recorded.
  host::BindHostTable(Real);
  g_calls.clear();
}

std::vector<HostCall>& ColourLog::Calls() { return g_calls; }

std::vector<HostCall> ColourLog::Named(const std::string& name) const {
  std::vector<HostCall> out;
  for (const HostCall& c : g_calls)
    if (c.Name == name) out.push_back(c);
  return out;
}

std::string ToString(const HostCall& call) {
  // The output is capped at 160 characters by snprintf, which truncates longer names. A typical
  // line reads "set_object_color(id 4, 0x000000FF, 1)".
  char text[160];
  std::snprintf(text, sizeof text, "%s(id %llu, 0x%08X, %d)", call.Name.c_str(),
                static_cast<unsigned long long>(call.Id), call.Colour, call.Flag ? 1 : 0);
  return text;
}

std::string ToString(const std::vector<HostCall>& calls) {
  std::string out;
  // One call per line, each ending in a newline, so a failed EXPECT prints the calls in order.
  for (const HostCall& c : calls) out += ToString(c) + "\n";
  return out;
}

}  // namespace viewer_test
