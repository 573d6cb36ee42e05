// How a stand-in host drives the plug-in's windows as a user would (for end-to-end runs and
// screenshots). Only a host that exports `korvex_automation_register` gets the entry; the real
// viewer exports no such name, so the product offers nothing to anyone there.
#pragma once

#include <cstddef>

extern "C" {
// Receives the reply text (UTF-8) of one request.
using KorvexReplyFn = void (*)(void* context, const char* utf8, std::size_t size);
// Runs one request line (UTF-8); 1 when it was done, 0 when it was refused (the reply says why).
using KorvexAutomateFn = int (*)(const char* request, KorvexReplyFn reply, void* context);
// Exported by the stand-in host: the plug-in gives its entry at load and null at unload.
using KorvexAutomationRegisterFn = void (*)(KorvexAutomateFn automate);
}
