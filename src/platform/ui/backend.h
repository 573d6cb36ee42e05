// What the shared widget code asks of a backend (headless/ or win32/). Only the library's own
// files include this.
#pragma once

#include "platform/ui/ui.h"

namespace ui::backend {

void ControlCreated(Control& control);
void ControlDestroying(Control& control);
void ControlChanged(Control& control, Change what);
void TimerChanged(TTimer& timer);
void TimerDestroying(TTimer& timer);
void ImageListChanged(TImageList& images);
void ImageListDestroying(TImageList& images);
// Size of a text in the font, as the backend's canvas would draw it.
TSize MeasureText(WideStringView text, const TFont& font);
int RunModal(TForm& form);
// The width of a vertical scroll bar beside a control's client area.
int VertScrollBarWidth(const Control& control);
bool CaptureWindowToPng(os::WindowHandle window, const WideString& path);
TForm* FormOfWindow(os::WindowHandle window);
// The outer rectangle of a window on the screen (the owner of a form); false when unknown.
bool OwnerRect(os::WindowHandle window, TRect& rect);

}  // namespace ui::backend
