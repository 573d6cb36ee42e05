// The table index of every host function, and pass-through wrappers for the host functions the
// plug-in does not call itself: each forwards its arguments, bool positions as bool, and reads
// the result at its own type, or gives the default of that type when the host lacks the function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/host_records.h"

namespace host {

enum HostFunctionIndex : int {
#define HOST_FUNCTION(name, result, use, bools) fn_##name,
#include "host/host_functions.def"
#undef HOST_FUNCTION
  kHostFunctionCount
};

void* TableEntry(HostFunctionIndex index);

namespace detail {

// Bit n of a bool mask: parameter position n (the plugin handle is position 1) is a bool.
enum : uint32_t { P2 = 1u << 2, P3 = 1u << 3, P4 = 1u << 4 };

using ResultVOID = void;
using ResultFLOAT = double;
using ResultBOOL = bool;
using ResultI32 = int32_t;
using ResultU32 = uint32_t;
using ResultI64 = int64_t;
using ResultU64 = uint64_t;
using ResultTEXT = const char16_t*;
using ResultPTR = void*;

// The argument at 0-based index I, converted to bool when its position is a bool parameter.
template <uint32_t Bools, std::size_t I, class T>
auto PassArg(T value) {
  if constexpr (((Bools >> (I + 1)) & 1u) != 0)
    return static_cast<bool>(value);
  else
    return value;
}

template <class R, uint32_t Bools, class... A, std::size_t... I>
R Call(HostFunctionIndex index, R fallback, std::index_sequence<I...>, A... args) {
  using Fn = R (*)(decltype(PassArg<Bools, I>(args))...);
  if (auto* fn = reinterpret_cast<Fn>(TableEntry(index))) return fn(PassArg<Bools, I>(args)...);
  return fallback;
}

template <uint32_t Bools, class... A, std::size_t... I>
void CallVoid(HostFunctionIndex index, std::index_sequence<I...>, A... args) {
  using Fn = void (*)(decltype(PassArg<Bools, I>(args))...);
  if (auto* fn = reinterpret_cast<Fn>(TableEntry(index))) fn(PassArg<Bools, I>(args)...);
}

// Also instantiated for void results: a wrapper's unused branch names it, and clang checks the
// branch since its type does not depend on the wrapper's arguments.
template <class R>
constexpr R Fallback(std::string_view name) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_same_v<R, double>)
    return name == "get_unit_factor" ? 1.0 : 0.0;
  else
    return R{};
}

}  // namespace detail

#define HOST_WRAP_PASS(name, result, bools)                                                        \
  template <class... A>                                                                            \
  detail::Result##result name(A... args) {                                                         \
    using R = detail::Result##result;                                                              \
    using namespace detail;                                                                        \
    if constexpr (std::is_void_v<R>)                                                               \
      detail::CallVoid<(bools)>(fn_##name, std::index_sequence_for<A...>{}, args...);              \
    else                                                                                           \
      return detail::Call<R, (bools)>(fn_##name, detail::Fallback<R>(#name),                       \
                                      std::index_sequence_for<A...>{}, args...);                   \
  }
#define HOST_WRAP_TYPED(name, result, bools)
#define HOST_FUNCTION(name, result, use, bools) HOST_WRAP_##use(name, result, bools)
#include "host/host_functions.def"
#undef HOST_FUNCTION
#undef HOST_WRAP_TYPED
#undef HOST_WRAP_PASS

}  // namespace host
