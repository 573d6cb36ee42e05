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
  const Answer answer = InstalledAnswer();
  if (!answer) return false;
  const std::optional<TColor> chosen = answer(*this);
  if (!chosen) return false;
  SetColor(*chosen);
  return true;
}

}  // namespace ui
