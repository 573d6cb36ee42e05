/*
 * Slow path of Tell: compares the arguments and texts with the last state told, then counts a
 * quiet step or keeps and sends the new state.
 */
#include "host/progress_teller.h"

#include "host/host_api.h"

namespace {

// A null text equals only an absent kept text.
bool Same(const char16_t* text, const std::optional<WideString>& kept) {
  if (!text) return !kept;
  return kept && *kept == text;
}

void Keep(const char16_t* text, std::optional<WideString>& kept) {
  if (text)
    kept = text;
  else
    kept.reset();
}

}  // namespace

void ProgressTeller::TellChanged(int32_t percent, const char16_t* text, int32_t detail,
                                 const char16_t* detailText, bool detailDue) {
  const bool sameMain =
      told_ && percent == percent_ && Same(text, text_) && Same(detailText, detailText_);
  // With stride 5, a detail-only change is skipped at sinceTold_ 3 (3+1<5) and told at 4.
  if (sameMain && (detail == detail_ || (!detailDue && sinceTold_ + 1 < stride_))) {
    ++sinceTold_;
    return;
  }
  sinceTold_ = 0;
  told_ = true;
  percent_ = percent;
  detail_ = detail;
  Keep(text, text_);
  Keep(detailText, detailText_);
  host::update_progress_bar(plugin_, percent, text, detail, detailText);
}
