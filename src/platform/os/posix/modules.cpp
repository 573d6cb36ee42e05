// Modules on POSIX. A ModuleHandle here is a dlopen handle (the main program's is dlopen(null)),
// so FindExport can hand it to dlsym; ModuleOfAddress finds the object holding an address and
// gives its handle without changing the object's reference count.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os/os.h"

namespace os {

namespace {

struct link_map* LinkMapOf(ModuleHandle module) {
  struct link_map* map = nullptr;
  if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

struct link_map* LinkMapOfAddress(const void* address) {
  Dl_info info{};
  struct link_map* map = nullptr;
  if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
    return nullptr;
  return map;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

ModuleHandle MainExecutableModule() { return ::dlopen(nullptr, RTLD_NOW); }

// dlsym also searches the module's dependencies (for the main program: every library of the
// process), whereas GetProcAddress only sees the module's own exports. A host that lacks a host
// function must not be bound to a C library function of the same name (select, for one), so a
// symbol counts only when it lies inside the module asked for.
void* FindExport(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  void* symbol = ::dlsym(module, name);
  if (!symbol) return nullptr;
  struct link_map* owner = LinkMapOf(module);
  return owner && LinkMapOfAddress(symbol) == owner ? symbol : nullptr;
}

WideString ModuleFileName(ModuleHandle module) {
  struct link_map* map = LinkMapOf(module ? module : MainExecutableModule());
  if (!map) return {};
  std::string path;
  if (map == LinkMapOf(MainExecutableModule()) || !map->l_name || !*map->l_name) {
    path = ExecutablePath();
  } else if (char* resolved = ::realpath(map->l_name, nullptr)) {
    path = resolved;
    std::free(resolved);
  } else {
    path = map->l_name;
  }
  return Utf8ToWide(path);
}

ModuleHandle ModuleOfAddress(const void* address) {
  struct link_map* map = LinkMapOfAddress(address);
  if (!map) return nullptr;
  ModuleHandle main = MainExecutableModule();
  if (map == LinkMapOf(main)) return main;
  if (!map->l_name || !*map->l_name) return nullptr;
  ModuleHandle handle = ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
  // NOLOAD still counts a reference; give it back, the object stays loaded regardless.
  if (handle) ::dlclose(handle);
  return handle;
}

}  // namespace os
