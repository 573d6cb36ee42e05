// A whole import on the fixtures: a host model whose elements the RZK files name, the schedule
// read from its project XML, and the table of works, the day values and the works of every
// object as worked out by hand from the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::FixturePath;
using testing_support::Narrow;
using Row = std::vector<int32_t>;
using Tasks = std::vector<TObjectTask>;

struct Import {
  TProjectModel model{nullptr};
  TDtModXML data{&model};

  explicit Import(const char* hostModel) {
    sim::SimHost& host = sim::SimHost::Instance();
    host.Reset();
    std::string error;
    EXPECT_TRUE(host.LoadModelFile(FixturePath(hostModel), &error)) << error;
    EXPECT_TRUE(os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e"));
    model.LoadSettings();
    model.GatherAll();
  }
  bool Load(const char* schedule) {
    model.ClearProject();
    return data.LoadProjectXml(FixturePath(schedule), 0);
  }
  Tasks TasksOf(const WideString& guid) const {
    const auto found = model.ObjectIndexByGuid.find(guid);
    if (found == model.ObjectIndexByGuid.end()) {
      ADD_FAILURE() << "no object " << Narrow(guid);
      return {};
    }
    return model.ObjectTasks[found->second];
  }
};

TEST(Import, UnitySiteGivesTheHandWorkedSchedule) {
  Import im("unity/Site/model.txt");
  ASSERT_EQ(im.model.ObjectIds.size(), 7u);
  ASSERT_TRUE(im.Load("unity/Site/DATA/Joint/Joint.xml"));
  const TProjectModel& m = im.model;

  EXPECT_TRUE(m.ProjectLoaded);
  EXPECT_TRUE(m.IsUnity);
  EXPECT_EQ(im.data.CurrentProject, 3);
  EXPECT_EQ(im.data.SelectionStartDay, 1);
  EXPECT_EQ(im.data.SelectionFinishDay, 9);
  EXPECT_EQ(m.ProjectFiles, (std::vector<WideString>{
                                FixturePath("unity/Site/DATA/Joint/Joint.xml"),
                                FixturePath("unity/Site/DATA/A1/A1.xml"),
                                FixturePath("unity/Site/DATA/B2/B2.xml"),
                                FixturePath("unity/Site/DATA/17/17.xml")}));
  EXPECT_EQ(m.ModelFolders,
            (std::vector<WideString>{u"Joint.M3", u"A1.M2", u"B2.M1", u"17.M2"}));
  EXPECT_EQ(im.data.Languages, (std::vector<WideString>{u"e", u"e", u"r", u"u"}));
  ASSERT_EQ(m.DatabaseFiles.size(), 4u);
  for (const WideString& database : m.DatabaseFiles)
    EXPECT_TRUE(os::FileExists(database)) << Narrow(database);
  EXPECT_EQ(m.DatabaseFiles[2], m.DatabaseFiles[2].substr(0, m.DatabaseFiles[2].size() - 9) +
                                    u"unity.xml");
  EXPECT_EQ(m.ProjectWorkOffsets, (Row{0, 4, 7, 10}));

  // User language "e". A1 is written in "e": its own names. B2 ("r", windows-1251) and 17
  // ("u") take the database's name where the code is catalogued, translated where it can be.
  const std::vector<TWorkRecord> works = {
      {0, 16777215, 15, false, false, u"Elements without tasks assigned", 0, 0, u""},
      {201, 3355443, 70, false, true, u"Pit excavation", 4, 8, u"Earthworks"},
      {202, 32768, 100, false, true, u"Foundation slab", 1, 3, u"Foundations"},
      {0, 0, 50, false, true, u"Temporary fence", 2, 6, u"Foundations"},
      {0, 16777215, 10, false, false, u"Elements without tasks assigned", 0, 0, u""},
      {301, 5263440, 100, false, true, u"Masonry walls", 1, 5, u"Shell"},
      {302, 16776960, 40, true, true, u"Демонтаж лесов", 2, 4, u"Отделка"},
      {0, 8421504, 5, false, true, u"Elements without tasks assigned", 0, 0, u""},
      {203, 255, 100, false, true, u"Dismantling of scaffolding", 20, 12, u"Dismantling"},
      {7, 7000, 25, false, true, u"Вивезення сміття", 10, 7, u"Dismantling"},
  };
  ASSERT_EQ(m.Works.size(), works.size());
  for (size_t r = 0; r < works.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(m.Works[r], works[r]);
  }

  // Days 0..12; A1 rows 2 and 3 start from 20 and 13 done in earlier periods, B2 row 6 from 40
  // and counts down.
  const Row none(13, 0);
  const std::vector<Row> days = {
      none,
      {0, 0, 0, 0, 0, 5, 30, 60, 100, 100, 100, 100, 100},
      {40, 60, 80, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
      {13, 13, 30, 47, 65, 82, 100, 100, 100, 100, 100, 100, 100},
      none,
      {0, 0, 0, 33, 67, 100, 100, 100, 100, 100, 100, 100, 100},
      {60, 45, 30, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      none,
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 60, 100},
      {0, 0, 0, 0, 25, 50, 75, 100, 100, 100, 100, 100, 100},
  };
  for (size_t r = 0; r < days.size() && r < m.DayValues.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(m.DayValues[r], days[r]);
  }
  EXPECT_EQ(m.DayValues.size(), days.size());

  // Rows and finish days, the earliest finish first; the RZK line naming an element that the
  // model lacks assigns nothing.
  const struct {
    const char16_t* guid;
    Tasks tasks;
  } objects[] = {
      {u"2Jo69Ck7R4Btr8UBs7FS7o", {{2, 3}, {1, 8}}},
      {u"0S5HbrIFdNDOlC87Q$sexw", {{2, 3}, {8, 12}}},
      {u"2cVNVAc$hva9FrLhJ_r59e", {{3, 6}}},
      {u"2i$w8BYy87dvani2xjLE$7", {{6, 4}, {5, 5}}},
      {u"1aGVoo$ALvpZHtZrjmTJAM", {{5, 5}}},
      {u"1TT1_NXa0IrleG6woopoDz", {{9, 7}, {8, 12}}},
      {u"37O8QuKEh6D0JCk39QmJWi", {}},
  };
  for (const auto& o : objects) {
    SCOPED_TRACE(Narrow(o.guid));
    EXPECT_EQ(im.TasksOf(o.guid), o.tasks);
  }
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());

  // The viewer's reload reads the same schedule again.
  const std::vector<TWorkRecord> loadedWorks = m.Works;
  const std::vector<Row> loadedDays = m.DayValues;
  const std::vector<Tasks> loadedTasks = m.ObjectTasks;
  const std::vector<WideString> loadedFiles = m.ProjectFiles;
  ASSERT_TRUE(im.data.Reload());
  EXPECT_EQ(m.Works, loadedWorks);
  EXPECT_EQ(m.DayValues, loadedDays);
  EXPECT_EQ(m.ObjectTasks, loadedTasks);
  EXPECT_EQ(m.ProjectFiles, loadedFiles);
  EXPECT_EQ(m.ProjectWorkOffsets, (Row{0, 4, 7, 10}));
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
}

TEST(Import, TowerAssignsItsElements) {
  Import im("project/Base7/Tower/model.txt");
  ASSERT_TRUE(im.Load("project/Base7/Tower/Tower.xml"));
  const struct {
    const char16_t* guid;
    Tasks tasks;
  } objects[] = {
      {u"1kTvXnbbzCWw8lcMd1dR4o", {{1, 2}}},
      {u"2O2Fr$t4X7Zf8NOew3FLOH", {{2, 5}}},
      {u"3cUkl32yn9qRSPvBJVyWYp", {{2, 5}, {3, 8}}},
      {u"0M6o2Rb9r5Gg4Pq_EwS1Tu", {{4, 10}}},
      {u"1Xq8KmP2v9Hc3TnR0aZb7E", {}},
  };
  for (const auto& o : objects) {
    SCOPED_TRACE(Narrow(o.guid));
    EXPECT_EQ(im.TasksOf(o.guid), o.tasks);
  }
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
}

}  // namespace
