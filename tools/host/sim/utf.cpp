/*
 * Converts text between UTF-8, UTF-16 and code points, putting U+FFFD in place of malformed input.
 * Utf8ToUtf16 first decodes to code points with DecodeUtf8 and then writes each one as UTF-16.
 * Utf16ToUtf8 pairs surrogates itself and encodes with AppendUtf8. BytesToUtf16 widens each byte
 * to one character.
 */
#include "sim/utf.h"

namespace sim {

namespace {
constexpr char32_t kReplacement = 0xFFFD;


// Code points above the BMP are split into a surrogate pair. U+1F600 gives c = 0xF600, so the high
// half is 0xD800 + 0x3D = 0xD83D and the low half is 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(WideString& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}
}  // namespace

// The code point's range picks one to four bytes. U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
// 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte's pattern gives the number of continuation bytes. A stray continuation byte,
    // or a lead of 0xF8 or above, is -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= utf8.size()) break;
      unsigned char n = static_cast<unsigned char>(utf8[i + j]);
      if ((n & 0xC0) != 0x80) break;
      c = (c << 6) | (n & 0x3F);
    }
    // Advancing by j leaves the byte that broke the sequence to be read as a new lead. "E2 41"
    // gives one U+FFFD, then 'A'.
    if (j <= static_cast<size_t>(extra)) {  // truncated sequence
      out += kReplacement;
      i += j;
      continue;
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above 0x10FFFF and
    // surrogates. The whole sequence then becomes a single U+FFFD.
    bool valid = c >= kMin[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    out += valid ? c : kReplacement;
    i += j;
  }
  return out;
}

WideString Utf8ToUtf16(std::string_view utf8) {
  WideString out;
  out.reserve(utf8.size());
  for (char32_t c : DecodeUtf8(utf8)) AppendUtf16(out, c);
  return out;
}

std::string Utf16ToUtf8(WideStringView utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate followed by a low one is combined. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

WideString BytesToUtf16(std::string_view bytes) {
  WideString out;
  out.reserve(bytes.size());
  // Going through unsigned char makes byte 0xE9 become U+00E9 instead of sign-extending.
  for (char b : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(b));
  return out;
}

}  // namespace sim
