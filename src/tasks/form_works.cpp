// The tasks window: layout, the grid of one project's tasks, and the commands that write the
// tasks' look into the works database and the project files.
#include "tasks/form_works.h"

#include <algorithm>
#include <cstdint>

#include "data/dt_mod_xml.h"
#include "host/host_api.h"
#include "host/messages.h"
#include "host/progress_teller.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "tasks/works_pictures.h"

namespace {

// Texts shown on the host's progress bar while the grid fills, reloads or saves.
constexpr const char16_t* kLoadingData = u"Loading data";
constexpr const char16_t* kReloading = u"Reloading from base";
constexpr const char16_t* kPleaseWait = u"Please Wait...";
constexpr const char16_t* kSaving = u"Saving to XML files";
constexpr const char16_t* kApplyHint = u"Apply for the same tasks and save to base";

// Each Column value indexes kHeaders, kHeaderHints and kColumnShares, so the enum and the three
// arrays must keep one order and kColumns entries.
constexpr int kColumns = 9;
enum Column { kShow = 0, kIndex, kStage, kCode, kColor, kOpacity, kReverse, kName, kCommand };
constexpr const char16_t* kHeaders[kColumns] = {u"Show",    u"Index",  u"Stage",
                                                u"Code",    u"Color",  u"Opacity",
                                                u"Revers",  u"Name",   u"Cmd"};
constexpr const char16_t* kHeaderHints[kColumns] = {
    u"Click to Show/Hide All Tasks", u"Task ID",       u"Task Stage",
    u"Task Code",                    u"Task Color",    u"Task Opacity",
    u"Reverse Task",                 u"Task Name",     u"Task Command"};
// Percent shares of the grid width that FormResize leaves after its reserve; 4+4+25+5+5+6+5+42+4
// makes 100.
constexpr int kColumnShares[kColumns] = {4, 4, 25, 5, 5, 6, 5, 42, 4};
constexpr int kPicture = kWorksPictureSize;

// Where the two buttons sit from the right edge of the bottom panel (they follow it).
constexpr int kReloadRightGap = 884 - 476;
// Taken from the design width 884: Reload sits 408 and Save 210 pixels left of the bottom panel's
// right edge, so at width 884 both land on their design places.
constexpr int kSaveRightGap = 884 - 674;

ui::TFormArgs WorksFormArgs() {
  ui::TFormArgs args;
  args.ClassName = u"TFormWorks";
  args.Caption = u"Works File Path";
  args.ClientWidth = 884;
  args.ClientHeight = 561;
  args.MinWidth = 800;
  args.MinHeight = 200;
  args.Color = ui::clBtnFace;
  args.ToolWindow = false;
  args.Sizeable = true;
  args.Position = ui::TPosition::OwnerCenter;
  args.Font.Name = u"Tahoma";
  args.Font.Height = -11;
  return args;
}

// A negative value is shown as its 32-bit unsigned form, e.g. -1 as 4294967295, which
// GridCellNumber reads back as -1.
WideString Unsigned(int32_t value) { return IntToText(static_cast<uint32_t>(value)); }
WideString Flag(bool on) { return on ? u"1" : u"0"; }
// "const" is also the combo's first item; GridCellNumber cannot read it and returns the caller's
// fallback, 255 for opacity.
WideString OpacityText(uint8_t opacity) {
  return opacity == 255 ? WideString(u"const") : IntToText(opacity);
}

}  // namespace

// The signed reading comes first; only when it fails is the text read as unsigned, so colours
// written by Unsigned come back to the same 32 bits.
int32_t GridCellNumber(const WideString& text, int32_t fallback) {
  if (const std::optional<int32_t> value = ReadIntOrNone(text)) return *value;
  // A colour shown unsigned: up to ten digits, read into 32 bits.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i < text.size() && text[i] == u'+') ++i;
  const size_t begin = i;
  uint64_t value = 0;
  // The check after each digit keeps the value below 0xFFFFFFFF * 10 + 9, well inside 64 bits;
  // "4294967296" gives the fallback.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    if (value > 0xFFFFFFFFull) return fallback;
  }
  // No digits ("", "+", "const") or trailing text ("12a") give the fallback.
  if (i == begin || i != text.size()) return fallback;
  // E.g. "4294967295" is 0xFFFFFFFF and returns -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

