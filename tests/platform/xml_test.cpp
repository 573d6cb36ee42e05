// The XML layer, one suite for both backends (libxml2 natively, MSXML under Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/xml/xml.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ReadAll;
using testing_support::TempDir;
using xml::XmlDocument;
using xml::XmlElement;

enum class Unit { Byte, Utf16Le, Utf16Be };

// Writes each 16-bit unit as two bytes, high byte first for Utf16Be and low byte first otherwise,
// so u"A" gives "A\0" in little-endian order and "\0A" in big-endian order. A character outside
// the basic plane, such as U+1D11E, arrives as two surrogate units and yields four bytes. No byte
// order mark is written; callers prepend one where a file needs it.
std::string Encode16(const WideString& text, Unit unit) {
  std::string out;
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    if (unit == Unit::Utf16Be) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  }
  return out;
}

// ASCII text in the given code unit.
std::string EncodeAscii(std::string_view ascii, Unit unit) {
  // Each byte is widened to one 16-bit unit, so the same ASCII needle can be searched for in a
  // UTF-16 file: "e=" in little-endian order becomes "e\0=\0".
  return unit == Unit::Byte ? std::string(ascii) : Encode16(WideString(ascii.begin(), ascii.end()), unit);
}

// Only the bytes 'A' to 'Z' are lowered and every other byte stays as it is. A UTF-16 file can
// therefore be lowered too, with its zero bytes untouched, and an encoding name matches whatever
// case the writer chose.
std::string LowerAscii(std::string bytes) {
  for (char& c : bytes)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return bytes;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Collects names in document order, so one vector comparison checks both which children exist and
// their order.
std::vector<WideString> Names(const std::vector<XmlElement>& elements) {
  std::vector<WideString> names;
  for (const auto& e : elements) names.push_back(e.Name());
  return names;
}

// Uses EXPECT rather than ASSERT, so a failed load does not stop the caller. It then returns the
// root of an unloaded document, and reads on that root yield empty strings, which makes the
// following checks fail visibly. The text being loaded is shown in the failure message.
XmlElement LoadText(XmlDocument& doc, const WideString& text) {
  EXPECT_TRUE(doc.LoadFromText(text)) << Narrow(text);
  return doc.Root();
}

// Holds an attribute that is present but empty (Language), a prefixed attribute with its namespace
// declaration, and two work elements with the same name. Child(u"work") must pick ID 7, the first
// one.
const WideString kCatalogue =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<root Type=\"BASE\" Language=\"\" ns:x=\"q\" xmlns:ns=\"urn:k\">\n"
    u"  <WRK>\n"
    u"    <work ID=\"7\"><name e=\"Masonry walls\">Walls</name><color>-1</color></work>\n"
    u"    <work ID=\"8\"/>\n"
    u"  </WRK>\n"
    u"</root>\n";

TEST(XmlNavigation, MissingPartsReadAsEmptyAndNamesAreCaseSensitive) {
  XmlDocument doc;
  const XmlElement root = LoadText(doc, kCatalogue);
  const XmlElement work = root.Child(u"WRK").Child(u"work");
  // Each read is a lambda, so it runs only inside its own SCOPED_TRACE, and a failure names the
  // case it belongs to.
  struct Case {
    const char* what;
    std::function<WideString()> read;
    WideString expected;
  };
  const Case cases[] = {
      {"root name", [&] { return root.Name(); }, u"root"},
      {"attribute", [&] { return root.Attribute(u"Type"); }, u"BASE"},
      {"prefixed attribute", [&] { return root.Attribute(u"ns:x"); }, u"q"},
      {"attribute in other case", [&] { return root.Attribute(u"type"); }, u""},
      {"first child of the name", [&] { return work.Attribute(u"ID"); }, u"7"},
      {"nested text", [&] { return work.Child(u"name").Text(); }, u"Walls"},
      {"attribute of nested", [&] { return work.Child(u"name").Attribute(u"e"); }, u"Masonry walls"},
      {"child in other case", [&] { return root.Child(u"wrk").Child(u"work").Attribute(u"ID"); }, u""},
      {"missing chain", [&] { return root.Child(u"A").Child(u"B").Child(u"C").Attribute(u"ID"); }, u""},
      {"missing chain text", [&] { return root.Child(u"A").Child(u"B").Text(); }, u""},
      {"name of missing", [&] { return root.Child(u"A").Name(); }, u""},
      {"child text", [&] { return work.ChildText(u"name"); }, u"Walls"},
      {"child text of a missing child", [&] { return work.ChildText(u"trans"); }, u""},
      {"child text in other case", [&] { return work.ChildText(u"Name"); }, u""},
      {"child text of the empty element", [&] { return root.Child(u"A").ChildText(u"name"); }, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides go through Narrow, so gtest prints UTF-8 bytes rather than 16-bit units.
    EXPECT_EQ(Narrow(c.read()), Narrow(c.expected));
  }
  std::string utf8 = "old";
  EXPECT_TRUE(work.Child(u"name").AttributeUtf8(u"e", utf8));
  EXPECT_EQ(utf8, "Masonry walls");
  EXPECT_TRUE(root.AttributeUtf8(u"Language", utf8));  // present and empty
  EXPECT_EQ(utf8, "");
  utf8 = "old";
  EXPECT_FALSE(root.AttributeUtf8(u"language", utf8));
  EXPECT_EQ(utf8, "");
  EXPECT_TRUE(root.HasAttribute(u"Language"));  // present and empty
  EXPECT_FALSE(root.HasAttribute(u"Missing"));
  EXPECT_FALSE(root.HasAttribute(u"language"));
  EXPECT_TRUE(root.Child(u"A").IsEmpty());
  // An empty element converts to false, so callers can test a lookup directly in an if statement.
  EXPECT_FALSE(root.Child(u"A"));
  EXPECT_TRUE(root.Child(u"A").Children().empty());
}

// Edits through a handle from a missing child, and through a default-constructed one, must neither
// throw nor reach the document. Afterwards root must still hold only <a> with text "1".
TEST(XmlNavigation, EditsOnTheEmptyElementDoNothing) {
  XmlDocument doc;
  const XmlElement root = LoadText(doc, u"<r><a>1</a></r>");
  XmlElement missing = root.Child(u"none");
  missing.SetText(u"x");
  missing.SetAttribute(u"k", u"v");
  EXPECT_TRUE(missing.AppendChild(u"c").IsEmpty());
  XmlElement blank;
  blank.SetText(u"x");
  EXPECT_TRUE(blank.AppendChild(u"c").IsEmpty());
  EXPECT_EQ(Names(root.Children()), std::vector<WideString>{u"a"});
  EXPECT_EQ(Narrow(root.Text()), "1");
}

TEST(XmlNavigation, ChildrenAreElementsOnlyInDocumentOrder) {
  XmlDocument doc;
  // Text, a comment, white space, a processing instruction and a CDATA section sit between the
  // elements. The "<c/>" inside the CDATA is text and must not count as an element.
  const XmlElement root = LoadText(
      doc, u"<r>text<b/><!-- note --><a><z/></a>\n  <?pi data?><![CDATA[<c/>]]><b ID=\"2\"/></r>");
  EXPECT_EQ(Names(root.Children()), (std::vector<WideString>{u"b", u"a", u"b"}));
  EXPECT_EQ(Narrow(root.Children()[2].Attribute(u"ID")), "2");
  // Child returns the first element of that name, and the second b carries ID 2. Index 2 of
  // Children() therefore differs from Child(u"b").
  EXPECT_EQ(Narrow(root.Child(u"b").Attribute(u"ID")), "");  // the first b
}

// Each case is a worked concatenation. For "white space kept", the text "\n  " before <a>, then "
// x " inside it, then "\n" after it join into "\n   x \n". CDATA content is taken literally, and
// references are resolved before the join.
TEST(XmlNavigation, TextIsTheConcatenatedTextOfDescendants) {
  struct Case {
    const char* what;
    WideString xml;
    std::string expected;
  };
  const Case cases[] = {
      {"nested elements", u"<r>A<b>B<c>C</c></b>D</r>", "ABCD"},
      {"comments and instructions left out", u"<r>1<!--x-->2<?p y?>3</r>", "123"},
      {"character data and references", u"<r><![CDATA[<a&b>]]>&amp;&lt;&#x41A;</r>", "<a&b>&<\xD0\x9A"},
      {"white space kept", u"<r>\n  <a> x </a>\n</r>", "\n   x \n"},
      {"no text", u"<r><a/></r>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XmlDocument doc;
    EXPECT_EQ(Narrow(LoadText(doc, c.xml).Text()), c.expected);
  }
}

// Everything a reader can ask of b answers as it does of a, all the way down.
void ExpectReadsAlike(const XmlElement& a, const XmlElement& b) {
  ASSERT_EQ(a.IsEmpty(), b.IsEmpty());
  EXPECT_EQ(Narrow(b.Name()), Narrow(a.Name()));
  EXPECT_EQ(Narrow(b.Text()), Narrow(a.Text()));
  const auto attributes = a.Attributes();
  // The attribute lists must match as whole values before any single attribute is compared.
  // Declarations such as xmlns:k must therefore be missing from both sides or present in both.
  ASSERT_EQ(b.Attributes(), attributes) << Narrow(a.Name());
  for (const auto& [name, value] : attributes) {
    EXPECT_EQ(Narrow(b.Attribute(name)), Narrow(value));
    EXPECT_TRUE(b.HasAttribute(name));
    std::string utf8a, utf8b;
    EXPECT_EQ(b.AttributeUtf8(name, utf8b), a.AttributeUtf8(name, utf8a));
    EXPECT_EQ(utf8b, utf8a);
  }
  EXPECT_FALSE(b.HasAttribute(u"absent"));
  const std::vector<XmlElement> ca = a.Children(), cb = b.Children();
  ASSERT_EQ(cb.size(), ca.size()) << Narrow(a.Name());
  EXPECT_EQ(a.ChildCount(), ca.size());  // texts, comments and instructions are no children
  EXPECT_EQ(b.ChildCount(), ca.size());
  for (size_t i = 0; i < ca.size(); ++i) {
    const WideString name = ca[i].Name();
    // Lookups by name return the first child of that name, so with duplicate names both documents
    // must agree on which child comes first.
    EXPECT_EQ(Narrow(b.ChildText(name)), Narrow(a.ChildText(name)));
    EXPECT_EQ(Narrow(b.Child(name).Text()), Narrow(a.Child(name).Text()));
    ExpectReadsAlike(ca[i], cb[i]);
  }
  EXPECT_TRUE(b.Child(u"absent").IsEmpty());
}

// A document loaded for reading (streamed, no DOM) reads as a loaded one: names with their
// prefixes, attributes without namespace declarations, texts with references, CDATA, blanks
// and texts cut by comments, long texts told in many pieces, other encodings.
TEST(XmlLoad, ADocumentLoadedForReadingReadsAlikeAndIsNeverChanged) {
  TempDir dir;
  // Covers a reference and a multi-byte UTF-8 character in an attribute, texts of different
  // lengths, an empty element, and a CDATA section between two text pieces. The expected text of e
  // is "xyz".
  const std::string bytes =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r A=\"x&amp;\xD0\x96\">"
      "<a>1</a><b>short</b><c>a text longer than a node can hold inside</c><d/>"
      "<e>x<![CDATA[y]]>z</e></r>\n";
  // Long enough that a streaming reader receives the text in many pieces, which must join into a
  // single 700000-character value.
  const std::string longText(700000, 'v');
  std::string manyWorks = "<WRK>";
  // Builds 3000 W elements, each with a name child and a D child. The last value, i % 101, differs
  // between neighbours, so a mix-up between elements shows.
  for (int i = 0; i < 3000; ++i)
    manyWorks += "<W ID=\"" + std::to_string(i) + "\"><name>Work " + std::to_string(i) +
                 "</name><D Size=\"3\" Values=\"1;2;" + std::to_string(i % 101) + "\"/></W>\n";
  manyWorks += "</WRK>";
  std::string manyNames = "<r>";
  // Builds 500 distinct element names n0 to n499 and attribute names a0 to a499, so the reader
  // must keep many distinct names apart.
  for (int i = 0; i < 500; ++i)
    manyNames += "<n" + std::to_string(i) + " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"/>";
  manyNames += "</r>";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"texts and references", bytes},
      {"namespaces and prefixes",
       "<k:r xmlns:k=\"urn:k\" xmlns=\"urn:d\" k:a=\"1\" b=\"2\"><k:c k:d=\"3\">t</k:c><c>u</c>"
       "<p:x xmlns:p=\"urn:p\" p:y=\"4\"/></k:r>"},
      {"blanks, comments and instructions",
       "<?xml version=\"1.0\"?>\n<!-- head -->\n<r>\n  <a> x </a>\n  <b>1<!--c-->2<?pi z?>3</b>\n</r>\n<!-- tail -->"},
      {"references everywhere",
       "<r a=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x416;\" b=\"tab\there\nline\">&#38;amp;&lt;<![CDATA[&amp;]]>&#xD;</r>"},
      {"nested text", "<r>a<b>b<c>c</c>d</b>e<f/>g</r>"},
      {"a text longer than a block", "<r><t>" + longText + "</t><u>" + longText + "<!--x-->" + longText + "</u></r>"},
      {"an attribute longer than a block", "<r v=\"" + longText + "\"><w v=\"x\"/></r>"},
      {"many elements", manyWorks},
      {"many names", manyNames},
      {"windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                       "<root name=\"\xCF\xF0\xEE\xE5\xEA\xF2\">\xD1\xF2\xE5\xED\xFB</root>\r\n"},
      {"UTF-16", "\xFF\xFE" + Encode16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r n=\"\u041F\">\U0001D11E</r>",
                                       Unit::Utf16Le)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same read.xml. The file is then loaded both ways and the two trees
    // are compared node by node.
    const WideString path = dir.Write("read.xml", c.bytes);
    XmlDocument edited, read;
    ASSERT_TRUE(edited.Load(path));
    ASSERT_TRUE(read.LoadForReading(path));
    ExpectReadsAlike(edited.Root(), read.Root());
  }

  const WideString path = dir.Write("read.xml", bytes);
  XmlDocument edited, read;
  ASSERT_TRUE(edited.Load(path));
  ASSERT_TRUE(read.LoadForReading(path));
  const XmlElement a = edited.Root();
  XmlElement root = read.Root();
  // The three edits go through a document loaded for reading. The checks below show that none of
  // them took effect.
  root.SetAttribute(u"A", u"changed");
  root.Child(u"a").SetText(u"changed");
  EXPECT_TRUE(root.AppendChild(u"new").IsEmpty());
  EXPECT_EQ(Narrow(root.ChildText(u"a")), "1");
  EXPECT_EQ(Narrow(root.Attribute(u"A")), Narrow(a.Attribute(u"A")));
  // Saving a document loaded for reading fails, and the file keeps its bytes exactly.
  EXPECT_FALSE(read.Save(path));
  EXPECT_EQ(ReadAll(path), bytes);
  EXPECT_TRUE(edited.Save(path));  // the same file loaded for editing still saves
  // Only the reading document is deactivated. Its handle root goes dead, while a, taken from the
  // edited document, is unaffected.
  read.Deactivate();
  EXPECT_TRUE(root.IsEmpty());  // a handle outlives its document harmlessly
  EXPECT_TRUE(root.Child(u"a").IsEmpty());
  EXPECT_EQ(Narrow(root.Text()), "");
}

TEST(XmlEditing, EditsSurviveSaveAndLoad) {
  TempDir dir;
  // A Cyrillic file name: paths reach the system as UTF-16.
  const WideString path = dir.Write("\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.xml",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<root Type=\"BASE\" xmlns:k=\"urn:k\" k:extra=\"x\">\n"
                                    "  <work ID=\"1\"><color>5</color><name>Old<b>bold</b></name></work>\n"
                                    "</root>\n");
  {
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(path));
    XmlElement work = doc.Root().Child(u"work");
    XmlElement name = work.Child(u"name");
    const XmlElement bold = name.Child(u"b");
    name.SetText(u"Walls <&> \"quoted\" 'single' \u041A");  // replaces text and the <b> child
    work.Child(u"color").SetText(u"-1");
    work.SetAttribute(u"ID", u"2");
    work.SetAttribute(u"Note", u"a&b<c>\"d\"\r\n\tz");
    // AppendChild returns a handle to the new element, so its text can be set at once. show stays
    // without text and is read back as present with "".
    XmlElement added = work.AppendChild(u"rvrs");
    added.SetText(u"1");
    work.AppendChild(u"show");
    // Names that would make the file unreadable are refused.
    EXPECT_TRUE(work.AppendChild(u"bad name").IsEmpty());
    EXPECT_TRUE(work.AppendChild(u"").IsEmpty());
    work.SetAttribute(u"a<b", u"1");
    work.SetAttribute(u"", u"1");
    // The <b> element left the tree; its handle stays harmless and edits on it go nowhere.
    XmlElement(bold).SetText(u"gone");
    EXPECT_EQ(Narrow(name.Text()), "Walls <&> \"quoted\" 'single' \xD0\x9A");
    // doc is destroyed at the end of this block, so the checks below read only what reached the
    // disk.
    ASSERT_TRUE(doc.Save(path));
  }
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  // The prefixed attribute and its namespace declaration survive the save.
  EXPECT_EQ(Narrow(doc.Root().Attribute(u"k:extra")), "x");
  const XmlElement work = doc.Root().Child(u"work");
  // New children go after the existing ones, in the order they were appended.
  EXPECT_EQ(Names(work.Children()), (std::vector<WideString>{u"color", u"name", u"rvrs", u"show"}));
  EXPECT_EQ(Narrow(work.Child(u"name").Text()), "Walls <&> \"quoted\" 'single' \xD0\x9A");
  // SetText removed the <b> child for good, not just its text.
  EXPECT_TRUE(work.Child(u"name").Children().empty());
  EXPECT_EQ(Narrow(work.Child(u"color").Text()), "-1");
  EXPECT_EQ(Narrow(work.Attribute(u"ID")), "2");
  EXPECT_EQ(Narrow(work.Attribute(u"Note")), "a&b<c>\"d\"\r\n\tz");
  EXPECT_EQ(Narrow(work.Child(u"rvrs").Text()), "1");
  EXPECT_TRUE(work.HasAttribute(u"ID"));
  EXPECT_FALSE(work.Child(u"show").IsEmpty());
  EXPECT_EQ(Narrow(work.Child(u"show").Text()), "");
}

