// Files on Windows, through the wide-character API so that any path the user picks works.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/os/os.h"
#include "platform/os/win32/wide_win.h"

namespace os {

using win32::W;

namespace {

constexpr DWORD kNoFile = INVALID_FILE_ATTRIBUTES;

bool ValidPath(const WideString& path) {
  return !path.empty() && path.find(u'\0') == WideString::npos;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() < (1u << 30) ? static_cast<DWORD>(bytes.size()) : (1u << 30);
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool FileExists(const WideString& path) {
  if (!ValidPath(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(W(path));
  return attributes != kNoFile && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenFileForReading(const WideString& path) {
  if (!ValidPath(path)) return nullptr;
  return ::_wfopen(W(path), L"rb");
}

bool WriteFileAtomic(const WideString& path, std::string_view bytes) {
  if (!ValidPath(path)) return false;
  const DWORD existing = ::GetFileAttributesW(W(path));
  if (existing != kNoFile && (existing & FILE_ATTRIBUTE_DIRECTORY)) return false;

  static std::atomic<unsigned> counter{0};
  WideString temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    const std::string suffix =
        ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
    temp = path + WideString(suffix.begin(), suffix.end());
    file = ::CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;

  bool ok = WriteAll(file, bytes) && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  if (ok) {
    // ReplaceFileW keeps the target's attributes and security; a plain move covers a new target
    // and file systems where the replace is refused, and leaves the target untouched on failure.
    ok = (existing != kNoFile &&
          ::ReplaceFileW(W(path), W(temp), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) ||
         ::MoveFileExW(W(temp), W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) {
    // ReplaceFileW can fail after it removed the target; the content then lives only in the
    // temporary file, which is kept rather than lose both.
    const bool targetLost = existing != kNoFile && ::GetFileAttributesW(W(path)) == kNoFile;
    if (!targetLost) ::DeleteFileW(W(temp));
  }
  return ok;
}

}  // namespace os
