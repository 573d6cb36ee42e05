#include "platform/ui/colour_dialog.h"

#include <windows.h>
#include <commdlg.h>

namespace ui {

// The system's colour dialog, with the user's own colours kept between openings.
bool TColorDialog::ExecuteNative() {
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
