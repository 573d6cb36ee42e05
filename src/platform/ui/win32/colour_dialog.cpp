#include "platform/ui/colour_dialog.h"

#include <windows.h>
#include <commdlg.h>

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

// An installed answer stands in for the user on Windows too (automation and tests).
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
  COLORREF custom[16];
  for (size_t i = 0; i < 16; ++i) custom[i] = CustomColors[i] ? CustomColors[i] : 0xFFFFFF;
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = static_cast<HWND>(Owner ? Owner : ::GetActiveWindow());
  choose.rgbResult = color_;
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_ANYCOLOR | (FullOpen ? CC_FULLOPEN : 0);
  const bool ok = ::ChooseColorW(&choose) != FALSE;
  for (size_t i = 0; i < 16; ++i) CustomColors[i] = custom[i];
  if (ok) SetColor(choose.rgbResult);
  return ok;
}

}  // namespace ui
