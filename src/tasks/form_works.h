// The "Project Tasks" window: the tasks of one project at a time, one tab per project, in which
// the user sets how each task looks in the simulation (show, colour, opacity, reverse), makes a
// task's look the catalogue's default and saves the looks into the project files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/colour_dialog.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/ui.h"
#include "platform/wide.h"

class TProjectModel;
class TDtModXML;

class TFormWorks : public ui::TForm {
 public:
  // The model and the data module are not owned. The owner window is set afterwards with
  // SetParentWindow (the host's window).
  TFormWorks(TProjectModel* model, TDtModXML* dataModule);
  ~TFormWorks() override;

  // ---- components (parents before their children) ----
  ui::TImageList IL_Works;
  ui::TColorDialog CL_Works;
  ui::TPanel P_Top;
  ui::TPanel P_Bot;
  ui::TLabel L_Record;
  ui::TBitBtn B_Reload;
  ui::TBitBtn B_Save;
  ui::TPanel P_Main;
  ui::TTabSet TS_Works;
  ui::TStringGrid SG_Works;
  ui::TComboBox CB_Trans;

  // ---- members ----
  TProjectModel* Model;
  TDtModXML* DataModule;
  int32_t SelectedRow = 0;        // grid row last selected; 0 = none
  int32_t CurrentTab = 1;         // 1-based project shown in the grid
  std::vector<int32_t> AllShown;  // per project: 1 = the Show header offers "Hide"
  bool TabsStale = true;          // build the tabs again at the next showing

  // ---- entry points of the shell ----
  // Empties the grid (a model or a schedule was loaded) and marks the tabs stale.
  void ResetGrid();
  // The data module replaced the schedule (an import, a reload, an RZK file): the grid is reset,
  // and a shown window shows the new schedule at once.
  void ScheduleReplaced();
  // Opens the window modally on a task: tab (0-based project) and the task's local row.
  void ShowAtTask(int32_t tab, int32_t row);

  // ---- event handlers ----
  void FormShow(ui::Component* sender);
  void FormResize(ui::Component* sender);
  void FormClose(ui::Component* sender, ui::TCloseAction& action);
  void TS_WorksChange(ui::Component* sender, int newTab, bool& allowChange);
  void SG_WorksDrawCell(ui::Component* sender, int col, int row, const ui::TRect& rect,
                        ui::TGridDrawState state, ui::TCanvas& canvas);
  void SG_WorksSelectCell(ui::Component* sender, int col, int row, bool& canSelect);
  void SG_WorksMouseMove(ui::Component* sender, int x, int y);
  void SG_WorksMouseDown(ui::Component* sender, ui::TMouseButton button, int x, int y);
  void SG_WorksFixedCellClick(ui::Component* sender, int col, int row);
  void CB_TransChange(ui::Component* sender);
  void B_ReloadClick(ui::Component* sender);
  void B_SaveClick(ui::Component* sender);

  // ---- operations ----
  void FillGrid();
  void StoreGridToModel();
  void RebuildTabs();
  void ApplyToSameTasks();
  // code -1: every task of the shown project.
  void ReloadFromBase(int32_t code);

  // Whether the grid holds the rows of a project of the schedule now loaded (not emptied by a
  // reset, not filled from a schedule replaced since).
  bool GridFilled() const;

 private:
  // First global row of project CurrentTab and the row after its last; false when CurrentTab
  // is outside the model's lists.
  bool ProjectRows(int32_t& first, int32_t& next) const;
  void ShowProgress(bool show);
  void ApplyHostColors();
  void ShowRecord(int row);
  void PlaceButtons();
  int32_t& AllShownOfTab();

  // The schedule as the data module counts it now (0 without a data module).
  uint64_t ScheduleGeneration() const;

  int32_t filledTab_ = 0;  // the project whose rows FillGrid put into the grid; 0 = none
  uint64_t filledGeneration_ = 0;  // the schedule those rows came from
  int32_t allShownFallback_ = 1;
};

// Numbers of the grid's cells: decimal, in the range of 32 bits signed or unsigned (a colour
// shown unsigned reads back as the same 32 bits); anything else gives the fallback.
int32_t GridCellNumber(const WideString& text, int32_t fallback);
