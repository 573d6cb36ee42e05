// A host whose update_progress_bar may dispatch other work meanwhile (a model load, say), as a
// real host's progress display can: while a ProgressReentry lives, every such call first runs
// the given action with the call's text.
#pragma once

#include <cstring>
#include <functional>

#include "host/host_api.h"
#include "platform/os/os.h"

namespace testing_support {

class ProgressReentry {
 public:
  explicit ProgressReentry(std::function<void(const char16_t* text)> during) {
    During() = std::move(during);
    host::BindHostTable(&Lookup);
  }
  ~ProgressReentry() {
    host::BindHostTable([](const char* name) { return os::FindExport(os::MainExecutableModule(), name); });
    During() = nullptr;
  }
  ProgressReentry(const ProgressReentry&) = delete;
  ProgressReentry& operator=(const ProgressReentry&) = delete;

 private:
  using UpdateFn = int32_t (*)(PluginRef, int32_t, const char16_t*, int32_t, const char16_t*);
  static std::function<void(const char16_t*)>& During() {
    static std::function<void(const char16_t*)> during;
    return during;
  }
  static int32_t Update(PluginRef h, int32_t percent, const char16_t* text, int32_t detail,
                        const char16_t* detailText) {
    if (During()) During()(text);
    auto real = reinterpret_cast<UpdateFn>(os::FindExport(os::MainExecutableModule(), "update_progress_bar"));
    return real(h, percent, text, detail, detailText);
  }
  static void* Lookup(const char* name) {
    if (!std::strcmp(name, "update_progress_bar")) return reinterpret_cast<void*>(&Update);
    return os::FindExport(os::MainExecutableModule(), name);
  }
};

}  // namespace testing_support
