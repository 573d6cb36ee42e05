#include <windows.h>

#include <atomic>
#include <new>

#include "platform/os/os.h"

namespace os {

namespace {
std::atomic<size_t> g_failFrom{0};
}  // namespace

void FailLargeBlocksFromForTests(size_t bytes) { g_failFrom = bytes; }

void* AllocateLargeBlock(size_t bytes) {
  if (const size_t failFrom = g_failFrom.load(std::memory_order_relaxed); failFrom != 0 && bytes >= failFrom)
    throw std::bad_alloc();
  // Committed pages come zeroed and are given their memory when first touched.
  void* block = ::VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
  return block;
}

void FreeLargeBlock(void* block, size_t) {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace os
