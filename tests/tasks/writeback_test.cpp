// The two writers: a task's look into its catalogue entry, every task's look into its project
// file; round trips through the window on UTF-8 and windows-1251 files, and saves that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "model/text_helpers.h"
#include "platform/os/write_faults.h"
#include "tasks_rig.h"

namespace {

namespace fs = std::filesystem;
using tasks_test::Narrow;
using tasks_test::TasksRig;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::Widen;

// Paths inside the rig's temporary folder. Each pair is a host model file and the project file the
// tasks rig loads with it. The unity pair's model spans several projects, which is why its cases
// click tabs 1 and 2.
constexpr const char* kTowerModel = "project/Base7/Tower/model.txt";
constexpr const char* kTower = "project/Base7/Tower/Tower.xml";
constexpr const char* kSiteModel = "unity/Site/model.txt";
constexpr const char* kJoint = "unity/Site/DATA/Joint/Joint.xml";

// A data module over one database file, as project 1's.
struct DatabaseRig {
  // Owns the temporary folder that holds Base/Base.xml for the rig's lifetime.
  TempDir dir;
  TProjectModel model{nullptr};
  // Declared after model because it is built with model's address, and members are constructed in
  // declaration order; moving it above model would hand it an unbuilt model.
  TDtModXML data{&model};
  WideString path;
  explicit DatabaseRig(const std::string& text) {
    // Clears the simulated host's message list, so each case counts only its own messages.
    sim::SimHost::Instance().Reset();
    path = dir.Write("Base/Base.xml", text);
    // Slot 0 is left empty so that project number 1 maps to this file, which is the number
    // OpenProjectDatabase(1) is given.
    model.DatabaseFiles = {WideString(), path};
  }
  // Opens with EXPECT rather than ASSERT: a failed open still goes on to the write, and the
  // write's result is what the tests check.
  bool Write(const TWorkRecord& work) {
    EXPECT_TRUE(data.OpenProjectDatabase(1));
    return data.WriteWorkToDatabase(work);
  }
};

// Sets only the fields the database writer stores, plus ID-free code matching. Name gets a text
// that no expected file contains, so a writer that copied the name would fail the comparison.
TWorkRecord Look(int32_t code, int32_t color, uint8_t opacity, bool reverse, bool show) {
  TWorkRecord work;
  work.Code = code;
  work.Color = color;
  work.Opacity = opacity;
  work.Reverse = reverse;
  work.Show = show;
  work.Name = u"ignored";
  return work;
}

// Wraps a WRK fragment in a JOB root of Type BASE. Compact prints only the ID, Type and e
// attributes, so Language never shows in the expectations.
std::string Database(const std::string& wrk) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JOB Type=\"BASE\" Language=\"e\">" + wrk +
         "</JOB>\n";
}

// The file read back as text without the white space between elements.
std::string Compact(const WideString& path) {
  xml::XmlDocument doc;
  // An unparsable file yields a marker text instead of throwing, so the EXPECT_EQ shows it next to
  // the expected text.
  if (!doc.Load(path)) return "(not valid)";
  std::string out;
  // A std::function is needed because the lambda calls itself, and a plain lambda cannot name
  // itself.
  std::function<void(const xml::XmlElement&)> walk = [&](const xml::XmlElement& e) {
    out += "<" + Narrow(e.Name());
    // Only these three attributes are printed, always in this order and unquoted, whatever their
    // order in the file. That makes expectations independent of attribute order and quoting.
    for (const char* attribute : {"ID", "Type", "e"})
      if (e.HasAttribute(Widen(attribute)))
        out += std::string(" ") + attribute + "=" + Narrow(e.Attribute(Widen(attribute)));
    out += ">";
    const std::vector<xml::XmlElement> children = e.Children();
    // Text is printed only for leaf elements. The white space between child elements therefore
    // never reaches the output.
    if (children.empty()) out += Narrow(e.Text());
    for (const xml::XmlElement& child : children) walk(child);
    out += "</" + Narrow(e.Name()) + ">";
  };
  walk(doc.Root());
  return out;
}