TFormWorks::TFormWorks(TProjectModel* model, TDtModXML* dataModule)
    : ui::TForm(WorksFormArgs()),
      IL_Works(kPicture, kPicture),
      P_Top(*this),
      P_Bot(*this),
      L_Record(P_Bot),
      B_Reload(P_Bot),
      B_Save(P_Bot),
      P_Main(*this),
      TS_Works(P_Main),
      SG_Works(P_Main),
      CB_Trans(P_Main),
      Model(model),
      DataModule(dataModule) {
  // Images are later picked by static_cast<int> of a TWorksPicture, so this order must follow the
  // enum's values.
  for (TWorksPicture picture : {TWorksPicture::Reload, TWorksPicture::Save,
                                TWorksPicture::FlagOff, TWorksPicture::FlagOn,
                                TWorksPicture::Apply})
    IL_Works.Add(WorksPicture(picture));
  CL_Works.FullOpen = true;

  P_Top.SetAlign(ui::TAlign::Top);
  P_Top.SetHeight(30);
  P_Top.SetCaption(u"Project Tasks");
  ui::TFont title = P_Top.Font();
  title.Bold = true;
  title.Height = -16;
  P_Top.SetFont(title);

  P_Bot.SetAlign(ui::TAlign::Bottom);
  P_Bot.SetHeight(40);
  L_Record.SetAutoSize(false);
  L_Record.SetBounds(20, 11, 120, 15);
  L_Record.SetCaption(u"0 / 0");
  B_Reload.SetBounds(476, 7, 180, 25);
  B_Reload.SetCaption(u"Reload Current from Base");
  B_Reload.SetImage(&IL_Works, static_cast<int>(TWorksPicture::Reload));
  B_Save.SetBounds(674, 7, 180, 25);
  B_Save.SetCaption(u"Save All to XML files");
  B_Save.SetImage(&IL_Works, static_cast<int>(TWorksPicture::Save));

  P_Main.SetAlign(ui::TAlign::Client);
  TS_Works.SetAlign(ui::TAlign::Bottom);
  TS_Works.SetHeight(21);
  ui::TFont bold = TS_Works.Font();
  bold.Bold = true;
  TS_Works.SetFont(bold);
  TS_Works.SetSoftTabs(true);
  // Design-time tabs; RebuildTabs replaces them with project folders when TabsStale is set.
  TS_Works.SetTabs({u"[1]", u"[2]", u"[3]"});
  TS_Works.SetTabIndex(0);

  SG_Works.SetAlign(ui::TAlign::Client);
  SG_Works.SetColCount(kColumns);
  SG_Works.SetFixedCols(0);
  SG_Works.SetFixedRows(1);
  // One fixed header row and one blank data row, the same two rows ResetGrid returns to.
  SG_Works.SetRowCount(2);
  SG_Works.SetDefaultColWidth(24);
  SG_Works.SetDefaultRowHeight(22);
  SG_Works.SetColor(ui::clBtnHighlight);
  SG_Works.DrawingStyle = ui::TGridDrawingStyle::Gradient;
  SG_Works.Options.RowSelect = true;
  SG_Works.Options.DrawFocusSelected = true;
  SG_Works.Options.FixedClickable = true;
  SG_Works.ScrollBars = ui::TScrollStyle::Vertical;
  SG_Works.SetHint(kApplyHint);
  SG_Works.SetShowHint(true);

  ui::TFont comboFont = CB_Trans.Font();
  comboFont.Height = -12;
  CB_Trans.SetFont(comboFont);
  // Thirteen is the item count, so the whole list drops down without scrolling.
  CB_Trans.SetDropDownCount(13);
  CB_Trans.SetItems({u"const", u"1", u"5", u"10", u"20", u"30", u"40", u"50", u"60", u"70",
                     u"80", u"90", u"100"});
  // Item 12 is "100".
  CB_Trans.SetItemIndex(12);
  CB_Trans.SetVisible(false);
  CB_Trans.SetAccessibleName(u"Opacity");

  // Events last, so that setting the design state above runs none of them.
  TS_Works.OnChange = [this](ui::Component* sender, int tab, bool& allow) {
    TS_WorksChange(sender, tab, allow);
  };
  SG_Works.OnDrawCell = [this](ui::Component* sender, int col, int row, const ui::TRect& rect,
                               ui::TGridDrawState state, ui::TCanvas& canvas) {
    SG_WorksDrawCell(sender, col, row, rect, state, canvas);
  };
  SG_Works.OnSelectCell = [this](ui::Component* sender, int col, int row, bool& canSelect) {
    SG_WorksSelectCell(sender, col, row, canSelect);
  };
  SG_Works.OnMouseDown = [this](ui::Component* sender, ui::TMouseButton button, int x, int y) {
    SG_WorksMouseDown(sender, button, x, y);
  };
  SG_Works.OnMouseMove = [this](ui::Component* sender, int x, int y) {
    SG_WorksMouseMove(sender, x, y);
  };
  SG_Works.OnFixedCellClick = [this](ui::Component* sender, int col, int row) {
    SG_WorksFixedCellClick(sender, col, row);
  };
  CB_Trans.OnChange = [this](ui::Component* sender) { CB_TransChange(sender); };
  B_Reload.OnClick = [this](ui::Component* sender) { B_ReloadClick(sender); };
  B_Save.OnClick = [this](ui::Component* sender) { B_SaveClick(sender); };
  OnShow = [this](ui::Component* sender) { FormShow(sender); };
  OnResize = [this](ui::Component* sender) { FormResize(sender); };
  OnClose = [this](ui::Component* sender, ui::TCloseAction& action) { FormClose(sender, action); };
  // Called by hand because OnResize was only just set: it lays out the columns and buttons for the
  // first size.
  FormResize(this);
}

