// Upper case on Windows: the user's locale's mapping.
#include <windows.h>

#include "platform/os/user_case.h"

namespace os {

WideString UserUpperCase(WideStringView text) {
  WideString out(text);
  // Empty text and text too long for LCMapStringEx's int sizes come back unchanged.
  if (out.empty() || out.size() > 0x7FFFFFFF) return out;
  const int n = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE,
                                reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()),
                                reinterpret_cast<LPWSTR>(out.data()), static_cast<int>(out.size()),
                                nullptr, nullptr, 0);
  // A failed mapping, or one whose result has another length, gives back the text as it was given
  // rather than a partial result.
  if (n != static_cast<int>(out.size())) return WideString(text);
  return out;
}

}  // namespace os
