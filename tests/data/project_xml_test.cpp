// Loading a project XML: the checks of the file, the active model, the PROJECT branch, and the
// files whose entries do not fit their lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::FixturePath;
using testing_support::Narrow;
using testing_support::TempDir;
using Row = std::vector<int32_t>;

// Each case builds a fresh model and reader and resets the shared simulated host first, so the
// message and progress checks see only this loader's reading. The user language is set directly on
// the model rather than read from the settings.
struct Loader {
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  explicit Loader(const WideString& language = u"e") {
    sim::SimHost::Instance().Reset();
    model.LanguageCode = language;
  }
  // ClearProject runs before every load so that a second Load on the same loader starts from empty
  // lists. The LoadingTwice test depends on this; without it the per-project lists would grow on
  // each call.
  bool Load(const WideString& path, int32_t project = 0) {
    model.ClearProject();
    return data.LoadProjectXml(path, project);
  }
  // The host is a single instance, so every Loader in a test reads the same message list.
  static const std::vector<sim::MessageRecord>& Messages() {
    return sim::SimHost::Instance().Messages;
  }
};

// A project file with its database and an empty RZK beside it, so that only the file's own
// faults speak. Its root is to carry Base="Catalogue".
WideString WriteProject(const TempDir& dir, const std::string& body) {
  dir.Write("Catalogue/Catalogue.xml", "<JOB Type=\"BASE\"/>");
  dir.Write("Catalogue/P.rzk", "N\n");
  // The body must be the whole root element, because only an XML declaration is put in front of
  // it.
  return dir.Write("Catalogue/P.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
}

// Builds a WRK of `count` children with IDs 1 to count, each of code 0 and stage 1 (the one stage
// Project writes). The attributes are passed verbatim, so a test can make Max and Count disagree
// with the children. A count of 0 gives an empty WRK.
std::string Works(int count, const std::string& wrkAttributes) {
  std::string works = "<WRK " + wrkAttributes + ">";
  for (int i = 1; i <= count; ++i)
    works += "<W ID=\"" + std::to_string(i) + "\"><code>0</code><stg>1</stg><name>W" +
             std::to_string(i) + "</name></W>";
  return works + "</WRK>";
}

// A PROJECT file with one stage, the works given and a plan of one day for each of them.
std::string Project(const std::string& works,
                    const std::string& modelAttributes = "ID=\"1\" CriticalPath=\"4\"") {
  std::string plan, days;
  int row = 0;
  // Counts the "<W " openings in the text, which skips "<WRK". Each one adds a plan row and an
  // empty day list. The P IDs run 1, 2, … by position and do not follow the work IDs.
  for (size_t at = works.find("<W "); at != std::string::npos; at = works.find("<W ", at + 1)) {
    plan += "<P ID=\"" + std::to_string(++row) + "\"><beg>0</beg><fin>0</fin></P>";
    days += "<D Size=\"0\"/>";
  }
  return "<KVF Type=\"PROJECT\" Language=\"e\" Base=\"Catalogue\"><STG><S><name>Stage</name></S></STG>" +
         works + "<MDL Active=\"1\"><M " + modelAttributes + "><PLN>" + plan + "</PLN><DST>" + days +
         "</DST></M></MDL></KVF>";
}

// A plain PROJECT file fills two slots of every per-project list: slot 0, and project 1, which
// repeats the same file, folder, database and language.
TEST(ProjectXml, TowerLoadsItsActiveModel) {
  Loader l;
  const WideString path = FixturePath("project/Base7/Tower/Tower.xml");
  ASSERT_TRUE(l.Load(path));
  const TProjectModel& m = l.model;

  EXPECT_TRUE(m.ProjectLoaded);
  EXPECT_FALSE(m.IsUnity);
  EXPECT_EQ(m.ProjectFiles, (std::vector<WideString>{path, path}));
  EXPECT_EQ(m.ModelFolders, (std::vector<WideString>{u"Tower.M2", u"Tower.M2"}));
  ASSERT_EQ(m.DatabaseFiles.size(), 2u);
  EXPECT_EQ(m.DatabaseFiles[0], m.DatabaseFiles[1]);
  EXPECT_TRUE(os::FileExists(m.DatabaseFiles[0])) << Narrow(m.DatabaseFiles[0]);
  // The database is located through the file's Base name, so its path is compared without regard
  // to ASCII case.
  EXPECT_EQ(UpperCaseAscii(m.DatabaseFiles[0]),
            UpperCaseAscii(FixturePath("project/Base7/Base7.xml")));
  EXPECT_EQ(l.data.Languages, (std::vector<WideString>{u"u", u"u"}));
  EXPECT_EQ(l.data.CurrentProject, 1);
  EXPECT_EQ(l.data.RequestedProject, 0);
  EXPECT_EQ(l.data.SelectionStartDay, 2);
  EXPECT_EQ(l.data.SelectionFinishDay, 7);
  // Five rows means the placeholder row 0 ("Elements without tasks assigned") plus the file's four
  // works, so project 1's block ends at 5.
  EXPECT_EQ(m.ProjectWorkOffsets, (Row{0, 5}));

  // User language "e", file and database "u": database names where the code is known.
  const std::vector<TWorkRecord> works = {
      {0, 12632256, 20, false, true, u"Elements without tasks assigned", 0, 0, u""},
      {101, 1234, 60, false, true, u"Earthworks", 3, 2, u"Foundations"},
      // the first of two entries of code 102; empty trans gives 100 whatever the database says
      {102, 65280, 100, false, true, u"Concrete works", 5, 5, u"Frame"},
      // code 7 is not catalogued: colour 7000 and the work's own name
      {7, 7000, 30, true, true, u"Демонтаж опалубки", 8, 8, u"Frame"},
      {0, 16711680, 255, false, false, u"Оздоблення", 12, 10, u""},
  };
  ASSERT_EQ(m.Works.size(), works.size());
  for (size_t r = 0; r < works.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(m.Works[r], works[r]);
  }
  const std::vector<Row> days = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {33, 66, 100, 100, 100, 100, 100, 100, 100, 100, 100},
      {0, 0, 10, 41, 70, 100, 100, 100, 100, 100, 100},
      {100, 100, 100, 100, 100, 100, 67, 34, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 25, 50, 100},
  };
  EXPECT_EQ(m.DayValues, days);
  // WorkRowById maps a work ID to its row. For example, ID 3 is row 1 and ID 12 is row 4; the IDs
  // do not match the row numbers.
  EXPECT_EQ(m.WorkRowById[3], 1);
  EXPECT_EQ(m.WorkRowById[12], 4);

  EXPECT_TRUE(Loader::Messages().empty());
  // The first progress record shows the wait dialog and the last hides it. Both XML documents are
  // closed again once loading ends.
  const auto& progress = sim::SimHost::Instance().Progress;
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(progress.front().IsShow && progress.front().Show);
  EXPECT_EQ(progress.front().Detail, 1);
  EXPECT_EQ(progress.front().Caption, u"Please Wait...");
  EXPECT_TRUE(progress.back().IsShow && !progress.back().Show);
  EXPECT_FALSE(l.data.XML_KVF.Active());
  EXPECT_FALSE(l.data.XML_JOB.Active());
}