TFormWorks::~TFormWorks() {
  // Nothing may run while the components go away.
  OnShow = nullptr;
  OnResize = nullptr;
  OnClose = nullptr;
  TS_Works.OnChange = nullptr;
  SG_Works.OnDrawCell = nullptr;
  SG_Works.OnSelectCell = nullptr;
  SG_Works.OnMouseDown = nullptr;
  SG_Works.OnMouseMove = nullptr;
  SG_Works.OnFixedCellClick = nullptr;
  CB_Trans.OnChange = nullptr;
  B_Reload.OnClick = nullptr;
  B_Save.OnClick = nullptr;
}

// ---- helpers ----

bool TFormWorks::ProjectRows(int32_t& first, int32_t& next) const {
  // CurrentTab counts from 1; offsets[k-1] up to offsets[k] bound project k's works, e.g. offsets
  // {0, 5, 12} and tab 2 give first 5 and next 12, seven works.
  if (!Model || CurrentTab < 1) return false;
  const std::vector<int32_t>& offsets = Model->ProjectWorkOffsets;
  // The index CurrentTab must exist, so the last usable tab is offsets.size() - 1.
  if (static_cast<size_t>(CurrentTab) >= offsets.size()) return false;
  first = offsets[static_cast<size_t>(CurrentTab) - 1];
  next = offsets[static_cast<size_t>(CurrentTab)];
  // Row 0 of the project must exist, and no row past the model's list is ever touched.
  const int64_t works = static_cast<int64_t>(Model->Works.size());
  // An empty project (first == next) also gives false, and FillGrid then leaves the grid as it
  // was.
  return first >= 0 && first < next && next <= works;
}

void TFormWorks::ShowProgress(bool show) {
  // Without a model the host is called with a null handle.
  host::show_progress_bar(Model ? Model->PluginHandle : nullptr, show, 0, kPleaseWait);
}

void TFormWorks::ApplyHostColors() {
  const PluginRef handle = Model ? Model->PluginHandle : nullptr;
  // Re-read on every show, so the window takes the host's colours as they are at that moment.
  const ui::TColor window = host::get_gui_color(handle, 1);
  SetColor(window);
  P_Top.SetColor(window);
  P_Main.SetColor(window);
  P_Bot.SetColor(window);
  const ui::TColor cells = host::get_gui_color(handle, 6);
  CB_Trans.SetColor(cells);
  SG_Works.SetColor(cells);
  SG_Works.FixedColor = host::get_gui_color(handle, 8);
  SG_Works.GradientStartColor = host::get_gui_color(handle, 11);
  SG_Works.GradientEndColor = host::get_gui_color(handle, 12);
  SG_Works.Invalidate();
}

void TFormWorks::ShowRecord(int row) {
  // RowCount includes the header: row 3 of 8 rows shows "3 / 7".
  L_Record.SetCaption(IntToText(row) + u" / " + IntToText(SG_Works.RowCount() - 1));
}

void TFormWorks::PlaceButtons() {
  const int width = P_Bot.Width();
  // Keeps both buttons a fixed distance from the panel's right edge as the form is resized.
  B_Reload.SetLeft(width - kReloadRightGap);
  B_Save.SetLeft(width - kSaveRightGap);
}

uint64_t TFormWorks::ScheduleGeneration() const {
  // 0 without a data module.
  return DataModule ? DataModule->ScheduleGeneration() : 0;
}

bool TFormWorks::GridFilled() const {
  // A schedule replaced after the fill changes the generation and makes this false, as does a
  // reset, which zeroes filledTab_.
  return filledTab_ != 0 && filledGeneration_ == ScheduleGeneration();
}

// AllShown is indexed by CurrentTab and sized by RebuildTabs to the folder count; out of range, a
// fallback reset to 1 on every call is used, so a toggle there does not last.
int32_t& TFormWorks::AllShownOfTab() {
  if (CurrentTab >= 0 && static_cast<size_t>(CurrentTab) < AllShown.size())
    return AllShown[static_cast<size_t>(CurrentTab)];
  allShownFallback_ = 1;
  return allShownFallback_;
}

