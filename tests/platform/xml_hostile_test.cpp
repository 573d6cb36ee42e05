// Hostile and very large input for the XML layer, one table for both backends: whatever a
// damaged or crafted file holds, Load ends with a clear false, reads nothing but the file and
// does not hang; a large genuine schedule loads whatever its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/xml/xml.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ReadAll;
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
    for (const bool forReading : {false, true}) {
      XmlDocument doc;
      ASSERT_TRUE(doc.LoadFromText(u"<previous/>"));
      EXPECT_FALSE(forReading ? doc.LoadForReading(path) : doc.Load(path));
      EXPECT_FALSE(doc.Active());
      EXPECT_TRUE(doc.Root().IsEmpty());
      EXPECT_EQ(Narrow(doc.Root().Text()), "");
    }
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
  EXPECT_TRUE(doc.LoadForReading(dir.File("within.xml")));
  EXPECT_EQ(Narrow(doc.Root().Text()), "x");
  EXPECT_FALSE(doc.LoadForReading(dir.File("beyond.xml")));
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

  // Streamed for reading, piece by piece: the same works, the last one whole.
  XmlDocument read;
  ASSERT_TRUE(read.LoadForReading(path));
  const std::vector<XmlElement> readList = read.Root().Child(u"WRK").Children();
  ASSERT_EQ(readList.size(), made.works);
  EXPECT_EQ(Narrow(readList.back().Child(u"name").Text()), made.lastName);
  EXPECT_EQ(readList.back().Child(u"D").Attribute(u"Values"), list.back().Child(u"D").Attribute(u"Values"));
}

// Wine's MSXML parses a document held in memory without libxml2's huge-input option, so it
// refuses most schedules over 10,000,000 bytes (their long day-value lists meet libxml2's
// lookahead limit); such a file is then read through its SAX reader and built into the same
// tree. What the readers and a save see must not tell a large file from a small one of the
// same structure, in each encoding a save keeps.
enum class FileEncoding { Utf8, Windows1251, Utf16Le, Utf16BeWithoutMark };

std::string EncodeFile(const std::u16string& text, FileEncoding encoding, bool mark = true) {
  std::string out;
  switch (encoding) {
    case FileEncoding::Utf8:
      return Narrow(text);
    case FileEncoding::Windows1251:
      for (char16_t c : text) {
        if (c >= 0x410 && c <= 0x44F)
          out += static_cast<char>(0xC0 + (c - 0x410));  // the Cyrillic letters А to я
        else if (c < 0x80)
          out += static_cast<char>(c);
        else
          ADD_FAILURE() << "no windows-1251 byte for U+" << std::hex << static_cast<int>(c);
      }
      return out;
    case FileEncoding::Utf16Le:
      if (mark) out = "\xFF\xFE";
      for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      }
      return out;
    case FileEncoding::Utf16BeWithoutMark:
      for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
      }
      return out;
  }
  return out;
}

// Works from the first to the last, one per line, with their day values.
std::u16string WorkLines(size_t first, size_t last) {
  std::u16string values;
  for (int day = 0; day < 2000; ++day) values += day % 7 == 0 ? u"0," : u"15,";
  values.pop_back();
  std::u16string text;
  for (size_t i = first; i <= last; ++i) {
    const std::string id = std::to_string(i);
    text += u"\t\t<Work ID=\"" + std::u16string(id.begin(), id.end()) +
            u"\"><name>\u0420\u0430\u0431\u043E\u0442\u0430</name><D Size=\"2000\" Values=\"" + values +
            u"\"/></Work>\n";
  }
  return text;
}

