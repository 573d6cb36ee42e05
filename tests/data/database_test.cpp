// The works database: where its path points, how it is opened and checked, and what a lookup
// by code gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::NativePath;
using testing_support::TempDir;
using testing_support::Widen;

// The model is declared before the data module, so it is built first and the data module's pointer
// to it is valid. Resetting the simulated host gives each fixture an empty record of message
// boxes.
struct Fixture {
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  Fixture() { sim::SimHost::Instance().Reset(); }
  const std::vector<sim::MessageRecord>& Messages() const {
    return sim::SimHost::Instance().Messages;
  }
};

// Windows sees no difference between letter cases in a path, so there the prefix is the
// searched, upper-cased text; on POSIX it keeps its own letters.
WideString Formed(WideStringView windowsResult, WideStringView posixResult) {
#ifdef _WIN32
  return NativePath(windowsResult);
#else
  return NativePath(posixResult);
#endif
}

// Reads the header of a root element written inline, as if it were the root of `file`.
void ReadHeader(Fixture& f, const WideString& file, const std::string& rootAttributes) {
  xml::XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(Widen("<KVF " + rootAttributes + "/>")));
  // The file is listed before the header is read, so the header is read as belonging to the most
  // recently listed project.
  f.model.ProjectFiles.push_back(file);
  f.data.ReadProjectHeader(doc.Root());
}

