// Module entry routine: binds the host functions when the library is attached to the process.
#include "host/host_api.h"
#include "shell/plugin_shell.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    host::BindHostFunctions();
    shell::PluginModule = module;
  }
  return TRUE;
}

#else

namespace {
__attribute__((constructor)) void AttachToProcess() {
  host::BindHostFunctions();
  shell::PluginModule = os::ModuleOfAddress(reinterpret_cast<const void*>(&AttachToProcess));
}
}  // namespace

#endif
