// The module (the plug-in's DLL, or a test program) that this code is linked into: window
// classes and resources are registered under it.
#pragma once

#include <windows.h>

namespace os::win32 {

HMODULE ThisModule();

}  // namespace os::win32
