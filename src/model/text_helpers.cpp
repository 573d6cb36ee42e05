// Small text and XML helpers shared by the schedule readers and the windows. Numbers are parsed
// by hand: the readers must not depend on the C run time's locale, and bad text never throws.
#include "model/text_helpers.h"

#include <limits>

#include "platform/os/os.h"
#include "platform/xml/xml.h"

namespace {

constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

template <typename Char>
bool IsDigit(Char c) { return c >= Char('0') && c <= Char('9'); }
template <typename Char>
bool IsLeadingSpace(Char c) { return c == Char(' ') || (c >= Char('\t') && c <= Char('\r')); }

// Skips leading white space and reads an optional sign; gives the position after them.
template <typename Char>
size_t SkipSpaceAndSign(std::basic_string_view<Char> text, bool& negative) {
  size_t i = 0;
  while (i < text.size() && IsLeadingSpace(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) {
    negative = text[i] == Char('-');
    ++i;
  }
  return i;
}

// Reads a run of digits into magnitude; false when it would exceed the int32 range (the limit
// is one more for negative numbers).
template <typename Char>
bool ReadDigits(std::basic_string_view<Char> text, size_t& i, bool negative, int64_t& magnitude) {
  const int64_t limit = negative ? -kIntMin : kIntMax;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - Char('0'));
    if (magnitude > limit) return false;
  }
  return true;
}

template <typename Char>
std::optional<int32_t> ReadIntOf(std::basic_string_view<Char> text) {
  bool negative = false;
  size_t i = SkipSpaceAndSign(text, negative);
  const size_t digitsBegin = i;
  int64_t magnitude = 0;
  if (!ReadDigits(text, i, negative, magnitude)) return std::nullopt;
  if (i == digitsBegin || i != text.size()) return std::nullopt;
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

bool IsFieldPadding(char16_t c) { return c <= u' ' || (c >= 0x7F && c <= 0x9F); }

WideStringView TrimField(WideStringView text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsFieldPadding(text[begin])) ++begin;
  while (end > begin && IsFieldPadding(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int32_t Percent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  const double value = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  if (!(value < static_cast<double>(kIntMax))) return static_cast<int32_t>(kIntMax);
  return static_cast<int32_t>(value);  // truncation: the integer part
}

std::optional<int32_t> ReadIntOrNone(WideStringView text) { return ReadIntOf(text); }
std::optional<int32_t> ReadIntOrNone(std::string_view text) { return ReadIntOf(text); }

int32_t ReadInt(WideStringView text, int32_t fallback) { return ReadIntOrNone(text).value_or(fallback); }

int32_t ReadRoundedPercent(WideStringView text, int32_t fallback) {
  return ReadRoundedPercentOrNone(text).value_or(fallback);
}

std::optional<int32_t> ReadRoundedPercentOrNone(WideStringView text) {
  bool negative = false;
  size_t i = SkipSpaceAndSign<char16_t>(text, negative);
  const size_t wholeBegin = i;
  int64_t magnitude = 0;
  if (!ReadDigits<char16_t>(text, i, negative, magnitude)) return std::nullopt;
  size_t digits = i - wholeBegin;
  // Rounding half away from zero only needs the first fractional digit; deciding on the
  // decimal text itself avoids binary rounding surprises such as 0.49999999999999999.
  bool roundUp = false;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    const size_t fractionBegin = i;
    while (i < text.size() && IsDigit<char16_t>(text[i])) ++i;
    if (i > fractionBegin) roundUp = text[fractionBegin] >= u'5';
    digits += i - fractionBegin;
  }
  if (digits == 0 || i != text.size()) return std::nullopt;
  if (roundUp) ++magnitude;
  if (magnitude > (negative ? -kIntMin : kIntMax)) return std::nullopt;
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

WideString IntToText(int64_t value) {
  // Built by hand: the magnitude of INT64_MIN does not fit in int64.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char16_t buffer[24];
  size_t pos = sizeof(buffer) / sizeof(buffer[0]);
  do {
    buffer[--pos] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buffer[--pos] = u'-';
  return WideString(buffer + pos, buffer + sizeof(buffer) / sizeof(buffer[0]));
}

FieldReader::FieldReader(WideStringView text, char16_t delimiter) : delimiter_(delimiter) {
  if (text.empty()) {
    done_ = true;
    return;
  }
  // A delimiter at the very start or end counts as padding of the first or last field.
  if (text.front() == delimiter) text.remove_prefix(1);
  if (!text.empty() && text.back() == delimiter) text.remove_suffix(1);
  rest_ = text;
  count_ = 1;
  for (char16_t c : text) count_ += c == delimiter;
}

bool FieldReader::Next(WideStringView& field) {
  if (done_) return false;
  const size_t at = rest_.find(delimiter_);
  if (at == WideStringView::npos) {
    field = TrimField(rest_);
    done_ = true;
  } else {
    field = TrimField(rest_.substr(0, at));
    rest_.remove_prefix(at + 1);
  }
  return true;
}

namespace {

// A C1 control (U+0080..U+009F) is the byte pair C2 80..C2 9F.
bool IsUtf8C1(unsigned char lead, unsigned char next) {
  return lead == 0xC2 && next >= 0x80 && next <= 0x9F;
}
bool IsAsciiFieldPadding(unsigned char b) { return b <= ' ' || b == 0x7F; }

}  // namespace

std::string_view TrimUtf8Field(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t begin = 0, end = text.size();
  for (;;) {
    if (begin < end && IsAsciiFieldPadding(s[begin])) {
      ++begin;
    } else if (begin + 1 < end && IsUtf8C1(s[begin], s[begin + 1])) {
      begin += 2;
    } else {
      break;
    }
  }
  for (;;) {
    if (end > begin && IsAsciiFieldPadding(s[end - 1])) {
      --end;
    } else if (end >= begin + 2 && IsUtf8C1(s[end - 2], s[end - 1])) {
      end -= 2;
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

void SplitFields(WideStringView text, char16_t delimiter, std::vector<WideString>& list) {
  list.clear();
  FieldReader fields(text, delimiter);
  list.reserve(fields.Count());
  for (WideStringView field; fields.Next(field);) list.emplace_back(field);
}

xml::XmlElement FindChildById(const xml::XmlElement& parent, int32_t id) {
  for (const xml::XmlElement& child : parent.Children()) {
    if (ReadInt(child.Attribute(u"ID"), 0) == id) return child;
  }
  return xml::XmlElement();
}

WideString FileBaseName(const WideString& path) {
  const size_t separator = path.rfind(os::kPathSeparator);
  const size_t begin = separator == WideString::npos ? 0 : separator + 1;
  size_t end = path.rfind(u'.');
  if (end == WideString::npos || end < begin) end = path.size();
  return path.substr(begin, end - begin);
}

WideString FileFolder(const WideString& path) {
  const size_t separator = path.rfind(os::kPathSeparator);
  if (separator == WideString::npos) return path;
  return path.substr(0, separator);
}

WideString UpperCaseAscii(WideString text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}