TEST(DatabaseWrite, WritesTheFourValuesOfTheFirstEntryOfTheCode) {
  // Each case writes one record into a database built from a WRK fragment and compares the whole
  // file in compact form. In the "007" case the ID still matches code 7, so the comparison is
  // numeric. The nested b element under color gives way to the plain text -1, and opacity 255 is
  // written as trans 255.
  const struct {
    const char* name;
    std::string wrk;
    TWorkRecord work;
    std::string expected;
  } cases[] = {
      {"code not catalogued: same content",
       "<WRK><Job ID=\"5\"><name e=\"E\">N</name><color>1</color></Job></WRK>",
       Look(6, 2, 3, true, true),
       "<JOB Type=BASE><WRK><Job ID=5><name e=E>N</name><color>1</color></Job></WRK></JOB>"},
      {"no WRK: an empty one is appended", "<X>1</X>", Look(6, 2, 3, true, true),
       "<JOB Type=BASE><X>1</X><WRK></WRK></JOB>"},
      {"two entries of the code: the first changes",
       "<WRK><Job ID=\"7\"><color>1</color><trans>2</trans><rvrs>0</rvrs><show>0</show></Job>"
       "<Job ID=\"7\"><color>1</color></Job></WRK>",
       Look(7, 9, 8, true, true),
       "<JOB Type=BASE><WRK><Job ID=7><color>9</color><trans>8</trans><rvrs>1</rvrs><show>1</show>"
       "</Job><Job ID=7><color>1</color></Job></WRK></JOB>"},
      {"missing rvrs and show appended in order",
       "<WRK><Job ID=\"7\"><color>1</color><trans>2</trans><name>N</name></Job></WRK>",
       Look(7, 3, 4, false, true),
       "<JOB Type=BASE><WRK><Job ID=7><color>3</color><trans>4</trans><name>N</name>"
       "<rvrs>0</rvrs><show>1</show></Job></WRK></JOB>"},
      {"const and all bits set; children replaced",
       "<WRK><Job ID=\"007\"><color><b>1</b></color><trans>2</trans><rvrs>1</rvrs><show>1</show>"
       "</Job></WRK>",
       Look(7, -1, 255, false, false),
       "<JOB Type=BASE><WRK><Job ID=007><color>-1</color><trans>255</trans><rvrs>0</rvrs>"
       "<show>0</show></Job></WRK></JOB>"},
  };
  // Each case gets a fresh rig, and with it a fresh folder and an empty message list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseRig rig(Database(c.wrk));
    EXPECT_TRUE(rig.Write(c.work));
    EXPECT_EQ(Compact(rig.path), c.expected);
    // After a successful write the database document stays open.
    EXPECT_TRUE(rig.data.XML_JOB.Active());
    // A successful write shows no message at all.
    EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  }
}

TEST(DatabaseWrite, ValuesJustLookedUpLeaveTheTextsAsTheyWere) {
  DatabaseRig rig(Database(
      "<WRK><Job ID=\"3\"><name>N</name><color>007</color><trans>40</trans><rvrs>1</rvrs>"
      "<show>0</show></Job></WRK>"));
  ASSERT_TRUE(rig.data.OpenProjectDatabase(1));
  // Looks up the entry of ID 3, then writes the same record back unchanged.
  const TDatabaseWork found = rig.data.LookupDatabaseWork(3);
  ASSERT_TRUE(found.Found);
  EXPECT_TRUE(rig.data.WriteWorkToDatabase(found.Work));
  // Every value keeps its meaning; only color's "007" comes back as "7", because the writer prints
  // the number rather than the old text.
  EXPECT_EQ(Compact(rig.path), "<JOB Type=BASE><WRK><Job ID=3><name>N</name><color>7</color>"
                               "<trans>40</trans><rvrs>1</rvrs><show>0</show></Job></WRK></JOB>");
}

