/*
 * Builds a viewer form over a hand-made schedule and a set of objects in the process-wide
 * simulated host. The constructor resets the host, creates the objects and indexes them in the
 * model, then makes the form with callbacks that count notifications, toggles and shown positions.
 * AddProject appends a project's rows, Assign then keys objects to those rows, and ShowAsShellDoes
 * brings the form up.
 */
#include "viewer_rig.h"

#include "support/test_support.h"

namespace viewer_test {

TWorkRecord MakeWork(int32_t id, int32_t color, uint8_t opacity, bool reverse, const char16_t* name) {
  TWorkRecord w;
  w.Id = id;
  // Code is the ID plus 100, e.g. work 5 gets code 105.
  w.Code = 100 + id;
  w.Color = color;
  w.Opacity = opacity;
  w.Reverse = reverse;
  w.Show = true;
  w.Name = name;
  w.Stage = u"Stage";
  return w;
}

ViewerRig::ViewerRig(size_t objects) {
  sim::SimHost& host = sim::SimHost::Instance();
  // The host is shared by every rig, so objects left by an earlier test are cleared first.
  host.Reset();
  std::vector<sim::Object> list;
  for (size_t i = 0; i < objects; ++i) {
    sim::Object o;
    o.Id = i + 1;
    o.Guid = testing_support::Widen("G" + std::to_string(i + 1));
    list.push_back(o);
    model.ObjectIds.push_back(o.Id);
    model.ObjectIndexByGuid.emplace(*o.Guid, static_cast<int32_t>(i));
  }
  host.SetObjects(std::move(list));
  model.ObjectInfos.resize(objects);
  model.ObjectTasks.resize(objects);
  model.ParamValues.resize(objects);
  model.ObjectsGathered = objects > 0;
  form = std::make_unique<TFormViewer>(
      &model, &data,
      [this] {
        ++notified;
        // Only when notifyWalks is set does a notification go on to other viewers' windows.
        if (notifyWalks) SendStateToOtherViewers(*form);
      },
      [this] { ++toggled; },
      [this](int32_t tab, int32_t row) { shownAt.emplace_back(tab, row); });
}

ViewerRig::~ViewerRig() { form.reset(); }

void ViewerRig::AddProject(const WideString& modelName, const std::vector<PlannedWork>& works,
                           int32_t days) {
  // The first project also adds offset 0 and name 0 for the opened file, so ModelFolders holds one
  // name more than there are projects.
  if (model.ProjectWorkOffsets.empty()) {
    model.ProjectWorkOffsets.push_back(0);
    model.ModelFolders.push_back(openedName.empty() ? modelName : openedName);  // the opened file
  }
  model.ModelFolders.push_back(modelName);
  TWorkRecord zero;
  zero.Color = 0xFFFFFF;
  zero.Opacity = 10;
  zero.Name = u"Elements without tasks assigned";
  model.Works.push_back(zero);
  model.DayValues.emplace_back(days + 1, 0);
  int32_t maxId = 0;
  for (const PlannedWork& w : works) maxId = std::max(maxId, w.Work.Id);
  // Rebuilt on each call, so only the last project's IDs are found, mapped to rows counted within
  // that project.
  model.WorkRowById.assign(maxId + 1, 0);
  for (size_t i = 0; i < works.size(); ++i) {
    TWorkRecord work = works[i].Work;
    std::vector<int32_t> values = works[i].Days;
    // Pads with the last value: {0, 50, 100} over 4 days becomes {0, 50, 100, 100, 100}.
    values.resize(days + 1, values.empty() ? 0 : values.back());
    int32_t finish = 0;
    for (int32_t d = 0; d <= days; ++d)
      if (values[d] != (work.Reverse ? 100 : 0)) finish = d;
    work.Finish = finish;
    model.Works.push_back(work);
    model.DayValues.push_back(values);
    if (work.Id >= 0) model.WorkRowById[work.Id] = static_cast<int32_t>(i + 1);
  }
  model.ProjectWorkOffsets.push_back(static_cast<int32_t>(model.Works.size()));
  model.ProjectLoaded = true;
  // Offsets hold 0 plus one per project, so more than two means several projects.
  model.IsUnity = model.ProjectWorkOffsets.size() > 2;
}

void ViewerRig::Assign(size_t object, const std::vector<int32_t>& rows) {
  for (int32_t row : rows) model.ObjectTasks[object].push_back({row, model.Works[row].Finish});
  model.SortObjectTasks();
}

void ViewerRig::ShowAsShellDoes() {
  form->ResetViewer();
  form->Show();
  form->Hide();
  form->Show();
}

std::vector<std::vector<std::string>> ViewerRig::GridRows() const {
  std::vector<std::vector<std::string>> rows;
  const ui::TStringGrid& grid = form->SG_Works;
  // Row 0 holds the titles and is skipped.
  for (int r = 1; r < grid.RowCount(); ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < grid.ColCount(); ++c) cells.push_back(testing_support::Narrow(grid.Cell(c, r)));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace viewer_test