TEST(XmlEditing, SavingUnchangedKeepsCommentsAndLayout) {
  TempDir dir;
  const std::string original =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- catalogue -->\n"
      "<root Type=\"BASE\">\n"
      "\t<WRK>\n"
      "\t\t<w ID=\"1\"><name>A</name></w>\n"
      "\t\t<!-- keep -->\n"
      "\t</WRK>\n"
      "</root>\n";
  const WideString path = dir.Write("a.xml", original);
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  // The root text includes the tabs and line breaks between elements. Comparing it after a reload
  // therefore checks that the layout was kept, not only the comments.
  const WideString before = doc.Root().Text();
  ASSERT_TRUE(doc.Save(path));
  const std::string saved = ReadAll(path);
  EXPECT_TRUE(Contains(saved, "<!-- catalogue -->"));
  EXPECT_TRUE(Contains(saved, "<!-- keep -->"));
  ASSERT_TRUE(doc.Load(path));
  EXPECT_EQ(Narrow(doc.Root().Text()), Narrow(before));
}

TEST(XmlEncoding, FilesAreReadAndSavedInTheirOwnEncoding) {
  struct Case {
    const char* what;
    std::string bytes;     // the file as a Windows product writes it
    WideString text;       // root text
    WideString attribute;  // root attribute "name"
    std::string declared;  // encoding name the saved declaration must carry
    WideString edited;     // text set before saving
    std::string editedBytes;  // its bytes in a single-byte encoding; empty for UTF-16 files
  };
  // Prepends the byte order mark, FF FE for little-endian or FE FF for big-endian, to the encoded
  // body.
  const auto utf16 = [](Unit unit, const WideString& body) {
    return std::string(unit == Unit::Utf16Le ? "\xFF\xFE" : "\xFE\xFF") + Encode16(body, unit);
  };
  // The body includes U+1D11E, so surrogate pairs must survive a UTF-16 load and save.
  const WideString utf16Body =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<root name=\"\u041F\u0440\u043E\u0435\u043A\u0442\">"
      u"\u0421\u0442\u0435\u043D\u044B \U0001D11E</root>\r\n";
  // The declared names are written in lowercase because the saved file is lowered before the
  // search. The ISO-8859-1 case keeps the declaration's uppercase spelling in its input, and it
  // ends without a line break.
  const Case cases[] = {
      {"windows-1251",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
       "<root name=\"\xCF\xF0\xEE\xE5\xEA\xF2\">\xD1\xF2\xE5\xED\xFB</root>\r\n",
       u"\u0421\u0442\u0435\u043D\u044B", u"\u041F\u0440\u043E\u0435\u043A\u0442", "windows-1251",
       u"\u041A\u0440\u043E\u0432\u043B\u044F", "\xCA\xF0\xEE\xE2\xEB\xFF"},
      {"windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<root name=\"Caf\xE9\">\x80</root>\r\n",
       u"\u20AC", u"Caf\u00E9", "windows-1252", u"Cr\u00E8me", "Cr\xE8me"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root name=\"Gr\xF6\xDF" "e\">x</root>",
       u"x", u"Gr\u00F6\u00DFe", "iso-8859-1", u"Ma\u00DF", "Ma\xDF"},
      {"ISO-8859-5",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>\n<root name=\"a\">\xC1\xE2\xD5\xDD\xEB</root>",
       u"\u0421\u0442\u0435\u043D\u044B", u"a", "iso-8859-5", u"\u041A\u0440\u043E\u0432\u043B\u044F",
       "\xBA\xE0\xDE\xD2\xDB\xEF"},
      {"UTF-8 with byte order mark",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root name=\"\xD0\x9F\">"
       "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B</root>\r\n",
       u"\u0421\u0442\u0435\u043D\u044B", u"\u041F", "utf-8", u"\u041A\u0440\u043E\u0432\u043B\u044F",
       "\xD0\x9A\xD1\x80\xD0\xBE\xD0\xB2\xD0\xBB\xD1\x8F"},
      {"UTF-16 LE with byte order mark", utf16(Unit::Utf16Le, utf16Body),
       u"\u0421\u0442\u0435\u043D\u044B \U0001D11E", u"\u041F\u0440\u043E\u0435\u043A\u0442", "utf-16",
       u"\u041A\u0440\u043E\u0432\u043B\u044F \U0001D11E", ""},
      {"UTF-16 BE with byte order mark", utf16(Unit::Utf16Be, utf16Body),
       u"\u0421\u0442\u0435\u043D\u044B \U0001D11E", u"\u041F\u0440\u043E\u0435\u043A\u0442", "utf-16",
       u"\u041A\u0440\u043E\u0432\u043B\u044F \U0001D11E", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const WideString path = dir.Write("f.xml", c.bytes);
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(path));
    XmlElement root = doc.Root();
    EXPECT_EQ(Narrow(root.Text()), Narrow(c.text));
    EXPECT_EQ(Narrow(root.Attribute(u"name")), Narrow(c.attribute));

    root.SetText(c.edited);
    ASSERT_TRUE(doc.Save(path));
    const std::string saved = ReadAll(path);
    // The saved file's first two bytes decide the code unit that the following searches use.
    Unit unit = Unit::Byte;
    if (saved.compare(0, 2, "\xFF\xFE") == 0) unit = Unit::Utf16Le;
    if (saved.compare(0, 2, "\xFE\xFF") == 0) unit = Unit::Utf16Be;
    // A byte order mark must appear exactly in the UTF-16 cases, and those are the cases whose
    // editedBytes is empty.
    EXPECT_EQ(unit != Unit::Byte, c.editedBytes.empty()) << "UTF-16 files stay UTF-16 with a mark";
    // For the UTF-16 little-endian case, this searches the lowered file for encoding="utf-16" with
    // a zero byte after each character.
    EXPECT_TRUE(Contains(LowerAscii(saved), EncodeAscii("encoding=\"" + c.declared + "\"", unit)))
        << saved.substr(0, 120);
    // UTF-16 files have no fixed byte string in the table, so the expected bytes come from
    // Encode16 in the detected byte order, surrogate pair included.
    const std::string editedBytes = unit == Unit::Byte ? c.editedBytes : Encode16(c.edited, unit);
    EXPECT_TRUE(Contains(saved, editedBytes));

    // A fresh document reads the edit back, and the attribute, which was not edited, keeps its
    // value through the re-encoding.
    XmlDocument again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(Narrow(again.Root().Text()), Narrow(c.edited));
    EXPECT_EQ(Narrow(again.Root().Attribute(u"name")), Narrow(c.attribute));
  }
}

