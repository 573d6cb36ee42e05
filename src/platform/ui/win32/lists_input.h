// The mouse of the painted push button on Windows.
#pragma once

#include <windows.h>

#include "platform/ui/ui.h"

namespace ui::win32 {
// True when the message was one of theirs and has been handled; result is its result.
bool ListsMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
}
