// Files on POSIX. Paths arrive as UTF-16 and are handed to the system as UTF-8.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/os/os.h"
#include "platform/os/write_faults.h"

namespace os {

namespace {

// Empty (refused) when the path holds a NUL, which would silently name another file.
std::string NativeName(const WideString& path) {
  if (path.find(u'\0') != WideString::npos) return {};
  return WideToUtf8(path);
}

bool IsRegularFile(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file that a path finally names: symbolic links are followed, also to a file that is not
// there yet, so that a save replaces that file and leaves the links in place.
bool FinalTarget(std::string path, std::string& target) {
  if (path.empty()) return false;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = std::move(path);
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) link.insert(0, path, 0, slash + 1);
    path = std::move(link);
  }
  return false;  // a loop of links
}

bool SameRegularFile(int fd, const std::string& name) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// False only when another open file holds the lock; file systems without locks go unlocked.
bool Lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

// Creates the temporary file for this save alone, locked, clearing a stale one first; -1 when
// it cannot, or when a running save holds it.
int ClaimTemporary(const std::string& temp) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (Lock(fd) && SameRegularFile(fd, temp)) return fd;
      ::close(fd);  // another save took it over in between: it goes on, this one stops
      return -1;
    }
    if (errno != EEXIST) return -1;
    const int stale = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (stale < 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    const bool cleared = Lock(stale) && SameRegularFile(stale, temp) &&
                         (::unlink(temp.c_str()) == 0 || errno == ENOENT);
    ::close(stale);
    if (!cleared) return -1;
  }
  return -1;
}

// A rename replaces a file whatever its own permissions say, and root passes every permission
// check: a file marked read-only (no write bit for anyone) or one this user may not write is
// refused here, as Windows refuses a read-only file.
bool MayReplace(const std::string& name, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(name.c_str(), W_OK) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool FileExists(const WideString& path) { return IsRegularFile(NativeName(path)); }

// Only regular files: on Linux a folder opens fine and fails at the first read, and a FIFO
// would block; Windows refuses both at the open, so the builds behave alike.
std::FILE* OpenFileForReading(const WideString& path) {
  const std::string name = NativeName(path);
  if (name.empty()) return nullptr;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

// A save writes "<folder>/.~<16 hex digits>.tmp" beside the file it replaces: the digits come
// from the target's name, so the temporary name stays short whatever the target's length, and a
// save finds the temporary that an interrupted save of the same target left behind. A running
// save holds an exclusive lock on its temporary until it has been renamed or removed; an
// unlocked one is stale and is cleared, a locked one makes this save fail rather than race it.
bool detail::WriteFileAtomicOrThrow(const WideString& path, std::string_view bytes) {
  std::string target;
  if (!FinalTarget(NativeName(path), target)) return false;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return false;  // never replace a folder or a device
  if (exists && !MayReplace(target, existing)) return false;

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string temp =
      folder + ".~" + detail::TemporaryFileStem(std::string_view(target).substr(folder.size())) + ".tmp";
  if (detail::WriteStepFails(WriteStep::CreateTemporary)) return false;
  const int fd = ClaimTemporary(temp);
  if (fd < 0) return false;
  // A second descriptor keeps the lock until the temporary is renamed or removed, so that the
  // first can be closed (and its error seen) before the rename.
  const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);

  // The replacement keeps the permissions of the file it replaces.
  bool ok = lock >= 0 && (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0);
  if (ok && detail::WriteStepFails(WriteStep::Write)) {
    WriteAll(fd, bytes.substr(0, bytes.size() / 2));
    ok = false;
  }
  ok = ok && WriteAll(fd, bytes);
  ok = ok && !detail::WriteStepFails(WriteStep::Flush) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && !detail::WriteStepFails(WriteStep::Close);
  ok = ok && !detail::WriteStepFails(WriteStep::Replace) &&
       ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  if (lock >= 0) ::close(lock);
  return ok;
}

}  // namespace os