TEST(XmlEncoding, CharactersOutsideTheEncodingSurviveASave) {
  TempDir dir;
  const WideString path = dir.Write(
      "f.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root name=\"a\">b</root>\n");
  // Mixes characters that windows-1251 can hold with ones it cannot, namely a CJK character and
  // U+1D11E, plus an & that needs escaping. The same string goes into both the text and an
  // attribute.
  const WideString mixed = u"\u041A\u0440\u043E\u0432\u043B\u044F \u4E2D \U0001D11E &";
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  doc.Root().SetText(mixed);
  doc.Root().SetAttribute(u"name", mixed);
  ASSERT_TRUE(doc.Save(path));
  EXPECT_TRUE(Contains(ReadAll(path), "\xCA\xF0\xEE\xE2\xEB\xFF"));  // the Cyrillic stays cp1251
  ASSERT_TRUE(doc.Load(path));
  // Whatever form the writer gives the characters outside the encoding, a reload must restore the
  // exact string.
  EXPECT_EQ(Narrow(doc.Root().Text()), Narrow(mixed));
  EXPECT_EQ(Narrow(doc.Root().Attribute(u"name")), Narrow(mixed));
}

TEST(XmlEncoding, TextDocumentsSaveInTheEncodingTheirDeclarationNames) {
  const WideString cyrillic = u"\u0421\u0442\u0435\u043D\u044B";
  const WideString element = u"<root>" + cyrillic + u"</root>";
  struct Case {
    const char* what;
    WideString declaration;
    std::string start;    // the saved file's first bytes
    std::string element;  // the root element as saved
  };
  const Case cases[] = {
      {"no declaration: UTF-8", u"", "", "<root>\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B</root>"},
      {"windows-1251", u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<?xml",
       "<root>\xD1\xF2\xE5\xED\xFB</root>"},
      {"UTF-16LE, given its byte order mark", u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>",
       "\xFF\xFE", Encode16(element, Unit::Utf16Le)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // File yields a path inside the folder without writing anything, so Save creates the file.
    const WideString path = dir.File("t.xml");
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(c.declaration + element));
    ASSERT_TRUE(doc.Save(path));
    const std::string saved = ReadAll(path);
    // Only the first start.size() bytes are compared, so in the UTF-16LE case the file must open
    // with its byte order mark.
    EXPECT_EQ(saved.substr(0, c.start.size()), c.start);
    EXPECT_TRUE(Contains(saved, c.element));
    ASSERT_TRUE(doc.Load(path));
    EXPECT_EQ(Narrow(doc.Root().Text()), Narrow(cyrillic));
  }
}

