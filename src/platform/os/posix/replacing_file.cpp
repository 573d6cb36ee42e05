// Writing beside the target on POSIX: a new file in the same folder, renamed over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/os/os.h"
#include "platform/os/replacing_file.h"

namespace os {

namespace {

int Fd(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1; }
void* Handle(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1); }

std::string Native(const WideString& path) {
  if (path.empty() || path.find(u'\0') != WideString::npos) return {};
  return WideToUtf8(path);
}

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const WideString& path) {
  Abandon();
  failed_ = false;
  written_ = 0;
  writingOut_ = 0;
  const std::string target = Native(path);
  if (target.empty()) return false;
  struct stat existing {};
  existed_ = ::stat(target.c_str(), &existing) == 0;
  if (existed_ && !S_ISREG(existing.st_mode)) return false;
  // A file the user may not write, or one marked read-only (no write bit for anyone, which
  // root's access check ignores), is refused as Windows refuses a read-only file.
  if (existed_ && ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                   ::access(target.c_str(), W_OK) != 0))
    return false;
  mode_ = existed_ ? (existing.st_mode & 07777) : 0;

  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (existed_) ::fchmod(fd, mode_);
      target_ = path;
      temp_ = Utf8ToWide(temp);
      handle_ = Handle(fd);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (!handle_ || failed_) return false;
  const int fd = Fd(handle_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    written_ += static_cast<unsigned long long>(n);
  }
#if defined(__linux__)
  // Left alone, the kernel keeps every written page in memory until Commit's flush, and only
  // then does the disk start: hand each large stretch to it at once, so that it writes while
  // the rest is being produced. A hint only; its failure changes nothing.
  constexpr unsigned long long kWriteOutEvery = 8 << 20;
  if (written_ - writingOut_ >= kWriteOutEvery) {
    ::sync_file_range(fd, static_cast<off_t>(writingOut_), static_cast<off_t>(written_ - writingOut_),
                      SYNC_FILE_RANGE_WRITE);
    writingOut_ = written_;
  }
#endif
  return true;
}

bool ReplacingFile::Commit() {
  if (!handle_) return false;
  const int fd = Fd(handle_);
  bool ok = !failed_ && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  handle_ = nullptr;
  const std::string temp = WideToUtf8(temp_);
  ok = ok && ::rename(temp.c_str(), WideToUtf8(target_).c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  temp_.clear();
  return ok;
}

void ReplacingFile::Abandon() {
  if (!handle_) return;
  ::close(Fd(handle_));
  handle_ = nullptr;
  ::unlink(WideToUtf8(temp_).c_str());
  temp_.clear();
}

}  // namespace os