// Every comment, instruction, section, reference and namespace form a schedule may hold, then
// the works, then more after them.
std::u16string StructuredDocument(const char16_t* label, size_t works) {
  return std::u16string(u"<?xml version=\"1.0\" encoding=\"") + label +
         u"\"?>\n<!-- \u041F\u0440\u043E\u0435\u043A\u0442 -->\n<?app mode=\"x\"?>\n<!-- 2 -->\n<?app2?>\n"
         u"<KVF Type=\"PROJECT\" Name=\"\u0421\u0442\u0435\u043D\u044B &amp; &lt;\u043E\u043A\u043D\u0430&gt;\""
         u" xmlns:k=\"urn:k\" k:extra=\"x\">\n"
         u"\t<head note=\"a&#x9;b &quot;q&quot;\">\u0422\u0435\u043A\u0441\u0442 &amp; "
         u"<![CDATA[<raw & data>]]>tail<!-- \u0432\u043D\u0443\u0442\u0440\u0438 --><empty/></head>\n"
         u"\t<WRK>\n" +
         WorkLines(1, works) + u"\t</WRK>\n\t<tail>end</tail>\n</KVF>\n<!-- after -->\n";
}

// Names, attributes and texts of the element and its descendants, the works left out.
std::string Dump(const XmlElement& e) {
  std::string out = "<" + Narrow(e.Name());
  for (const auto& [name, value] : e.Attributes()) out += " " + Narrow(name) + "=" + Narrow(value);
  out += ">";
  for (const XmlElement& child : e.Children())
    if (child.Name() != u"WRK") out += Dump(child) + Narrow(child.Text()) + "|";
  return out;
}

TEST(XmlLarge, ALargeFileReadsAndSavesAsASmallOneOfTheSameStructure) {
  struct Case {
    const char* what;
    FileEncoding encoding;
    const char16_t* label;
    FileEncoding saved;
  };
  const Case cases[] = {
      {"UTF-8", FileEncoding::Utf8, u"UTF-8", FileEncoding::Utf8},
      {"windows-1251", FileEncoding::Windows1251, u"windows-1251", FileEncoding::Windows1251},
      {"UTF-16 with byte order mark", FileEncoding::Utf16Le, u"UTF-16", FileEncoding::Utf16Le},
      {"UTF-16 big-endian told by its first bytes", FileEncoding::Utf16BeWithoutMark, u"UTF-16",
       FileEncoding::Utf16Le},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string small = EncodeFile(StructuredDocument(c.label, 1), c.encoding);
    // Past the limit as libxml2 reads it, in UTF-8 whatever the file's encoding.
    const size_t works = 10'500'000 / Narrow(WorkLines(1, 1)).size() + 1;
    const std::string large = EncodeFile(StructuredDocument(c.label, works), c.encoding);
    ASSERT_GT(large.size(), 10'000'000u);

    XmlDocument smallDoc, largeDoc;
    ASSERT_TRUE(smallDoc.Load(dir.Write("small.xml", small)));
    ASSERT_TRUE(largeDoc.Load(dir.Write("large.xml", large)));
    EXPECT_EQ(Dump(largeDoc.Root()), Dump(smallDoc.Root()));
    const std::vector<XmlElement> list = largeDoc.Root().Child(u"WRK").Children();
    ASSERT_EQ(list.size(), works);
    EXPECT_EQ(Narrow(list.back().Attribute(u"ID")), std::to_string(works));
    EXPECT_EQ(list.back().Child(u"D").Attribute(u"Values").size(), 2000u * 3 - 1 - 286);

    // Saved unchanged, the large one gives what the small one gives, with all its works.
    ASSERT_TRUE(smallDoc.Save(dir.File("small-saved.xml")));
    ASSERT_TRUE(largeDoc.Save(dir.File("large-saved.xml")));
    std::string expected = ReadAll(dir.File("small-saved.xml"));
    const std::u16string firstWork = WorkLines(1, 1);
    const size_t at = expected.find(EncodeFile(firstWork, c.saved, false));
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, EncodeFile(firstWork, c.saved, false).size(),
                     EncodeFile(WorkLines(1, works), c.saved, false));
    const std::string saved = ReadAll(dir.File("large-saved.xml"));
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "first difference at byte "
                                   << std::mismatch(saved.begin(), saved.end(), expected.begin(), expected.end()).first -
                                          saved.begin();
  }
}