TEST(DatabaseWrite, ADatabaseNotOpenIsReportedAndNothingWritten) {
  DatabaseRig rig(Database("<WRK/>"));
  const std::string before = ReadAll(rig.path);
  // Marks project 1 as current without opening its database. The writer then has no loaded
  // document and must refuse.
  rig.data.CurrentProject = 1;
  EXPECT_FALSE(rig.data.WriteWorkToDatabase(Look(1, 1, 1, false, false)));
  const auto& messages = sim::SimHost::Instance().Messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Narrow(messages[0].Caption), "Info");
  EXPECT_EQ(messages[0].Text, u"The Database XML file\n" + rig.path + u"\nis not found!");
  EXPECT_EQ(messages[0].Style, 64);
  // The refusal leaves the file's bytes exactly as they were.
  EXPECT_EQ(ReadAll(rig.path), before);
}

// A project file of hand-made content as project 2 of a model: `before` rows of project 1, this
// project's `rows` rows (local row r holds the work of ID r), one row of project 3.
struct ProjectFileRig {
  TempDir dir;
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  WideString path;
  ProjectFileRig(const std::string& text, int rows, int before = 0) {
    sim::SimHost::Instance().Reset();
    path = dir.Write("P/P.xml", text);
    // `before` rows of an earlier project, then this project's rows, then one of a later one.
    model.ProjectFiles = {WideString(), dir.File("other.xml"), path, dir.File("later.xml")};
    // The folder names run parallel to ProjectFiles, so index 2 is this project's.
    model.ModelFolders = {u"", u"O.M1", u"P.M1", u"L.M1"};
    // Offsets of each project's first row in Works. For example, with before 2 and rows 3 the
    // offsets are {0, 2, 5, 6}: project 2 owns Works[2..4], and Works[5] belongs to project 3.
    model.ProjectWorkOffsets = {0, before, before + rows, before + rows + 1};
    // One extra row beyond this project's rows gives project 3 a work of ID 1. That work must not
    // be written into this file.
    for (int r = 0; r < before + rows + 1; ++r) {
      TWorkRecord work;
      // Every project numbers its works from 1: the other projects' IDs must not lead here.
      work.Id = r < before ? r + 1 : r < before + rows ? r - before : 1;
      // Every field is derived from the row so the expected text shows which row was written. Row
      // 3 gives colour 1003, trans 3, reverse true (3 is odd) and show true (3 % 3 == 0).
      work.Code = r;
      work.Color = 1000 + r;
      work.Opacity = static_cast<uint8_t>(r);
      work.Reverse = r % 2 == 1;
      work.Show = r % 3 == 0;
      model.Works.push_back(work);
    }
  }
};

