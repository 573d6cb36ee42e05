// Limits that both XML backends apply to a file before and while parsing it. File size itself is
// no limit: schedules of 100 MB and more are real. What is bounded is what no schedule holds and
// what would let a small or damaged file cost unbounded time or memory in the readers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace xml::detail {

// Element nesting. Schedules nest a handful of levels; the readers walk trees recursively.
constexpr int kMaxElementDepth = 256;

// Longest stretch of the file without a '<'. Attribute values and text cannot hold a raw '<',
// so this bounds every single value, text and tag; the readers copy and split such values whole.
constexpr size_t kMaxMarkupFreeRun = 10'000'000;

inline bool MarkupRunsWithinLimit(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const size_t left = static_cast<size_t>(end - p);
    const void* next = std::memchr(p, '<', left < kMaxMarkupFreeRun + 1 ? left : kMaxMarkupFreeRun + 1);
    if (!next) return left <= kMaxMarkupFreeRun;
    p = static_cast<const char*>(next) + 1;
  }
  return true;
}

}  // namespace xml::detail