// The same loader loads twice; the results must match those of a loader that loaded once.
TEST(ProjectXml, LoadingTwiceGivesWhatLoadingOnceGives) {
  Loader once, twice;
  const WideString path = FixturePath("project/Base7/Tower/Tower.xml");
  ASSERT_TRUE(once.Load(path));
  ASSERT_TRUE(twice.Load(path));
  ASSERT_TRUE(twice.Load(path));
  EXPECT_EQ(twice.model.Works, once.model.Works);
  EXPECT_EQ(twice.model.DayValues, once.model.DayValues);
  EXPECT_EQ(twice.model.ProjectWorkOffsets, once.model.ProjectWorkOffsets);
  EXPECT_EQ(twice.model.ProjectFiles, once.model.ProjectFiles);
  EXPECT_EQ(twice.model.ModelFolders, once.model.ModelFolders);
  EXPECT_EQ(twice.model.DatabaseFiles, once.model.DatabaseFiles);
  EXPECT_EQ(twice.data.Languages, once.data.Languages);
}

// Every case asks for project 3 and expects failure. A missing or unparsable file fails before its
// path is recorded. The Type check (case- and space-sensitive) fails after the path is added. A
// missing active model fails after the model folder is also added.
TEST(ProjectXml, RejectedFilesAreReportedAndNotLoaded) {
  struct Case {
    const char* what;
    const char* body;  // null: no file at all
    const char16_t* first;
    const char16_t* last;  // null: a message without the path
    size_t files;          // entries appended before the failure stay
    size_t modelFolders;
  };
  const Case cases[] = {
      {"missing", nullptr, u"The XML file\n", u"\nis not valid", 0, 0},
      {"not XML", "<KVF Type=\"PROJECT\">", u"The XML file\n", u"\nis not valid", 0, 0},
      {"type in lower case", "<KVF Type=\"project\"/>", u"The file\n",
       u"\nis not a valid project XML file!", 1, 0},
      {"type with a space", "<KVF Type=\" UNITY\"/>", u"The file\n",
       u"\nis not a valid project XML file!", 1, 0},
      {"no model of the active ID",
       "<KVF Type=\"PROJECT\"><MDL Active=\"2\"><M ID=\"1\"/><M ID=\"02x\"/></MDL></KVF>",
       u"There is no active model in current XML file!", nullptr, 1, 1},
      {"no MDL", "<KVF Type=\"UNITY\"><M ID=\"0\"/></KVF>",
       u"There is no active model in current XML file!", nullptr, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loader l;
    TempDir dir;
    // A null body gives the path of a file that was never written.
    const WideString path = c.body ? WriteProject(dir, c.body) : dir.File("Catalogue/P.xml");
    EXPECT_FALSE(l.Load(path, 3));
    EXPECT_FALSE(l.model.ProjectLoaded);
    ASSERT_EQ(Loader::Messages().size(), 1u);
    EXPECT_EQ(Loader::Messages()[0].Caption, u"Error");
    EXPECT_EQ(Loader::Messages()[0].Style, 16);
    // When `last` is null, the message is `first` alone, with no path.
    EXPECT_EQ(Loader::Messages()[0].Text, c.last ? c.first + path + c.last : WideString(c.first));
    EXPECT_EQ(l.model.ProjectFiles.size(), c.files);
    EXPECT_EQ(l.model.ProjectWorkOffsets.size(), c.files);
    EXPECT_EQ(l.model.ModelFolders.size(), c.modelFolders);
    EXPECT_TRUE(l.model.DatabaseFiles.empty());
    // RequestedProject stays 0 although 3 was asked for, because the failure comes before it is
    // stored.
    EXPECT_EQ(l.data.RequestedProject, 0);  // not reached
    EXPECT_TRUE(l.model.Works.empty());
    EXPECT_FALSE(l.data.XML_KVF.Active());
    const auto& progress = sim::SimHost::Instance().Progress;
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progress.back().IsShow && !progress.back().Show);
  }
}

