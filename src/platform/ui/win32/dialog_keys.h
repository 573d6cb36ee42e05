// Dialog keys (Tab, Shift+Tab, Enter, Escape) for the forms of the Win32 backend.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/ui/ui.h"

namespace ui::win32 {

// The controls that Tab walks through, in order.
std::vector<Control*> FocusOrder(TForm& form);
// The control of the form that a window is (or belongs to), or null.
Control* ControlOfWindow(TForm& form, HWND window);
// On showing: the focus to the form's active control, else to its first control.
void FocusFirstControl(TForm& form);
// The keys are watched while a window of the library exists.
void DialogKeysAttach();
void DialogKeysDetach();

}  // namespace ui::win32