TEST(WorksSave, ChildrenAreMatchedToTheWorksOfTheirIds) {
  // A file with children of IDs 1 and 2 under WRK, plus a ZRO element holding only a colour.
  const std::string two =
      "<?xml version=\"1.0\"?><KVF><WRK><Work ID=\"1\"><code>5</code><color>9</color></Work>"
      "<Work ID=\"2\"><trans>1</trans></Work></WRK><ZRO><color>3</color></ZRO></KVF>";
  const struct {
    const char* name;
    std::string text;
    int rows;
    std::string expected;
    std::string missing;  // the warning's last piece; empty: no warning
  } cases[] = {
      {"as many children as rows", two, 3,
       "<KVF><WRK><Work ID=1><code>5</code><color>1003</color><trans>3</trans><rvrs>1</rvrs>"
       "<show>1</show></Work><Work ID=2><trans>4</trans><color>1004</color><rvrs>0</rvrs>"
       "<show>0</show></Work></WRK><ZRO><color>1002</color><trans>2</trans><show>0</show></ZRO>"
       "</KVF>",
       ""},
      {"a child of an ID the project lacks stays", two, 2,
       "<KVF><WRK><Work ID=1><code>5</code><color>1003</color><trans>3</trans><rvrs>1</rvrs>"
       "<show>1</show></Work><Work ID=2><trans>1</trans></Work></WRK><ZRO><color>1002</color>"
       "<trans>2</trans><show>0</show></ZRO></KVF>",
       ""},
      {"works the file no longer holds are reported", two, 5,
       "<KVF><WRK><Work ID=1><code>5</code><color>1003</color><trans>3</trans><rvrs>1</rvrs>"
       "<show>1</show></Work><Work ID=2><trans>4</trans><color>1004</color><rvrs>0</rvrs>"
       "<show>0</show></Work></WRK><ZRO><color>1002</color><trans>2</trans><show>0</show></ZRO>"
       "</KVF>",
       "\nno longer holds the works with the IDs 3, 4.\nTheir look was not saved into it."},
      {"no WRK, no ZRO", "<KVF><STG/></KVF>", 1,
       "<KVF><STG></STG><WRK></WRK><ZRO><color>1002</color><trans>2</trans><show>0</show></ZRO>"
       "</KVF>",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two rows of project 1 come first, so this project's rows begin at Works[2].
    ProjectFileRig rig(c.text, c.rows, 2);
    EXPECT_EQ(rig.data.SaveWorksXml(2), TDtModXML::TSaveResult::Saved);
    EXPECT_EQ(Compact(rig.path), c.expected);
    // The project file is closed again after a save, unlike the database, which stays open.
    EXPECT_FALSE(rig.data.XML_KVF.Active());
    const auto& messages = sim::SimHost::Instance().Messages;
    if (c.missing.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(Narrow(messages[0].Caption), "Warning");
      EXPECT_EQ(messages[0].Style, 48);
      // The warning is a fixed prefix, the file's path, then the case's ending.
      EXPECT_EQ(messages[0].Text, u"The project file\n" + rig.path + Widen(c.missing));
    }
    // Saving again without changes gives the same file.
    const std::string once = ReadAll(rig.path);
    EXPECT_EQ(rig.data.SaveWorksXml(2), TDtModXML::TSaveResult::Saved);
    EXPECT_EQ(ReadAll(rig.path), once);
  }
}

TEST(WorksSave, AFileThatIsNotValidIsReportedAndLeftAlone) {
  // The text breaks off inside WRK, so it cannot be parsed.
  ProjectFileRig rig("<KVF><WRK>", 1);
  EXPECT_EQ(rig.data.SaveWorksXml(2), TDtModXML::TSaveResult::Unreadable);
  const auto& messages = sim::SimHost::Instance().Messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Text, u"The XML file\n" + rig.path + u"\nis not valid");
  EXPECT_EQ(Narrow(messages[0].Caption), "Error");
  // The unreadable file keeps its exact bytes.
  EXPECT_EQ(ReadAll(rig.path), "<KVF><WRK>");
  EXPECT_FALSE(rig.data.XML_KVF.Active());
  // Numbers outside the lists are refused without a message.
  EXPECT_EQ(rig.data.SaveWorksXml(0), TDtModXML::TSaveResult::Unreadable);
  EXPECT_EQ(rig.data.SaveWorksXml(4), TDtModXML::TSaveResult::Unreadable);
  // The message count is still the one from the first call.
  EXPECT_EQ(messages.size(), 1u);
}