TEST(XmlLoad, UnreadableInputLeavesTheDocumentInactive) {
  TempDir dir;
  std::string deep;
  // Builds 2000 nested <d> elements, none of them closed.
  for (int i = 0; i < 2000; ++i) deep += "<d>";
  struct Case {
    const char* what;
    WideString path;
  };
  const Case cases[] = {
      {"not well-formed", dir.Write("a.xml", "<a><b></a>")},
      {"empty file", dir.Write("b.xml", "")},
      {"no element", dir.Write("c.xml", "<?xml version=\"1.0\"?>\n just text")},
      {"two roots", dir.Write("d.xml", "<a/><b/>")},
      {"bytes not of the declared encoding", dir.Write("e.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xFF\xC0</a>")},
      {"unknown encoding", dir.Write("f.xml", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><a/>")},
      {"truncated", dir.Write("g.xml", "<?xml version=\"1.0\"?><root><w ID=\"1\"")},
      {"nesting beyond the limit", dir.Write("h.xml", deep)},
      {"missing file", dir.File("none.xml")},
      {"a folder", dir.Wide()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool forReading : {false, true}) {
      XmlDocument doc;
      // The document is first loaded with good content, so a failed load must also drop that
      // earlier tree and not just report failure.
      ASSERT_TRUE(doc.LoadFromText(u"<ok/>"));
      EXPECT_FALSE(forReading ? doc.LoadForReading(c.path) : doc.Load(c.path));
      // A failure here is a failure to read the input, not a lack of memory.
      EXPECT_FALSE(doc.OutOfMemory());
      EXPECT_FALSE(doc.Active());
      EXPECT_TRUE(doc.Root().IsEmpty());
      // An inactive document has nothing to save, so Save must fail.
      EXPECT_FALSE(doc.Save(dir.File("out.xml")));
    }
  }
  XmlDocument doc;
  EXPECT_FALSE(doc.LoadFromText(u"<a><b></a>"));
  EXPECT_FALSE(doc.LoadFromText(u""));
  EXPECT_FALSE(doc.Active());
}

TEST(XmlLifetime, HandlesOfAFormerDocumentAreDeadAndHarmless) {
  // Takes the handle by value. Its edits act on a copy, and every read must return empty, whatever
  // the handle pointed to before.
  const auto expectDead = [](XmlElement e) {
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(Narrow(e.Name()), "");
    EXPECT_EQ(Narrow(e.Text()), "");
    EXPECT_EQ(Narrow(e.Attribute(u"ID")), "");
    EXPECT_FALSE(e.HasAttribute(u"ID"));
    EXPECT_TRUE(e.Child(u"b").IsEmpty());
    EXPECT_TRUE(e.Children().empty());
    EXPECT_EQ(e.ChildCount(), 0u);
    e.SetText(u"x");
    e.SetAttribute(u"ID", u"9");
    EXPECT_TRUE(e.AppendChild(u"n").IsEmpty());
  };
  const WideString text = u"<r ID=\"1\"><a ID=\"2\"><b>t</b></a></r>";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(text));
  XmlElement root = doc.Root(), a = root.Child(u"a"), b = a.Child(u"b");
  // These copies are made before Deactivate, so the check below also covers handles held in a
  // container.
  std::vector<XmlElement> children = root.Children();

  {
    SCOPED_TRACE("after Deactivate");
    doc.Deactivate();
    for (const auto& e : {root, a, b, children[0]}) expectDead(e);
    EXPECT_TRUE(doc.Root().IsEmpty());
  }
  {
    SCOPED_TRACE("after a new load");
    ASSERT_TRUE(doc.LoadFromText(text));
    XmlElement fresh = doc.Root().Child(u"a");
    // A second load replaces the tree that fresh was taken from, so fresh must die even though the
    // new document is active.
    ASSERT_TRUE(doc.LoadFromText(text));
    expectDead(fresh);
    EXPECT_EQ(Narrow(doc.Root().Child(u"a").Attribute(u"ID")), "2");  // old edits did not leak in
  }
  {
    SCOPED_TRACE("after the document is destroyed");
    XmlElement orphan;
    {
      XmlDocument inner;
      ASSERT_TRUE(inner.LoadFromText(text));
      // The handle is copied out of the inner scope and so outlives its XmlDocument.
      orphan = inner.Root().Child(u"a");
    }
    expectDead(orphan);
  }
}

TEST(XmlSecurity, DocumentTypeDeclarationsAreRefusedAndEntitiesNeverRead) {
  TempDir dir;
  const std::string secret = "SECRET-7310";
  const WideString secretFile = dir.Write("secret.txt", secret);
  const WideString dtdFile = dir.Write("leak.dtd", "<!ENTITY leak \"" + secret + "\">");
  const auto uri = [](WideString path) {
    for (auto& c : path)
      if (c == u'\\') c = u'/';
    return (path[0] == u'/' ? u"file://" : u"file:///") + path;
  };
  struct Case {
    const char* what;
    WideString xml;
  };
  const Case cases[] = {
      {"external general entity",
       u"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri(secretFile) + u"\">]><r>&x;</r>"},
      {"external parameter entity",
       u"<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + uri(dtdFile) + u"\"> %p;]><r>&leak;</r>"},
      {"external subset", u"<!DOCTYPE r SYSTEM \"" + uri(dtdFile) + u"\"><r>&leak;</r>"},
      {"entity expansion", u"<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                           u"<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]><r>&c;</r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text is written as UTF-8, so Load and LoadForReading see the same document that
    // LoadFromText gets.
    const WideString path = dir.Write("doc.xml", Narrow(c.xml));
    XmlDocument doc;
    EXPECT_FALSE(doc.Load(path));
    // Even after a refused load, no text read from the document may carry the contents of the
    // secret file.
    EXPECT_FALSE(Contains(Narrow(doc.Root().Text()), secret));
    EXPECT_FALSE(doc.LoadForReading(path));
    EXPECT_FALSE(Contains(Narrow(doc.Root().Text()), secret));
    EXPECT_FALSE(doc.LoadFromText(c.xml));
    EXPECT_FALSE(doc.Active());
  }
}

TEST(XmlSave, AFailedSaveLeavesTheTargetUntouched) {
  TempDir dir;
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(u"<r>1</r>"));
  {
    SCOPED_TRACE("missing folder");
    // The save must fail without creating the missing folder.
    EXPECT_FALSE(doc.Save(dir.File("missing/x.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
  }
  {
    SCOPED_TRACE("inactive document over an existing file");
    const WideString path = dir.Write("keep.xml", "<keep/>");
    doc.Deactivate();
    // The document was deactivated just above, so Save fails and the existing file keeps its
    // bytes.
    EXPECT_FALSE(doc.Save(path));
    EXPECT_EQ(ReadAll(path), "<keep/>");
  }
  const std::filesystem::directory_iterator files(dir.Path()), end;
  // Only keep.xml may remain. That count of 1 also rules out a created missing folder.
  EXPECT_EQ(std::distance(files, end), 1);  // no temporary file left behind
}

}  // namespace
