// Saving: the encoding of the output. The XML declaration's encoding, and the conversion of the
// written text into the chosen code page (characters it lacks are found before the text is
// written, so that they become character references).
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/xml/save_encodings.h"
#include "platform/xml/win32/msxml.h"

namespace xml::msxml {

// The data of an XML declaration with its encoding named as given (added when it names none).
WideString WithEncoding(const WideString& data, const WideString& encoding);
// The value of the encoding pseudo-attribute in the data of an XML declaration, or empty.
WideString DeclaredEncoding(const WideString& data);

class Encoder {
 public:
  explicit Encoder(UINT codePage) : codePage_(codePage) {}
  bool Unicode() const {
    return codePage_ == CP_UTF8 || codePage_ == xml::detail::kUtf16LeCodePage ||
           codePage_ == xml::detail::kUtf16BeCodePage;
  }

  // Whether the code units (one character, or a surrogate pair) have bytes in the code page.
  bool CanEncode(const char16_t* units, int count) {
    if (Unicode()) return true;
    if (count == 1) {
      signed char& known = cache_[units[0]];
      if (known < 0) known = Convert(units, count, nullptr) ? 1 : 0;
      return known == 1;
    }
    return Convert(units, count, nullptr);
  }

  bool Encode(const WideString& text, std::string& bytes) {
    if (codePage_ == CP_UTF8) {
      bytes = os::WideToUtf8(text);
      return true;
    }
    if (codePage_ == xml::detail::kUtf16LeCodePage || codePage_ == xml::detail::kUtf16BeCodePage) {
      // UTF-16 is read back by its byte order mark.
      const bool big = codePage_ == xml::detail::kUtf16BeCodePage;
      bytes.reserve(2 + 2 * text.size());
      bytes = big ? "\xFE\xFF" : "\xFF\xFE";
      for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
      }
      return true;
    }
    if (text.size() > static_cast<size_t>(INT_MAX / 4)) return false;
    return Convert(reinterpret_cast<const char16_t*>(text.data()), static_cast<int>(text.size()),
                   &bytes);
  }

 private:
  // Strict conversion: false when a character would become a substitute.
  bool Convert(const char16_t* units, int count, std::string* out) {
    const auto* wide = reinterpret_cast<const wchar_t*>(units);
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultPointer = &usedDefault;
    int size = ::WideCharToMultiByte(codePage_, flags, wide, count, nullptr, 0, nullptr, usedDefaultPointer);
    if (size == 0 && (::GetLastError() == ERROR_INVALID_FLAGS || ::GetLastError() == ERROR_INVALID_PARAMETER)) {
      // Code pages such as UTF-7 and GB18030 take neither the flag nor the question.
      flags = 0;
      usedDefaultPointer = nullptr;
      size = ::WideCharToMultiByte(codePage_, flags, wide, count, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0 || usedDefault) return false;
    if (!out) return true;
    out->assign(static_cast<size_t>(size), '\0');
    return ::WideCharToMultiByte(codePage_, flags, wide, count, out->data(), size, nullptr,
                                 usedDefaultPointer) == size &&
           !usedDefault;
  }

  UINT codePage_;
  std::vector<signed char> cache_ = std::vector<signed char>(65536, -1);
};

}  // namespace xml::msxml
