// A viewer form on a hand-made schedule, with the shell's three callbacks counted, driven
// through the same entry points as a user and the shell.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/project_model.h"
#include "sim/sim_host.h"
#include "viewer/form_viewer.h"

namespace viewer_test {

// One work of a hand-made project: its record and its day values.
struct PlannedWork {
  TWorkRecord Work;
  std::vector<int32_t> Days;
};

TWorkRecord MakeWork(int32_t id, int32_t color, uint8_t opacity, bool reverse = false,
                     const char16_t* name = u"Work");

struct ViewerRig {
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  int notified = 0;
  int toggled = 0;
  std::vector<std::pair<int32_t, int32_t>> shownAt;
  bool notifyWalks = false;  // NotifyOtherViewers walks the desktop as the shell's does
  // Name 0 of ModelFolders (the opened file); empty: the first project's name, as a loader of
  // a file named after its project leaves it.
  WideString openedName;
  std::unique_ptr<TFormViewer> form;

  // `objects` host objects (ids 1..n, GUIDs "G1".."Gn"), gathered into the model.
  explicit ViewerRig(size_t objects = 0);
  ~ViewerRig();

  // Appends a project: the pseudo-work (white, opacity 10, hidden) and the works; each work
  // keeps its ID, the table of IDs is the last project's. Every row gets `days` + 1 values.
  void AddProject(const WideString& modelName, const std::vector<PlannedWork>& works, int32_t days);
  // Assigns rows (global) to an object, keyed by their Finish, and sorts.
  void Assign(size_t object, const std::vector<int32_t>& rows);
  // The reset and the first showing (hidden) of a model load, then a real showing.
  void ShowAsShellDoes();

  sim::Object& Object(uint64_t id) { return *sim::SimHost::Instance().FindObject(id); }
  TFormViewer& F() { return *form; }
  // Grid rows below the titles, as the cells of columns 0..5.
  std::vector<std::vector<std::string>> GridRows() const;
};

}  // namespace viewer_test
