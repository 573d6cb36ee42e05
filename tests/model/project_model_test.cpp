#include <gtest/gtest.h>

#include <algorithm>

#include "model/project_model.h"

namespace {

using Row = std::vector<int32_t>;

TWorkRecord Work(int32_t finish, bool reverse = false) {
  TWorkRecord w;
  w.Finish = finish;
  w.Reverse = reverse;
  return w;
}

// A model as gathering leaves it for the given GUIDs (one empty task list per object), with one
// project whose works are given; work ID i sits at local row i.
void GatherAndLoad(TProjectModel& m, const std::vector<WideString>& guids,
                   const std::vector<TWorkRecord>& works) {
  m.ObjectsGathered = true;
  for (size_t i = 0; i < guids.size(); ++i) {
    m.ObjectIds.push_back(100 + i);
    m.ObjectIndexByGuid.emplace(guids[i], static_cast<int32_t>(i));
  }
  m.ObjectInfos.resize(guids.size());
  m.ObjectTasks.resize(guids.size());
  m.ParamValues.resize(guids.size());
  m.ProjectWorkOffsets = {0, static_cast<int32_t>(works.size())};
  m.Works = works;
  m.ReserveWorkIds(static_cast<int32_t>(works.size()));
  for (int32_t id = 0; id < static_cast<int32_t>(works.size()); ++id) m.SetWorkRowById(id, id);
}

std::vector<int32_t> Rows(const TProjectModel::TaskList& tasks) {
  std::vector<int32_t> rows;
  for (const TObjectTask& t : tasks) rows.push_back(t.Row);
  return rows;
}

TEST(ProjectModel, CreateSetsOnlyThePluginHandle) {
  int token = 0;
  TProjectModel m(&token);
  EXPECT_EQ(m.PluginHandle, &token);
  EXPECT_FALSE(m.ObjectsGathered || m.ProjectLoaded || m.IsUnity);
  EXPECT_TRUE(m.Works.empty() && m.ObjectIds.empty() && m.PropertySets.empty());
  EXPECT_EQ(m.DayCount(), 0);
}

TEST(ProjectModel, AppendDayRowsStartsReversedWorksAtHundred) {
  TProjectModel m(nullptr);
  m.Works = {Work(0), Work(0, true), Work(0)};
  m.AppendDayRows(3, 5);
  EXPECT_EQ(m.DayValues, (std::vector<Row>{Row(5, 0), Row(5, 100), Row(5, 0)}));
  EXPECT_EQ(m.DayCount(), 4);

  // A second project's rows are appended after the first's, each after its own work.
  m.Works.push_back(Work(0, true));
  m.AppendDayRows(1, 5);
  EXPECT_EQ(m.DayValues.back(), Row(5, 100));

  TProjectModel days(nullptr);
  days.Works = {Work(0)};
  days.AppendDayRows(1, 151);
  EXPECT_EQ(days.DayCount(), 150);
}

// The day table is one block, row after row: the readers and the viewer write through row views
// into it, and a reserved table is filled without moving.
TEST(ProjectModel, DayTableIsOneBlockThatReservedRowsFillInPlace) {
  TProjectModel m(nullptr);
  m.Works = {Work(0), Work(0, true), Work(0, true), Work(0)};
  m.ProjectWorkOffsets = {0};
  m.ReserveDayRows(4, 3);
  m.AppendDayRows(2, 3);
  const uint8_t* block = m.DayValues.data();
  m.AppendDayRows(2, 3);
  EXPECT_EQ(m.DayValues.data(), block);  // reserved once: the second project moved nothing
  EXPECT_EQ(&m.DayValues[3][0], block + 9);
  EXPECT_EQ(m.DayValues, (std::vector<Row>{Row(3, 0), Row(3, 100), Row(3, 100), Row(3, 0)}));

  m.DayValues[2][1] = 40;
  m.SetDayValue(0, 2, 250);  // kept a percentage, not wrapped into a byte
  m.SetDayValue(3, 0, -5);
  m.SetWork(2, Work(0, false));  // mirrors the row: 100 40 100 becomes 0 60 0
  EXPECT_EQ(m.DayValues, (std::vector<Row>{{0, 0, 100}, Row(3, 100), {0, 60, 0}, Row(3, 0)}));

  // Rows of another length than the table's are refused, nothing appended.
  m.Works.push_back(Work(0));
  EXPECT_FALSE(m.AppendDayRows(1, 7));
  EXPECT_EQ(m.DayValues.size(), 4u);
  EXPECT_EQ(m.DayCount(), 2);
  EXPECT_THROW(m.DayValues.push_back(Row(7, 0)), std::invalid_argument);

  m.ClearProject();
  EXPECT_TRUE(m.DayValues.empty());
  EXPECT_EQ(m.DayCount(), 0);
}

// A table of megabytes lives in a block from the system: growing it past that size, and past
// it again, keeps every cell, and its new rows hold their own value, not what the block had.
TEST(ProjectModel, DayTableKeepsItsCellsWhenItGrowsIntoALargeBlock) {
  constexpr size_t kLength = 2001;
  TDayTable table;
  size_t rows = 0;
  for (const size_t count : {size_t{500}, size_t{1500}, size_t{3000}}) {  // 1, 4 and 10 MB
    ASSERT_TRUE(table.AppendRows(count, kLength, static_cast<uint8_t>(count % 101)));
    for (size_t r = rows; r < rows + count; ++r) table[r][r % kLength] = static_cast<uint8_t>(r % 7);
    rows += count;
  }
  ASSERT_EQ(table.size(), rows);
  size_t wrong = 0, first = 0;
  for (const size_t count : {size_t{500}, size_t{1500}, size_t{3000}}) {
    for (size_t r = first; r < first + count; ++r)
      for (size_t d = 0; d < kLength; ++d)
        wrong += table[r][d] != (d == r % kLength ? r % 7 : count % 101);
    first += count;
  }
  EXPECT_EQ(wrong, 0u);
  const TDayTable copy = table;
  EXPECT_TRUE(copy == table);
  table.clear();
  EXPECT_TRUE(table.empty());
  ASSERT_TRUE(table.AppendRows(2000, kLength, 0));  // a large block again, all zero
  EXPECT_EQ(std::count(table.data(), table.data() + 2000 * kLength, 0), static_cast<long>(2000 * kLength));
}

TEST(ProjectModel, SetWorkMirrorsTheDayRowOnlyWhenReverseFlips) {
  struct Case {
    const char* name;
    bool before, after;
    Row expected;
  };
  const Case cases[] = {
      {"same direction", false, false, {0, 30, 100}},
      {"to reverse", false, true, {100, 70, 0}},
      {"back from reverse", true, false, {100, 70, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProjectModel m(nullptr);
    m.Works = {Work(0), Work(0, c.before)};
    m.DayValues = {Row(3, 0), {0, 30, 100}};
    TWorkRecord record = m.GetWork(1);
    record.Reverse = c.after;
    record.Finish = 42;
    record.Name = u"Walls";
    record.Opacity = 255;
    m.SetWork(1, record);
    EXPECT_EQ(m.DayValues[1], c.expected);
    EXPECT_EQ(m.DayValues[0], Row(3, 0));
    EXPECT_EQ(m.GetWork(1), record);
  }
}

TEST(ProjectModel, DayValueAccessors) {
  TProjectModel m(nullptr);
  m.Works = {Work(0), Work(0)};
  m.AppendDayRows(2, 4);
  m.SetDayValue(1, 3, 77);
  EXPECT_EQ(m.GetDayValue(1, 3), 77);
  EXPECT_EQ(m.GetDayValue(0, 3), 0);
}

TEST(ProjectModel, ReserveWorkIdsGrowsWithZerosAndNeverShrinks) {
  TProjectModel m(nullptr);
  m.ReserveWorkIds(20);
  m.SetWorkRowById(19, 5);
  m.ReserveWorkIds(10);
  EXPECT_EQ(m.WorkRowById.size(), 20u);
  EXPECT_EQ(m.GetWorkRowById(19), 5);
  EXPECT_EQ(m.GetWorkRowById(0), 0);
  m.ReserveWorkIds(-1);
  EXPECT_EQ(m.WorkRowById.size(), 20u);
}

TEST(ProjectModel, AssignWorkToObjectKeepsOnePairPerWorkAndObject) {
  TProjectModel m(nullptr);
  GatherAndLoad(m, {u"G-A", u"G-B"}, {Work(0), Work(12), Work(7)});
  EXPECT_TRUE(m.AssignWorkToObject(1, 1, u"G-A"));
  EXPECT_TRUE(m.AssignWorkToObject(1, 1, u"G-A"));
  EXPECT_TRUE(m.AssignWorkToObject(1, 1, u"G-B"));
  EXPECT_TRUE(m.AssignWorkToObject(2, 1, u"G-A"));
  EXPECT_EQ(m.ObjectTasks[0], (TProjectModel::TaskList{{1, 12}, {2, 7}}));
  EXPECT_EQ(m.ObjectTasks[1], (TProjectModel::TaskList{{1, 12}}));
}

TEST(ProjectModel, AssignWorkToObjectUsesTheProjectsOffset) {
  TProjectModel m(nullptr);
  GatherAndLoad(m, {u"G-A"}, {Work(0), Work(1), Work(0), Work(3), Work(9)});
  m.ProjectWorkOffsets = {0, 2, 5};  // project 2 owns rows 2..4
  m.SetWorkRowById(4, 2);
  EXPECT_TRUE(m.AssignWorkToObject(4, 2, u"G-A"));
  EXPECT_EQ(m.ObjectTasks[0], (TProjectModel::TaskList{{4, 9}}));
}

TEST(ProjectModel, AssignWorkToObjectSkipsWhatItCannotPlace) {
  struct Case {
    const char* name;
    int32_t workId, project;
    WideString guid;
    int32_t rowOfWork3;
  };
  const Case cases[] = {
      {"GUID not among the objects", 1, 1, u"G-missing", 3},
      {"GUID differs in case only", 1, 1, u"g-a", 3},
      {"work ID beyond the reserved IDs", 4, 1, u"G-A", 3},
      {"negative work ID", -1, 1, u"G-A", 3},
      {"project 0", 1, 0, u"G-A", 3},
      {"project beyond the offsets", 1, 3, u"G-A", 3},
      {"row beyond the works", 3, 1, u"G-A", 7},
      {"negative row", 3, 1, u"G-A", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProjectModel m(nullptr);
    GatherAndLoad(m, {u"G-A"}, {Work(0), Work(1), Work(2), Work(3)});
    m.SetWorkRowById(3, c.rowOfWork3);
    EXPECT_FALSE(m.AssignWorkToObject(c.workId, c.project, c.guid));
    EXPECT_TRUE(m.ObjectTasks[0].empty());
  }
}

// Many pairs at once give the lists that adding them one by one gives: order kept within an
// object, a row an object has already (from before or within the pairs) left out. Both ways of
// adding are taken: a few pairs and many.
TEST(ProjectModel, AddObjectTasksAddsAsOneByOne) {
  for (const size_t count : {3u, 40u, 5000u}) {
    SCOPED_TRACE(count);
    TProjectModel one(nullptr), many(nullptr);
    for (TProjectModel* m : {&one, &many}) {
      m->ObjectTasks.assign(20, {});
      m->ObjectTasks[3] = {{7, 1}};
      m->ObjectTasks[5] = {{2, 9}, {4, 4}};
    }
    std::vector<TProjectModel::TObjectPair> pairs;
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      const auto object = static_cast<int32_t>((seed >> 16) % 20);
      const auto row = static_cast<int32_t>((seed >> 8) % 11);
      pairs.push_back({object, {row, static_cast<int32_t>(i)}});
      one.AddObjectTask(object, {row, static_cast<int32_t>(i)});
    }
    // Objects the model no longer has (gathered again meanwhile) are left out.
    pairs.push_back({20, {1, 1}});
    pairs.push_back({-1, {1, 1}});
    many.AddObjectTasks(pairs);
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(many.ObjectTasks, one.ObjectTasks);
  }
}

TEST(ProjectModel, SortObjectTasksOrdersByUnsignedKey) {
  TProjectModel m(nullptr);
  m.ObjectTasks = {{{0, 12}, {1, 3}, {2, 7}}, {{0, -1}, {1, 5}, {2, 0}}, {}};
  m.SortObjectTasks();
  EXPECT_EQ(Rows(m.ObjectTasks[0]), (std::vector<int32_t>{1, 2, 0}));
  // -1 is 0xFFFFFFFF: it finishes last.
  EXPECT_EQ(Rows(m.ObjectTasks[1]), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_TRUE(m.ObjectTasks[2].empty());
}

TEST(ProjectModel, ClearProjectKeepsObjectsAndClearAllForgetsThem) {
  TProjectModel m(nullptr);
  GatherAndLoad(m, {u"G-A", u"G-B"}, {Work(0), Work(5)});
  m.AppendDayRows(2, 3);
  m.AssignWorkToObject(1, 1, u"G-B");
  m.ModelFolders = m.ProjectFiles = m.DatabaseFiles = {u"a", u"b"};
  m.ProjectLoaded = m.IsUnity = true;
  m.PropertySets[u"Pset"] = std::make_unique<std::vector<WideString>>(1, u"Width");
  m.SelectedParams = {u"MATERIAL"};
  m.XmlOpenPath = u"folder";
  m.LanguageCode = u"e";

  m.ClearProject();
  EXPECT_EQ(m.ObjectTasks.size(), 2u);
  EXPECT_TRUE(m.ObjectTasks[0].empty() && m.ObjectTasks[1].empty());
  EXPECT_TRUE(m.Works.empty() && m.WorkRowById.empty() && m.DayValues.empty());
  EXPECT_TRUE(m.ProjectWorkOffsets.empty() && m.ModelFolders.empty() && m.ProjectFiles.empty() &&
              m.DatabaseFiles.empty());
  EXPECT_FALSE(m.ProjectLoaded || m.IsUnity);
  EXPECT_TRUE(m.ObjectsGathered);
  EXPECT_EQ(m.ObjectIds.size(), 2u);
  EXPECT_EQ(m.ObjectIndexByGuid.size(), 2u);
  EXPECT_EQ(m.PropertySets.size(), 1u);
  EXPECT_EQ(m.DayCount(), 0);

  m.ClearAll();
  EXPECT_FALSE(m.ObjectsGathered);
  EXPECT_TRUE(m.ObjectTasks.empty() && m.ObjectIds.empty() && m.ObjectInfos.empty() &&
              m.ObjectIndexByGuid.empty() && m.ParamValues.empty() && m.SelectedParams.empty() &&
              m.PropertySets.empty());
  EXPECT_EQ(m.XmlOpenPath, u"folder");
  EXPECT_EQ(m.LanguageCode, u"e");
}

}  // namespace
