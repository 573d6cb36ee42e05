// The table index of every host function, and pass-through wrappers for the host functions the
// plug-in does not call itself: each forwards its arguments unchanged, or gives the default of
// its result kind when the host lacks the function.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host_records.h"

namespace host {

enum HostFunctionIndex : int {
#define HOST_FUNCTION(name, kind, use) fn_##name,
#include "host/host_functions.def"
#undef HOST_FUNCTION
  kHostFunctionCount
};

void* TableEntry(HostFunctionIndex index);

namespace detail {
// Integer, id, bool and pointer results all come back in the same register; a pass-through
// caller reads them as a pointer-sized integer.
using ValueResult = std::intptr_t;

template <class... A>
void CallVoid(HostFunctionIndex index, A... args) {
  if (auto* fn = reinterpret_cast<void (*)(A...)>(TableEntry(index))) fn(args...);
}
template <class... A>
double CallFloat(HostFunctionIndex index, double fallback, A... args) {
  if (auto* fn = reinterpret_cast<double (*)(A...)>(TableEntry(index))) return fn(args...);
  return fallback;
}
template <class... A>
ValueResult CallValue(HostFunctionIndex index, A... args) {
  if (auto* fn = reinterpret_cast<ValueResult (*)(A...)>(TableEntry(index))) return fn(args...);
  return 0;
}
constexpr double FloatDefault(std::string_view name) { return name == "get_unit_factor" ? 1.0 : 0.0; }
}  // namespace detail

#define HOST_PASS_VOID(name) \
  template <class... A>      \
  void name(A... args) { detail::CallVoid(fn_##name, args...); }
#define HOST_PASS_FLOAT(name) \
  template <class... A>       \
  double name(A... args) { return detail::CallFloat(fn_##name, detail::FloatDefault(#name), args...); }
#define HOST_PASS_VALUE(name) \
  template <class... A>       \
  detail::ValueResult name(A... args) { return detail::CallValue(fn_##name, args...); }
#define HOST_WRAP_PASS(name, kind) HOST_PASS_##kind(name)
#define HOST_WRAP_TYPED(name, kind)
#define HOST_FUNCTION(name, kind, use) HOST_WRAP_##use(name, kind)
#include "host/host_functions.def"
#undef HOST_FUNCTION
#undef HOST_WRAP_TYPED
#undef HOST_WRAP_PASS
#undef HOST_PASS_VALUE
#undef HOST_PASS_FLOAT
#undef HOST_PASS_VOID

}  // namespace host
