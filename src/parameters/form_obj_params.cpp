// The parameters inspector: follows the host's selection and shows the chosen parameters.
#include "parameters/form_obj_params.h"

#include <algorithm>
#include <vector>

#include "host/host_api.h"
#include "model/project_model.h"
#include "parameters/form_sel_params.h"
#include "parameters/param_pictures.h"
#include "platform/os/os.h"

namespace {

// This caption appears in the top panel whenever the grid is cleared or no object is selected.
constexpr const char16_t* kNoSelectedObject = u"No Selected Object";
// The header titles, indexed by column, drawn by SG_PrmDrawCell.
constexpr const char16_t* kTitles[3] = {u"Name", u"Value", u"Unit"};

ui::TFormArgs ObjParamsFormArgs(os::WindowHandle parentWindow) {
  ui::TFormArgs args;
  args.ClassName = u"TFormObjParams";
  args.Caption = kObjParamsCaption;
  args.ParentWindow = parentWindow;
  args.ClientWidth = 284;
  args.ClientHeight = 561;
  args.MinWidth = 300;
  args.MinHeight = 100;
  args.ToolWindow = true;
  args.Sizeable = true;
  args.Font.Name = u"Tahoma";
  args.Font.Height = -11;
  return args;
}

}  // namespace

// Each control is built on its parent: the three panels on the form, the two buttons on P_Buttons,
// and the grid on P_Main.
TFormObjParams::TFormObjParams(os::WindowHandle parentWindow, TFormSelParams* selParams,
                               TProjectModel* model)
    : ui::TForm(ObjParamsFormArgs(parentWindow)),
      IL_Buttons(kParamPictureSize, kParamPictureSize),
      P_Top(*this),
      P_Buttons(*this),
      B_AddPrm(P_Buttons),
      B_Refresh(P_Buttons),
      P_Main(*this),
      SG_Prm(P_Main),
      SelParams(selParams),
      Model(model) {
  // The Add picture gets image index 0 and the Refresh picture gets index 1; the buttons below
  // refer to them by those indices.
  IL_Buttons.Add(ParamPicture(TParamPicture::Add));
  IL_Buttons.Add(ParamPicture(TParamPicture::Refresh));

  P_Top.SetAlign(ui::TAlign::Top);
  P_Top.SetHeight(30);
  ui::TFont topFont = Font();
  topFont.Height = -16;
  topFont.Bold = true;
  P_Top.SetFont(topFont);
  P_Top.SetCaption(kNoSelectedObject);

  P_Buttons.SetAlign(ui::TAlign::Bottom);
  P_Buttons.SetHeight(40);
  B_AddPrm.SetBounds(20, 8, 100, 25);
  B_AddPrm.SetCaption(u"Add Param ...");
  B_AddPrm.SetImage(&IL_Buttons, 0);
  B_Refresh.SetBounds(166, 8, 100, 25);
  B_Refresh.SetCaption(u"Refresh");
  B_Refresh.SetImage(&IL_Buttons, 1);
  B_Refresh.SetAnchors({false, true, true, false});

  P_Main.SetAlign(ui::TAlign::Client);
  SG_Prm.SetAlign(ui::TAlign::Client);
  SG_Prm.SetColCount(3);
  SG_Prm.SetFixedCols(0);
  // One fixed header row and one empty row: the empty last row is the one that receives the
  // materials line in RefreshParams.
  SG_Prm.SetRowCount(2);
  SG_Prm.SetFixedRows(1);
  SG_Prm.SetDefaultRowHeight(20);
  SG_Prm.SetColor(ui::clBtnHighlight);
  SG_Prm.DrawingStyle = ui::TGridDrawingStyle::Gradient;
  SG_Prm.Options.ColSizing = true;
  SG_Prm.Options.RowSelect = true;
  SG_Prm.ScrollBars = ui::TScrollStyle::Vertical;
  SG_Prm.SetColWidth(0, 108);
  SG_Prm.SetColWidth(1, 128);
  SG_Prm.SetColWidth(2, 43);
  SG_Prm.OnDrawCell = [this](ui::Component* s, int c, int r, const ui::TRect& rect,
                             ui::TGridDrawState st, ui::TCanvas& canvas) {
    SG_PrmDrawCell(s, c, r, rect, st, canvas);
  };

  OnShow = [this](ui::Component* s) { FormShow(s); };
  OnResize = [this](ui::Component* s) { FormResize(s); };
  B_AddPrm.OnClick = [this](ui::Component* s) { B_AddPrmClick(s); };
  B_Refresh.OnClick = [this](ui::Component* s) { B_RefreshClick(s); };
}

TFormObjParams::~TFormObjParams() { DestroyNative(); }

PluginRef TFormObjParams::HostHandle() const { return Model ? Model->PluginHandle : nullptr; }

// Resets the grid to the header and one empty row, with the selection on that row.
void TFormObjParams::ClearParamsGrid() {
  SG_Prm.ClearRows(1);
  SG_Prm.SetRowCount(2);
  P_Top.SetCaption(kNoSelectedObject);
  const int last = SG_Prm.RowCount() - 1;
  SG_Prm.SetSelection({0, last, 2, last});
}

