// Progress for long loops: tells the host a state only when it differs from the last one told.
// A table of thousands of works over thousands of days, or an RZK file of hundreds of thousands
// of lines, would otherwise repaint the host's progress display millions of times with the same
// values.
//
// A loop that knows about how many steps it makes can say so: a change of the detail value
// alone is then told only once about every hundredth of those steps, so that a whole loop costs
// the host some hundred calls however long it runs. Changes of the main value or of a text are
// always told.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wide.h"
#include "host/host_records.h"

class ProgressTeller {
 public:
  explicit ProgressTeller(PluginRef plugin, uint64_t steps = 0)
      : plugin_(plugin), stride_(steps / 100 > 1 ? steps / 100 : 1) {}

  // One step: update_progress_bar with these arguments, unless they equal the last ones told
  // or only the detail changed within the stride. detailDue tells such a change anyway (the end
  // of a run long enough to have a stride of its own).
  void Tell(int32_t percent, const char16_t* text, int32_t detail, const char16_t* detailText,
            bool detailDue = false) {
    // The common case of a long loop, decided here without a call: no texts, nothing to tell.
    if (told_ && !text && !detailText && !text_ && !detailText_ && percent == percent_ &&
        (detail == detail_ || (!detailDue && sinceTold_ + 1 < stride_))) {
      ++sinceTold_;
      return;
    }
    TellChanged(percent, text, detail, detailText, detailDue);
  }
  // Steps per told change of the detail alone.
  uint64_t Stride() const { return stride_; }
  // How many further steps with this main value, no texts and no detail due would be told
  // nothing whatever their detail: a tight loop may take them without a call each, then Skip.
  uint64_t QuietSteps(int32_t percent) const {
    if (!told_ || text_ || detailText_ || percent != percent_ || sinceTold_ + 1 >= stride_) return 0;
    return stride_ - 1 - sinceTold_;
  }
  void Skip(uint64_t steps) { sinceTold_ += steps; }

 private:
  void TellChanged(int32_t percent, const char16_t* text, int32_t detail,
                   const char16_t* detailText, bool detailDue);

  PluginRef plugin_;
  uint64_t stride_;
  uint64_t sinceTold_ = 0;
  bool told_ = false;
  int32_t percent_ = 0, detail_ = 0;
  std::optional<WideString> text_, detailText_;
};