// The database path is the opened file's path up to the first folder whose name matches the base,
// ignoring case, followed by base\base.xml. When no such folder exists, the path falls back to
// C:\base\base.xml. A base given as a path contributes only its file name.
TEST(DatabasePath, IsFormedFromTheOpenedFilesFolders) {
  struct Case {
    const char* what;
    const char16_t* opened;
    const char* base;
    WideString expected;
  };
  const Case cases[] = {
      {"a folder named after the base", u"D:\\Work\\Base7\\Tower\\Tower.xml", "Base7",
       Formed(u"D:\\WORK\\Base7\\Base7.xml", u"D:\\Work\\Base7\\Base7.xml")},
      {"a base given as a path", u"D:\\Work\\Base7\\Tower\\Tower.xml",
       "X:\\Catalogues\\Base7.xml",
       Formed(u"D:\\WORK\\Base7\\Base7.xml", u"D:\\Work\\Base7\\Base7.xml")},
      {"no such folder", u"E:\\Other\\Tower.xml", "Base7", NativePath(u"C:\\Base7\\Base7.xml")},
      {"found without regard to case", u"D:\\Work\\BASE7\\T.xml", "base7",
       Formed(u"D:\\WORK\\base7\\base7.xml", u"D:\\Work\\base7\\base7.xml")},
      {"the first occurrence", u"D:\\Base7\\Base7\\T.xml", "Base7",
       Formed(u"D:\\Base7\\Base7.xml", u"D:\\Base7\\Base7.xml")},
      {"an empty base", u"D:\\Work\\Tower.xml", "", NativePath(u"C:\\\\.xml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // The base goes through NativePath so that its separators match those of the platform the test
    // runs on.
    std::string base = Narrow(NativePath(Widen(c.base)));
    ReadHeader(f, NativePath(c.opened), "Language=\"u\" Base=\"" + base + "\"");
    // Each header that is read adds exactly one database entry.
    ASSERT_EQ(f.model.DatabaseFiles.size(), 1u);
    EXPECT_EQ(Narrow(f.model.DatabaseFiles[0]), Narrow(c.expected));
    EXPECT_EQ(f.data.Languages, std::vector<WideString>{u"u"});
    EXPECT_TRUE(f.Messages().empty());
  }
}

// A project listed earlier does not stop the header of the newly read file from forming the first
// database entry.
TEST(DatabasePath, MembersTakeThePrefixFromTheOpenedFile) {
  Fixture f;
  f.model.ProjectFiles.push_back(NativePath(u"D:\\Site\\Base7\\DATA\\J\\J.xml"));
  ReadHeader(f, NativePath(u"D:\\Site\\Base7\\DATA\\17\\17.xml"), "Language=\"e\" Base=\"Base7\"");
  EXPECT_EQ(Narrow(f.model.DatabaseFiles[0]),
            Narrow(Formed(u"D:\\SITE\\Base7\\Base7.xml", u"D:\\Site\\Base7\\Base7.xml")));
}

// A path part is refused if it is "." or "..", contains either separator, or contains a colon
// anywhere. An empty part and "a..b" are accepted.
TEST(PathPart, RefusesWhatWouldLeaveTheFolder) {
  struct Case {
    const char16_t* part;
    bool accepted;
  };
  const Case cases[] = {
      {u"Base7", true}, {u"17", true},     {u"a..b", true},   {u"", true},
      {u"..", false},   {u".", false},     {u"a\\b", false},  {u"a/b", false},
      {u"C:", false},   {u"x:y", false},   {u"..\\..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.part));
    Fixture f;
    const WideString holder = NativePath(u"D:\\Work\\J.xml");
    EXPECT_EQ(f.data.CheckPathPart(c.part, holder), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(f.Messages().empty());
    } else {
      ASSERT_EQ(f.Messages().size(), 1u);
      EXPECT_EQ(f.Messages()[0].Caption, u"Error");
      EXPECT_EQ(f.Messages()[0].Text, u"The file\n" + holder + u"\nnames a folder outside its own!");
      EXPECT_EQ(f.Messages()[0].Style, 16);
    }
  }
}

// A refused base still adds an entry, but an empty one, and shows the single error message.
TEST(DatabasePath, RefusedBaseLeavesAnEmptyEntryAndNoDatabase) {
  for (const char* base : {"..", "Base7:x"}) {
    SCOPED_TRACE(base);
    Fixture f;
    const WideString file = NativePath(u"D:\\Work\\Base7\\T.xml");
    ReadHeader(f, file, std::string("Language=\"u\" Base=\"") + base + "\"");
    ASSERT_EQ(f.model.DatabaseFiles.size(), 1u);  // the lists stay parallel
    EXPECT_EQ(f.model.DatabaseFiles[0], u"");
    ASSERT_EQ(f.Messages().size(), 1u);
    EXPECT_EQ(f.Messages()[0].Text, u"The file\n" + file + u"\nnames a folder outside its own!");

    // Reading the works skips the database quietly: the refusal was the report.
    f.model.DatabaseFiles.push_back(u"");
    f.data.Languages.push_back(u"u");
    f.data.CurrentProject = 1;
    f.model.ProjectWorkOffsets = {0};
    xml::XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(u"<WRK Max=\"1\" Count=\"1\"><W ID=\"1\"><code>5</code></W></WRK>"));
    EXPECT_EQ(f.data.ReadWorks(doc.Root()), 1);
    EXPECT_EQ(f.Messages().size(), 1u);
    // The code has no database to be looked up in, so the work's colour becomes its code times
    // 1000: 5 × 1000 = 5000.
    EXPECT_EQ(f.model.Works[1].Color, 5000);

    // The tasks editor asking for it is told that there is none.
    EXPECT_FALSE(f.data.OpenProjectDatabase(1));
    ASSERT_EQ(f.Messages().size(), 2u);
    // The empty database path appears between the two line breaks of the message.
    EXPECT_EQ(f.Messages()[1].Text, u"The Database XML file\n\nis not found!");
    EXPECT_FALSE(f.data.XML_JOB.Active());
  }
}

// Every failed open reports exactly one message, with the path placed between the fixed text
// before and after it, and leaves XML_JOB inactive. A missing file produces a Warning with style
// 48. The other failures produce an Error with style 16.
TEST(OpenDatabase, ReportsEachFailureAndStaysInactive) {
  struct Case {
    const char* what;
    const char* content;  // null: no file
    const char16_t* caption;
    const char16_t* first;
    const char16_t* last;
    int32_t style;
  };
  const Case cases[] = {
      {"missing", nullptr, u"Warning", u"The Database XML file\n", u"\nis not found!", 48},
      {"not XML", "<JOB Type=\"BASE\"><WRK>", u"Error", u"The XML file\n", u"\nis not valid", 16},
      {"type in other case", "<JOB Type=\"Base\"/>", u"Error", u"The file ",
       u" is not a valid Database XML file!", 16},
      {"no type", "<JOB/>", u"Error", u"The file ", u" is not a valid Database XML file!", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    TempDir dir;
    // Write creates the file with this content, while File only forms the path, so the "missing"
    // case opens a file that does not exist.
    const WideString path = c.content ? dir.Write("Db.xml", c.content) : dir.File("Db.xml");
    EXPECT_FALSE(f.data.OpenDatabase(path));
    EXPECT_FALSE(f.data.XML_JOB.Active());
    ASSERT_EQ(f.Messages().size(), 1u);
    EXPECT_EQ(f.Messages()[0].Caption, c.caption);
    EXPECT_EQ(f.Messages()[0].Text, c.first + path + c.last);
    EXPECT_EQ(f.Messages()[0].Style, c.style);
  }
}

// The entries cover a translated name, a negative colour, a transparency of 256, an empty
// transparency, a show value of 2, missing members, and two entries with the same ID.
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<JOB Type="BASE" Language="u">
  <WRK>
    <J ID="5"><name e="Masonry walls" de="Wände">Walls</name><color>1234</color><trans>60</trans><rvrs>1</rvrs><show>1</show></J>
    <J ID="6"><name>Walls</name><color>-1</color><trans>255</trans><rvrs>0</rvrs><show>0</show></J>
    <J ID="7"><name>Roof</name><trans>256</trans></J>
    <J ID="8"><name>Floor</name><trans></trans><show>2</show></J>
    <J ID="9"><name>First</name><color>1</color></J>
    <J ID="9"><name>Second</name><color>2</color></J>
  </WRK>
</JOB>
)";

TEST(LookupDatabaseWork, GivesTheFirstEntryInTheUsersLanguage) {
  struct Case {
    const char* what;
    const char16_t* language;
    int32_t code;
    bool found;
    TWorkRecord expected;
  };
  // A database work sets these members only.
  const auto work = [](int32_t code, int32_t color, uint8_t opacity, bool reverse, bool show,
                       const char16_t* name) {
    TWorkRecord w;
    w.Code = code;
    w.Color = color;
    w.Opacity = opacity;
    w.Reverse = reverse;
    w.Show = show;
    w.Name = name;
    return w;
  };
  // A transparency of 256 gives 0 because only its low eight bits are kept. An empty or missing
  // transparency gives 100. A missing colour gives 0. A missing show gives false, while any
  // non-zero show value gives true.
  const Case cases[] = {
      {"translated", u"e", 5, true, work(5, 1234, 60, true, true, u"Masonry walls")},
      {"no translation", u"e", 6, true, work(6, -1, 255, false, false, u"Walls")},
      {"the file's own language", u"u", 5, true, work(5, 1234, 60, true, true, u"Walls")},
      {"a language without translations", u"de", 5, true, work(5, 1234, 60, true, true, u"Walls")},
      {"opacity in eight bits", u"u", 7, true, work(7, 0, 0, false, false, u"Roof")},
      {"empty opacity, no show", u"u", 8, true, work(8, 0, 100, false, true, u"Floor")},
      {"first entry of a code", u"u", 9, true, work(9, 1, 100, false, false, u"First")},
      {"unknown code", u"u", 4, false, {}},
  };
  // The database is opened once for all cases, and only the user's language changes from case to
  // case.
  Fixture f;
  TempDir dir;
  ASSERT_TRUE(f.data.OpenDatabase(dir.Write("Db.xml", kCatalogue)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.model.LanguageCode = c.language;
    const TDatabaseWork work = f.data.LookupDatabaseWork(c.code);
    EXPECT_EQ(work.Found, c.found);
    EXPECT_EQ(work.Work, c.expected);
  }
  // Looking up works, including an unknown code, never shows a message.
  EXPECT_TRUE(f.Messages().empty());
}

// A lookup uses only the database opened most recently and successfully. A failed open leaves no
// database open, so the lookup returns a default work with code 0.
TEST(LookupDatabaseWork, NeverUsesADatabaseThatWasClosedOrReplaced) {
  Fixture f;
  TempDir dir;
  const WideString first = dir.Write("A.xml", kCatalogue);
  const WideString second = dir.Write(
      "B.xml", "<JOB Type=\"BASE\"><WRK><J ID=\"5\"><name>Other</name></J></WRK></JOB>");
  f.model.LanguageCode = u"u";

  EXPECT_FALSE(f.data.LookupDatabaseWork(5).Found);  // nothing open yet
  ASSERT_TRUE(f.data.OpenDatabase(first));
  EXPECT_EQ(f.data.LookupDatabaseWork(5).Work.Name, u"Walls");
  ASSERT_TRUE(f.data.OpenDatabase(second));
  EXPECT_EQ(f.data.LookupDatabaseWork(5).Work.Name, u"Other");
  EXPECT_FALSE(f.data.LookupDatabaseWork(6).Found);

  EXPECT_FALSE(f.data.OpenDatabase(dir.File("Missing.xml")));
  const TDatabaseWork afterFailure = f.data.LookupDatabaseWork(5);
  EXPECT_FALSE(afterFailure.Found);
  EXPECT_EQ(afterFailure.Work.Code, 0);

  // Reading a project's works closes its database at the end.
  ASSERT_TRUE(f.data.OpenDatabase(first));
  // Both projects name the first catalogue, and CurrentProject 1 picks the second entry of each
  // list.
  f.model.DatabaseFiles = {first, first};
  f.model.ProjectWorkOffsets = {0};
  f.data.Languages = {u"u", u"u"};
  f.data.CurrentProject = 1;
  xml::XmlDocument works;
  ASSERT_TRUE(works.LoadFromText(u"<WRK Max=\"1\" Count=\"1\"><W ID=\"1\"><code>5</code></W></WRK>"));
  f.data.ReadWorks(works.Root());
  // The work read takes its colour, 1234, from the catalogue entry for code 5.
  EXPECT_EQ(f.model.Works[1].Color, 1234);
  EXPECT_FALSE(f.data.XML_JOB.Active());
  EXPECT_FALSE(f.data.LookupDatabaseWork(5).Found);

  // The editor's reload opens the project's entry.
  EXPECT_TRUE(f.data.OpenProjectDatabase(1));
  EXPECT_EQ(f.data.CurrentProject, 1);
  EXPECT_TRUE(f.data.LookupDatabaseWork(5).Found);
}

}  // namespace
