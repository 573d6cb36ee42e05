/*
 * Keeps the plug-in's automation entry in one global. The exported register function stores
 * whatever pointer the plug-in passes, and a null one takes it back. Automate forwards each
 * request through that entry, and a callback copies the reply into the caller's string.
 */
#include "automation_client.h"

#include "host/automation_abi.h"

#if defined(_WIN32)
#define HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
KorvexAutomateFn g_automate = nullptr;
}

HOST_EXPORT void korvex_automation_register(KorvexAutomateFn automate) { g_automate = automate; }

namespace hostapp {

bool AutomationAvailable() { return g_automate != nullptr; }

bool Automate(const std::string& request, std::string& reply) {
  reply.clear();
  if (!g_automate) {
    reply = "the plug-in offers no automation";
    return false;
  }
  const int ok = g_automate(
      request.c_str(),
      [](void* context, const char* text, std::size_t size) {
        // Each callback call replaces the whole reply, so the last text the plug-in sends is the
        // one kept; if it sends none, the reply stays empty.
        static_cast<std::string*>(context)->assign(text, size);
      },
      &reply);
  return ok != 0;
}

}  // namespace hostapp
