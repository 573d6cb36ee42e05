// File operations that both backends share: they only use the backend's own opening.
#include <cstdio>
#include <string>

#include "platform/os/os.h"

namespace os {

bool ReadFileBytes(const WideString& path, std::string& bytes) {
  std::FILE* file = OpenFileForReading(path);
  if (!file) return false;
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  if (ok) bytes = std::move(data);
  return ok;
}

}  // namespace os
