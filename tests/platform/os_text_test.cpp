// Text conversions: the UTF-8 codec both builds share, the ANSI decoding of each backend, the
// byte-wise widening of host texts and the locale helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/os/os.h"
#include "support/test_support.h"

using testing_support::Narrow;

namespace {

// Sets (or removes) an environment variable for the life of the guard.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~EnvGuard() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value : "");
#else
    if (value) ::setenv(name_, value, 1); else ::unsetenv(name_);
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

std::string Hex(WideStringView text) {
  std::string out;
  char buf[8];
  for (char16_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace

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
    EXPECT_EQ(Hex(os::Utf8ToWide(c.utf8)), Hex(c.wide));
  }
}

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

TEST(Latin1ToWide, WidensEachByteAndTreatsNullAsEmpty) {
  EXPECT_EQ(os::Latin1ToWide("\xE9t\xE9 3\xB2"), u"\u00E9t\u00E9 3\u00B2");
  EXPECT_EQ(os::Latin1ToWide(nullptr), u"");
}

TEST(AnsiToWide, PlainAsciiIsTheSameEverywhere) {
  EXPECT_EQ(os::AnsiToWide("17\t2\tStage\tWork\r\n"), u"17\t2\tStage\tWork\r\n");
  EXPECT_EQ(os::AnsiToWide(""), u"");
}

#ifndef _WIN32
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
  };
  EnvGuard locale("LC_ALL", "C");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnvGuard charset("KORVEX_ANSI_CHARSET", c.charset);
    EXPECT_EQ(Hex(os::AnsiToWide(c.bytes)), Hex(c.wide));
  }
}

TEST(UserDecimalSeparator, ComesFromTheEnvironmentLocale) {
  {
    EnvGuard locale("LC_ALL", "C");
    EXPECT_EQ(os::UserDecimalSeparator(), u'.');
  }
  {
    EnvGuard locale("LC_ALL", "xx_NOWHERE.UTF-8");  // unknown locale: the fallback
    EXPECT_EQ(os::UserDecimalSeparator(), u'.');
  }
  locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (german == static_cast<locale_t>(0)) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  freelocale(german);
  EnvGuard locale("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(os::UserDecimalSeparator(), u',');
}
#else
TEST(AnsiToWide, UsesTheSystemCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "code page " << ::GetACP();
  EXPECT_EQ(os::AnsiToWide("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
}
#endif

TEST(SetCRuntimeLocale, ReportsWhetherTheRunTimeKnowsTheName) {
  EXPECT_TRUE(os::SetCRuntimeLocale("C"));
  EXPECT_FALSE(os::SetCRuntimeLocale("no_such_language_NOWHERE.XYZ-99"));
  EXPECT_FALSE(os::SetCRuntimeLocale(nullptr));
  EXPECT_TRUE(os::SetCRuntimeLocale("C"));
}
