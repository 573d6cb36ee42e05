/*
 * Converts paths between WideString and std::filesystem, locates fixture and build files under
 * folders fixed at compile time, and gives each test its own temporary folder. ToFsPath and
 * FromFsPath are the bridge the other helpers go through.
 */
#include "support/test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace testing_support {

WideString NativePath(WideStringView windowsStyle) {
  WideString out(windowsStyle);
  for (auto& c : out)
    if (c == u'\\') c = os::kPathSeparator;
  return out;
}

std::string Narrow(WideStringView text) { return os::WideToUtf8(text); }
WideString Widen(std::string_view utf8) { return os::Utf8ToWide(utf8); }

fs::path ToFsPath(const WideString& path) {
#ifdef _WIN32
  // On Windows, char16_t and wchar_t are both 16 bits, so units are copied one for one.
  return fs::path(std::wstring(path.begin(), path.end()));
#else
  return fs::path(Narrow(path));
#endif
}

WideString FromFsPath(const fs::path& path) {
#ifdef _WIN32
  auto w = path.wstring();
  return WideString(w.begin(), w.end());
#else
  return Widen(path.string());
#endif
}

// Under Wine the build's POSIX folders are seen through drive Z:.
static fs::path SourceTreePath(const char* posixPath) {
#ifdef _WIN32
  // A POSIX path such as /build/x becomes Z:/build/x.
  return fs::path(std::string("Z:") + posixPath);
#else
  return fs::path(posixPath);
#endif
}

WideString FixturePath(std::string_view relative) {
  fs::path p = SourceTreePath(KORVEX_FIXTURES_DIR) / fs::path(std::string(relative));
  // make_preferred turns the '/' separators of relative into the native separator.
  return FromFsPath(p.make_preferred());
}

WideString BuildPath(std::string_view relative) {
  fs::path p = SourceTreePath(KORVEX_BINARY_DIR) / fs::path(std::string(relative));
  return FromFsPath(p.make_preferred());
}

TempDir::TempDir() {
  // The counter separates folders created within one clock tick; being atomic, simultaneous
  // constructions still draw distinct numbers.
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = fs::temp_directory_path() /
          ("korvex-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

WideString TempDir::Wide() const { return FromFsPath(path_); }

WideString TempDir::File(std::string_view relative) const {
  return FromFsPath((path_ / fs::path(std::string(relative))).make_preferred());
}

WideString TempDir::Write(std::string_view relative, std::string_view bytes) const {
  fs::path p = (path_ / fs::path(std::string(relative))).make_preferred();
  // The parent of a top-level file is path_ itself, which already exists.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return FromFsPath(p);
}

std::string ReadAll(const WideString& path) {
  std::ifstream in(ToFsPath(path), std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened extracts nothing, so the result is an empty string.
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
