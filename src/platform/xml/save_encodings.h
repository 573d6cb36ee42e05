// Which encoding a save writes, the same rule on both backends.
//
// A save must write only what reads back as the same tree. So:
// 1. The file's declared encoding is kept only when its label is one of those below (letter
//    case aside): encodings that libxml2 and MSXML both read and write alike under that name.
//    Another label (UTF-7, a misspelled or unusual one that a parser happened to accept, an
//    encoding one side lacks) is not repeated: the file is written as UTF-8 and says so.
// 2. Text and attribute values hold characters that the kept encoding lacks as character
//    references. Names, comments and processing instructions cannot: when one of them holds
//    such a character, the file is written as UTF-8 instead.
// 3. Before the target is touched, the written bytes are parsed again and must give the same
//    tree; when the kept encoding fails that, UTF-8 is tried, and when that fails too (a
//    character no XML file may hold), the save fails and the target stays as it was.
// A windows-1251 file with Cyrillic text thus stays windows-1251, byte for byte where unedited.
#pragma once

#include <string_view>

namespace xml::detail {

struct SaveEncoding {
  const char* label;  // lower case
  unsigned codePage;  // Windows' number for it
};

inline constexpr unsigned kUtf8CodePage = 65001;
inline constexpr unsigned kUtf16LeCodePage = 1200;
inline constexpr unsigned kUtf16BeCodePage = 1201;

inline constexpr SaveEncoding kSaveEncodings[] = {
    {"utf-8", kUtf8CodePage},     {"utf-16", kUtf16LeCodePage}, {"utf-16le", kUtf16LeCodePage},
    {"utf-16be", kUtf16BeCodePage}, {"us-ascii", 20127},
    {"windows-1250", 1250},       {"windows-1251", 1251},       {"windows-1252", 1252},
    {"windows-1253", 1253},       {"windows-1254", 1254},       {"windows-1255", 1255},
    {"windows-1256", 1256},       {"windows-1257", 1257},       {"windows-1258", 1258},
    {"iso-8859-1", 28591},        {"iso-8859-2", 28592},        {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},        {"iso-8859-5", 28595},        {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},        {"iso-8859-8", 28598},        {"iso-8859-9", 28599},
    {"iso-8859-13", 28603},       {"iso-8859-15", 28605},
    {"koi8-r", 20866},            {"koi8-u", 21866},            {"ibm866", 866},
    {"cp866", 866},
};

// The entry of a declared label, or null when a save writes UTF-8 instead.
template <class Char>
const SaveEncoding* FindSaveEncoding(std::basic_string_view<Char> label) {
  for (const SaveEncoding& entry : kSaveEncodings) {
    const std::string_view name = entry.label;
    if (name.size() != label.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      Char c = label[i];
      if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - Char('A') + Char('a'));
      same = c == static_cast<Char>(name[i]);
    }
    if (same) return &entry;
  }
  return nullptr;
}

}  // namespace xml::detail
