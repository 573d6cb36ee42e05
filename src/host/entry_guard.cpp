#include "host/entry_guard.h"

#include "host/host_api.h"
#include "host/messages.h"

namespace host {

void ReportEntryFailure(PluginRef plugin, bool outOfMemory) noexcept {
  // Fixed texts, no allocation: the failure may itself have been the lack of memory.
  host::show_progress_bar(plugin, false, 0, nullptr);
  host::message_box(plugin, u"Error",
                    outOfMemory ? u"Not enough memory to complete the operation.\n"
                                  u"The operation was stopped; the plug-in keeps working."
                                : u"The operation stopped on an unexpected error.\n"
                                  u"The plug-in keeps working.",
                    kStyleError);
}

}  // namespace host
