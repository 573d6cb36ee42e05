#include <windows.h>

#include <new>

#include "platform/os/os.h"

namespace os {

void* AllocateLargeBlock(size_t bytes) {
  void* block = ::VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
  return block;
}

void FailLargeBlocksFromForTests(size_t) {}

void FreeLargeBlock(void* block, size_t) {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace os
