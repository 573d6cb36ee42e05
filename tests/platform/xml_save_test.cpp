// Saving, on both backends: a save writes only what reads back as the same tree, keeps a file's
// encoding when that encoding is one both backends write alike and switches to UTF-8 otherwise,
// and a save that fails at any step leaves the target as it was and nothing beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/os/write_faults.h"
#include "platform/xml/xml.h"
#include "support/test_support.h"

namespace {

using testing_support::FixturePath;
using testing_support::Narrow;
using testing_support::ReadAll;
using testing_support::TempDir;
using xml::XmlDocument;
using xml::XmlElement;

// Everything a reader can see of an element and what lies below it.
std::string Dump(const XmlElement& e) {
  // Each element becomes its name, then its attributes as name=[value] in the order Attributes
  // gives them, then its text in parentheses, then each child's dump, then a closing </>. Two
  // trees therefore dump alike only when names, attribute values, texts and child order all match.
  std::string out = "<";
  out.append(Narrow(e.Name()));
  for (const auto& [name, value] : e.Attributes())
    out.append(" ").append(Narrow(name)).append("=[").append(Narrow(value)).append("]");
  out.append(">(").append(Narrow(e.Text())).append(")");
  for (const XmlElement& child : e.Children()) out.append(Dump(child));
  return out.append("</>");
}

// Only ASCII A to Z are folded and every other byte is kept, so raw file bytes in any single-byte
// or UTF-8 encoding pass through unchanged apart from those letters.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// rfind from position 0 tests for a prefix only. The declaration must open the file with no byte
// order mark, in exactly this spacing and quoting; only letter case may differ, so both "UTF-8"
// and "utf-8" match.
bool DeclaresUtf8(const std::string& bytes) {
  return Lower(bytes).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0) == 0;
}

// Counts every entry in the test's own directory. The tests expect 1 after a save, which means no
// temporary or backup file was left beside the target.
size_t EntryCount(const TempDir& dir) {
  const std::filesystem::directory_iterator files(dir.Path()), end;
  return static_cast<size_t>(std::distance(files, end));
}

TEST(XmlSaveRoundTrip, FilesInEncodingsNotWrittenBackAreSavedAsUtf8AndReadTheSame) {
  const char* fixtures[] = {"utf7-database.xml", "utf7-mixed-case.xml", "utf7-project.xml",
                            "koi8-truncated-name.xml"};
  int loaded = 0;
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    TempDir dir;
    // A copy in a fresh directory is saved over, not the fixture itself, and the directory starts
    // with exactly one entry.
    const WideString path = dir.Write(name, ReadAll(FixturePath(std::string("xml-save-roundtrip/") + name)));
    XmlDocument doc;
    // A fixture that fails to load is skipped rather than failed, and only loaded files count
    // toward the total checked below.
    if (!doc.Load(path)) continue;  // a backend that does not read the label has nothing to save
    ++loaded;
    // Taken before the save and compared after a reload, so switching the file to UTF-8 must not
    // change any name, attribute or text a reader sees.
    const std::string before = Dump(doc.Root());
    ASSERT_TRUE(doc.Save(path));
    const std::string saved = ReadAll(path);
    EXPECT_TRUE(DeclaresUtf8(saved)) << saved.substr(0, 60);
    XmlDocument again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(Dump(again.Root()), before);
    EXPECT_EQ(EntryCount(dir), 1u);
  }
  // Off Windows all four files must load; on Windows the count is only printed.
  std::printf("[ note ] %d of 4 files load on this backend\n", loaded);
#ifndef _WIN32
  EXPECT_EQ(loaded, 4);  // libxml2 reads them all
#endif
}

