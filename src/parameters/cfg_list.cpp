// Reading and writing parameter lists.
#include "parameters/cfg_list.h"

#include <cstdio>

#include "platform/os/os.h"

namespace {

// Pairs the bytes into UTF-16 units in the given byte order, without checking surrogates; an odd
// last byte becomes U+FFFD. For example, the bytes 41 00 read little-endian give u'A', and read
// big-endian they give U+4100.
WideString Utf16ToWide(std::string_view bytes, bool bigEndian) {
  WideString out;
  out.reserve(bytes.size() / 2 + 1);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t pairs = bytes.size() / 2;
  for (size_t i = 0; i < pairs; ++i, p += 2) {
    out.push_back(static_cast<char16_t>(bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]));
  }
  if (bytes.size() % 2) out.push_back(u'\xFFFD');  // a lone last byte
  return out;
}

// Writes each unit as two bytes, the high byte first when bigEndian. This is the inverse of
// Utf16ToWide for text of even length.
void AppendUtf16(std::string& out, WideStringView text, bool bigEndian) {
  for (const char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
  }
}

// True when the bytes begin with any of the three marks that ParseCfgBytes recognizes.
bool StartsWithMark(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
         bytes.substr(0, 2) == "\xFE\xFF";
}

}  // namespace

std::vector<WideString> ParseCfgBytes(std::string_view bytes, CfgEncoding& encoding) {
  WideString text;
  // The mark is cut off before decoding, so it never becomes part of the first entry.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = CfgEncoding::Utf8;
    text = os::Utf8ToWide(bytes.substr(3));
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = CfgEncoding::Utf16Le;
    text = Utf16ToWide(bytes.substr(2), false);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = CfgEncoding::Utf16Be;
    text = Utf16ToWide(bytes.substr(2), true);
  } else {
    encoding = CfgEncoding::Ansi;
    text = os::AnsiToWide(bytes);
  }

  std::vector<WideString> entries;
  size_t start = 0;
  const size_t n = text.size();
  // CR LF counts as one line end. For example, "a\r\nb\n\nc" gives "a", "b", "" and "c": the LF
  // after the first CR is skipped, and the lone LF gives an empty entry.
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    entries.emplace_back(text, start, i - start);
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A file that ends with a line break adds no empty last entry, so the output of CfgBytes reads
  // back as the same entries.
  if (start < n) entries.emplace_back(text, start, n - start);
  return entries;
}

std::string CfgBytes(const std::vector<WideString>& entries, CfgEncoding encoding) {
  std::string out;
  switch (encoding) {
    case CfgEncoding::Ansi: {
      WideString text;
      // The CR LF pairs are joined in before the conversion, so the round-trip check below covers
      // the line ends as well.
      for (const WideString& entry : entries) text.append(entry).append(u"\r\n");
      out = os::WideToAnsi(text);
      // What does not come back unchanged was replaced ('?') or approximated (best fit); text
      // that begins like a byte-order mark would be read in another encoding.
      if (os::AnsiToWide(out) != text || StartsWithMark(out)) return CfgBytes(entries, CfgEncoding::Utf8);
      break;
    }
    case CfgEncoding::Utf8:
      out = "\xEF\xBB\xBF";
      for (const WideString& entry : entries) out += os::WideToUtf8(entry) + "\r\n";
      break;
    case CfgEncoding::Utf16Le:
    case CfgEncoding::Utf16Be: {
      const bool big = encoding == CfgEncoding::Utf16Be;
      // The mark comes first, then every entry and its CR LF in the same byte order.
      out = big ? "\xFE\xFF" : "\xFF\xFE";
      for (const WideString& entry : entries) {
        AppendUtf16(out, entry, big);
        AppendUtf16(out, u"\r\n", big);
      }
      break;
    }
  }
  return out;
}

CfgReadResult ReadCfgFile(const WideString& path, std::vector<WideString>& entries,
                          CfgEncoding& encoding) {
  std::FILE* file = os::OpenFileForReading(path);
  if (!file) return CfgReadResult::CannotOpen;
  std::string bytes;
  char buffer[65536];
  size_t got = 0;
  bool tooLarge = false, failed = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // The check runs before the append, so the bytes never go past kCfgMaxBytes, and a file
    // exactly at the limit is still read. When the limit is hit, TooLarge is reported even if a
    // read error occurred too.
    if (bytes.size() + got > kCfgMaxBytes) {
      tooLarge = true;
      break;
    }
    bytes.append(buffer, got);
  }
  // fread gives 0 both at end of file and on error, and ferror tells the two apart. A read error
  // is reported as CannotOpen.
  failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge) return CfgReadResult::TooLarge;
  if (failed) return CfgReadResult::CannotOpen;
  // The entries and the encoding are only assigned on success; on any failure the caller's values
  // stay untouched.
  entries = ParseCfgBytes(bytes, encoding);
  return CfgReadResult::Read;
}

bool WriteCfgFile(const WideString& path, const std::vector<WideString>& entries,
                  CfgEncoding encoding) {
  return os::WriteFileAtomic(path, CfgBytes(entries, encoding));
}