// ---- the grid ----

void TFormWorks::FillGrid() {
  const PluginRef handle = Model ? Model->PluginHandle : nullptr;
  // The bar is set to 0 even when no rows are filled below.
  host::update_progress_bar(handle, 0, kLoadingData, 0, nullptr);
  int32_t first = 0, next = 0;
  // Without valid rows the grid and filledTab_ keep what they had.
  if (!ProjectRows(first, next)) return;
  // One grid row per work plus the header: seven works give eight rows.
  const int rows = next - first + 1;
  SG_Works.SetRowCount(rows);
  // A kept selection must still exist: SelectedRow 9 in an eight-row grid falls back to row 1.
  const int select = SelectedRow != 0 && SelectedRow < rows ? SelectedRow : 1;
  for (int i = 1; i < rows; ++i) {
    // Grid row i holds work first + i - 1.
    const TWorkRecord work = Model->GetWork(first + i - 1);
    SG_Works.SetCell(kShow, i, Flag(work.Show));
    SG_Works.SetCell(kIndex, i, Unsigned(work.Id));
    SG_Works.SetCell(kStage, i, work.Stage);
    SG_Works.SetCell(kCode, i, Unsigned(work.Code));
    SG_Works.SetCell(kColor, i, Unsigned(work.Color));
    SG_Works.SetCell(kOpacity, i, OpacityText(work.Opacity));
    SG_Works.SetCell(kReverse, i, Flag(work.Reverse));
    SG_Works.SetCell(kName, i, work.Name);
    // The command cell stays empty; its Apply picture is only drawn.
    SG_Works.SetCell(kCommand, i, WideString());
    host::update_progress_bar(handle, Percent(i, rows - 1), kLoadingData, 0, nullptr);
  }
  // Recorded after the fill so StoreGridToModel can later tell whether the grid belongs to this
  // tab and schedule.
  filledTab_ = CurrentTab;
  filledGeneration_ = ScheduleGeneration();
  SG_Works.SetRow(select);
  SelectedRow = select;
  SG_Works.Invalidate();
  ShowRecord(select);
}

void TFormWorks::StoreGridToModel() {
  // Only Color, Opacity, Show and Reverse go back; the other fields are kept from the model's
  // record.
  if (SG_Works.RowCount() < 2) return;
  // A grid emptied by a reset, filled for another project or from a schedule replaced since
  // (a reload that arrived while the window was open) holds nothing of this project.
  int32_t first = 0, next = 0;
  if (!GridFilled() || filledTab_ != CurrentTab || !ProjectRows(first, next)) return;
  // The smaller count keeps every write inside the project's rows.
  const int rows = std::min(SG_Works.RowCount(), next - first + 1);
  for (int i = 1; i < rows; ++i) {
    TWorkRecord work = Model->GetWork(first + i - 1);
    // Fallbacks for unreadable cells: colour 0, opacity 255 (also what "const" gives), flags off.
    work.Color = GridCellNumber(SG_Works.Cell(kColor, i), 0);
    work.Opacity = static_cast<uint8_t>(GridCellNumber(SG_Works.Cell(kOpacity, i), 255) & 0xFF);
    work.Show = GridCellNumber(SG_Works.Cell(kShow, i), 0) != 0;
    work.Reverse = GridCellNumber(SG_Works.Cell(kReverse, i), 0) != 0;
    Model->SetWork(first + i - 1, work);
  }
}

void TFormWorks::RebuildTabs() {
  // ModelFolders from index 1 become tabs; index 0 gets none, so tab t shows project t + 1.
  TS_Works.ClearTabs();
  const size_t projects = Model ? Model->ModelFolders.size() : 0;
  // One flag per folder, all 1.
  AllShown.assign(projects, 1);
  std::vector<WideString> tabs;
  for (size_t k = 1; k < projects; ++k) tabs.push_back(Model->ModelFolders[k]);
  TS_Works.SetTabs(std::move(tabs));
  TS_Works.SetTabIndex(0);
}

void TFormWorks::ResetGrid() {
  // The grid is emptied and marked unfilled, so StoreGridToModel stores nothing into a new
  // schedule, and TabsStale makes the next show rebuild the tabs.
  CB_Trans.SetVisible(false);
  SG_Works.ClearRows(1);
  SG_Works.SetRowCount(2);
  filledTab_ = 0;
  TabsStale = true;
}

