// Decoding in a code page named by its Windows number, whatever the system's own: the ANSI
// decoder's two backends are checked against the same table with every code page Windows can
// have as its ANSI code page.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/wide.h"

namespace os {

// 874, 932, 936, 949, 950, 1250 to 1258, and 65001 (UTF-8).
inline constexpr uint32_t kAnsiCodePages[] = {874,  932,  936,  949,  950,  1250, 1251, 1252,
                                              1253, 1254, 1255, 1256, 1257, 1258, 65001};

// As AnsiToWide would decode the bytes with that code page as the ANSI code page. Bytes that
// are invalid or cut short become a replacement character; the text around them is kept.
WideString CodePageToWide(uint32_t codePage, std::string_view bytes);

}  // namespace os