TEST(XmlSaveRoundTrip, EditsUnderUnusualLabelsComeBackUnchanged) {
  // Latin-1, the euro sign, a character outside the Basic Multilingual Plane and Cyrillic
  // together: no single-byte encoding holds all of them, so each save has to move the file to
  // UTF-8.
  const WideString edited = u"Caf\u00E9 \u20AC \U0001F600 \u041A\u0440\u043E\u0432\u043B\u044F";
  const char* labels[] = {"KOI8-", "CP1251-", "windows-1251.", "UTF-7", "x-mac-cyrillic", "cp1251"};
  int loaded = 0;
  for (const char* label : labels) {
    SCOPED_TRACE(label);
    TempDir dir;
    const WideString path = dir.Write(
        "f.xml", std::string("<?xml version=\"1.0\" encoding=\"") + label +
                     "\"?>\n<JOB Type=\"BASE\"><WRK><Job ID=\"101\"><name>Site</name></Job></WRK></JOB>\n");
    XmlDocument doc;
    if (!doc.Load(path)) continue;
    ++loaded;
    XmlElement job = doc.Root().Child(u"WRK").Child(u"Job");
    job.SetAttribute(u"note", edited);
    job.Child(u"name").SetText(edited);
    ASSERT_TRUE(doc.Save(path));
    EXPECT_TRUE(DeclaresUtf8(ReadAll(path)));
    XmlDocument again;
    ASSERT_TRUE(again.Load(path));
    const XmlElement saved = again.Root().Child(u"WRK").Child(u"Job");
    EXPECT_EQ(Narrow(saved.Attribute(u"note")), Narrow(edited));
    EXPECT_EQ(Narrow(saved.Child(u"name").Text()), Narrow(edited));
    // Compares against the edited tree in memory, so the whole document round-trips, not just the
    // two edited values.
    EXPECT_EQ(Dump(again.Root()), Dump(doc.Root()));
  }
  std::printf("[ note ] %d of 6 labels load on this backend\n", loaded);
#ifndef _WIN32
  EXPECT_EQ(loaded, 6);
#endif
}

TEST(XmlSaveRoundTrip, TextDocumentsUnderUnusualLabelsSaveAsUtf8) {
  const WideString body = u"<JOB note=\"Caf\u00E9 \u20AC \U0001F600\"><name>\u041A\u0440\u043E\u0432\u043B\u044F</name></JOB>";
  int loaded = 0;
  for (const WideString label : {u"KOI8-", u"CP1251-", u"windows-1251.", u"UTF-7", u"x-no-such",
                                 u"windows-874", u"ISO-8859-11", u"shift_jis", u"unicode"}) {
    SCOPED_TRACE(Narrow(label));
    TempDir dir;
    const WideString path = dir.File("t.xml");
    XmlDocument doc;
    // MSXML refuses labels it does not know even in text.
    if (!doc.LoadFromText(u"<?xml version=\"1.0\" encoding=\"" + label + u"\"?>" + body)) continue;
    ++loaded;
    ASSERT_TRUE(doc.Save(path));
    EXPECT_TRUE(DeclaresUtf8(ReadAll(path))) << ReadAll(path);
    XmlDocument again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(Dump(again.Root()), Dump(doc.Root()));
  }
  std::printf("[ note ] %d of 9 labels load from text on this backend\n", loaded);
  // Only one label needs to load from text on each platform, since which ones a backend accepts
  // differs.
  EXPECT_GT(loaded, 0);
}

