// Locale-dependent text on POSIX: the "ANSI" character set is the environment locale's, read
// without touching the process's own C locale, and iconv decodes it.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/code_pages.h"
#include "platform/os/os.h"

namespace os {

namespace {

// The environment variables that choose a locale category, as one text.
std::string LocaleEnvironment(const char* category) {
  std::string key;
  for (const char* name : {"LC_ALL", category, "LANG", "LOCPATH"}) {
    const char* value = std::getenv(name);
    key += value ? value : "";
    key += '\n';
  }
  return key;
}

// A langinfo item of the environment's locale, as a program started with setlocale(LC_ALL, "")
// would see it. Building a locale costs tens of microseconds and callers ask per line or per
// value, so the answer is kept until the environment changes.
std::string EnvironmentLangInfo(int categoryMask, const char* category, nl_item item) {
  struct Cached {
    std::string environment, value;
    bool valid = false;
  };
  static Cached ctype, numeric;
  Cached& cached = categoryMask == LC_CTYPE_MASK ? ctype : numeric;
  std::string environment = LocaleEnvironment(category);
  if (cached.valid && cached.environment == environment) return cached.value;
  std::string result;
  locale_t loc = newlocale(categoryMask, "", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    if (const char* value = nl_langinfo_l(item, loc)) result = value;
    freelocale(loc);
  }
  cached = {std::move(environment), result, true};
  return result;
}

bool IsPlainAscii(const std::string& charset) {
  return charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
         charset == "US-ASCII" || charset == "UTF-8" || charset == "utf8" || charset == "UTF8";
}

std::string AnsiCharset() {
  if (const char* forced = std::getenv("KORVEX_ANSI_CHARSET"); forced && *forced) return forced;
  std::string charset = EnvironmentLangInfo(LC_CTYPE_MASK, "LC_CTYPE", CODESET);
  return IsPlainAscii(charset) ? std::string("UTF-8") : charset;
}

// One converter kept open; reopened only when the character set changes.
class Decoder {
 public:
  ~Decoder() { Close(); }

  bool Open(const std::string& charset) {
    if (cd_ != kInvalid && charset == charset_) return true;
    Close();
    cd_ = iconv_open("UTF-16LE", charset.c_str());
    probe_ = iconv_open("UTF-16LE", charset.c_str());
    if (cd_ == kInvalid || probe_ == kInvalid) {
      Close();
      return false;
    }
    charset_ = charset;
    return true;
  }

  WideString Decode(std::string_view bytes) {
    WideString out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* const before = in;
      char* outPtr = buffer;
      size_t outLeft = sizeof(buffer);
      const size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      Append(out, buffer, static_cast<size_t>(outPtr - buffer));
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // Invalid (EILSEQ) or cut short at the end (EINVAL): one replacement, then go on. A
      // letter held back for a combining mark (CP1255, CP1258) comes out first.
      const int error = errno;
      Flush(out);
      out.push_back(0xFFFD);
      if (error != EILSEQ || inLeft == 0) break;
      // glibc's UHC (CP949) takes an unassigned pair such as A2 E8 before it reports it, so
      // the input may already stand past the bad bytes: a byte is skipped only when the
      // conversion stopped where it began or cannot start at the byte it stopped at.
      if (in == before || !StartsCharacter(in, inLeft)) {
        ++in;
        --inLeft;
      }
    }
    Flush(out);
    return out;
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

  static void Append(WideString& out, const char* bytes, size_t size) {
    for (size_t i = 0; i + 1 < size; i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }

  // What the converter holds back (a shift sequence, a letter waiting for its mark) is written.
  void Flush(WideString& out) {
    char buffer[64];
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    Append(out, buffer, static_cast<size_t>(outPtr - buffer));
  }

  // Whether a fresh conversion takes the first bytes there (a character, or the start of one
  // that a combining mark may follow).
  bool StartsCharacter(const char* bytes, size_t size) {
    iconv(probe_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size < 8 ? size : 8;
    char buffer[64];
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(probe_, &in, &inLeft, &outPtr, &outLeft);
    return in != bytes;
  }

  void Close() {
    if (cd_ != kInvalid) iconv_close(cd_);
    if (probe_ != kInvalid) iconv_close(probe_);
    cd_ = probe_ = kInvalid;
    charset_.clear();
  }

  iconv_t cd_ = kInvalid, probe_ = kInvalid;
  std::string charset_;
};

WideString DecodeCharset(const std::string& charset, std::string_view bytes) {
  if (bytes.empty()) return {};
  if (charset == "UTF-8") return Utf8ToWide(bytes);
  static Decoder decoder;
  // An unknown character set name is a set-up fault; UTF-8 is the best guess left.
  if (!decoder.Open(charset)) return Utf8ToWide(bytes);
  return decoder.Decode(bytes);
}

}  // namespace

WideString AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return {};
  return DecodeCharset(AnsiCharset(), bytes);
}

WideString CodePageToWide(uint32_t codePage, std::string_view bytes) {
  return DecodeCharset(codePage == 65001 ? std::string("UTF-8") : "CP" + std::to_string(codePage),
                       bytes);
}

std::string WideToAnsi(WideStringView wide) {
  if (wide.empty()) return {};
  const std::string charset = AnsiCharset();
  if (charset == "UTF-8") return WideToUtf8(wide);
  iconv_t cd = iconv_open(charset.c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return WideToUtf8(wide);
  std::string in;
  in.reserve(wide.size() * 2);
  for (const char16_t unit : wide) {
    in.push_back(static_cast<char>(unit & 0xFF));
    in.push_back(static_cast<char>(unit >> 8));
  }
  std::string out;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // A character the set lacks (or a lone surrogate): '?' in its place, then go on.
    out.push_back('?');
    if (errno == EINVAL) break;
    const bool pair = inLeft >= 4 && (static_cast<unsigned char>(inPtr[1]) & 0xFC) == 0xD8;
    const size_t skip = pair ? 4 : 2;
    inPtr += skip;
    inLeft -= skip < inLeft ? skip : inLeft;
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}

bool CodePageToWide(unsigned codePage, std::string_view bytes, WideString& out) {
  std::string charset;
  if (codePage == 65001) charset = "UTF-8";
  else if (codePage == 20127) charset = "ASCII";
  else if (codePage >= 28591 && codePage <= 28606) charset = "ISO-8859-" + std::to_string(codePage - 28590);
  else if (codePage == 950) charset = "BIG5";
  else if (codePage == 20866) charset = "KOI8-R";
  else if (codePage == 21866) charset = "KOI8-U";
  else charset = "CP" + std::to_string(codePage);
  Decoder decoder;
  if (codePage == 0 || !decoder.Open(charset)) return false;
  out = decoder.Decode(bytes);
  return true;
}

char16_t UserDecimalSeparator() {
  const std::string radix = EnvironmentLangInfo(LC_NUMERIC_MASK, "LC_NUMERIC", RADIXCHAR);
  if (radix.empty()) return u'.';
  const WideString wide = Utf8ToWide(radix);
  return wide.empty() || wide[0] == 0xFFFD ? u'.' : wide[0];
}

}  // namespace os
