// The "Parameters Selection" window: every parameter of the model as a tree by property set, the
// chosen list (the CSV's columns and the inspector's filter), the list files and the CSV export.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/host_records.h"
#include "parameters/cfg_list.h"
#include "platform/ui/lists.h"
#include "platform/ui/ui.h"
#include "platform/wide.h"

class TProjectModel;

inline constexpr const char16_t* kSelParamsCaption = u"Parameters Selection";

class TFormSelParams : public ui::TForm {
 public:
  TFormSelParams(os::WindowHandle parentWindow, TProjectModel* model);
  ~TFormSelParams() override;

  ui::TImageList IL_Buttons;
  ui::TPanel P_Search;
  ui::TEdit E_Search;
  ui::TButton B_Search;
  ui::TPanel P_Buttons;
  ui::TLabel L_Sel;
  ui::TButton B_Export, B_Import, B_Save;
  ui::TListBox LB_PrmSel;
  ui::TPanel P_SellBtn;
  ui::TButton B_Select, B_Unsel;
  ui::TTreeView TV_PrmAll;

  TProjectModel* Model;
  ui::TTreeNode* SearchNode = nullptr;
  bool TreeStale = true;
  int32_t ParamCount = 0;
  int32_t DragIndex = -1;
  // The encoding of the last imported list file; the next export writes it.
  CfgEncoding ListEncoding = CfgEncoding::Ansi;

  void ResetParamsTree();
  void ApplyHostColors();
  // Every tree entry of a parameter with that text, looked up in an index of the tree.
  void SetParamEnabled(const WideString& text, bool enabled);
  void CommitSelection();
  ui::TTreeNode* FindParam(const WideString& text);
  void UpdateCounter();

  void FormShow(ui::Component* sender);
  void FormClose(ui::Component* sender, ui::TCloseAction& action);
  void B_SelectClick(ui::Component* sender);
  void B_UnselClick(ui::Component* sender);
  void B_SearchClick(ui::Component* sender);
  void B_SaveClick(ui::Component* sender);
  void B_ExportClick(ui::Component* sender);
  void B_ImportClick(ui::Component* sender);
  void TV_PrmAllClick(ui::Component* sender);
  void TV_PrmAllMouseDown(ui::Component* sender, ui::TMouseButton button, ui::TShiftState shift,
                          int x, int y);
  void TV_PrmAllDragOver(ui::Component* sender, ui::Component* source, int x, int y, bool& accept);
  void LB_PrmSelMouseDown(ui::Component* sender, ui::TMouseButton button, ui::TShiftState shift,
                          int x, int y);
  void LB_PrmSelDragOver(ui::Component* sender, ui::Component* source, int x, int y, bool& accept);
  void LB_PrmSelDragDrop(ui::Component* sender, ui::Component* source, int x, int y);

 private:
  PluginRef HostHandle() const;
  // A drag may start at a parameter that is not chosen yet.
  bool SearchNodeCanBeChosen() const {
    return SearchNode && !SearchNode->HasChildren() && SearchNode->Enabled();
  }
  // Inserts the texts of the tree entries that are parameters and not chosen yet, each at the
  // place `at` gives (from the list's count at that moment), under the host's progress display.
  template <typename Place>
  void ChooseEntries(std::vector<ui::TTreeNode*> entries, Place at);
  const std::vector<ui::TTreeNode*>& ParamNodes(const WideString& text);

  // Parameter entries by text; built at the first look-up after the tree changed.
  std::unordered_map<WideString, std::vector<ui::TTreeNode*>> paramIndex_;
  int indexedCount_ = -1;
  // Counts the emptyings of the tree: a loop that holds tree entries across a host call (which
  // may dispatch a model load) stops when it changed.
  uint64_t treeGeneration_ = 0;
};
