// Files on Windows, through the wide-character API so that any path the user picks works.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/os.h"
#include "platform/os/write_faults.h"
#include "platform/os/win32/wide_win.h"

namespace os {

using win32::W;

namespace {

constexpr DWORD kNoFile = INVALID_FILE_ATTRIBUTES;

bool ValidPath(const WideString& path) {
  return !path.empty() && path.find(u'\0') == WideString::npos;
}

// The absolute path in the system's long form (\\?\...), which MAX_PATH does not bound.
WideString LongPath(const WideString& path) {
  if (path.compare(0, 4, u"\\\\?\\") == 0 || path.compare(0, 4, u"\\\\.\\") == 0) return path;
  const DWORD size = ::GetFullPathNameW(W(path), 0, nullptr, nullptr);
  if (size == 0) return path;
  WideString full(size, u'\0');
  const DWORD length = ::GetFullPathNameW(W(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  if (full.compare(0, 2, u"\\\\") == 0) return u"\\\\?\\UNC\\" + full.substr(2);
  return u"\\\\?\\" + full;
}

WideString FinalPathOf(HANDLE handle) {
  // The longest path the system knows, at once: not every version reports the size it needs.
  WideString path(32768, u'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(
      handle, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()),
      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path;
}

HANDLE OpenForPath(const WideString& path) {
  return ::CreateFileW(W(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The file that a path finally names, in long form: a symbolic link or junction is followed, so
// that a save replaces the file it names and leaves it in place; a link that names nothing is
// refused. Links among the folders are resolved through the folder's final path.
bool FinalTarget(const WideString& path, WideString& target, bool& exists) {
  const WideString full = LongPath(path);
  const DWORD attributes = ::GetFileAttributesW(W(full));
  exists = attributes != kNoFile;
  if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const HANDLE handle = OpenForPath(full);
    if (handle == INVALID_HANDLE_VALUE) return false;
    target = FinalPathOf(handle);
    ::CloseHandle(handle);
    return !target.empty();
  }
  const size_t slash = full.rfind(u'\\');
  if (slash == WideString::npos || slash + 1 == full.size()) return false;
  const HANDLE folder = OpenForPath(full.substr(0, slash));
  if (folder == INVALID_HANDLE_VALUE) return false;
  target = FinalPathOf(folder);
  ::CloseHandle(folder);
  if (target.empty()) return false;
  if (target.back() != u'\\') target += u'\\';
  target += full.substr(slash + 1);
  return true;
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
  const DWORD attributes = ::GetFileAttributesW(W(LongPath(path)));
  return attributes != kNoFile && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenFileForReading(const WideString& path) {
  if (!ValidPath(path)) return nullptr;
  return ::_wfopen(W(LongPath(path)), L"rb");
}

// A save writes "<folder>\~<16 hex digits>.tmp" beside the file it replaces: the digits come
// from the target's name, so the temporary name stays short whatever the target's length, and a
// save clears the temporary that an interrupted save of the same target left behind. A running
// save holds its temporary open without sharing, so it can be neither cleared nor reused.
bool detail::WriteFileAtomicOrThrow(const WideString& path, std::string_view bytes) {
  if (!ValidPath(path)) return false;
  WideString target;
  bool exists = false;
  if (!FinalTarget(path, target, exists)) return false;
  if (exists) {
    // A read-only file is refused before any work: ReplaceFileW and the move would otherwise
    // replace it on some systems (Wine among them).
    const DWORD attributes = ::GetFileAttributesW(W(target));
    if (attributes == kNoFile || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
      return false;
  }
  const size_t slash = target.rfind(u'\\');
  const std::string stem = detail::TemporaryFileStem(os::WideToUtf8(target.substr(slash + 1)));
  const WideString temp =
      target.substr(0, slash + 1) + u"~" + WideString(stem.begin(), stem.end()) + u".tmp";

  if (detail::WriteStepFails(WriteStep::CreateTemporary)) return false;
  ::DeleteFileW(W(temp));  // left by an interrupted save; refused while a running save holds it
  HANDLE file = ::CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;

  bool ok = true;
  if (detail::WriteStepFails(WriteStep::Write)) {
    WriteAll(file, bytes.substr(0, bytes.size() / 2));
    ok = false;
  }
  ok = ok && WriteAll(file, bytes);
  ok = ok && !detail::WriteStepFails(WriteStep::Flush) && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  ok = ok && !detail::WriteStepFails(WriteStep::Close);
  ok = ok && !detail::WriteStepFails(WriteStep::Replace);
  if (ok) {
    // ReplaceFileW keeps the target's attributes and security; a plain move covers a new target
    // and file systems where the replace is refused, and leaves the target untouched on failure.
    ok = (exists && ::ReplaceFileW(W(target), W(temp), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                   nullptr, nullptr)) ||
         ::MoveFileExW(W(temp), W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) {
    // ReplaceFileW can fail after it removed the target; the content then lives only in the
    // temporary file, which is kept rather than lose both.
    const bool targetLost = exists && ::GetFileAttributesW(W(target)) == kNoFile;
    if (!targetLost) ::DeleteFileW(W(temp));
  }
  return ok;
}

}  // namespace os
