// Locale-dependent text on Windows: the system's ANSI code page and the user's decimal separator.
#include <windows.h>

#include <climits>

#include "platform/os/code_pages.h"
#include "platform/os/os.h"

namespace os {

std::string WideToAnsi(WideStringView wide) {
  std::string out;
  constexpr size_t kChunk = 1u << 28;
  while (!wide.empty()) {
    size_t size = wide.size() < kChunk ? wide.size() : kChunk;
    // A surrogate pair is never cut in two.
    if (size < wide.size() && wide[size - 1] >= 0xD800 && wide[size - 1] < 0xDC00) --size;
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    const int length = ::WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(size), nullptr, 0,
                                             nullptr, nullptr);
    if (length <= 0) break;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    ::WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(size), &out[at], length, nullptr,
                          nullptr);
    wide.remove_prefix(size);
  }
  return out;
}

namespace {

// Chunks keep each call inside the API's int sizes; lines and files are far below that.
constexpr size_t kChunk = 1u << 30;

void AppendDecoded(UINT codePage, std::string_view bytes, WideString& out) {
  while (!bytes.empty()) {
    const int size = static_cast<int>(bytes.size() < kChunk ? bytes.size() : kChunk);
    const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) break;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(&out[at]),
                          length);
    bytes.remove_prefix(static_cast<size_t>(size));
  }
}

bool DecodesStrictly(UINT codePage, const char* bytes, int size, wchar_t* out, int capacity) {
  return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, out, capacity) > 0;
}

bool DoubleByte(UINT codePage) {
  CPINFO info;
  return ::GetCPInfo(codePage, &info) && info.MaxCharSize == 2;
}

// A lead byte whose pair is invalid or missing becomes one replacement and takes nothing after
// it: the system's converter may take the next byte as its pair whatever it is (Wine's does),
// and a line end or a letter after a stray lead byte would be lost.
void AppendDoubleByte(UINT codePage, std::string_view bytes, WideString& out) {
  size_t run = 0, i = 0;
  while (i < bytes.size()) {
    if (!::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i]))) {
      ++i;
      continue;
    }
    wchar_t pair[2];
    if (i + 1 < bytes.size() && DecodesStrictly(codePage, &bytes[i], 2, pair, 2)) {
      i += 2;
      continue;
    }
    AppendDecoded(codePage, bytes.substr(run, i - run), out);
    out.push_back(0xFFFD);
    run = ++i;
  }
  AppendDecoded(codePage, bytes.substr(run), out);
}

}  // namespace

WideString CodePageToWide(uint32_t codePage, std::string_view bytes) {
  WideString out;
  if (bytes.empty()) return out;
  if (bytes.size() < kChunk) {
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                             nullptr, 0);
    if (length > 0) {
      out.resize(static_cast<size_t>(length));
      if (DecodesStrictly(codePage, bytes.data(), size, reinterpret_cast<wchar_t*>(out.data()),
                          length))
        return out;
      out.clear();
    }
  }
  // Invalid bytes somewhere (or a text beyond one call).
  if (DoubleByte(codePage))
    AppendDoubleByte(codePage, bytes, out);
  else
    AppendDecoded(codePage, bytes, out);
  return out;
}

WideString AnsiToWide(std::string_view bytes) { return CodePageToWide(CP_ACP, bytes); }
bool CodePageToWide(unsigned codePage, std::string_view bytes, WideString& out) {
  if (codePage == 0 || codePage == CP_ACP || !::IsValidCodePage(codePage)) return false;
  out.clear();
  constexpr size_t kChunk = 1u << 30;
  while (!bytes.empty()) {
    size_t size = bytes.size() < kChunk ? bytes.size() : kChunk;
    const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(size), nullptr, 0);
    if (length <= 0) return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(size),
                          reinterpret_cast<wchar_t*>(&out[at]), length);
    bytes.remove_prefix(size);
  }
  return true;
}

char16_t UserDecimalSeparator() {
  wchar_t buffer[8] = {};
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) > 1 && buffer[0])
    return static_cast<char16_t>(buffer[0]);
  return u'.';
}

}  // namespace os
