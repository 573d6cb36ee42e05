/*
 * Table tests for the text helpers: the share of two 64-bit counts, strict integer and
 * rounded-percent parsing with a fallback, and integer formatting. They also cover field
 * splitting, path base names and folders, and ASCII upper-casing. Each row runs under SCOPED_TRACE
 * with its input so a failure names itself. Paths are passed through NativePath both before the
 * call and for the expected results.
 */
#include <gtest/gtest.h>

#include <limits>

#include "model/text_helpers.h"
#include "support/test_support.h"

namespace {

using testing_support::NativePath;
using testing_support::Narrow;
using Fields = std::vector<WideString>;

// No valid input in the tables parses to -77, so a rejected text is told apart from a parsed 0.
constexpr int32_t kFallback = -77;

// The share is truncated, so 2 of 3 gives 66. A zero total gives 0, results above 100 are kept (3
// of 2 gives 150), and the result is capped at the int32 maximum.
TEST(TextHelpers, Percent) {
  struct Case {
    uint64_t done, total;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0},           {5, 0, 0},       {0, 7, 0},
      {1, 3, 33},          {2, 3, 66},      {7, 7, 100},
      {99, 100, 99},       {3, 2, 150},
      // Operands beyond 32 bits still give the right share.
      {uint64_t{1} << 40, uint64_t{1} << 41, 50},
      // The result stays inside int32.
      {std::numeric_limits<uint64_t>::max(), 1, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    EXPECT_EQ(Percent(c.done, c.total), c.expected);
  }
}

// Leading whitespace and one sign directly before ASCII digits are accepted. Trailing spaces, a
// decimal point, a value outside int32 and a digit of another script give the fallback. Without a
// fallback argument the result is 0.
TEST(TextHelpers, ReadInt) {
  struct Case {
    WideString text;
    int32_t expected;
  };
  const Case cases[] = {
      {u"12", 12},
      {u"-7", -7},
      {u"+5", 5},
      {u" \t 42", 42},
      {u"007", 7},
      {u"2147483647", 2147483647},
      {u"-2147483648", std::numeric_limits<int32_t>::min()},
      {u"", kFallback},
      {u"   ", kFallback},
      {u"-", kFallback},
      {u"abc", kFallback},
      {u"12a", kFallback},
      {u"12 ", kFallback},
      {u"1.5", kFallback},
      {u"- 3", kFallback},
      {u"2147483648", kFallback},
      {u"-2147483649", kFallback},
      {u"99999999999999999999999", kFallback},
      {u"\u0663", kFallback},  // a digit of another script
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + Narrow(c.text) + "\"");
    EXPECT_EQ(ReadInt(c.text, kFallback), c.expected);
  }
  EXPECT_EQ(ReadInt(u"x"), 0);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A point with digits on only one side
// is accepted. A comma, an exponent, a percent sign and a result past int32 are rejected, while
// -2147483648.4 rounds to the int32 minimum and is kept.
TEST(TextHelpers, ReadRoundedPercent) {
  struct Case {
    WideString text;
    int32_t expected;
  };
  const Case cases[] = {
      {u"10", 10},
      {u"50.5", 51},
      {u"2.5", 3},
      {u"-2.5", -3},
      {u"2.49", 2},
      {u"-0.4", 0},
      {u"33.333333", 33},
      {u"66.666667", 67},
      {u".5", 1},
      {u"5.", 5},
      {u" 7.5", 8},
      {u"+99.9", 100},
      // Decided on the decimal text, not on its nearest double (which is 0.5).
      {u"0.49999999999999999", 0},
      {u"", kFallback},
      {u".", kFallback},
      {u"1,5", kFallback},  // only '.' separates decimals, whatever the locale
      {u"1.2.3", kFallback},
      {u"1e2", kFallback},
      {u"abc", kFallback},
      {u"50%", kFallback},
      {u"2147483647.5", kFallback},
      {u"-2147483648.4", std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + Narrow(c.text) + "\"");
    EXPECT_EQ(ReadRoundedPercent(c.text, kFallback), c.expected);
  }
}

TEST(TextHelpers, IntToText) {
  EXPECT_EQ(IntToText(0), u"0");
  EXPECT_EQ(IntToText(-305), u"-305");
  EXPECT_EQ(IntToText(4294967295), u"4294967295");
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::min()), u"-9223372036854775808");
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::max()), u"9223372036854775807");
}

// The list's previous contents are replaced. Fields are trimmed of spaces and control characters
// (CR, LF, DEL, U+0085), but inner spaces stay. A leading or trailing delimiter adds no field, yet
// ";" gives one empty field and ";;;" gives two. An empty text gives no fields.
TEST(TextHelpers, SplitFields) {
  struct Case {
    WideString text;
    char16_t delimiter;
    Fields expected;
  };
  const Case cases[] = {
      {u"12\t\tx", u'\t', {u"12", u"", u"x"}},
      {u"\tA\tB", u'\t', {u"A", u"B"}},
      {u"a;b;", u';', {u"a", u"b"}},
      {u";", u';', {u""}},
      {u";;", u';', {u""}},
      {u";;;", u';', {u"", u""}},
      {u"  7 ", u';', {u"7"}},
      {u" a ; b\r\n", u';', {u"a", u"b"}},
      {u"\x01x\x7F;\u0085y", u';', {u"x", u"y"}},
      {u"a b;c", u';', {u"a b", u"c"}},
      {u"", u';', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + Narrow(c.text) + "\"");
    Fields list = {u"left over"};
    SplitFields(c.text, c.delimiter, list);
    EXPECT_EQ(list, c.expected);
  }
}

// The base name drops the folder and only the last extension, so Tower.v2.xml gives Tower.v2. A
// dot in the folder is not taken for an extension. A bare name with no separator is returned whole
// as its own folder.
TEST(TextHelpers, FileBaseNameAndFolder) {
  struct Case {
    WideString path, base, folder;
  };
  const Case cases[] = {
      {u"D:\\Work\\Tower.xml", u"Tower", u"D:\\Work"},
      {u"Tower.xml", u"Tower", u"Tower.xml"},
      {u"D:\\Work\\Tower", u"Tower", u"D:\\Work"},
      {u"D:\\W\\Tower.v2.xml", u"Tower.v2", u"D:\\W"},
      {u"D:\\W\\.xml", u"", u"D:\\W"},
      {u"D:\\W.1\\Tower", u"Tower", u"D:\\W.1"},
      {u"D:\\W\\", u"", u"D:\\W"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    const WideString path = NativePath(c.path);
    SCOPED_TRACE(Narrow(path));
    EXPECT_EQ(FileBaseName(path), NativePath(c.base));
    EXPECT_EQ(FileFolder(path), NativePath(c.folder));
  }
}

// Only a–z change; é and ж stay as they are.
TEST(TextHelpers, UpperCaseAsciiLeavesOtherLettersAlone) {
  EXPECT_EQ(UpperCaseAscii(u"Tower-az_AZ 09 \u00e9\u0436"), u"TOWER-AZ_AZ 09 \u00e9\u0436");
}

}  // namespace
