// Upper case on POSIX: the wide mapping of the environment's locale (read once, without touching
// the process's own locale), character by character; surrogates stay as they are.
#include <locale.h>
#include <wctype.h>

#include "platform/os/user_case.h"

namespace os {

WideString UserUpperCase(WideStringView text) {
  static const locale_t user = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!l) l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  WideString out(text);
  for (char16_t& c : out) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const wint_t upper = user ? ::towupper_l(static_cast<wint_t>(c), user)
                              : static_cast<wint_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
  }
  return out;
}

}  // namespace os
