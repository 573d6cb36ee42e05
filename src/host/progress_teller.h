// Progress for long loops: tells the host a state only when it differs from the last one told.
// A table of thousands of works over thousands of days, or an RZK file of hundreds of thousands
// of lines, would otherwise repaint the host's progress display millions of times with the same
// values; the host still sees every distinct state, in order.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wide.h"
#include "host/host_records.h"

class ProgressTeller {
 public:
  explicit ProgressTeller(PluginRef plugin) : plugin_(plugin) {}

  // update_progress_bar with these arguments, unless they equal the last ones told.
  void Tell(int32_t percent, const char16_t* text, int32_t detail, const char16_t* detailText);

 private:
  PluginRef plugin_;
  bool told_ = false;
  int32_t percent_ = 0, detail_ = 0;
  std::optional<WideString> text_, detailText_;
};
