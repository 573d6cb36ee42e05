// A file written in pieces beside its target and put in the target's place only when every
// piece is on disk: a failed or abandoned write leaves an earlier file as it was.
#pragma once

#include <string_view>

#include "platform/wide.h"

namespace os {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // abandons an uncommitted write
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the target cannot be written: a folder, a file held by another program or
  // without write access, or no temporary file can be made in its folder.
  bool Open(const WideString& path);
  bool Write(std::string_view bytes);  // false once any write has failed
  bool Commit();                       // flushes and replaces the target; false on any failure
  void Abandon();                      // removes the temporary file

 private:
  WideString target_;
  WideString temp_;
  void* handle_ = nullptr;  // HANDLE on Windows, file descriptor + 1 on POSIX
  unsigned long long written_ = 0;  // bytes written so far
  unsigned long long writingOut_ = 0;  // of them, bytes already handed to the disk (POSIX)
  bool failed_ = false;
  bool existed_ = false;
  unsigned mode_ = 0;
};

}  // namespace os