void TFormWorks::ScheduleReplaced() {
  ResetGrid();
  // Hidden, the reset is enough: FormShow rebuilds the tabs and refills the grid.
  if (!Visible()) return;
  // Shown: a reload arrived while the window was open. It shows the new schedule at once, so
  // that no edit is made on rows that are gone; the tab shown is kept when the schedule has it.
  int tab = TS_Works.TabIndex();
  {
    // Detached so that neither RebuildTabs nor the index below runs a change; one change runs
    // afterwards by hand.
    ui::DetachedHandler keep(TS_Works.OnChange);
    RebuildTabs();
    // The shown tab is kept only if the new schedule has it: tab 3 of a two-tab schedule becomes
    // tab 0.
    if (tab < 0 || tab >= static_cast<int>(TS_Works.Tabs().size())) tab = 0;
    TS_Works.SetTabIndex(tab);
  }
  TabsStale = false;
  bool allow = true;
  // The grid was just reset, so this stores nothing and fills the chosen tab.
  TS_WorksChange(&TS_Works, tab, allow);
}

// ---- the form's events ----

void TFormWorks::FormShow(ui::Component*) {
  // At the centre of the host's view.
  if (Model) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    host::get_view_rect(Model->PluginHandle, &left, &top, &right, &bottom);
    // An empty or inverted view leaves the window where it is.
    if (right > left && bottom > top) {
      // Sums in 64 bits; e.g. left 0, right 1920 and width 884 give x = 518.
      const int64_t x = (int64_t{left} + right - Width()) / 2;
      const int64_t y = (int64_t{top} + bottom - Height()) / 2;
      SetBounds(static_cast<int>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)),
                static_cast<int>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2)), Width(),
                Height());
    }
  }
  // Read before RebuildTabs, which sets the index to 0.
  int tab = TS_Works.TabIndex();
  if (TabsStale) {
    {
      ui::DetachedHandler keep(TS_Works.OnChange);
      RebuildTabs();
    }
    TabsStale = false;
    // A new schedule: the remembered tab is kept when the schedule has it, else the first tab
    // is shown. The grid was emptied by the reset, so the change stores nothing.
    if (tab < 0 || tab >= static_cast<int>(TS_Works.Tabs().size())) tab = 0;
    // The change is run only when project 1 is not already current; otherwise FillGrid below fills
    // it.
    if (tab == 0 && CurrentTab != 1) {
      bool allow = true;
      TS_WorksChange(&TS_Works, 0, allow);
    }
  }
  ApplyHostColors();
  TS_Works.SetTabIndex(tab);
  ShowProgress(true);
  // The grid is filled from the model on every show; the last close stored its edits first.
  FillGrid();
  ShowProgress(false);
}

void TFormWorks::FormResize(ui::Component*) {
  // Room for the scroll bar and the nine grid lines, so that the last column is not cut.
  const int reserve = std::max(24, SG_Works.VertScrollBarWidth() + kColumns + 2);
  // E.g. width 884 and reserve 28 give 8.56 per share, so Name gets 359 pixels.
  const double unit = (SG_Works.Width() - reserve) / 100.0;
  for (int col = 0; col < kColumns; ++col)
    SG_Works.SetColWidth(col, std::max(0, static_cast<int>(unit * kColumnShares[col])));
  PlaceButtons();
}

void TFormWorks::FormClose(ui::Component*, ui::TCloseAction&) {
  // Each close hides the combo and stores the grid, the Close after saving too.
  CB_Trans.SetVisible(false);
  StoreGridToModel();
}

void TFormWorks::TS_WorksChange(ui::Component*, int newTab, bool&) {
  // Must run before CurrentTab changes: the store writes only when filledTab_ equals CurrentTab,
  // i.e. into the tab that was shown.
  StoreGridToModel();
  // The tab index counts from 0, CurrentTab from 1.
  CurrentTab = newTab + 1;
  if (Model) {
    // Lists too short for the project read as empty text.
    const auto entry = [this](const std::vector<WideString>& list) {
      return static_cast<size_t>(CurrentTab) < list.size() ? list[static_cast<size_t>(CurrentTab)]
                                                          : WideString();
    };
    SetCaption(entry(Model->ProjectFiles) + u" [" + entry(Model->ModelFolders) + u"]");
    P_Top.SetCaption(u"Project Tasks [" + FileBaseName(entry(Model->DatabaseFiles)) + u"]");
  }
  // Tabs are disabled while filling so no second change starts; Restore hides the bar and enables
  // them again even if FillGrid throws.
  TS_Works.SetEnabled(false);
  ShowProgress(true);
  struct Restore {
    TFormWorks& form;
    ~Restore() {
      form.ShowProgress(false);
      form.TS_Works.SetEnabled(true);
    }
  } restore{*this};
  FillGrid();
}

