// UTF-8 <-> UTF-16 for the simulated host. The host keeps its own converters so that it never
// links the plug-in's code (korvex-host loads the real library, which has its own copy).
#pragma once

#include <string>
#include <string_view>

#include "platform/wide.h"

namespace sim {

WideString Utf8ToUtf16(std::string_view utf8);   // invalid sequences become U+FFFD
std::u32string DecodeUtf8(std::string_view utf8); // code points, invalid sequences U+FFFD
void AppendUtf8(std::string& out, char32_t c);
std::string Utf16ToUtf8(WideStringView utf16);   // lone surrogates become U+FFFD
// 8-bit host texts (names, units) as the plug-in sees them: each byte one character.
WideString BytesToUtf16(std::string_view bytes);

}  // namespace sim