// Each case's day count is CriticalPath + 1. For example, CriticalPath 3 gives 4 days and 2 gives
// 3 days, which shows which M child was chosen.
TEST(ProjectXml, ActiveModelIsTheFirstChildOfItsId) {
  struct Case {
    const char* what;
    const char* models;
    const char16_t* modelName;
    size_t days;
  };
  const Case cases[] = {
      {"first of two",
       "<MDL Active=\"2\"><M ID=\"2\" CriticalPath=\"3\"/><M ID=\"2\" CriticalPath=\"7\"/></MDL>",
       u"P.M2", 4},
      {"no Active: a model without ID",
       "<MDL><M ID=\"1\" CriticalPath=\"9\"/><M CriticalPath=\"5\"/></MDL>", u"P.M", 6},
      {"Active not a number: a model whose ID is none",
       "<MDL Active=\"x\"><M ID=\"1\"/><M ID=\"y\" CriticalPath=\"2\"/></MDL>", u"P.Mx", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loader l;
    TempDir dir;
    const WideString path = WriteProject(
        dir, std::string("<KVF Type=\"PROJECT\" Base=\"Catalogue\">") + Works(0, "Max=\"0\" Count=\"0\"") + c.models + "</KVF>");
    ASSERT_TRUE(l.Load(path));
    // The folder name is the file stem, ".M", and the text of Active as written: Active="x" gives
    // "P.Mx", and no Active gives "P.M".
    EXPECT_EQ(l.model.ModelFolders, (std::vector<WideString>{c.modelName, c.modelName}));
    // With zero works there is still one row, the placeholder.
    ASSERT_EQ(l.model.DayValues.size(), 1u);
    EXPECT_EQ(l.model.DayValues[0].size(), c.days);
    EXPECT_TRUE(Loader::Messages().empty());
  }
}

// Twelve works plus the placeholder make 13 rows. With CriticalPath 9, every row holds 9 + 1 = 10
// days.
TEST(ProjectXml, ProjectOfTwelveWorksHasThirteenRows) {
  Loader l;
  TempDir dir;
  const WideString path = WriteProject(dir, Project(Works(12, "Max=\"12\" Count=\"12\""),
                                                    "ID=\"1\" CriticalPath=\"9\""));
  ASSERT_TRUE(l.Load(path));
  EXPECT_EQ(l.model.ProjectFiles, (std::vector<WideString>{path, path}));
  EXPECT_EQ(l.model.ProjectWorkOffsets, (Row{0, 13}));
  EXPECT_EQ(l.data.CurrentProject, 1);
  EXPECT_EQ(l.model.Works.size(), 13u);
  ASSERT_EQ(l.model.DayValues.size(), 13u);
  for (const Row& row : l.model.DayValues) EXPECT_EQ(row.size(), 10u);
  // The last row is work 12, and its stage name is taken from stg 1 of the single STG entry.
  EXPECT_EQ(l.model.Works[12].Name, u"W12");
  EXPECT_EQ(l.model.Works[12].Stage, u"Stage");
  EXPECT_TRUE(Loader::Messages().empty());
}

// Files whose counts disagree: the block keeps one row per WRK child (the file is written back
// child by child), what does not fit is skipped, and the file is reported once.
TEST(ProjectXml, EntriesThatDoNotFitAreSkippedAndReportedOnce) {
  struct Case {
    const char* what;
    std::string works;
    std::string model;
    size_t rows;
    size_t days;
    bool reported;
  };
  const std::string fine = "ID=\"1\" CriticalPath=\"4\"";
  // Rows are the WRK children + 1 whatever Count says. A negative ID still keeps its row but is
  // not indexed. Max 16777216 or a negative Max drops the whole WRK, leaving only the placeholder.
  // A negative or huge CriticalPath leaves a single day.
  const Case cases[] = {
      {"well formed", Works(2, "Max=\"2\" Count=\"2\""), fine, 3, 5, false},
      {"Count above the children", Works(2, "Max=\"5\" Count=\"4\""), fine, 3, 5, true},
      {"Count below the children", Works(3, "Max=\"5\" Count=\"1\""), fine, 4, 5, true},
      {"no Count", Works(1, "Max=\"5\""), fine, 2, 5, true},
      {"ID above Max", Works(3, "Max=\"2\" Count=\"3\""), fine, 4, 5, true},
      {"negative ID", "<WRK Max=\"2\" Count=\"1\"><W ID=\"-1\"><stg>1</stg></W></WRK>", fine, 2, 5, true},
      {"stage beyond the stages", "<WRK Max=\"1\" Count=\"1\"><W ID=\"1\"><stg>2</stg></W></WRK>", fine, 2, 5, true},
      {"negative stage", "<WRK Max=\"1\" Count=\"1\"><W ID=\"1\"><stg>-1</stg></W></WRK>", fine, 2, 5, true},
      {"Max too large for the ID list", Works(2, "Max=\"16777216\" Count=\"2\""), fine, 1, 5, true},
      {"largest Max", Works(1, "Max=\"16777215\" Count=\"1\""), fine, 2, 5, false},
      {"negative Max", Works(2, "Max=\"-1\" Count=\"2\""), fine, 1, 5, true},
      {"negative CriticalPath", Works(1, "Max=\"1\" Count=\"1\""), "ID=\"1\" CriticalPath=\"-3\"", 2, 1, true},
      {"huge CriticalPath", Works(1, "Max=\"1\" Count=\"1\""), "ID=\"1\" CriticalPath=\"2147483647\"", 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loader l;
    TempDir dir;
    const WideString path = WriteProject(dir, Project(c.works, c.model));
    ASSERT_TRUE(l.Load(path));
    const TProjectModel& m = l.model;
    EXPECT_EQ(m.Works.size(), c.rows);
    EXPECT_EQ(m.ProjectWorkOffsets, (Row{0, static_cast<int32_t>(c.rows)}));
    ASSERT_EQ(m.DayValues.size(), c.rows);
    for (const Row& row : m.DayValues) EXPECT_EQ(row.size(), c.days);
    // The ID-to-row list holds at most Max 16777215 plus slot 0, that is 16777216 entries.
    EXPECT_LE(m.WorkRowById.size(), 16777216u);
    // An ID leads only to the row of its own work.
    bool idsLeadHome = true;
    // A zero entry means no row, since row 0 is the placeholder. Any other entry must lie in range
    // and point at a work carrying that very ID.
    for (size_t id = 0; id < m.WorkRowById.size(); ++id) {
      const int32_t row = m.WorkRowById[id];
      if (row != 0) idsLeadHome &= row > 0 && static_cast<size_t>(row) < c.rows &&
                                   m.Works[row].Id == static_cast<int32_t>(id);
    }
    EXPECT_TRUE(idsLeadHome);
    if (!c.reported) {
      EXPECT_TRUE(Loader::Messages().empty());
      continue;
    }
    // A file with several misfitting entries still produces exactly one warning.
    ASSERT_EQ(Loader::Messages().size(), 1u);
    EXPECT_EQ(Loader::Messages()[0].Caption, u"Warning");
    EXPECT_EQ(Loader::Messages()[0].Style, 48);
    EXPECT_EQ(Loader::Messages()[0].Text,
              u"The file\n" + path + u"\nhas entries that do not fit its lists; they were skipped!");
  }
}

// Reload with nothing loaded returns false and shows no message.
TEST(ProjectXml, ReloadReadsTheSameFileAgain) {
  Loader l;
  EXPECT_FALSE(l.data.Reload());  // nothing loaded yet
  EXPECT_TRUE(Loader::Messages().empty());

  const WideString path = FixturePath("project/Base7/Tower/Tower.xml");
  // Reload reads the settings again, so this stored "e" replaces the "u" set on the model below.
  ASSERT_TRUE(os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e"));
  ASSERT_TRUE(l.Load(path, 1));
  const std::vector<TWorkRecord> works = l.model.Works;
  const std::vector<Row> days = l.model.DayValues;
  l.model.Works[1].Color = 1;  // forgotten by the reload
  l.model.LanguageCode = u"u";  // the settings are read again

  // Reload re-reads the stored file and the requested project. The result must match the first
  // load, the Color edit is gone, and the language comes back from the settings.
  ASSERT_TRUE(l.data.Reload());
  EXPECT_EQ(l.model.LanguageCode, u"e");
  EXPECT_EQ(l.data.RequestedProject, 1);
  EXPECT_EQ(l.model.Works, works);
  EXPECT_EQ(l.model.DayValues, days);
  EXPECT_EQ(l.model.ProjectFiles, (std::vector<WideString>{path, path}));
}

}  // namespace
