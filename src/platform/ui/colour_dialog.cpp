// The colour dialog's shared half: an installed answer stands in for the user on both builds
// (tests and the stand-in host's automation); otherwise the backend opens its own dialog.
#include "platform/ui/colour_dialog.h"

namespace ui {
namespace {
TColorDialog::Answer& InstalledAnswer() {
  static TColorDialog::Answer answer;
  return answer;
}
int& Opened() {
  static int count = 0;
  return count;
}
}  // namespace

void TColorDialog::SetAnswer(Answer answer) { InstalledAnswer() = std::move(answer); }
int TColorDialog::OpenCount() { return Opened(); }

bool TColorDialog::Execute() {
  ++Opened();
  if (const Answer answer = InstalledAnswer()) {
    const std::optional<TColor> chosen = answer(*this);
    if (!chosen) return false;
    SetColor(*chosen);
    return true;
  }
  return ExecuteNative();
}

}  // namespace ui