void TFormWorks::SG_WorksDrawCell(ui::Component*, int col, int row, const ui::TRect& rect,
                                  ui::TGridDrawState, ui::TCanvas& canvas) {
  // Top-left corner that centres a picture in the cell.
  const int x = (rect.Left + rect.Right) / 2 - kPicture / 2;
  const int y = (rect.Top + rect.Bottom) / 2 - kPicture / 2;
  // The header row is drawn by hand: centred, 4 pixels below the top, clipped to the cell.
  if (row == 0) {
    if (col < 0 || col >= kColumns) return;
    ui::TFont font = SG_Works.Font();
    font.Color = ui::clBlack;
    ui::TColor brush = SG_Works.FixedColor;
    WideString text = kHeaders[col];
    if (col == kShow) {
      // Reads "Hide" while the tab's flag is non-zero, the action a header click would take.
      text = AllShownOfTab() != 0 ? u"Hide" : u"Show";
      font.Color = 0xFF0000;
      brush = static_cast<ui::TColor>(SG_Works.FixedColor - 50);
    }
    ui::TRect cell = rect;
    canvas.FillRect(cell, brush);
    cell.Top += 4;
    const ui::TSize size = canvas.TextExtent(text, font);
    canvas.TextOut((cell.Left + cell.Right - size.Width) / 2, cell.Top, text, font, ui::clNone,
                   &rect);
    return;
  }
  switch (col) {
    case kShow:
    case kReverse: {
      const ui::TRect inner{rect.Left + 6, rect.Top + 4, rect.Right - 6, rect.Bottom - 4};
      canvas.FillRect(inner, SG_Works.Color());
      // Row 1 gets no Reverse flag, and SG_WorksMouseDown never toggles it.
      if (col == kReverse && row == 1) break;
      const bool on = GridCellNumber(SG_Works.Cell(col, row), 0) != 0;
      canvas.DrawImage(IL_Works, static_cast<int>(on ? TWorksPicture::FlagOn : TWorksPicture::FlagOff),
                       x, y);
      break;
    }
    case kColor:
      // Only the low 24 bits of the stored colour are painted.
      canvas.FillRect(rect, static_cast<ui::TColor>(GridCellNumber(SG_Works.Cell(kColor, row), 0)) &
                                0x00FFFFFF);
      break;
    case kCommand:
      // The same rule as a click: the selected row, never row 1.
      if (row == SelectedRow && row != 1)
        canvas.DrawImage(IL_Works, static_cast<int>(TWorksPicture::Apply), x, y);
      break;
    default: break;
  }
}

void TFormWorks::SG_WorksSelectCell(ui::Component*, int, int row, bool& canSelect) {
  // Header selections are recorded too, but neither redraw nor change the record count.
  SelectedRow = row;
  if (row != 0) {
    CB_Trans.SetVisible(false);
    SG_Works.Invalidate();
    ShowRecord(row);
  }
  canSelect = true;
}

void TFormWorks::SG_WorksMouseMove(ui::Component*, int x, int y) {
  // The hint is off by default and turned on only over a header or the selected row's command
  // cell.
  SG_Works.SetShowHint(false);
  int col = 0, row = 0;
  if (SG_Works.MouseToCell({x, y}, col, row)) {
    if (row == 0 && col >= 0 && col < kColumns) {
      SG_Works.SetHint(kHeaderHints[col]);
      SG_Works.SetShowHint(true);
    } else if (row > 0 && col == kCommand && row == SelectedRow) {
      SG_Works.SetHint(kApplyHint);
      SG_Works.SetShowHint(true);
    }
  }
}