// The scheduling program wrote the project file again after the import: works inserted,
// removed, reordered. Save All writes each work's look into the child of its ID, leaves the
// children it does not know as they are, and says which works the file no longer holds.
TEST(WorksSave, AFileWrittenAgainSinceTheImportGetsEachLookByItsWorksId) {
  // Tower's works: IDs 3, 5, 8, 12 in grid rows 2 to 5. 0 stands for a new child without an
  // ID, 7 for a new work of its own ID.
  const struct {
    const char* name;
    std::vector<int> ids;
    std::string missing;  // the warning's last piece; empty: no warning
  } cases[] = {
      {"reordered", {12, 8, 5, 3}, ""},
      {"a work inserted", {3, 7, 5, 8, 12}, ""},
      {"a work removed", {3, 8, 12}, "\nno longer holds the work with the ID 5.\nTheir look was not saved into it."},
      {"a child without an ID inserted first", {0, 3, 5, 8, 12}, ""},
      {"two removed, one inserted, reordered", {12, 7, 3}, "\nno longer holds the works with the IDs 5, 8.\nTheir look was not saved into it."},
  };
  // A distinct colour for each of Tower's four IDs, so every child shows whose look it received.
  const std::map<int, std::string> edited = {{3, "111"}, {5, "222"}, {8, "333"}, {12, "444"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TasksRig rig("project", kTowerModel, kTower);
    rig.Show();
    // Column 1 of each grid row holds the work's ID and column 4 its colour; the new colour is
    // chosen by the ID read from the row.
    for (int row = 2; row <= 5; ++row) {
      const int id = std::stoi(rig.Cell(1, row));
      rig.G().SetCell(4, row, Widen(edited.at(id)));
    }
    // The file as the scheduling program writes it now.
    std::string text = ReadAll(rig.schedule);
    // The span from the opening tag up to, but not including, "</WRK>" is replaced: the old WRK
    // opening tag and all its children go, and the closing tag stays.
    const size_t open = text.find("<WRK");
    const size_t close = text.find("</WRK>");
    ASSERT_NE(open, std::string::npos);
    std::string works = "<WRK Max=\"12\" Count=\"" + std::to_string(c.ids.size()) + "\">";
    for (int id : c.ids) {
      works += id == 0 ? "<Work>" : "<Work ID=\"" + std::to_string(id) + "\">";
      // Every child starts with colour 9. A child that the save leaves alone, such as ID 0 or 7,
      // still reads 9 afterwards.
      works += "<code>1</code><stg>0</stg><name>N</name><color>9</color><trans>1</trans>"
               "<rvrs>0</rvrs><show>1</show></Work>";
    }
    text.replace(open, close - open, works);
    rig.dir.Write("project/Base7/Tower/Tower.xml", text);
    // Drops the import's messages, so only the save's warning is counted.
    rig.Messages().clear();

    rig.F().B_Save.Click();
    xml::XmlDocument saved;
    ASSERT_TRUE(saved.Load(rig.schedule));
    const std::vector<xml::XmlElement> children = saved.Root().Child(u"WRK").Children();
    // The save neither adds nor removes children; their number stays what this case wrote.
    ASSERT_EQ(children.size(), c.ids.size());
    for (size_t i = 0; i < children.size(); ++i) {
      SCOPED_TRACE(i);
      // IDs absent from the edited map, 0 and 7, are expected to keep the file's 9.
      const auto look = edited.find(c.ids[i]);
      EXPECT_EQ(Narrow(children[i].ChildText(u"color")),
                look == edited.end() ? "9" : look->second);
    }
    if (c.missing.empty()) {
      EXPECT_TRUE(rig.Messages().empty());
    } else {
      ASSERT_EQ(rig.Messages().size(), 1u);
      EXPECT_EQ(Narrow(rig.Messages()[0].Caption), "Warning");
      EXPECT_EQ(rig.Messages()[0].Text, u"The project file\n" + rig.schedule + Widen(c.missing));
    }
    // The looks of the works the file lost stay in the model.
    EXPECT_EQ(rig.model.GetWork(2).Color, 222);
  }
}

// ---- round trips through the window ----

struct Edit {
  // The tab to click, the grid cell, and the text typed into it.
  int tab;
  int col, row;
  const char* text;
};

TEST(TasksRoundTrip, EditSaveReloadGivesTheEditsAndTheSameEverythingElse) {
  const struct {
    const char* folder;
    const char* hostModel;
    const char* file;
    std::vector<Edit> edits;
    std::vector<const char*> untouched;  // files that must keep their bytes
  } cases[] = {
      {"project", kTowerModel, kTower,
       {{0, 0, 1, "0"}, {0, 4, 1, "4210752"}, {0, 5, 1, "const"}, {0, 6, 3, "1"},
        {0, 4, 5, "-1"}, {0, 5, 4, "70"}, {0, 0, 5, "1"}},
       {"project/Base7/Base7.xml"}},
      {"unity", kSiteModel, kJoint,
       {{0, 4, 2, "123"}, {1, 6, 2, "1"}, {1, 4, 3, "65535"}, {1, 5, 1, "90"}, {2, 0, 3, "0"}},
       {"unity/Site/DATA/Joint/Joint.xml", "unity/unity.xml", "unity/Site/Site.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TasksRig rig(c.folder, c.hostModel, c.file);
    std::vector<std::string> untouched;
    for (const char* file : c.untouched) untouched.push_back(ReadAll(rig.dir.File(file)));
    // The expected records start as the imported ones, and each edit is applied to them by hand.
    std::vector<TWorkRecord> expected = rig.model.Works;
    rig.Show();
    for (const Edit& e : c.edits) {
      rig.F().TS_Works.ClickTab(e.tab);
      rig.G().SetCell(e.col, e.row, Widen(e.text));
      // Grid row 1 is a tab's first work. The unity edit {1, 4, 3, "65535"} therefore changes
      // Works[ProjectWorkOffsets[1] + 2].
      TWorkRecord& work = expected[rig.model.ProjectWorkOffsets[e.tab] + e.row - 1];
      // Each text is parsed with GridCellNumber, with 255 as its second argument, so the expected
      // record follows that function's reading of texts such as "const".
      const int32_t n = GridCellNumber(Widen(e.text), 255);
      // Columns 0, 4, 5 and 6 carry show, colour, opacity and reverse; other columns leave the
      // record unchanged.
      switch (e.col) {
        case 0: work.Show = n != 0; break;
        case 4: work.Color = n; break;
        case 5: work.Opacity = static_cast<uint8_t>(n); break;
        case 6: work.Reverse = n != 0; break;
      }
    }
    rig.F().B_Save.Click();
    // A successful save closes the window.
    EXPECT_FALSE(rig.F().Visible());
    EXPECT_TRUE(rig.Messages().empty());
    // Byte comparison, so any rewrite of the listed files fails, even one that keeps the same
    // content.
    for (size_t i = 0; i < untouched.size(); ++i)
      EXPECT_EQ(ReadAll(rig.dir.File(c.untouched[i])), untouched[i]) << c.untouched[i];

    // Re-importing from disk shows what the save actually wrote, rather than what the model holds
    // in memory.
    ASSERT_TRUE(rig.Import());
    ASSERT_EQ(rig.model.Works.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_EQ(rig.model.Works[r], expected[r]);
    }
  }
}

TEST(TasksRoundTrip, AWindows1251FileKeepsItsEncodingAndItsCyrillic) {
  TasksRig rig("unity", kSiteModel, kJoint);
  // The file behind tab 1, read as raw bytes before and after the save.
  const WideString b2 = rig.model.ProjectFiles[2];
  const std::string before = ReadAll(b2);
  rig.Show();
  rig.F().TS_Works.ClickTab(1);
  rig.G().SetCell(4, 2, u"777");
  rig.F().B_Save.Click();
  const std::string after = ReadAll(b2);
  EXPECT_NE(after, before);
  // Raw bytes are searched, so finding the declaration and the single-byte text shows the file was
  // written back in its own encoding rather than converted.
  EXPECT_NE(after.find("encoding=\"windows-1251\""), std::string::npos);
  // "Кладка наружных стен" in windows-1251.
  const std::string cyrillic = "\xCA\xEB\xE0\xE4\xEA\xE0 \xED\xE0\xF0\xF3\xE6\xED\xFB\xF5 "
                               "\xF1\xF2\xE5\xED";
  EXPECT_NE(before.find(cyrillic), std::string::npos);
  EXPECT_NE(after.find(cyrillic), std::string::npos);
  EXPECT_NE(after.find("<color>777</color>"), std::string::npos);
}

// ---- saves that fail ----

// No file of the folder other than the ones named.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFaults, TheTargetStaysAsItWasAndTheMessageNamesIt) {
  enum class Fault { FolderInPlace, FolderVanished, ReadOnlyFolder };
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {{"a folder in place of the file", Fault::FolderInPlace},
               {"the folder vanished", Fault::FolderVanished},
               {"a read-only folder", Fault::ReadOnlyFolder}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.fault == Fault::ReadOnlyFolder) continue;  // Windows lets files into read-only folders
#else
    if (c.fault == Fault::ReadOnlyFolder && ::geteuid() == 0) continue;  // root writes anyway
#endif
    DatabaseRig rig(Database("<WRK><Job ID=\"4\"><color>1</color></Job></WRK>"));
    const fs::path file = testing_support::ToFsPath(rig.path);
    const fs::path folder = file.parent_path();
    const std::string before = ReadAll(rig.path);
    // Opened before the fault is set up, so the fault hits the write rather than the open.
    ASSERT_TRUE(rig.data.OpenProjectDatabase(1));
    switch (c.fault) {
      case Fault::FolderInPlace:
        // Replaces the file with a directory of the same name, so the final replace cannot
        // succeed.
        fs::remove(file);
        fs::create_directory(file);
        break;
      case Fault::FolderVanished: fs::remove_all(folder); break;
      case Fault::ReadOnlyFolder:
        // Read and execute only: the folder can still be listed, but no file can be created in it,
        // a temporary one included.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        break;
    }
    EXPECT_FALSE(rig.data.WriteWorkToDatabase(Look(4, 2, 3, true, true)));
    const auto& messages = sim::SimHost::Instance().Messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Narrow(messages[0].Caption), "Error");
    EXPECT_EQ(messages[0].Style, 16);
    EXPECT_EQ(messages[0].Text, u"The file\n" + rig.path + u"\ncould not be saved");
    switch (c.fault) {
      case Fault::FolderInPlace:
        EXPECT_TRUE(fs::is_directory(file));
        // The only entry is the directory named Base.xml; no temporary file is left beside it.
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"Base.xml"});
        break;
      case Fault::FolderVanished: EXPECT_FALSE(fs::exists(folder)); break;
      case Fault::ReadOnlyFolder:
        EXPECT_EQ(ReadAll(rig.path), before);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"Base.xml"});
        // Write permission is restored so the temporary folder can be removed afterwards.
        fs::permissions(folder, fs::perms::owner_all);
        break;
    }
  }
}

