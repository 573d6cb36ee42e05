// Writing beside the target on Windows: a new file in the same folder, then ReplaceFileW (which
// keeps the target's attributes and security) or a move for a new target.
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/os/os.h"
#include "platform/os/replacing_file.h"
#include "platform/os/win32/wide_win.h"

namespace os {

using win32::W;

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const WideString& path) {
  Abandon();
  failed_ = false;
  if (path.empty() || path.find(u'\0') != WideString::npos) return false;
  const DWORD attributes = ::GetFileAttributesW(W(path));
  existed_ = attributes != INVALID_FILE_ATTRIBUTES;
  if (existed_ && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return false;
  if (existed_) {
    // A file that another program holds open without sharing its writing, or a read-only one,
    // is refused before any work, as opening it for writing would be.
    HANDLE probe = ::CreateFileW(W(path), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(probe);
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix =
        ".part" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
    WideString temp = path + WideString(suffix.begin(), suffix.end());
    HANDLE file = ::CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      target_ = path;
      temp_ = std::move(temp);
      handle_ = file;
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (!handle_ || failed_) return false;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() < (1u << 30) ? static_cast<DWORD>(bytes.size()) : (1u << 30);
    DWORD written = 0;
    if (!::WriteFile(static_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (!handle_) return false;
  bool ok = !failed_ && ::FlushFileBuffers(static_cast<HANDLE>(handle_));
  ok = ::CloseHandle(static_cast<HANDLE>(handle_)) && ok;
  handle_ = nullptr;
  if (ok) {
    ok = (existed_ && ::ReplaceFileW(W(target_), W(temp_), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
         ::MoveFileExW(W(temp_), W(target_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) {
    // ReplaceFileW can fail after removing the target; the content then lives only in the
    // temporary file, which is kept rather than lose both.
    const bool targetLost =
        existed_ && ::GetFileAttributesW(W(target_)) == INVALID_FILE_ATTRIBUTES;
    if (!targetLost) ::DeleteFileW(W(temp_));
  }
  temp_.clear();
  return ok;
}

void ReplacingFile::Abandon() {
  if (!handle_) return;
  ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  ::DeleteFileW(W(temp_));
  temp_.clear();
}

}  // namespace os
