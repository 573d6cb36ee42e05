// The current user's registry on Windows. Keys come as "Software\Company\" with a trailing
// backslash, which the API does not take.
#include <windows.h>

#include <vector>

#include "platform/os/os.h"
#include "platform/os/win32/wide_win.h"

namespace os {

using win32::W;

namespace {

constexpr REGSAM kRead = KEY_READ;    // 0x20019
constexpr REGSAM kWrite = KEY_WRITE;  // 0x20006

WideString ApiKey(const WideString& key) {
  WideString out = key;
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

class Key {
 public:
  ~Key() {
    if (handle_) ::RegCloseKey(handle_);
  }
  bool Open(const WideString& key) {
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, W(ApiKey(key)), 0, kRead, &handle_) ==
           ERROR_SUCCESS;
  }
  bool Create(const WideString& key) {
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, W(ApiKey(key)), 0, nullptr, 0, kWrite, nullptr,
                             &handle_, nullptr) == ERROR_SUCCESS;
  }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

}  // namespace

void SetRegistryRootForTests(const std::string&) {}

std::string RegistryRoot() { return {}; }

WideString RegistryReadString(const WideString& key, const WideString& name) {
  Key k;
  if (!k.Open(key)) return {};
  // The value may change between the size query and the read; ask again until it fits.
  std::vector<BYTE> data(256);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    const LONG rc = ::RegQueryValueExW(k.get(), W(name), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + 2);
      continue;
    }
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    // REG_SZ data need not end with a NUL, nor have an even size.
    WideString value(size / 2, u'\0');
    for (size_t i = 0; i < value.size(); ++i)
      value[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    return value;
  }
  return {};
}

bool RegistryWriteString(const WideString& key, const WideString& name, const WideString& value) {
  Key k;
  if (!k.Create(key)) return false;
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
  return ::RegSetValueExW(k.get(), W(name), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()), size) == ERROR_SUCCESS;
}

bool RegistryKeyExists(const WideString& key) {
  Key k;
  return k.Open(key);
}

bool RegistryHasString(const WideString& key, const WideString& name) {
  Key k;
  DWORD type = 0;
  return k.Open(key) &&
         ::RegQueryValueExW(k.get(), W(name), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_SZ;
}

bool RegistryDeleteTree(const WideString& key) {
  const WideString path = ApiKey(key);
  if (path.empty()) return false;
  const LONG rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, W(path));
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return false;
  // RegDeleteTreeW empties the key; the key itself goes with RegDeleteKeyW.
  const LONG rc2 = ::RegDeleteKeyW(HKEY_CURRENT_USER, W(path));
  return rc2 == ERROR_SUCCESS || rc2 == ERROR_FILE_NOT_FOUND;
}

}  // namespace os