TEST(XmlLarge, ALargeFileThatIsNotWellFormedOrHasADoctypeIsRefused) {
  const std::u16string works = WorkLines(1, 1800);
  std::u16string deep;
  for (int i = 0; i < 300; ++i) deep += u"<d>";
  for (int i = 0; i < 300; ++i) deep += u"</d>";
  struct Case {
    const char* what;
    std::u16string text;
  };
  const Case cases[] = {
      {"end tag that does not match, after ten million bytes", u"<KVF><WRK>" + works + u"<Work></Wrk></WRK></KVF>"},
      {"truncated", u"<KVF><WRK>" + works + u"<Work ID=\"2\"><na"},
      {"a second root", u"<KVF><WRK>" + works + u"</WRK></KVF><KVF/>"},
      {"entity reference without a declaration", u"<KVF><WRK>" + works + u"&leak;</WRK></KVF>"},
      {"internal entity declared in a DOCTYPE",
       u"<?xml version=\"1.0\"?>\n<!-- x -->\n<!DOCTYPE KVF [<!ENTITY e \"lol\">]>\n<KVF><WRK>" + works +
           u"&e;</WRK></KVF>"},
      {"nesting beyond the limit", u"<KVF><WRK>" + works + u"</WRK>" + deep + u"</KVF>"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = EncodeFile(c.text, FileEncoding::Utf8);
    ASSERT_GT(bytes.size(), 10'000'000u);
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(u"<previous/>"));
    EXPECT_FALSE(doc.Load(dir.Write("bad.xml", bytes)));
    EXPECT_FALSE(doc.Active());
    EXPECT_TRUE(doc.Root().IsEmpty());
  }
}

// Wine's SAX reader reports no processing instruction, so one inside the root may cost the
// large file its load there, never its place in a save.
TEST(XmlLarge, AnInstructionInsideALargeFileIsKeptOrTheFileRefused) {
  TempDir dir;
  const std::u16string text = u"<KVF><?inner data?><WRK>\n" + WorkLines(1, 2000) + u"</WRK></KVF>\n";
  const std::string bytes = EncodeFile(text, FileEncoding::Utf8);
  ASSERT_GT(bytes.size(), 10'000'000u);
  XmlDocument doc;
  if (!doc.Load(dir.Write("pi.xml", bytes))) return;
  ASSERT_TRUE(doc.Save(dir.File("saved.xml")));
  EXPECT_NE(ReadAll(dir.File("saved.xml")).find("<KVF><?inner data?><WRK>"), std::string::npos);
}

// Prefixed element names and a default namespace in a large file: what a save writes reads
// back as the same names, attributes and texts.
TEST(XmlLarge, NamespacesOfALargeFileSurviveASave) {
  TempDir dir;
  const std::u16string text =
      u"<KVF xmlns:k=\"urn:k\" k:a=\"1\"><k:head b=\"2\"><k:e xmlns:k=\"urn:k\">x</k:e>"
      u"<m:e xmlns:m=\"urn:m\" m:c=\"3\"/></k:head><tail xmlns=\"urn:d\"><e>y</e></tail><WRK>\n" +
      WorkLines(1, 1800) + u"</WRK></KVF>\n";
  const std::string bytes = EncodeFile(text, FileEncoding::Utf8);
  ASSERT_GT(bytes.size(), 10'000'000u);
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(dir.Write("ns.xml", bytes)));
  const std::string before = Dump(doc.Root());
  EXPECT_EQ(before, "<KVF k:a=1><k:head b=2><k:e>x|<m:e m:c=3>|x|<tail><e>y|y|");
  ASSERT_TRUE(doc.Save(dir.File("saved.xml")));
  ASSERT_TRUE(doc.Load(dir.File("saved.xml")));
  EXPECT_EQ(Dump(doc.Root()), before);
  EXPECT_EQ(doc.Root().Child(u"WRK").Children().size(), 1800u);
}

}  // namespace
