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

// The same check for a file read in pieces: Feed each piece in order.
class MarkupRunCheck {
 public:
  bool Feed(std::string_view bytes) {
    const char* p = bytes.data();
    const size_t n = bytes.size();
    if (n == 0) return true;
    if (n <= kMaxMarkupFreeRun) {
      // A run inside a piece this short is within the limit: only the runs that cross into
      // it from before, and on out of it, need counting.
      const void* first = std::memchr(p, '<', n);
      if (!first) {
        run_ += n;
        return run_ <= kMaxMarkupFreeRun;
      }
      if (run_ + static_cast<size_t>(static_cast<const char*>(first) - p) > kMaxMarkupFreeRun) return false;
#ifdef __GLIBC__
      const char* last = static_cast<const char*>(memrchr(p, '<', n));
#else
      const char* last = p + n - 1;
      while (*last != '<') --last;
#endif
      run_ = static_cast<size_t>(p + n - 1 - last);
      return true;
    }
    const char* const end = p + n;
    while (p < end) {
      const size_t left = static_cast<size_t>(end - p);
      const size_t allowed = kMaxMarkupFreeRun - run_;
      const void* next = std::memchr(p, '<', left < allowed + 1 ? left : allowed + 1);
      if (!next) {
        if (left > allowed) return false;
        run_ += left;
        return true;
      }
      p = static_cast<const char*>(next) + 1;
      run_ = 0;
    }
    return true;
  }

 private:
  size_t run_ = 0;  // bytes since the last '<'
};

inline bool MarkupRunsWithinLimit(std::string_view bytes) { return MarkupRunCheck().Feed(bytes); }

}  // namespace xml::detail