void TFormWorks::SG_WorksMouseDown(ui::Component*, ui::TMouseButton button, int x, int y) {
  if (button != ui::TMouseButton::Left) return;
  // Hidden on each left click, so the combo shows only over the opacity cell clicked last.
  CB_Trans.SetVisible(false);
  int col = 0, row = 0;
  // Header clicks are left to SG_WorksFixedCellClick.
  if (!SG_Works.MouseToCell({x, y}, col, row) || row == 0) return;
  const ui::TRect cell = SG_Works.CellRect(col, row);
  const auto toggle = [this](int c, int r) {
    // Exactly 1 becomes "0", anything else "1": "2" becomes "1".
    SG_Works.SetCell(c, r, GridCellNumber(SG_Works.Cell(c, r), 0) == 1 ? u"0" : u"1");
    SG_Works.Invalidate();
  };
  switch (col) {
    case kShow: toggle(col, row); break;
    case kColor: {
      CL_Works.SetColor(static_cast<ui::TColor>(GridCellNumber(SG_Works.Cell(kColor, row), 0)));
      CL_Works.Owner = Handle();
      // Checked after Execute returns, since the dialog's loop runs other events; a destroyed
      // form, a new schedule or an emptied grid drops the chosen colour.
      std::shared_ptr<const bool> alive = AliveToken();
      const uint64_t schedule = ScheduleGeneration();
      // The dialog runs its own loop: a schedule replaced meanwhile took the row away.
      if (CL_Works.Execute() && *alive && ScheduleGeneration() == schedule && GridFilled()) {
        // Stored as a signed number; GridCellNumber reads it back unchanged.
        SG_Works.SetCell(kColor, row, IntToText(static_cast<int32_t>(CL_Works.Color())));
        SG_Works.Invalidate();
      }
      break;
    }
    case kOpacity: {
      const WideString text = SG_Works.Cell(kOpacity, row);
      int item = 0;
      if (text != u"const") {
        const int32_t n = GridCellNumber(text, 100);
        // 1 maps to item 1, 5 to 2, others to n / 10 + 2: 40 gives item 6, "40"; an unreadable
        // cell reads as 100, item 12.
        item = n == 1 ? 1 : n == 5 ? 2 : n / 10 + 2;
      }
      // Numbers outside the list's range leave the combo on its nearest end.
      item = std::clamp(item, 0, static_cast<int>(CB_Trans.Items().size()) - 1);
      CB_Trans.SetItemIndex(item);
      const int line = SG_Works.GridLineWidth();
      // Placed exactly over the clicked cell, taking the cell's width.
      CB_Trans.SetBounds(SG_Works.Left() + line + cell.Left - 1, SG_Works.Top() + line + cell.Top - 1,
                         cell.Width(), CB_Trans.Height());
      CB_Trans.SetVisible(true);
      break;
    }
    case kReverse:
      if (row != 1) toggle(col, row);
      break;
    case kCommand:
      // The row must still be the selected one, and row 1 never applies.
      if (row == SelectedRow && row != 1) ApplyToSameTasks();
      break;
    default: break;
  }
}

void TFormWorks::SG_WorksFixedCellClick(ui::Component*, int col, int row) {
  if (col != kShow || row != 0) return;
  int32_t& shown = AllShownOfTab();
  // Flips between 0 and 1 and writes it into every row's Show cell.
  shown = 1 - shown;
  for (int i = 1; i < SG_Works.RowCount(); ++i) SG_Works.SetCell(kShow, i, IntToText(shown));
  SG_Works.Invalidate();
}

void TFormWorks::CB_TransChange(ui::Component*) {
  // "const" written here reads back as 255 through GridCellNumber's fallback.
  SG_Works.SetCell(kOpacity, SG_Works.Row(), CB_Trans.Text());
  SG_Works.Invalidate();
}

// ---- the commands ----

void TFormWorks::ApplyToSameTasks() {
  if (!DataModule || !Model) return;
  // The current project's database must open before anything is read from the grid.
  if (!DataModule->OpenProjectDatabase(CurrentTab)) return;
  // The look comes from the grid's current row, including edits not yet stored.
  const int row = SG_Works.Row();
  TWorkRecord work;
  work.Show = GridCellNumber(SG_Works.Cell(kShow, row), 0) != 0;
  work.Code = GridCellNumber(SG_Works.Cell(kCode, row), 0);
  work.Color = GridCellNumber(SG_Works.Cell(kColor, row), 0);
  work.Opacity = static_cast<uint8_t>(GridCellNumber(SG_Works.Cell(kOpacity, row), 255) & 0xFF);
  work.Name = SG_Works.Cell(kName, row);
  work.Reverse = GridCellNumber(SG_Works.Cell(kReverse, row), 0) != 0;
  // A code the catalogue lacks (0 is never one) would rewrite the file for nothing and then
  // refill the grid from the model, dropping the edit: the user is told and the edit stays.
  if (work.Code == 0 || !DataModule->LookupDatabaseWork(work.Code).Found) {
    const auto& databases = Model->DatabaseFiles;
    const WideString path = static_cast<size_t>(CurrentTab) < databases.size()
                                ? databases[static_cast<size_t>(CurrentTab)]
                                : WideString();
    ShowFileMessage(Model->PluginHandle, u"Warning", u"The Database XML file\n", path,
                    u"\nhas no entry for the code " + IntToText(static_cast<uint32_t>(work.Code)) +
                        u": nothing was written into it. The task keeps its look in the table.",
                    kStyleWarning);
    return;
  }
  ShowProgress(true);
  // A database that could not be saved was reported; the grid keeps the edit for another try.
  if (!DataModule->WriteWorkToDatabase(work)) {
    ShowProgress(false);
    return;
  }
  // The database is written, so every task of the project with this code takes the new look;
  // FillGrid then rewrites every cell from the model.
  ReloadFromBase(work.Code);
  FillGrid();
  ShowProgress(false);
}

