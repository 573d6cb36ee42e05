// The barrier at every place where the host (or Windows) calls into the plug-in: exports, ribbon
// and event callbacks, window procedures, timers. An exception unwinding into the host's frames
// would end the host with the user's unsaved work, so none may pass; the user is told instead.
#pragma once

#include <new>
#include <utility>

#include "host/host_records.h"

namespace host {

// Tells the user that the operation failed (a bad_alloc as lack of memory, anything else as an
// unexpected error) and hides a progress display the operation may have left shown. Never throws.
void ReportEntryFailure(PluginRef plugin, bool outOfMemory) noexcept;

// Runs `work`; true when it returned normally, false (after ReportEntryFailure) when it threw.
template <class F>
bool RunGuarded(PluginRef plugin, F&& work) noexcept {
  try {
    std::forward<F>(work)();
    return true;
  } catch (const std::bad_alloc&) {
    ReportEntryFailure(plugin, true);
  } catch (...) {
    ReportEntryFailure(plugin, false);
  }
  return false;
}

}  // namespace host
