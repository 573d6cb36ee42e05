// The "Parameters Inspector": the chosen parameters' values of the first selected object, and
// its materials.
#pragma once

#include "host/host_records.h"
#include "platform/ui/lists.h"
#include "platform/ui/ui.h"
#include "platform/wide.h"

class TProjectModel;
class TFormSelParams;

inline constexpr const char16_t* kObjParamsCaption = u"Parameters Inspector";

class TFormObjParams : public ui::TForm {
 public:
  TFormObjParams(os::WindowHandle parentWindow, TFormSelParams* selParams, TProjectModel* model);
  ~TFormObjParams() override;

  ui::TImageList IL_Buttons;
  ui::TPanel P_Top;
  ui::TPanel P_Buttons;
  ui::TButton B_AddPrm, B_Refresh;
  ui::TPanel P_Main;
  ui::TStringGrid SG_Prm;

  TFormSelParams* SelParams;
  TProjectModel* Model;
  bool FirstShow = true;

  void ClearParamsGrid();
  // The GUID of the first selected object; empty when nothing is selected or it has none.
  WideString RefreshParams();
  void ApplyHostColors();

  void FormShow(ui::Component* sender);
  void FormResize(ui::Component* sender);
  void SG_PrmDrawCell(ui::Component* sender, int col, int row, const ui::TRect& rect,
                      ui::TGridDrawState state, ui::TCanvas& canvas);
  void B_AddPrmClick(ui::Component* sender);
  void B_RefreshClick(ui::Component* sender);

 private:
  PluginRef HostHandle() const;
};