void TFormWorks::ReloadFromBase(int32_t code) {
  host::update_progress_bar(Model ? Model->PluginHandle : nullptr, 0, kReloading, 0, nullptr);
  // A header-only grid or a missing data module reloads nothing.
  if (SG_Works.RowCount() < 2 || !DataModule) return;
  int32_t first = 0, next = 0;
  if (!ProjectRows(first, next)) return;
  const int rows = next - first + 1;
  for (int i = 1; i < rows; ++i) {
    TWorkRecord work = Model->GetWork(first + i - 1);
    // Code 0 is no catalogue code (the import never looks it up): entries without an ID must not
    // reach the elements without tasks or the tasks without a code.
    if (work.Code == 0 || (code != -1 && work.Code != code)) continue;
    const TDatabaseWork entry = DataModule->LookupDatabaseWork(work.Code);
    // A code missing from the catalogue leaves that task as it is; Id and Stage are never copied.
    if (entry.Found) {
      work.Code = entry.Work.Code;
      work.Color = entry.Work.Color;
      work.Opacity = entry.Work.Opacity;
      work.Reverse = entry.Work.Reverse;
      work.Show = entry.Work.Show;
      work.Name = entry.Work.Name;
      Model->SetWork(first + i - 1, work);
    }
    host::update_progress_bar(Model->PluginHandle, Percent(i, rows - 1), kReloading, 0, nullptr);
  }
}

void TFormWorks::B_ReloadClick(ui::Component*) {
  // The grid is not stored first: FillGrid replaces its cells with the reloaded model.
  if (!DataModule || !DataModule->OpenProjectDatabase(CurrentTab)) return;
  ShowProgress(true);
  ReloadFromBase(-1);
  FillGrid();
  ShowProgress(false);
}

void TFormWorks::B_SaveClick(ui::Component*) {
  if (!Model || !DataModule) return;
  const PluginRef handle = Model->PluginHandle;
  // Taken before the loop to notice a schedule replaced while a file is being saved.
  const uint64_t schedule = ScheduleGeneration();
  bool allSaved = true;
  bool replaced = false;
  {
    host::show_progress_bar(handle, true, 1, kPleaseWait);
    // Hides the bar on each way out of the block, a thrown exception too.
    struct Hide {
      PluginRef handle;
      ~Hide() { host::show_progress_bar(handle, false, 1, kPleaseWait); }
    } hide{handle};
    const int32_t projects = static_cast<int32_t>(Model->ModelFolders.size());
    ProgressTeller progress(handle, Model->Works.size());
    for (int32_t k = 1; k < projects; ++k) {
      // The shown tab's grid is stored just before its project is saved, so its edits reach its
      // file.
      if (k == CurrentTab) StoreGridToModel();
      const int32_t percent = Percent(k - 1, projects - 1);
      // The outer percentage counts finished projects; the inner one comes from the save's own
      // callback.
      progress.Tell(percent, kSaving, 0, nullptr);
      // Each failure was reported with its file; the other projects are still saved. A file
      // that cannot be read is skipped; one that could not be written keeps the window open.
      const TDtModXML::TSaveResult result =
          DataModule->SaveWorksXml(k, [&](uint64_t done, uint64_t total) {
            progress.Tell(percent, kSaving, Percent(done, total), nullptr);
          });
      if (result == TDtModXML::TSaveResult::NotSaved) allSaved = false;
      // A message about this file runs a loop of its own: a reload that arrived there replaced
      // the schedule, and the rest belongs to it (the window already shows it).
      if (ScheduleGeneration() != schedule) {
        replaced = true;
        break;
      }
    }
  }
  // After a failed save the window stays open on the edits, so the user can save again.
  if (allSaved && !replaced) Close();
}

// ---- the shell's entry points ----

void TFormWorks::ShowAtTask(int32_t tab, int32_t row) {
  // Already shown (a double click reached the viewer while this window was open): it is not
  // opened again inside itself, and its grid is not moved under the user's edits.
  if (Visible()) return;
  if (TabsStale) {
    // The tabs of the schedule now loaded, so that the tab asked for exists.
    ui::DetachedHandler keep(TS_Works.OnChange);
    RebuildTabs();
    TabsStale = false;
  }
  if (tab != TS_Works.TabIndex())
    TS_Works.SetTabIndex(tab);
  else if (CurrentTab != tab + 1 && tab >= 0 && tab < static_cast<int>(TS_Works.Tabs().size())) {
    bool allow = true;
    TS_WorksChange(&TS_Works, tab, allow);
  }
  // Grid row 0 is the header, so task row r is grid row r + 1; FillGrid keeps it only if it
  // exists, else row 1.
  SelectedRow = row + 1;
  // Modal: FormShow fills the grid and selects the row before the user sees it.
  ShowModal();
}
