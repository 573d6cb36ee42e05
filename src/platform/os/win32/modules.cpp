// Modules on Windows: a ModuleHandle is the HMODULE.
#include <windows.h>

#include <vector>

#include "platform/os/os.h"

namespace os {

ModuleHandle MainExecutableModule() { return ::GetModuleHandleW(nullptr); }

void* FindExport(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

// MAX_PATH units first, as almost every path fits; a longer path is read again into a larger
// buffer instead of being cut, which would give a folder that does not exist.
WideString ModuleFileName(ModuleHandle module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(),
                                         static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return WideString(buffer.begin(), buffer.begin() + n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

ModuleHandle ModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  if (!address ||
      !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

}  // namespace os
