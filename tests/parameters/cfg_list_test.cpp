/*
 * Tests for reading and writing parameter-name lists in the cfg format. ParseCfgBytes splits raw
 * bytes into entries and reports the encoding it found from the byte-order mark. WriteCfgFile and
 * ReadCfgFile move a list through a file, and CfgBytes gives the bytes a write produces. Writing
 * ANSI falls back to UTF-8 with its mark whenever the ANSI code page cannot hold a letter. Reads
 * larger than kCfgMaxBytes and missing files come back as distinct results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "parameters/cfg_list.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using Names = std::vector<WideString>;

TEST(CfgList, LinesAndEncodingsOfImportedFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    Names entries;
    CfgEncoding encoding;
  };
  // Line ends may be LF, CR or CR LF, and a trailing end adds no empty entry. For example,
  // "a\r\r\nb" gives a, "", b: the lone CR ends "a" and the CR LF ends an empty line. In "UTF-16
  // BE, odd last byte" the single leftover byte becomes one U+FFFD.
  const Case cases[] = {
      {"empty", "", {}, CfgEncoding::Ansi},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {}, CfgEncoding::Utf8},
      {"UTF-16 LE mark only", "\xFF\xFE", {}, CfgEncoding::Utf16Le},
      {"UTF-16 BE mark only", "\xFE\xFF", {}, CfgEncoding::Utf16Be},
      {"CR LF ends, last line ended", "Width (mm)\r\nHeight\r\n", {u"Width (mm)", u"Height"},
       CfgEncoding::Ansi},
      {"text after the last end is an entry", "a\r\nb", {u"a", u"b"}, CfgEncoding::Ansi},
      {"mixed ends and empty lines", "a\nb\rc\r\n\r\nd\n\n", {u"a", u"b", u"c", u"", u"d", u""},
       CfgEncoding::Ansi},
      {"CR then CR LF", "a\r\r\nb", {u"a", u"", u"b"}, CfgEncoding::Ansi},
      {"only a line end", "\r\n", {u""}, CfgEncoding::Ansi},
      {"UTF-8 with umlauts", "\xEF\xBB\xBFGeschützt\r\nHöhe (m)\r\n", {u"Geschützt", u"Höhe (m)"},
       CfgEncoding::Utf8},
      {"UTF-8 invalid bytes", "\xEF\xBB\xBF" "a\xFF" "b\r\n", {u"a\uFFFDb"}, CfgEncoding::Utf8},
      {"UTF-16 LE", std::string("\xFF\xFE" "a\0\r\0\n\0\xFC\0", 10), {u"a", u"ü"},
       CfgEncoding::Utf16Le},
      {"UTF-16 BE, odd last byte", std::string("\xFE\xFF\0a\0\n\0", 7), {u"a", u"\uFFFD"},
       CfgEncoding::Utf16Be},
      {"UTF-16 lone surrogate kept", std::string("\xFF\xFE\x00\xD8x\0", 6),
       {WideString{char16_t{0xD800}, u'x'}}, CfgEncoding::Utf16Le},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to a value most cases do not expect, so a match proves ParseCfgBytes overwrote it,
    // even for empty input, which reports Ansi.
    CfgEncoding encoding = CfgEncoding::Utf16Be;
    EXPECT_EQ(ParseCfgBytes(c.bytes, encoding), c.entries);
    EXPECT_EQ(encoding, c.encoding);
  }
}

TEST(CfgList, ExportThenImportGivesTheSameListInEachEncoding) {
  // The empty entry, the quotes and the ';' have no special meaning in the format. Only the ASCII
  // list is used for Ansi, since the added letters would switch the write to UTF-8.
  const Names ascii = {u"Width (mm)", u"", u"Pset;with \"quotes\"", u"MATERIALS"};
  Names wide = ascii;
  wide.push_back(u"Geschützt Höhe €");
  wide.push_back(u"\U0001F600");
  struct Case { CfgEncoding encoding; const Names* list; const char* start; };
  const Case cases[] = {
      {CfgEncoding::Ansi, &ascii, "Width"},
      {CfgEncoding::Utf8, &wide, "\xEF\xBB\xBFWidth"},
      {CfgEncoding::Utf16Le, &wide, "\xFF\xFEW\0"},
      {CfgEncoding::Utf16Be, &wide, "\xFE\xFF\0W"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The case has no label, so the trace shows the encoding's numeric value.
    SCOPED_TRACE(static_cast<int>(c.encoding));
    const WideString path = dir.File("list.cfg");
    ASSERT_TRUE(WriteCfgFile(path, *c.list, c.encoding));
    const std::string bytes = testing_support::ReadAll(path);
    // The first four bytes are the mark, if any, followed by the start of "Width" in that
    // encoding.
    EXPECT_EQ(bytes.substr(0, 4), std::string(c.start, 4));
    Names back;
    CfgEncoding encoding = CfgEncoding::Ansi;
    ASSERT_EQ(ReadCfgFile(path, back, encoding), CfgReadResult::Read);
    EXPECT_EQ(back, *c.list);
    EXPECT_EQ(encoding, c.encoding);
  }
  // Every entry, the last one included, ends with CR LF.
  EXPECT_EQ(CfgBytes({u"a", u"b"}, CfgEncoding::Ansi), "a\r\nb\r\n");
  // An empty list in UTF-8 is only the mark, with no line end.
  EXPECT_EQ(CfgBytes({}, CfgEncoding::Utf8), "\xEF\xBB\xBF");
}

// The ANSI code page of the test: CP1252 (set for the POSIX decoder, the usual one under Wine).
class Cp1252 {
 public:
  Cp1252() {
#ifdef _WIN32
    // On Windows the code page cannot be chosen by the test. Cases that need CP1252 are skipped
    // when another page is active.
    active_ = ::GetACP() == 1252;
#else
    ::setenv("KORVEX_ANSI_CHARSET", "CP1252", 1);
#endif
  }
  // Clears the variable so later tests decode with the default charset.
  ~Cp1252() {
#ifndef _WIN32
    ::unsetenv("KORVEX_ANSI_CHARSET");
#endif
  }
  bool Active() const { return active_; }

 private:
  // Stays true on POSIX, where the constructor has set CP1252 itself.
  bool active_ = true;
};

// A list the ANSI code page cannot hold is written as UTF-8 with its mark, never with '?' or
// a look-alike in place of a letter; a list it can hold stays ANSI.
TEST(CfgList, AnExportInAnsiKeepsEveryLetter) {
  Cp1252 ansi;
  struct Case {
    const char* what;
    Names list;
    std::string bytes;  // with CP1252 as the ANSI code page
    // True when the file is ASCII or the UTF-8 fallback.
    bool everyCodePage;  // the same bytes whatever the ANSI code page
  };
  const Case cases[] = {
      {"ASCII stays ANSI", {u"Width (mm)", u""}, "Width (mm)\r\n\r\n", true},
      {"letters of the code page stay ANSI", {u"H\u00F6he", u"\u20AC"}, "H\xF6he\r\n\x80\r\n", false},
      {"a Polish letter", {u"Width", u"\u0141ata"}, "\xEF\xBB\xBFWidth\r\n\xC5\x81" "ata\r\n", false},
      {"a Cyrillic name", {u"\u0422\u043E\u043B\u0449\u0438\u043D\u0430"},
       "\xEF\xBB\xBF\xD0\xA2\xD0\xBE\xD0\xBB\xD1\x89\xD0\xB8\xD0\xBD\xD0\xB0\r\n", false},
      {"a first entry whose ANSI bytes read as a byte-order mark", {u"\u00FE\u00FFx"},
       "\xEF\xBB\xBF\xC3\xBE\xC3\xBFx\r\n", false},
      {"outside every code page", {u"a", u"\U0001F600"}, "\xEF\xBB\xBF" "a\r\n\xF0\x9F\x98\x80\r\n", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skips a case only on Windows when the active code page is not 1252.
    if (!ansi.Active() && !c.everyCodePage) continue;
    const WideString path = dir.File("list.cfg");
    ASSERT_TRUE(WriteCfgFile(path, c.list, CfgEncoding::Ansi));
    EXPECT_EQ(testing_support::ReadAll(path), c.bytes);
    Names back;
    CfgEncoding encoding = CfgEncoding::Utf16Be;
    ASSERT_EQ(ReadCfgFile(path, back, encoding), CfgReadResult::Read);
    EXPECT_EQ(back, c.list);
  }
}

#ifndef _WIN32
// A list ending in a double-byte code page's unassigned pair: glibc's converter takes the pair
// before it reports it, and the decoder once stepped on past the end of the file's bytes.
TEST(CfgList, AListCutInADoubleByteCodePageEndsWithOneReplacement) {
  ::setenv("KORVEX_ANSI_CHARSET", "CP949", 1);
  // Preset to Utf8, so the test shows that bytes without a mark are reported as Ansi.
  CfgEncoding encoding = CfgEncoding::Utf8;
  // The last two bytes are the unassigned pair, cut off by the end of the input. They must give
  // exactly one replacement character.
  const Names entries = ParseCfgBytes("\xB0\xA1\r\nWidth\r\n\xA2\xE8", encoding);
  ::unsetenv("KORVEX_ANSI_CHARSET");
  EXPECT_EQ(entries, (Names{u"\uAC00", u"Width", u"\uFFFD"}));
  EXPECT_EQ(encoding, CfgEncoding::Ansi);
}
#endif

TEST(CfgList, LargeFilesStayBounded) {
  TempDir dir;
  {
    std::ofstream out(testing_support::ToFsPath(dir.File("million.cfg")), std::ios::binary);
    for (int i = 0; i < 1000000; ++i) out << "P" << i << "\n";
    out << std::string(1 << 20, 'x');  // a very long last line without an end
  }
  Names entries;
  CfgEncoding encoding = CfgEncoding::Utf8;
  ASSERT_EQ(ReadCfgFile(dir.File("million.cfg"), entries, encoding), CfgReadResult::Read);
  ASSERT_EQ(entries.size(), 1000001u);
  EXPECT_EQ(entries[999999], u"P999999");
  EXPECT_EQ(entries.back().size(), 1u << 20);

  {
    std::ofstream out(testing_support::ToFsPath(dir.File("huge.cfg")), std::ios::binary);
    // One byte over the cap is enough to give TooLarge.
    out << std::string(kCfgMaxBytes + 1, 'y');
  }
  entries = {u"kept"};
  EXPECT_EQ(ReadCfgFile(dir.File("huge.cfg"), entries, encoding), CfgReadResult::TooLarge);
  // A rejected read leaves the caller's list untouched.
  EXPECT_EQ(entries, Names{u"kept"});
  // The list is reused here. Only the result is checked for a file that does not exist.
  EXPECT_EQ(ReadCfgFile(dir.File("missing.cfg"), entries, encoding), CfgReadResult::CannotOpen);
}

}  // namespace
