// Text conversions: the UTF-8 codec both builds share, the ANSI decoding of each backend, the
// byte-wise widening of host texts and the locale helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/os/code_pages.h"
#include "platform/os/os.h"
#include "support/test_support.h"

using testing_support::Narrow;

namespace {

// Sets (or removes) an environment variable for the life of the guard.
class EnvGuard {
 public:
  // Reads the current value before the first Set so the destructor can put it back; std::getenv
  // returns null for an unset variable, which leaves old_ empty.
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // Puts back the state from before construction: the saved value if there was one, otherwise the
  // variable is removed again.
  ~EnvGuard() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  // A null value removes the variable; on Windows it is set to an empty string, which _putenv_s
  // treats as a removal.
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value : "");
#else
    if (value) ::setenv(name_, value, 1); else ::unsetenv(name_);
#endif
  }
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  // Empty means the variable was unset when the guard was made, which is not the same as it being
  // set to an empty string.
  std::optional<std::string> old_;
};

// Spells each UTF-16 unit as four hex digits and a space, so a failed comparison shows the exact
// units, lone surrogates and U+FFFD included, rather than unprintable text.
std::string Hex(WideStringView text) {
  std::string out;
  char buf[8];
  for (char16_t c : text) {
    // A char16_t never needs more than four hex digits, so each entry takes at most five
    // characters plus the terminator and fits in buf.
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace

// The table expects one U+FFFD for a lead byte whose sequence is cut short, but one per byte for
// the overlong, encoded-surrogate and above-U+10FFFF cases, so a change to how far the decoder
// skips after an error shows up here.
TEST(Utf8ToWide, DecodesValidTextAndReplacesEachBadSequence) {
  struct Case {
    const char* what;
    std::string utf8;
    WideString wide;
  };
  const Case cases[] = {
      {"empty", "", u""},
      {"ascii", "Tower.xml", u"Tower.xml"},
      {"embedded NUL kept", std::string("a\0b", 3), WideString(u"a\0b", 3)},
      {"cyrillic", "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2", u"\u041A\u0438\u0457\u0432"},
      {"surrogate pair", "x\xF0\x9F\x98\x80y", u"x\U0001F600y"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
      {"lead byte cut off by the end", "a\xE2\x82", u"a\uFFFD"},
      {"lead byte cut off by ASCII", "\xE2\x82" "A", u"\uFFFDA"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one EXPECT line, so SCOPED_TRACE adds the case name to any failure inside
    // the loop.
    EXPECT_EQ(Hex(os::Utf8ToWide(c.utf8)), Hex(c.wide));
  }
}

// A valid pair must become one four-byte sequence; any surrogate without its partner after it, a
// low one before a high one included, becomes one replacement sequence while the unit after it is
// kept.
TEST(WideToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  struct Case {
    const char* what;
    WideString wide;
    std::string utf8;
  };
  const Case cases[] = {
      {"cyrillic", u"\u041A\u0438\u0457\u0432", "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"two-byte and three-byte", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {"lone high surrogate", WideString(u"\xD800x", 2), "\xEF\xBF\xBDx"},
      {"high surrogate at the end", WideString(u"x\xDBFF", 2), "x\xEF\xBF\xBD"},
      {"lone low surrogate", WideString(u"\xDC00", 1), "\xEF\xBF\xBD"},
      {"pair in the wrong order", WideString(u"\xDC00\xD800", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::WideToUtf8(c.wide), c.utf8);
  }
}

// Each byte becomes the code unit with the same value, so no byte is ever replaced; a null pointer
// gives an empty string.
TEST(Latin1ToWide, WidensEachByteAndTreatsNullAsEmpty) {
  EXPECT_EQ(os::Latin1ToWide("\xE9t\xE9 3\xB2"), u"\u00E9t\u00E9 3\u00B2");
  EXPECT_EQ(os::Latin1ToWide(nullptr), u"");
}

// Runs on both backends: ASCII and control characters must come through unchanged whatever the
// code page or locale, and empty input gives empty output.
TEST(AnsiToWide, PlainAsciiIsTheSameEverywhere) {
  EXPECT_EQ(os::AnsiToWide("17\t2\tStage\tWork\r\n"), u"17\t2\tStage\tWork\r\n");
  EXPECT_EQ(os::AnsiToWide(""), u"");
}

#ifndef _WIN32
// The environment variable, when present, names the charset; when it is absent the expectations
// show the C locale decoding as UTF-8, and an unknown name falls back to UTF-8 as well.
TEST(AnsiToWide, FollowsTheOverrideAndTheEnvironmentLocale) {
  struct Case {
    const char* what;
    const char* charset;  // KORVEX_ANSI_CHARSET, or null
    std::string bytes;
    WideString wide;
  };
  const Case cases[] = {
      {"CP1251 cyrillic", "CP1251", "\xCA\xE8\xBF\xE2", u"\u041A\u0438\u0457\u0432"},
      {"CP1251 undefined byte", "CP1251", "a\x98" "b", u"a\uFFFDb"},
      {"ASCII locale reads UTF-8", nullptr, "\xD0\x9A\xD0\xB8", u"\u041A\u0438"},
      {"ASCII locale, bad UTF-8", nullptr, "a\xCA", u"a\uFFFD"},
      {"unknown charset name falls back to UTF-8", "NO-SUCH-CHARSET", "\xC3\xA9", u"\u00E9"},
      {"shift sequence charset", "UTF-7", "+BBoEOA-", u"\u041A\u0438"},
      // glibc takes this unassigned pair before it reports it: the decoder must not step on.
      {"CP949 unassigned pair at the end", "CP949", "ab\xA2\xE8", u"ab\uFFFD"},
      {"CP949 unassigned pair in the middle", "CP949", "ab\xA2\xE8" "12", u"ab\uFFFD12"},
  };
  // Set once for the whole loop so every case starts from the same plain locale; it is restored
  // when the test ends, after each per-case guard is gone.
  EnvGuard locale("LC_ALL", "C");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A null charset removes the variable for this case; the guard is destroyed at the end of each
    // iteration, so no case sees the previous one's setting.
    EnvGuard charset("KORVEX_ANSI_CHARSET", c.charset);
    EXPECT_EQ(Hex(os::AnsiToWide(c.bytes)), Hex(c.wide));
  }
}

// Each block scopes its own guard, so LC_ALL is restored before the next setting is tried.
TEST(UserDecimalSeparator, ComesFromTheEnvironmentLocale) {
  {
    EnvGuard locale("LC_ALL", "C");
    EXPECT_EQ(os::UserDecimalSeparator(), u'.');
  }
  {
    EnvGuard locale("LC_ALL", "xx_NOWHERE.UTF-8");  // unknown locale: the fallback
    EXPECT_EQ(os::UserDecimalSeparator(), u'.');
  }
  // Probes whether the German locale exists through a separate locale object; without it the test
  // is skipped rather than failed, and the probe is freed at once since only its existence
  // matters.
  locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (german == static_cast<locale_t>(0)) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  freelocale(german);
  EnvGuard locale("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(os::UserDecimalSeparator(), u',');
}
#else
// Depends on the machine's ANSI code page, so it runs only where that is 1252 and is skipped
// elsewhere with the actual code page in the message.
TEST(AnsiToWide, UsesTheSystemCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "code page " << ::GetACP();
  EXPECT_EQ(os::AnsiToWide("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
}
#endif

// Every code page Windows can have as its ANSI code page, with a character it defines and byte
// sequences it does not: lead bytes cut off, pairs it leaves unassigned, bytes it leaves
// undefined. Each bad sequence stands at the start, in the middle and at the end of a text.
struct BadSequence {
  const char* what;
  std::string bytes;
  // Checked only by the POSIX build; the Windows build checks just that the surrounding text
  // survives.
  WideString posix;  // what the POSIX decoder makes of them
};
struct CodePageCase {
  uint32_t codePage;
  std::string valid;
  WideString validWide;
  std::vector<BadSequence> bad;
};

// Built once on first use as a function-local static and shared, read-only, by the two
// CodePageToWide tests below.
const std::vector<CodePageCase>& CodePageCases() {
  static const std::vector<CodePageCase> cases = {
      {874, "\xA1", u"\u0E01", {{"undefined byte", "\xDB", u"\uFFFD"}}},
      {932, "\x82\xA0", u"\u3042",
       {{"lead byte alone", "\x82", u"\uFFFD"},
        {"unassigned pair", "\x82\xF2", u"\uFFFD\uFFFD"},
        {"lead byte before a single-byte katakana", "\x81\xAD", u"\uFFFD\uFF6D"}}},
      {936, "\xB0\xA1", u"\u554A",
       {{"lead byte alone", "\x81", u"\uFFFD"}, {"unassigned pair", "\xA2\xAB", u"\uFFFD\uFFFD"}}},
      {949, "\xB0\xA1", u"\uAC00",
       {{"lead byte alone", "\xB0", u"\uFFFD"},
        {"unassigned pair taken whole", "\xA2\xE8", u"\uFFFD"},
        {"unassigned pair", "\xA2\xE9", u"\uFFFD\uFFFD"},
        {"two unassigned pairs", "\xA2\xE8\xA2\xE8", u"\uFFFD\uFFFD"}}},
      {950, "\xA4\x40", u"\u4E00",
       {{"lead byte alone", "\xA4", u"\uFFFD"}, {"unassigned pair", "\xA3\xC0", u"\uFFFD\uFFFD"}}},
      {1250, "\xA5", u"\u0104", {{"undefined byte", "\x81", u"\uFFFD"}}},
      {1251, "\xC0", u"\u0410", {{"undefined byte", "\x98", u"\uFFFD"}}},
      {1252, "\x80", u"\u20AC", {{"undefined byte", "\x81", u"\uFFFD"}}},
      {1253, "\xC1", u"\u0391", {{"undefined byte", "\xAA", u"\uFFFD"}}},
      {1254, "\xD0", u"\u011E", {{"undefined byte", "\x81", u"\uFFFD"}}},
      {1255, "\xE0", u"\u05D0", {{"undefined byte", "\xD9", u"\uFFFD"}}},
      {1256, "\xC7", u"\u0627", {}},  // defines all 256 bytes
      {1257, "\xC0", u"\u0104", {{"undefined byte", "\xA1", u"\uFFFD"}}},
      {1258, "\xC3", u"\u0102",
       {{"undefined byte", "\x81", u"\uFFFD"},
        {"letter that waits for a tone mark, then an undefined byte", "a\x81", u"a\uFFFD"}}},
      {65001, "\xE2\x82\xAC", u"\u20AC",
       {{"sequence cut short", "\xE2\x82", u"\uFFFD"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"continuation byte alone", "\x80", u"\uFFFD"}}},
  };
  return cases;
}

// Fails for any code page in os::kAnsiCodePages that has no table entry, naming it through the
// trace; entries for code pages outside that list are not flagged.
TEST(CodePageToWide, EveryAnsiCodePageHasItsCases) {
  for (const uint32_t codePage : os::kAnsiCodePages) {
    SCOPED_TRACE(codePage);
    bool found = false;
    // Linear scan; once found is true the || skips the remaining comparisons.
    for (const CodePageCase& c : CodePageCases()) found = found || c.codePage == codePage;
    EXPECT_TRUE(found);
  }
}

// Each bad sequence is placed at the start, in the middle and at the end, with ASCII around it;
// the decoder must keep that ASCII intact and produce no more units than there are bytes.
TEST(CodePageToWide, KeepsTheTextAroundBadSequencesAndReadsNothingBeyond) {
  struct Place {
    const char* what;
    std::string before, after;
  };
  const Place places[] = {{"at the start", "", "12"}, {"in the middle", "ab", "12"}, {"at the end", "ab", ""}};
  for (const CodePageCase& c : CodePageCases()) {
    SCOPED_TRACE(c.codePage);
    // First a sanity check that the defined character decodes between ASCII neighbours.
    EXPECT_EQ(Hex(os::CodePageToWide(c.codePage, "ab" + c.valid + "12")),
              Hex(u"ab" + c.validWide + u"12"));
    for (const BadSequence& bad : c.bad) {
      for (const Place& place : places) {
        SCOPED_TRACE(std::string(bad.what) + " " + place.what);
        const std::string bytes = place.before + bad.bytes + place.after;
        const WideString got = os::CodePageToWide(c.codePage, bytes);
        // No more characters than bytes: nothing came from the memory after the input.
        EXPECT_LE(got.size(), bytes.size()) << Hex(got);
        // Output no longer than the surrounding ASCII means the bad bytes produced nothing or
        // swallowed a neighbour, and the slicing below would be meaningless, so the case is
        // reported and skipped. For the code page 949 whole-pair case in the middle, 6 bytes
        // should give 2 + 1 + 2 = 5 units, which passes.
        if (got.size() <= place.before.size() + place.after.size()) {
          ADD_FAILURE() << "the bad bytes took text with them: " << Hex(got);
          continue;
        }
        // The surrounding text is ASCII, so widening it byte by byte gives the expected units.
        const WideString before(place.before.begin(), place.before.end());
        const WideString after(place.after.begin(), place.after.end());
        EXPECT_EQ(Hex(got.substr(0, before.size())), Hex(before));
        EXPECT_EQ(Hex(got.substr(got.size() - after.size())), Hex(after));
#ifndef _WIN32
        // Windows gives some of these bytes characters of its own (private use, C1 controls).
        const WideString middle =
            got.substr(before.size(), got.size() - before.size() - after.size());
        // The middle is what is left once before and after are cut off, for example 5 - 2 - 2 = 1
        // unit in the code page 949 case above.
        EXPECT_EQ(Hex(middle), Hex(bad.posix));
#endif
      }
    }
  }
}

// The result reports whether the name was accepted; a null name counts as not accepted.
TEST(SetCRuntimeLocale, ReportsWhetherTheRunTimeKnowsTheName) {
  EXPECT_TRUE(os::SetCRuntimeLocale("C"));
  EXPECT_FALSE(os::SetCRuntimeLocale("no_such_language_NOWHERE.XYZ-99"));
  EXPECT_FALSE(os::SetCRuntimeLocale(nullptr));
  // Sets "C" again at the end so tests that run later in the same process see the C locale.
  EXPECT_TRUE(os::SetCRuntimeLocale("C"));
}