// Only the first selected object is shown. The result is its GUID, or empty when there is no model
// or no selection. Each matching record fills the last row and then grows the row count by one, so
// an empty row always stays at the bottom. For example, with two matches: count 2, row 1 filled,
// count 3, row 2 filled, count 4, and the materials go in row 3.
WideString TFormObjParams::RefreshParams() {
  ClearParamsGrid();
  WideString guid;
  if (!Model) return guid;
  std::vector<uint64_t> ids;
  Model->GetHostSelection(ids);
  if (ids.empty()) return guid;
  const uint64_t id = ids.front();
  WideString name = u"No Object Name";
  Model->GetObjectName(id, name);
  Model->GetObjectGuid(id, guid);
  P_Top.SetCaption(name);

  std::vector<PropertyRecord> records;
  Model->GetObjectProperties(id, records);
  const auto& chosen = Model->SelectedParams;
  for (const PropertyRecord& record : records) {
    // Skips Kind 1 records and unnamed ones, the same way GatherParamValues does.
    if (record.Kind == 1 || !record.Name) continue;
    const WideString display = ParamDisplayName(record.Name, record.Unit);
    bool wanted = false;
    // Matches on the full display name, including the unit. Every matching record adds its own row
    // here, whereas in the CSV a later record replaces an earlier one.
    for (const WideString& c : chosen) wanted = wanted || c == display;
    if (!wanted) continue;
    const int row = SG_Prm.RowCount() - 1;
    SG_Prm.SetCell(0, row, record.Name);
    SG_Prm.SetCell(1, row, ValueToText(record.ValueType, record.TextValue, record.NumberValue));
    if (record.Unit) SG_Prm.SetCell(2, row, os::Latin1ToWide(record.Unit));
    SG_Prm.SetRowCount(row + 2);
  }
  const int last = SG_Prm.RowCount() - 1;
  // The last chosen parameter names the materials row, just as the last CSV column holds the
  // materials.
  if (!chosen.empty()) SG_Prm.SetCell(0, last, chosen.back());
  SG_Prm.SetCell(1, last, Model->ObjectMaterialsText(id));
  SG_Prm.Invalidate();
  SG_Prm.SetSelection({0, last, 2, last});
  return guid;
}

void TFormObjParams::ApplyHostColors() {
  if (!Model) return;
  const PluginRef h = HostHandle();
  // Runs on every show, so the form takes the host's colours at that moment; without a model there
  // is no handle to ask.
  const ui::TColor window = host::get_gui_color(h, 1);
  SetColor(window);
  P_Top.SetColor(window);
  P_Main.SetColor(window);
  SG_Prm.SetColor(host::get_gui_color(h, 6));
  SG_Prm.FixedColor = host::get_gui_color(h, 8);
  SG_Prm.GradientStartColor = host::get_gui_color(h, 11);
  SG_Prm.GradientEndColor = host::get_gui_color(h, 12);
  SG_Prm.SetOptionsChanged();
}

void TFormObjParams::FormShow(ui::Component*) {
  // Only the first show moves the window to the top-left corner of the host's view, keeping its
  // size; later shows leave it where it is.
  if (FirstShow && Model) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    host::get_view_rect(HostHandle(), &left, &top, &right, &bottom);
    SetBounds(left, top, Width(), Height());
    FirstShow = false;
  }
  ApplyHostColors();
  RefreshParams();
}

void TFormObjParams::FormResize(ui::Component*) {
  // Reserves at least 24 pixels for the scroll bar, then splits the rest 50/40/10. For example, a
  // width of 324 with a 17-pixel bar gives max(24, 22) = 24, so a = 3.0 and the widths are 150,
  // 120 and 30.
  const double a = (SG_Prm.Width() - std::max(24, SG_Prm.VertScrollBarWidth() + 3 + 2)) / 100.0;
  SG_Prm.SetColWidth(0, static_cast<int>(a * 50));
  SG_Prm.SetColWidth(1, static_cast<int>(a * 40));
  SG_Prm.SetColWidth(2, static_cast<int>(a * 10));
}

void TFormObjParams::SG_PrmDrawCell(ui::Component*, int col, int row, const ui::TRect& rect,
                                    ui::TGridDrawState, ui::TCanvas& canvas) {
  // Only the three header cells are drawn here, with each title centred across the cell and set 4
  // pixels below its top.
  if (row != 0 || col < 0 || col > 2) return;
  const WideStringView title = kTitles[col];
  const int width = canvas.TextWidth(title, SG_Prm.Font());
  canvas.TextOut(rect.Left + (rect.Width() - width) / 2, rect.Top + 4, title, SG_Prm.Font());
}

void TFormObjParams::B_AddPrmClick(ui::Component*) {
  // Opens the chooser modally; the grid is not refreshed here afterwards.
  if (SelParams) SelParams->ShowModal();
}

// The returned GUID is not used.
void TFormObjParams::B_RefreshClick(ui::Component*) { RefreshParams(); }
