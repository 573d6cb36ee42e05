// Small helpers shared by the readers and the windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/wide.h"

namespace xml { class XmlElement; }

// The integer part of done x 100 / total in double precision. A total of 0 gives 0, and the
// result is kept inside int32.
int32_t Percent(uint64_t done, uint64_t total);

// Reads text as a decimal integer (optional leading white space, optional sign, digits to the
// end); empty, malformed or out-of-range text gives the default. Never throws.
int32_t ReadInt(WideStringView text, int32_t fallback = 0);
// The same, giving nothing for empty or malformed text.
std::optional<int32_t> ReadIntOrNone(WideStringView text);
// The same on ASCII text held as bytes.
std::optional<int32_t> ReadIntOrNone(std::string_view text);
// Reads a decimal number with '.' as the separator and rounds it, halves away from zero;
// malformed text gives the default.
int32_t ReadRoundedPercent(WideStringView text, int32_t fallback = 0);
// The same, giving nothing for empty or malformed text.
std::optional<int32_t> ReadRoundedPercentOrNone(WideStringView text);
// Decimal text of a number.
WideString IntToText(int64_t value);

// What a field or a line loses at either end: spaces and control characters (C0, DEL, C1).
bool IsFieldPadding(char16_t c);
WideStringView TrimField(WideStringView text);

// Splits a line into trimmed fields (a delimiter at the very start or end starts or ends no
// field; empty text has none).
void SplitFields(WideStringView text, char16_t delimiter, std::vector<WideString>& list);

// The fields SplitFields gives, one after another, as views of the text: long lists (the day
// values of a work) are read in place without a string per field.
class FieldReader {
 public:
  FieldReader(WideStringView text, char16_t delimiter);
  size_t Count() const { return count_; }
  // The next field, trimmed; false after the last.
  bool Next(WideStringView& field);

 private:
  WideStringView rest_;
  char16_t delimiter_;
  size_t count_ = 0;
  bool done_ = false;
};
// TrimField on UTF-8 text (valid UTF-8, as a parser gives it): the same characters go, so that
// a long list can be read without widening it first.
std::string_view TrimUtf8Field(std::string_view text);

// First child element whose ID attribute, read as a number (default 0), equals id.
xml::XmlElement FindChildById(const xml::XmlElement& parent, int32_t id);
// File name without folder and extension / the folder without its trailing separator.
WideString FileBaseName(const WideString& path);
WideString FileFolder(const WideString& path);
// ASCII upper case (the same rule applies to every pair of texts compared with it).
WideString UpperCaseAscii(WideString text);
