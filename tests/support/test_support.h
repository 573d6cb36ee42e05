// Shared helpers of the test programs.
#pragma once

#include <filesystem>
#include <string>

#include "platform/wide.h"

namespace testing_support {

// A path written with '\' (as in the system's own examples) in the build's separator.
WideString NativePath(WideStringView windowsStyle);
// Absolute path of a file under tests/fixtures, given with '/' separators.
WideString FixturePath(std::string_view relative);
// Absolute path of a file in the build folder (the built library, korvex-host, ...).
WideString BuildPath(std::string_view relative);
// Narrow/wide conversions for assertions and file set-up (UTF-8).
std::string Narrow(WideStringView text);
WideString Widen(std::string_view utf8);
std::filesystem::path ToFsPath(const WideString& path);
WideString FromFsPath(const std::filesystem::path& path);

// A fresh, empty folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  WideString Wide() const;                                    // the folder itself
  WideString File(std::string_view relative) const;           // a path inside it ('/' separators)
  // Writes bytes to a file inside (creating folders) and gives its path.
  WideString Write(std::string_view relative, std::string_view bytes) const;
 private:
  std::filesystem::path path_;
};

std::string ReadAll(const WideString& path);

}  // namespace testing_support
