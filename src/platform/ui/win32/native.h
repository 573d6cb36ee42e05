// Windows' own edit, list box, tree view and combo box behind the widgets TEdit, TListBox,
// TTreeView and TComboBox. The widget keeps the state; these files mirror it into the native
// control and turn the control's notifications into the widget's own setters and user actions.
// The controls come from comctl32 version 6 (visual styles) through an activation context made
// from this module's own manifest: the host process's context is not ours to rely on.
#pragma once

#include <windows.h>

#include "platform/ui/ui.h"

namespace ui::win32 {

bool IsNativeKind(ControlKind kind);

// Creates the native window of an edit, list box, tree view or combo box under `parent` with the
// common styles (child, visible, disabled) already in `style`; false when it could not be made.
bool CreateNativeControl(Control& c, HWND parent, DWORD style);
// A change of the widget's state; false leaves the change to the generic handling (bounds,
// visibility, enabling, focus, hints).
bool NativeControlChanged(Control& c, Change what);
void NativeControlDestroying(Control& c);
// WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* that one of these controls sends to its parent.
bool NativeParentNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The widget of a native control of ours, or null for any other window.
Control* NativeControlOf(HWND window);
// With the last window of the library: the activation context goes too.
void ReleaseNativeResources();

}  // namespace ui::win32
