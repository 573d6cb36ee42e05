// File operations that both backends share: they only use the backend's own opening.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/os/os.h"
#include "platform/os/write_faults.h"

namespace os {

namespace {
std::atomic<WriteFaultHook> g_writeFaultHook{nullptr};
}  // namespace

void SetWriteFaultHookForTests(WriteFaultHook hook) { g_writeFaultHook.store(hook); }

// Every allocation happens before the temporary file exists, so an exception (allocation
// failure) leaves nothing behind.
bool WriteFileAtomic(const WideString& path, std::string_view bytes) {
  try {
    return detail::WriteFileAtomicOrThrow(path, bytes);
  } catch (...) {
    return false;
  }
}

bool detail::WriteStepFails(WriteStep step) {
  const WriteFaultHook hook = g_writeFaultHook.load();
  return hook && hook(step);
}

std::string detail::TemporaryFileStem(std::string_view fileName) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char c : fileName) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string stem(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) stem[i] = kDigits[hash & 15];
  return stem;
}

bool ReadFileBytes(const WideString& path, std::string& bytes) {
  std::FILE* file = OpenFileForReading(path);
  if (!file) return false;
  bool ok = false;
  try {
    std::string data;
    if (std::fseek(file, 0, SEEK_END) == 0) {
      const long size = std::ftell(file);
      if (size > 0) data.reserve(static_cast<size_t>(size));
      std::rewind(file);
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, n);
    ok = !std::ferror(file);
    if (ok) bytes = std::move(data);
  } catch (...) {
    // No memory for the file: thrown on, so that the caller does not call the file unreadable.
    std::fclose(file);
    throw;
  }
  std::fclose(file);
  return ok;
}

}  // namespace os
