#pragma once

// The tools' built-in 5 x 7 font for ASCII 0x20..0x7E: one byte per column, lowest bit on top.
// It needs no imaging library, so builds without one (Windows) can draw text too.

#include <cstdint>
#include <string>

namespace font5x7 {

constexpr int kGlyphCount = 95;

// g, j, p, q and y either reach into an eighth row below the others or stay within the seven
// rows (the renderer's captions, whose pictures are drawn that way).
enum class Descenders { Below, Within };

// The five columns of glyph `index` (the character minus 0x20).
const uint8_t* Glyph(int index, Descenders descenders);

// The plain form of a Latin-1 letter U+00C0..U+00FF ("ä" as 'a').
char LatinPlain(char32_t cp);

// Calls put(code point) for each letter of a UTF-8 text; a byte that starts none gives '?'.
template <typename Put>
void ForEachCodePoint(const std::string& utf8, Put put) {
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) {
      put(char32_t('?'));
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra) && i + j < utf8.size(); ++j) {
      const auto d = static_cast<unsigned char>(utf8[i + j]);
      if ((d & 0xC0) != 0x80) break;
      cp = (cp << 6) | (d & 0x3F);
    }
    i += j;
    put(cp);
  }
}

}  // namespace font5x7
