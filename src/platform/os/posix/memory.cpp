#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/os/os.h"

namespace os {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr size_t kHugePage = size_t{2} << 20;
std::atomic<size_t> g_failFrom{0};
}  // namespace

void FailLargeBlocksFromForTests(size_t bytes) { g_failFrom = bytes; }

void* AllocateLargeBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (const size_t failFrom = g_failFrom.load(std::memory_order_relaxed); failFrom != 0 && bytes >= failFrom)
    throw std::bad_alloc();
  if (kSanitized) {
    // The address sanitizer watches only the blocks of its own allocator.
    if (void* block = std::calloc(1, bytes)) return block;
    throw std::bad_alloc();
  }
  // Huge pages need a huge-page boundary: a larger range is asked for and its ends given back.
  const bool huge = bytes >= kHugePage;
  const size_t asked = huge ? bytes + kHugePage : bytes;
  if (asked < bytes) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  if (!huge) return mapped;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t used = aligned + ((bytes + page - 1) & ~(page - 1));
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (start + asked > used) ::munmap(reinterpret_cast<void*>(used), start + asked - used);
  // Only advice: without it (or with huge pages off) the block is ordinary pages.
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLargeBlock(void* block, size_t bytes) {
  if (!block) return;
  if (kSanitized)
    std::free(block);
  else
    ::munmap(block, bytes == 0 ? 1 : bytes);
}

}  // namespace os
