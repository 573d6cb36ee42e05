// The model's own operations: creation, the two clearings and the small accessors through which
// the importers, the viewer and the tasks editor reach the schedule.
#include "model/project_model.h"

#include <algorithm>

TProjectModel::TProjectModel(PluginRef plugin) : PluginHandle(plugin) {}

TProjectModel::~TProjectModel() { ClearAll(); }

bool TProjectModel::EndImport() {
  importUnderWay_ = false;
  if (!clearAsked_) return false;
  clearAsked_ = false;
  ClearProject();
  return true;
}

void TProjectModel::ClearProject() {
  if (importUnderWay_) {
    clearAsked_ = true;
    return;
  }
  for (TaskList& tasks : ObjectTasks) tasks.clear();  // one (empty) entry per object stays
  Works.clear();
  WorkRowById.clear();
  DayValues.clear();
  ProjectWorkOffsets.clear();
  ModelFolders.clear();
  ProjectFiles.clear();
  DatabaseFiles.clear();
  ProjectLoaded = false;
  IsUnity = false;
}

void TProjectModel::ClearAll() {
  ++ObjectsGeneration;
  ClearProject();
  PropertySets.clear();
  ObjectIds.clear();
  ObjectInfos.clear();
  SelectedParams.clear();
  ParamValues.clear();
  ObjectTasks.clear();
  ObjectIndexByGuid.clear();
  ObjectsGathered = false;
}

void TProjectModel::ReserveWorkIds(int32_t count) {
  if (count > 0 && static_cast<size_t>(count) > WorkRowById.size()) WorkRowById.resize(count, 0);
}

void TProjectModel::SetWorkRowById(int32_t id, int32_t row) { WorkRowById[id] = row; }

int32_t TProjectModel::GetWorkRowById(int32_t id) const { return WorkRowById[id]; }

bool TProjectModel::DayRowsFit(int64_t rowCount, int64_t dayCount) const {
  if (rowCount <= 0 || dayCount <= 0) return true;
  // Both below 2^31, so the product stays far inside int64.
  const int64_t rows = static_cast<int64_t>(DayValues.size()) + rowCount;
  return rowCount < (int64_t{1} << 31) && dayCount < (int64_t{1} << 31) &&
         rows * dayCount <= kMaxDayCells;
}

void TProjectModel::ReserveDayRows(int64_t rowCount, int32_t dayCount) {
  if (rowCount > 0 && dayCount > 0 && DayRowsFit(rowCount, dayCount))
    DayValues.Reserve(static_cast<size_t>(rowCount), static_cast<size_t>(dayCount));
}

bool TProjectModel::AppendDayRows(int32_t rowCount, int32_t dayCount) {
  if (!DayRowsFit(rowCount, dayCount) || rowCount <= 0) return rowCount <= 0;
  const size_t days = dayCount > 0 ? static_cast<size_t>(dayCount) : 0;
  if (!DayValues.empty() && days != DayValues.RowLength()) return false;
  // The runs below would each grow the block, copying it again and again.
  DayValues.Reserve(static_cast<size_t>(rowCount), days);
  // A reversed work counts down: its objects stand complete before it begins. Runs of works
  // with the same flag are appended at once.
  for (size_t row = DayValues.size(), end = row + static_cast<size_t>(rowCount); row < end;) {
    const bool reverse = row < Works.size() && Works[row].Reverse;
    size_t next = row + 1;
    while (next < end && (next < Works.size() && Works[next].Reverse) == reverse) ++next;
    DayValues.AppendRows(next - row, days, reverse ? 100 : 0);
    row = next;
  }
  return true;
}

int32_t TProjectModel::DayCount() const {
  if (DayValues.empty()) return 0;
  return static_cast<int32_t>(DayValues.RowLength()) - 1;
}

int32_t TProjectModel::GetDayValue(int32_t row, int32_t day) const { return DayValues[row][day]; }

void TProjectModel::SetDayValue(int32_t row, int32_t day, int32_t value) {
  // Cells are percentages; a value outside 0..100 is kept to it rather than wrapped.
  DayValues[row][day] = static_cast<uint8_t>(std::clamp(value, 0, 100));
}

TWorkRecord TProjectModel::GetWork(int32_t row) const { return Works[row]; }

