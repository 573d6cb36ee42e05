// UTF-16 texts of the plug-in seen as the Windows API's wide strings (wchar_t is 16 bits there).
#pragma once

#include "platform/wide.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

namespace os::win32 {

inline const wchar_t* W(const WideString& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace os::win32
