// Hostile and very large input for the XML layer, one table for both backends: whatever a
// damaged or crafted file holds, Load ends with a clear false, reads nothing but the file and
// does not hang; a large genuine schedule loads whatever its size.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/xml/xml.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ToFsPath;
using testing_support::TempDir;
using xml::XmlDocument;
using xml::XmlElement;

std::string Utf16Le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string FileUri(WideString path) {
  for (auto& c : path)
    if (c == u'\\') c = u'/';
  return (path[0] == u'/' ? "file://" : "file:///") + Narrow(path);
}

TEST(XmlHostile, EveryHostileFileIsRefusedAndNothingOutsideItIsRead) {
  TempDir dir;
  const std::string secret = "SECRET-4471";
  const std::string secretUri = FileUri(dir.Write("secret.txt", secret));
  const std::string dtdUri =
      FileUri(dir.Write("evil.dtd", "<!ENTITY leak \"" + secret + "\"><!ENTITY % p \"x\">"));

  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY l0 \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<r>&l9;</r>\n";

  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<d>";
  for (int i = 0; i < 10000; ++i) deep += "</d>";

  std::string hugeAttribute = "<r v=\"";
  hugeAttribute.append(50u << 20, 'a');
  hugeAttribute += "\"/>";

  const std::string truncated = "<?xml version=\"1.0\"?>\n<KVF Type=\"PROJECT\"><WRK><Work ID=\"1\"><name>Wa";

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"internal entity expansion", laughs},
      {"external general entity",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUri + "\">]><r>&x;</r>"},
      {"external document type", "<!DOCTYPE r SYSTEM \"" + dtdUri + "\"><r>&leak;</r>"},
      {"parameter entities",
       "<!DOCTYPE r [<!ENTITY % e SYSTEM \"" + dtdUri + "\"> %e; <!ENTITY % q \"<!ENTITY w 'z'>\"> %q;]>"
       "<r>&leak;&w;</r>"},
      {"entity reference without a declaration", "<r>&leak;</r>"},
      {"10,000-deep nesting", deep},
      {"50 MB attribute", hugeAttribute},
      {"invalid UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xC3\x28\">\xED\xA0\x80\xF8\x88\x80\x80\x80</r>"},
      {"overlong UTF-8", "<r>\xC0\xBC</r>"},
      {"unknown encoding declaration", "<?xml version=\"1.0\" encoding=\"x-korvex-unknown\"?><r/>"},
      {"UTF-16 without byte order mark or declaration", Utf16Le("<r>text</r>")},
      {"NUL byte", std::string("<r>a\0b</r>", 10)},
      {"NUL byte in a name", std::string("<r\0x/>", 6)},
      {"truncated file", truncated},
      {"only a declaration", "<?xml version=\"1.0\"?>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WideString path = dir.Write("hostile.xml", c.bytes);
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(u"<previous/>"));
    EXPECT_FALSE(doc.Load(path));
    EXPECT_FALSE(doc.Active());
    EXPECT_TRUE(doc.Root().IsEmpty());
    EXPECT_EQ(Narrow(doc.Root().Text()), "");
  }
}

// Without a mark but with a declaration both parsers tell UTF-16 from the first bytes, as the
// XML recommendation's detection appendix describes: such a file is read, not refused.
TEST(XmlHostile, Utf16WithoutAByteOrderMarkIsReadByItsDeclaration) {
  TempDir dir;
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(dir.Write(
      "u.xml", Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>text</r>"))));
  EXPECT_EQ(Narrow(doc.Root().Text()), "text");
}

TEST(XmlHostile, NestingUpToTheLimitLoadsAndBeyondItIsRefused) {
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<d>";
    text += "x";
    for (int i = 0; i < depth; ++i) text += "</d>";
    return text;
  };
  TempDir dir;
  XmlDocument doc;
  EXPECT_TRUE(doc.Load(dir.Write("within.xml", nested(250))));
  EXPECT_EQ(Narrow(doc.Root().Text()), "x");
  EXPECT_FALSE(doc.Load(dir.Write("beyond.xml", nested(300))));
}

// A project as the importer meets it: works, and one day row per work with a value for each day.
struct LargeProject {
  size_t works = 0;
  std::string lastName;
};

LargeProject WriteLargeProject(const WideString& path, size_t minimumBytes) {
  std::ofstream out(ToFsPath(path), std::ios::binary);
  std::string values;
  for (int day = 0; day < 2000; ++day) values += day % 7 == 0 ? "0," : "15,";
  values.pop_back();
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVF Type=\"PROJECT\" Language=\"e\">\n<WRK>\n";
  LargeProject made;
  size_t written = 0;
  std::string chunk;
  while (written < minimumBytes) {
    const std::string id = std::to_string(++made.works);
    made.lastName = "Work \xD0\xA1\xD1\x82 " + id;
    chunk = "<Work ID=\"" + id + "\"><code>" + id + "</code><name>" + made.lastName +
            "</name><color>5941880</color><trans>100</trans><rvrs>0</rvrs><show>1</show>"
            "<D Size=\"2000\" Values=\"" + values + "\"/></Work>\n";
    out << chunk;
    written += chunk.size();
  }
  out << "</WRK>\n</KVF>\n";
  return made;
}

// Wine's MSXML is built on libxml2 without its huge-input option and stops at 10,000,000 bytes
// whatever the document's properties say; Windows' own MSXML 6 has no such limit.
bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

TEST(XmlLarge, AFileJustUnderTenMillionBytesLoads) {
  TempDir dir;
  const WideString path = dir.File("large.xml");
  const LargeProject made = WriteLargeProject(path, 9'900'000);
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  const std::vector<XmlElement> list = doc.Root().Child(u"WRK").Children();
  ASSERT_EQ(list.size(), made.works);
  EXPECT_EQ(Narrow(list.back().Child(u"name").Text()), made.lastName);
}

TEST(XmlLarge, AFileOverAHundredMegabytesLoads) {
  if (RunningUnderWine()) GTEST_SKIP() << "Wine's MSXML refuses input over 10,000,000 bytes";
  TempDir dir;
  const WideString path = dir.File("large.xml");
  const LargeProject made = WriteLargeProject(path, 101u << 20);
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  const XmlElement works = doc.Root().Child(u"WRK");
  const std::vector<XmlElement> list = works.Children();
  ASSERT_EQ(list.size(), made.works);
  EXPECT_EQ(Narrow(list.back().Child(u"name").Text()), made.lastName);
  EXPECT_EQ(list.back().Child(u"D").Attribute(u"Values").size(), 2000u * 3 - 1 - 286);
}

}  // namespace