TEST(XmlSaveEncoding, AListedEncodingIsKeptUnlessANameCannotBeWrittenInIt) {
  const WideString cyrillic = u"\u042D\u0442\u0430\u043F";  // a name in Cyrillic
  struct Case {
    const char* what;
    std::string declared;
    std::string body;          // after the declaration, in the declared encoding
    WideString newElement;     // appended before saving
    bool staysDeclared;
    std::string expectedBytes;  // found in the saved file
    bool wineReads = true;      // Wine's MSXML knows no KOI8
  };
  // In the ISO-8859-1 case the appended Cyrillic name cannot be written in that encoding, so
  // staysDeclared is false and the whole file, root text included, is expected in UTF-8.
  const Case cases[] = {
      {"windows-1251 with a Cyrillic name", "windows-1251", "<root>\xD1\xF2\xE5\xED\xFB</root>",
       cyrillic, true, "<\xDD\xF2\xE0\xEF/>"},
      {"KOI8-R with a Cyrillic name", "KOI8-R", "<root>\xF3\xD4\xC5\xCE\xD9</root>", cyrillic, true,
       "<\xFC\xD4\xC1\xD0/>", false},
      {"ISO-8859-1 with a Cyrillic name", "ISO-8859-1", "<root>Gr\xF6\xDF" "e</root>", cyrillic, false,
       "<\xD0\xAD\xD1\x82\xD0\xB0\xD0\xBF/>"},
      {"windows-1252 with a name it holds", "Windows-1252", "<root>Caf\xE9</root>", u"caf\u00E9", true,
       "<caf\xE9/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const WideString path =
        dir.Write("f.xml", "<?xml version=\"1.0\" encoding=\"" + c.declared + "\"?>\n" + c.body + "\n");
    XmlDocument doc;
#ifdef _WIN32
    // On Windows a KOI8 case is skipped only if its load fails; if it loads, every check below
    // still applies.
    if (!c.wineReads && !doc.Load(path)) continue;
#endif
    ASSERT_TRUE(doc.Load(path));
    const WideString text = doc.Root().Text();
    // The new element's name, not only text, must be encodable. A name the declared encoding lacks
    // moves the whole file to UTF-8.
    ASSERT_FALSE(doc.Root().AppendChild(c.newElement).IsEmpty());
    ASSERT_TRUE(doc.Save(path));
    const std::string saved = ReadAll(path);
    // Both the file and the label are lowered, so the declared label is found whatever case the
    // save writes it in.
    EXPECT_EQ(Lower(saved).find("encoding=\"" + Lower(c.declared) + "\"") != std::string::npos,
              c.staysDeclared)
        << saved;
    EXPECT_EQ(DeclaresUtf8(saved), !c.staysDeclared);
    EXPECT_NE(saved.find(c.expectedBytes), std::string::npos) << saved;
    XmlDocument again;
    ASSERT_TRUE(again.Load(path));
    // The root text read before the edit must survive re-encoding unchanged, whichever encoding
    // the save chose.
    EXPECT_EQ(Narrow(again.Root().Text()), Narrow(text));
    EXPECT_FALSE(again.Root().Child(c.newElement).IsEmpty());
  }
}

// Each edit puts in a character that XML 1.0 allows in no document, so no encoding choice can save
// it.
TEST(XmlSave, TextThatNoXmlFileCanHoldFailsTheSaveAndKeepsTheTarget) {
  struct Case {
    const char* what;
    std::function<void(XmlElement&)> edit;
  };
  const Case cases[] = {
      {"control character in text", [](XmlElement& e) { e.SetText(u"a\u0001b"); }},
      {"control character in an attribute", [](XmlElement& e) { e.SetAttribute(u"ID", u"\u0002"); }},
      {"non-character in text", [](XmlElement& e) { e.SetText(u"\uFFFE"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string original = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<r ID=\"1\">x</r>\n";
    const WideString path = dir.Write("f.xml", original);
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(path));
    XmlElement root = doc.Root();
    c.edit(root);
    // The save must fail before the target is touched. The next two checks require the original
    // bytes and no stray file.
    EXPECT_FALSE(doc.Save(path));
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(EntryCount(dir), 1u);
  }
}

// The hook's lambda captures nothing, so the step to fail reaches it through this global, which is
// set before each save.
std::optional<os::WriteStep> g_failingStep;

TEST(XmlSave, AFailingStepOfTheWriteKeepsTheTargetAndLeavesNothingBehind) {
  // Each step of the write fails once, in its own fresh directory, so each failure point is
  // checked separately.
  const os::WriteStep steps[] = {os::WriteStep::CreateTemporary, os::WriteStep::Write,
                                 os::WriteStep::Flush, os::WriteStep::Close,
                                 os::WriteStep::Replace};
  const std::string original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>old</r>\n";
  for (const os::WriteStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    TempDir dir;
    const WideString path = dir.Write("f.xml", original);
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(path));
    // The new text differs from the original, so any partial write or early replace would show in
    // the byte comparison below.
    doc.Root().SetText(std::u16string(50000, u'n'));
    g_failingStep = step;
    os::SetWriteFaultHookForTests([](os::WriteStep s) { return g_failingStep == s; });
    const bool saved = doc.Save(path);
    // Removed straight after the save so that the checks and the second save below run with no
    // injected fault.
    os::SetWriteFaultHookForTests(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(EntryCount(dir), 1u);
    EXPECT_TRUE(doc.Save(path));  // nothing left in the way
  }
}

}  // namespace