void TProjectModel::SetWork(int32_t row, const TWorkRecord& record) {
  TWorkRecord& work = Works[row];
  // Flipping Reverse mirrors the row, so it keeps telling how much of the objects stand.
  if (record.Reverse != work.Reverse && static_cast<size_t>(row) < DayValues.size()) {
    for (uint8_t& v : DayValues[row]) v = static_cast<uint8_t>(100 - v);
  }
  work = record;
}

bool TProjectModel::AssignWorkToObject(int32_t workId, int32_t project, const WideString& guid) {
  const auto found = ObjectIndexByGuid.find(guid);
  if (found == ObjectIndexByGuid.end()) return false;
  return AssignWorkToObjectAt(workId, project, found->second);
}

bool TProjectModel::AssignWorkToObjectAt(int32_t workId, int32_t project, int32_t object) {
  if (object < 0 || static_cast<size_t>(object) >= ObjectTasks.size()) return false;
  if (workId < 0 || static_cast<size_t>(workId) >= WorkRowById.size()) return false;
  if (project < 1 || static_cast<size_t>(project) > ProjectWorkOffsets.size()) return false;

  const int64_t row = int64_t{ProjectWorkOffsets[project - 1]} + WorkRowById[workId];
  if (row < 0 || static_cast<uint64_t>(row) >= Works.size()) return false;

  AddObjectTask(object, TObjectTask{static_cast<int32_t>(row), Works[row].Finish});
  return true;
}

void TProjectModel::AddObjectTask(int32_t object, const TObjectTask& task) {
  TaskList& tasks = ObjectTasks[object];
  const auto same = std::find_if(tasks.begin(), tasks.end(),
                                 [&](const TObjectTask& t) { return t.Row == task.Row; });
  if (same == tasks.end()) tasks.push_back(task);
}

void TProjectModel::AddObjectTasks(std::vector<TObjectPair>& pairs) {
  // A few pairs go one by one; many are grouped by object first (keeping their order within
  // each object), so that every list grows once and the lists are visited in order, not at
  // random once per pair.
  const size_t objects = ObjectTasks.size();
  const auto held = [objects](const TObjectPair& p) {
    return p.Object >= 0 && static_cast<size_t>(p.Object) < objects;
  };
  if (pairs.size() < objects / 4) {
    for (const TObjectPair& p : pairs)
      if (held(p)) AddObjectTask(p.Object, p.Task);
    pairs.clear();
    return;
  }
  std::vector<uint32_t> start(objects + 1, 0);
  for (const TObjectPair& p : pairs)
    if (held(p)) ++start[p.Object + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<TObjectTask> grouped(start.back());
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const TObjectPair& p : pairs)
      if (held(p)) grouped[next[p.Object]++] = p.Task;
  }
  pairs.clear();
  for (size_t object = 0; object + 1 < start.size(); ++object) {
    if (start[object] == start[object + 1]) continue;
    TaskList& tasks = ObjectTasks[object];
    tasks.reserve(tasks.size() + (start[object + 1] - start[object]));
    for (uint32_t i = start[object]; i < start[object + 1]; ++i) {
      const TObjectTask& task = grouped[i];
      if (std::none_of(tasks.begin(), tasks.end(), [&](const TObjectTask& t) { return t.Row == task.Row; }))
        tasks.push_back(task);
    }
  }
}

void TProjectModel::SortObjectTasks() {
  // Keys compare as unsigned 32-bit numbers; the colouring takes the last pair as the work
  // that finishes last.
  const auto before = [](const TObjectTask& a, const TObjectTask& b) {
    return static_cast<uint32_t>(a.Key) < static_cast<uint32_t>(b.Key);
  };
  for (TaskList& tasks : ObjectTasks) {
    // Most objects have a few works: sorted by insertion, which keeps equal keys in order as
    // the stable sort does, without the buffer that sort asks for on every list.
    if (tasks.size() <= 16) {
      for (size_t i = 1; i < tasks.size(); ++i) {
        const TObjectTask task = tasks[i];
        size_t j = i;
        for (; j > 0 && before(task, tasks[j - 1]); --j) tasks[j] = tasks[j - 1];
        tasks[j] = task;
      }
    } else {
      std::stable_sort(tasks.begin(), tasks.end(), before);
    }
  }
}