// A file marked read-only for a scope (no write bit for anyone; the read-only attribute on
// Windows): refused also for a user who may write everywhere, as CI's root may. Writable again
// at the end, so that the folder can be removed on Windows too.
struct ReadOnlyFile {
  fs::path file;
  explicit ReadOnlyFile(const WideString& path) : file(testing_support::ToFsPath(path)) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  // Gives the owner write permission back, so the next save and the folder's removal can proceed.
  ~ReadOnlyFile() { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); }
};

TEST(SaveFaults, TheWindowKeepsItsEditsWhenAProjectFileCannotBeSaved) {
  TasksRig rig("project", kTowerModel, kTower);
  const std::string before = ReadAll(rig.schedule);
  rig.Show();
  rig.G().SetCell(4, 2, u"4242");
  rig.Messages().clear();  // the import's own notes
  {
    const ReadOnlyFile readOnly(rig.schedule);
    rig.F().B_Save.Click();
  }
  EXPECT_EQ(ReadAll(rig.schedule), before);
  EXPECT_TRUE(rig.F().Visible());
  EXPECT_EQ(rig.Cell(4, 2), "4242");
  // The edit reached the model even though the file was not written.
  EXPECT_EQ(rig.model.GetWork(1).Color, 4242);
  ASSERT_EQ(rig.Messages().size(), 1u);
  EXPECT_EQ(Narrow(rig.Messages()[0].Caption), "Error");
  EXPECT_EQ(rig.Messages()[0].Text, u"The file\n" + rig.schedule + u"\ncould not be saved");
  const std::vector<std::string> files =
      Listing(testing_support::ToFsPath(rig.schedule).parent_path());
  // Exactly the folder's three original files; no temporary one was left behind.
  EXPECT_EQ(files, (std::vector<std::string>{"Tower.rzk", "Tower.xml", "model.txt"}));
  // Writable again, the same click saves.
  rig.Messages().clear();
  rig.F().B_Save.Click();
  EXPECT_FALSE(rig.F().Visible());
  EXPECT_TRUE(rig.Messages().empty());
  EXPECT_NE(ReadAll(rig.schedule).find("<color>4242</color>"), std::string::npos);
}

