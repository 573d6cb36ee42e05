// The current user's registry on POSIX: a folder per key, a UTF-8 file "<name>.sz" per string
// value. Reading never creates anything; writing creates the key's folders.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace os {

namespace {

// Set only by SetRegistryRootForTests; an empty text means the default root from the environment.
std::string& RootOverride() {
  static std::string root;
  return root;
}

fs::path DefaultRoot() {
  if (const char* dir = std::getenv("KORVEX_REGISTRY_DIR"); dir && *dir) return fs::path(dir);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return fs::path(xdg) / "korvex4d" / "registry";
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the user's password entry; with no home at all the root
  // is an empty path, which KeyFolder refuses, so every registry call then fails.
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home) return {};
  return fs::path(home) / ".config" / "korvex4d" / "registry";
}

// Worked out again on each call, so a changed override or environment takes effect at once.
fs::path Root() {
  return RootOverride().empty() ? DefaultRoot() : fs::path(RootOverride());
}

// A key's folder, or nothing when a segment could leave the store ("..", "/", NUL).
std::optional<fs::path> KeyFolder(const WideString& key) {
  fs::path folder = Root();
  if (folder.empty()) return std::nullopt;
  size_t start = 0;
  // The `<=` also visits the text after the last backslash; empty segments are skipped, so
  // u"Software\\Korvex4D\\" gives <root>/Software/Korvex4D.
  while (start <= key.size()) {
    size_t end = key.find(u'\\', start);
    if (end == WideString::npos) end = key.size();
    const WideString segment = key.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) continue;
    if (segment == u"." || segment == u".." || segment.find(u'/') != WideString::npos ||
        segment.find(u'\0') != WideString::npos)
      return std::nullopt;
    folder /= WideToUtf8(segment);
  }
  return folder;
}

std::optional<fs::path> ValueFile(const WideString& key, const WideString& name) {
  if (name.find(u'/') != WideString::npos || name.find(u'\0') != WideString::npos)
    return std::nullopt;
  auto folder = KeyFolder(key);
  if (!folder) return std::nullopt;
  return *folder / (WideToUtf8(name) + ".sz");
}

}  // namespace

void SetRegistryRootForTests(const std::string& folder) { RootOverride() = folder; }

std::string RegistryRoot() { return Root().string(); }

WideString RegistryReadString(const WideString& key, const WideString& name) {
  const auto file = ValueFile(key, name);
  if (!file) return {};
  std::string bytes;
  // A missing or unreadable value file reads as empty text, while std::bad_alloc from
  // ReadFileBytes passes through.
  if (!ReadFileBytes(Utf8ToWide(file->string()), bytes)) return {};
  return Utf8ToWide(bytes);
}

bool RegistryWriteString(const WideString& key, const WideString& name, const WideString& value) {
  const auto file = ValueFile(key, name);
  if (!file) return false;
  std::error_code ec;
  // The key's folders must exist first, because WriteFileAtomic puts its temporary file beside the
  // value file.
  fs::create_directories(file->parent_path(), ec);
  if (ec) return false;
  return WriteFileAtomic(Utf8ToWide(file->string()), WideToUtf8(value));
}

bool RegistryKeyExists(const WideString& key) {
  const auto folder = KeyFolder(key);
  std::error_code ec;
  // The error_code overload turns an unreadable path into false instead of an exception.
  return folder && fs::is_directory(*folder, ec);
}

bool RegistryHasString(const WideString& key, const WideString& name) {
  const auto file = ValueFile(key, name);
  std::error_code ec;
  return file && fs::is_regular_file(*file, ec);
}

bool RegistryDeleteTree(const WideString& key) {
  const auto folder = KeyFolder(key);
  // An empty key, or one of only backslashes, names the root itself; refusing it keeps a delete
  // from wiping the whole store.
  if (!folder || *folder == Root()) return false;
  std::error_code ec;
  // A key that is not there removes nothing without an error, so the call returns true.
  fs::remove_all(*folder, ec);
  return !ec;
}

}  // namespace os
