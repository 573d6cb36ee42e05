// The Win32 backend (being built up): forms and controls as real windows.
#include <windows.h>

#include "platform/os/window_directory.h"
#include "platform/ui/backend.h"

namespace ui {
int RunModalDriver(TForm& form);
}

namespace ui::backend {

void ControlCreated(Control&) {}
void ControlDestroying(Control&) {}
void ControlChanged(Control&, Change) {}
void TimerChanged(TTimer&) {}
void TimerDestroying(TTimer&) {}
void ImageListChanged(TImageList&) {}
void ImageListDestroying(TImageList&) {}
TSize MeasureText(WideStringView text, const TFont& font) {
  return {static_cast<int>(text.size()) * 6, 13};
}
int RunModal(TForm& form) { return RunModalDriver(form); }
TForm* FormOfWindow(os::WindowHandle) { return nullptr; }
bool CaptureWindowToPng(os::WindowHandle, const WideString&) { return false; }

}  // namespace ui::backend