TEST(SaveFaults, AReadOnlyDatabaseIsNotReplaced) {
  DatabaseRig rig(Database("<WRK><Job ID=\"4\"><color>1</color></Job></WRK>"));
  const std::string before = ReadAll(rig.path);
  ASSERT_TRUE(rig.data.OpenProjectDatabase(1));
  // The file becomes read-only after the open, so only the write step is refused.
  const ReadOnlyFile readOnly(rig.path);
  EXPECT_FALSE(rig.data.WriteWorkToDatabase(Look(4, 2, 3, true, true)));
  EXPECT_EQ(ReadAll(rig.path), before);
  const auto& messages = sim::SimHost::Instance().Messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Text, u"The file\n" + rig.path + u"\ncould not be saved");
  // No temporary file is left beside the database.
  EXPECT_EQ(Listing(testing_support::ToFsPath(rig.path).parent_path()),
            std::vector<std::string>{"Base.xml"});
}

// Each step of the atomic save failing in turn (as a full disk, a failing flush or close, a
// refused rename would): the file keeps its bytes, no temporary is left, the message names it,
// and the window keeps its edits.
TEST(SaveFaults, EveryStepOfTheSaveFailingLeavesTheFileAsItWas) {
  // Static so the capture-less lambdas below can read it; those lambdas are handed over as the
  // fault hook.
  static os::WriteStep failing = os::WriteStep::Write;
  const os::WriteStep steps[] = {os::WriteStep::CreateTemporary, os::WriteStep::Write,
                                 os::WriteStep::Flush, os::WriteStep::Close, os::WriteStep::Replace};
  for (const os::WriteStep step : steps) {
    // Traces the failing step as a number, so a failure names which step was made to fail.
    SCOPED_TRACE(static_cast<int>(step));
    failing = step;
    {
      DatabaseRig rig(Database("<WRK><Job ID=\"4\"><color>1</color></Job></WRK>"));
      const fs::path folder = testing_support::ToFsPath(rig.path).parent_path();
      const std::string before = ReadAll(rig.path);
      ASSERT_TRUE(rig.data.OpenProjectDatabase(1));
      // The hook returns true only for the step chosen for this round.
      os::SetWriteFaultHookForTests([](os::WriteStep s) { return s == failing; });
      EXPECT_FALSE(rig.data.WriteWorkToDatabase(Look(4, 2, 3, true, true)));
      // The hook is cleared before the checks, so later rigs write normally.
      os::SetWriteFaultHookForTests(nullptr);
      EXPECT_EQ(ReadAll(rig.path), before);
      EXPECT_EQ(Listing(folder), std::vector<std::string>{"Base.xml"});
      const auto& messages = sim::SimHost::Instance().Messages;
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].Text, u"The file\n" + rig.path + u"\ncould not be saved");
    }
    {
      TasksRig rig("project", kTowerModel, kTower);
      // Imports before showing the window, so the project rig starts from an imported model.
      ASSERT_TRUE(rig.Import());
      const std::string before = ReadAll(rig.schedule);
      rig.Show();
      rig.G().SetCell(4, 2, u"4242");
      rig.Messages().clear();
      os::SetWriteFaultHookForTests([](os::WriteStep s) { return s == failing; });
      rig.F().B_Save.Click();
      os::SetWriteFaultHookForTests(nullptr);
      EXPECT_EQ(ReadAll(rig.schedule), before);
      EXPECT_TRUE(rig.F().Visible());
      EXPECT_EQ(rig.Cell(4, 2), "4242");
      EXPECT_EQ(rig.model.GetWork(1).Color, 4242);
      // At least one message is required, and the first must be the failed save.
      ASSERT_FALSE(rig.Messages().empty());
      EXPECT_EQ(rig.Messages()[0].Text, u"The file\n" + rig.schedule + u"\ncould not be saved");
    }
  }
}

}  // namespace
