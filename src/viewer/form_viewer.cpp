// The viewer window: layout, playback and the grid of the works under way on the shown day.
#include "viewer/form_viewer.h"

#include <algorithm>
#include <cstdint>

#include "data/dt_mod_xml.h"
#include "host/host_api.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "viewer/companion_messages.h"
#include "viewer/playback_pictures.h"
#include "viewer/viewer_colours.h"

namespace {

// Text shown with the host's progress bar while FillWorksGrid walks a project's works.
constexpr const char16_t* kLoadingData = u"Loading data";
constexpr const char16_t* kPleaseWait = u"Please Wait...";
constexpr int kColumns = 6;
// FormResize later resizes only the first five columns; the sixth keeps this width and is pushed
// past the scroll bar.
constexpr int kColumnWidths[kColumns] = {31, 142, 48, 47, 304, 180};
constexpr const char16_t* kColumnTitles[kColumns] = {u"Index", u"Stage", u"Code", u"Color", u"Name", u""};
// The colour column holds the packed progress and colour as signed decimal text, which
// SG_WorksDrawCell reads back and draws as a bar.
constexpr int kColorColumn = 3;
// The last column holds the work's index inside its project, which the double click passes on;
// SG_WorksDrawCell paints it blank.
constexpr int kRowColumn = 5;

ui::TFormArgs ViewerFormArgs() {
  ui::TFormArgs args;
  args.ClassName = u"TFormViewer";
  args.Caption = kViewerCaption;
  args.ClientWidth = 590;
  args.ClientHeight = 181;
  args.MinWidth = 600;
  args.MinHeight = 200;
  args.ToolWindow = true;
  args.Sizeable = true;
  args.Font.Name = u"Tahoma";
  args.Font.Height = -11;
  return args;
}

// Speed buttons given the same group index are read together: SB_SpeedClick looks for whichever
// speed button of group 2 is down.
void PlaceSpeedButton(ui::TSpeedButton& button, int left, const char16_t* caption, int group,
                      const char16_t* hint) {
  button.SetBounds(left, 8, 24, 24);
  if (caption) button.SetCaption(caption);
  button.SetGroupIndex(group);
  button.SetHint(hint);
  button.SetShowHint(true);
}

// Shows the bits as unsigned, so an id of -1 reads 4294967295 rather than a minus sign.
WideString Unsigned(int32_t value) { return IntToText(static_cast<uint32_t>(value)); }

}  // namespace

TFormViewer::TFormViewer(TProjectModel* model, TDtModXML* dataModule, TCallback notifyOtherViewers,
                         TCallback toggleOpacity, TShowWorksAt showWorksAt)
    : ui::TForm(ViewerFormArgs()),
      IL_Buttons(kPlaybackPictureSize, kPlaybackPictureSize),
      P_Days(*this),
      Days(P_Days),
      P_Btns(*this),
      SB_02(P_Btns),
      SB_05(P_Btns),
      SB_10(P_Btns),
      SB_20(P_Btns),
      SB_40(P_Btns),
      L_Start(P_Btns),
      L_Finish(P_Btns),
      CB_Show(P_Btns),
      SB_Play(P_Btns),
      SB_Pause(P_Btns),
      SB_Replay(P_Btns),
      P_Main(*this),
      SG_Works(P_Main),
      TS_Works(P_Main),
      Timer(*this),
      Model(model),
      DataModule(dataModule),
      NotifyOtherViewers(std::move(notifyOtherViewers)),
      ToggleOpacity(std::move(toggleOpacity)),
      ShowWorksAt(std::move(showWorksAt)) {
  // SetImage below indexes the list by the enum's value, so the order of adding here must match
  // those values.
  for (TPlaybackPicture picture :
       {TPlaybackPicture::Play, TPlaybackPicture::Pause, TPlaybackPicture::Replay})
    IL_Buttons.Add(PlaybackPicture(picture));

  P_Days.SetAlign(ui::TAlign::Top);
  P_Days.SetHeight(40);
  Days.SetAlign(ui::TAlign::Client);
  Days.SetHint(u"Construction Day");
  Days.SetShowHint(true);
  // A placeholder range until FormShow sets the maximum to the model's day count.
  Days.SetRange(0, 1);
  Days.SetPosition(1);
  Days.SetPositionToolTip(true);

  P_Btns.SetAlign(ui::TAlign::Bottom);
  P_Btns.SetHeight(40);
  P_Btns.SetCaption(u"Day: 0");
  PlaceSpeedButton(SB_02, 16, u".2x", 2, u"Simulation Speed");
  PlaceSpeedButton(SB_05, 40, u".5x", 2, u"Simulation Speed");
  PlaceSpeedButton(SB_10, 64, u"1x", 2, u"Simulation Speed");
  PlaceSpeedButton(SB_20, 88, u"2x", 2, u"Simulation Speed");
  PlaceSpeedButton(SB_40, 112, u"4x", 2, u"Simulation Speed");
  // The 1x button starts down to match the 1000 ms timer interval set below.
  SB_10.SetDown(true);
  L_Start.SetBounds(160, 13, 150, 13);
  L_Start.SetFontColor(ui::clBlue);
  L_Start.SetCaption(u"Selection start : 0");
  L_Finish.SetBounds(350, 13, 150, 13);
  L_Finish.SetFontColor(ui::clRed);
  L_Finish.SetCaption(u"Selection finish : 0");
  CB_Show.SetBounds(485, 12, 17, 17);
  CB_Show.SetHint(u"Show future works contours");
  CB_Show.SetShowHint(true);
  PlaceSpeedButton(SB_Play, 502, nullptr, 1, u"Play Simulation");
  SB_Play.SetImage(&IL_Buttons, static_cast<int>(TPlaybackPicture::Play));
  PlaceSpeedButton(SB_Pause, 526, nullptr, 1, u"Pause Simulation");
  SB_Pause.SetImage(&IL_Buttons, static_cast<int>(TPlaybackPicture::Pause));
  // Play and Pause share group 1, and the viewer starts paused.
  SB_Pause.SetDown(true);
  // Replay has group 0, so it does not stay down like Play and Pause.
  PlaceSpeedButton(SB_Replay, 550, nullptr, 0, u"Run Simulation from Start");
  SB_Replay.SetImage(&IL_Buttons, static_cast<int>(TPlaybackPicture::Replay));

  P_Main.SetAlign(ui::TAlign::Client);
  TS_Works.SetAlign(ui::TAlign::Bottom);
  TS_Works.SetHeight(21);
  ui::TFont bold = TS_Works.Font();
  bold.Bold = true;
  TS_Works.SetFont(bold);
  TS_Works.SetSoftTabs(true);
  // Placeholder tabs, replaced by FillProjectTabs with the schedule's project names.
  TS_Works.SetTabs({u"[1]", u"[2]", u"[3]"});
  TS_Works.SetTabIndex(0);
  SG_Works.SetAlign(ui::TAlign::Client);
  SG_Works.SetColCount(kColumns);
  SG_Works.SetFixedCols(0);
  SG_Works.SetFixedRows(1);
  SG_Works.SetRowCount(2);
  SG_Works.SetDefaultRowHeight(20);
  SG_Works.SetColor(ui::clBtnHighlight);
  SG_Works.DoubleBuffered = true;
  SG_Works.DrawingStyle = ui::TGridDrawingStyle::Gradient;
  SG_Works.Options.ColSizing = true;
  SG_Works.Options.RowSelect = true;
  SG_Works.ScrollBars = ui::TScrollStyle::Vertical;
  for (int col = 0; col < kColumns; ++col) SG_Works.SetColWidth(col, kColumnWidths[col]);

  // The timer runs only between a Play click and a pause, the last day or a close.
  Timer.SetEnabled(false);
  Timer.SetInterval(1000);

  // Events last, so that setting the design state above runs none of them.
  Days.OnChange = [this](ui::Component* sender) { DaysChange(sender); };
  for (ui::TSpeedButton* speed : {&SB_02, &SB_05, &SB_10, &SB_20, &SB_40})
    speed->OnClick = [this](ui::Component* sender) { SB_SpeedClick(sender); };
  SB_Play.OnClick = [this](ui::Component* sender) { SB_PlayClick(sender); };
  SB_Pause.OnClick = [this](ui::Component* sender) { SB_PauseClick(sender); };
  SB_Replay.OnClick = [this](ui::Component* sender) { SB_ReplayClick(sender); };
  CB_Show.OnClick = [this](ui::Component* sender) { CB_ShowClick(sender); };
  Timer.OnTimer = [this](ui::Component* sender) { TimerTimer(sender); };
  TS_Works.OnChange = [this](ui::Component* sender, int tab, bool& allow) {
    TS_WorksChange(sender, tab, allow);
  };
  SG_Works.OnDblClick = [this](ui::Component* sender) { SG_WorksDblClick(sender); };
  SG_Works.OnDrawCell = [this](ui::Component* sender, int col, int row, const ui::TRect& rect,
                               ui::TGridDrawState state, ui::TCanvas& canvas) {
    SG_WorksDrawCell(sender, col, row, rect, state, canvas);
  };
  OnShow = [this](ui::Component* sender) { FormShow(sender); };
  OnClose = [this](ui::Component* sender, ui::TCloseAction& action) { FormClose(sender, action); };
  OnResize = [this](ui::Component* sender) { FormResize(sender); };
  OnMessage = [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                     bool& handled) { return WndProc(message, wParam, lParam, handled); };
}

TFormViewer::~TFormViewer() {
  // Nothing may run while the components go away.
  OnMessage = nullptr;
  OnShow = nullptr;
  OnClose = nullptr;
  OnResize = nullptr;
  Timer.SetEnabled(false);
  Timer.OnTimer = nullptr;
  Days.OnChange = nullptr;
  TS_Works.OnChange = nullptr;
}

void TFormViewer::FocusDays() {
  if (Showing()) Days.SetFocus();
}

// Reads the model's progress for a work on a day and gives 0 for any row or day outside the lists,
// including a negative day.
int32_t TFormViewer::DayValue(size_t row, int32_t day) const {
  if (!Model || row >= Model->DayValues.size() || day < 0) return 0;
  const auto values = Model->DayValues[row];
  return static_cast<size_t>(day) < values.size() ? values[static_cast<size_t>(day)] : 0;
}

// ---- the shell's entry points ----

void TFormViewer::ResetViewer() {
  // Days.OnChange is held detached while the range is reset, so these changes do not recolour the
  // model or message companions.
  ui::DetachedHandler keep(Days.OnChange);
  Days.SetMax(0);
  Days.SetPosition(0);
  SB_10.SetDown(true);
  Timer.SetInterval(1000);
  P_Btns.SetCaption(u"Day: 0");
  ClearWorksGrid();
  // A new schedule follows: the tab of the old one may name no project of it.
  ResetProjectTab();
}

void TFormViewer::ResetProjectTab() {
  // CurrentTab counts from 1: tab index 0 is project 1, as TS_WorksChange also sets it.
  CurrentTab = 1;
  ui::DetachedHandler keep(TS_Works.OnChange);
  if (!TS_Works.Tabs().empty()) TS_Works.SetTabIndex(0);
}

void TFormViewer::DaysChange(ui::Component* sender) {
  // Reaching the last day ends playback: Pause is shown down and Play greyed until the position
  // moves back.
  if (Days.Position() == Days.Max()) {
    SB_Pause.SetDown(true);
    SB_Play.SetEnabled(false);
    Timer.SetEnabled(false);
    FocusDays();
  } else {
    SB_Play.SetEnabled(true);
  }
  // The model is recoloured before the grid is filled, and companions are told last, after the
  // caption shows the new day.
  if (Model) Model->ColorDay(Days.Position(), CB_Show.Checked());
  FillWorksGrid();
  P_Btns.SetCaption(u"Day: " + IntToText(Days.Position()));
  // The timer passes the form, SetShowContours passes null and the checkbox passes itself, so only
  // the track bar's own change tells the other viewers.
  if (sender == &Days && NotifyOtherViewers) NotifyOtherViewers();
  SendDayToCompanions();
}

void TFormViewer::SetShowContours(bool on) {
  // The checkbox is set without running CB_ShowClick, which would toggle opacity and notify; the
  // null sender keeps other viewers untold.
  ui::DetachedHandler keep(CB_Show.OnClick);
  CB_Show.SetChecked(on);
  DaysChange(nullptr);
}

// ---- the form's own events ----

void TFormViewer::FormShow(ui::Component*) {
  // Without a model (the plug-in is being unloaded) the host is not called any more.
  if (!Model) return;
  const PluginRef handle = Model->PluginHandle;
  if (FirstShow) {
    // The hidden first showing after a model load: the size and the place over the 3D view.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    host::get_view_rect(handle, &left, &top, &right, &bottom);
    constexpr int kWidth = 600, kHeight = 230;
    // Centres the 600-wide window over the view: left 0 and right 1000 give x = 200. The sum is
    // taken in 64 bits so it cannot overflow.
    const int64_t x = (int64_t{right} + left - kWidth) / 2;
    SetBounds(static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), top, kWidth, kHeight);
    CurrentTab = 1;
    FirstShow = false;
    return;
  }
  const std::vector<WideString>& names = Model->ModelFolders;
  // With three or more folders the caption names the first, with two it names the second.
  if (names.size() >= 3)
    SetCaption(WideString(kViewerCaption) + u" [" + names[0] + u"]");
  else if (names.size() == 2)
    SetCaption(WideString(kViewerCaption) + u" [" + names[1] + u"]");
  else if (names.size() == 1)  // left by a failed import: no schedule to name
    SetCaption(kViewerCaption);
  ApplyHostColors();
  Model->ClearHostSelection();
  // A day count of 0 leaves the track bar's maximum as it was.
  if (Model->DayCount() != 0) Days.SetMax(Model->DayCount());
  ShowSelectionRange();
  Model->ColorDay(Days.Position(), CB_Show.Checked());
  FillWorksGrid();
  FillProjectTabs();
  SB_Play.SetEnabled(true);
}

void TFormViewer::FormClose(ui::Component*, ui::TCloseAction&) {
  // A closed viewer must not go on recolouring the model with no control in sight. Other
  // viewers are not told: closing one window is no pause of theirs.
  Timer.SetEnabled(false);
  // Shown down so that Play is needed to start again after the window reopens.
  SB_Pause.SetDown(true);
}

void TFormViewer::FormResize(ui::Component*) {
  // 24 leaves room for the scroll bar and the five grid lines; a wider scroll bar (a higher
  // DPI) takes more, so that the name column ends at the scroll bar and no part of the row
  // number column shows.
  const int reserve = std::max(24, SG_Works.VertScrollBarWidth() + (kColumns - 1) + 2);
  // One percent of the width left for the five sized columns; their shares add up to 100.
  const double a = (SG_Works.Width() - reserve) / 100.0;
  const double shares[] = {8, 22, 10, 10, 50};
  for (int col = 0; col < 5; ++col)
    SG_Works.SetColWidth(col, std::max(0, static_cast<int>(a * shares[col])));
}

// ---- playback ----

void TFormViewer::TimerTimer(ui::Component*) {
  // Each tick moves one day; DaysChange stops the timer once the position reaches the maximum.
  Days.SetPosition(Days.Position() + 1);
  DaysChange(this);
}

void TFormViewer::SB_SpeedClick(ui::Component*) {
  const struct {
    ui::TSpeedButton* button;
    unsigned interval;
  } speeds[] = {{&SB_02, 5000}, {&SB_05, 2000}, {&SB_10, 1000}, {&SB_20, 500}, {&SB_40, 250}};
  for (const auto& speed : speeds) {
    if (speed.button->Down()) {
      Timer.SetInterval(speed.interval);
      return;
    }
  }
}

void TFormViewer::SB_PlayClick(ui::Component* sender) {
  Timer.SetEnabled(true);
  if (Model) Model->ClearHostSelection();
  // Only a real click on Play tells the other viewers; a call on their behalf passes another
  // sender and does not echo back.
  if (sender == &SB_Play && NotifyOtherViewers) NotifyOtherViewers();
  FocusDays();
}

void TFormViewer::SB_PauseClick(ui::Component* sender) {
  Timer.SetEnabled(false);
  if (sender == &SB_Pause && NotifyOtherViewers) NotifyOtherViewers();
  FocusDays();
}

void TFormViewer::SB_ReplayClick(ui::Component* sender) {
  // Jumps back to day 0 and leaves playback paused; Play must be clicked to run again.
  Days.SetPosition(0);
  SB_Pause.SetDown(true);
  Timer.SetEnabled(false);
  FocusDays();
  if (sender == &SB_Replay && NotifyOtherViewers) NotifyOtherViewers();
}

void TFormViewer::CB_ShowClick(ui::Component*) {
  // The callback runs before the model is recoloured, so the new day is drawn with the toggled
  // opacity.
  if (ToggleOpacity) ToggleOpacity();
  DaysChange(&CB_Show);
}

// ---- the grid and the tabs ----

void TFormViewer::ApplyHostColors() {
  if (!Model) return;
  const PluginRef handle = Model->PluginHandle;
  const ui::TColor window = host::get_gui_color(handle, 1);
  SetColor(window);
  P_Btns.SetColor(window);
  P_Days.SetColor(window);
  P_Main.SetColor(window);
  SG_Works.SetColor(host::get_gui_color(handle, 6));
  SG_Works.FixedColor = host::get_gui_color(handle, 8);
  SG_Works.GradientStartColor = host::get_gui_color(handle, 11);
  SG_Works.GradientEndColor = host::get_gui_color(handle, 12);
  SG_Works.Invalidate();
}

void TFormViewer::ShowSelectionRange() {
  const int32_t start = DataModule ? DataModule->SelectionStartDay : 0;
  const int32_t finish = DataModule ? DataModule->SelectionFinishDay : 0;
  Days.SetSelection(start, finish);
  L_Start.SetCaption(u"Selection start: " + IntToText(start));
  L_Finish.SetCaption(u"Selection finish: " + IntToText(finish));
  // A selection of 0 to 0 counts as none, and both labels are hidden.
  const bool shown = start != 0 || finish != 0;
  L_Start.SetVisible(shown);
  L_Finish.SetVisible(shown);
}

void TFormViewer::ClearWorksGrid() {
  // Keeps the header and one blank row, so the grid never has fewer than two rows.
  SG_Works.ClearRows(1);
  SG_Works.SetRowCount(2);
  SG_Works.SetSelection({0, 1, kColumns - 1, 1});
}

void TFormViewer::FillWorksGrid() {
  ClearWorksGrid();
  listed_.clear();
  if (!Model) return;
  const PluginRef handle = Model->PluginHandle;
  host::update_progress_bar(handle, 0, kLoadingData, 0, nullptr);

  // Tab t covers rows offsets[t-1] up to offsets[t]-1 of Works; with offsets {0, 5, 12} tab 2
  // covers rows 5 to 11.
  const std::vector<int32_t>* offsets = &Model->ProjectWorkOffsets;
  const size_t tab = CurrentTab > 0 ? static_cast<size_t>(CurrentTab) : 0;
  if (tab > 0 && tab < offsets->size()) {
    const int64_t start = (*offsets)[tab - 1];
    const int64_t n = int64_t{(*offsets)[tab]} - start;
    const int32_t day = Days.Position();
    // Starts at 1, skipping each project's first row; in the example above rows 6 to 11 are
    // checked.
    for (int64_t i = 1; i < n; ++i) {
      const int64_t row = start + i;
      if (row >= 0 && static_cast<uint64_t>(row) < Model->Works.size()) {
        const TWorkRecord& work = Model->Works[static_cast<size_t>(row)];
        const int32_t v = DayValue(static_cast<size_t>(row), day);
        const int32_t prev = day == 0 ? v : DayValue(static_cast<size_t>(row), day - 1);
        // From the first day with progress up to and including the day the work finishes; a
        // reversed work counts down from 100 to 0.
        const bool listed = work.Reverse ? v != 100 && (prev != 0 || day == 0)
                                         : v != 0 && (prev != 100 || day == 0);
        if (listed) listed_.push_back(static_cast<int32_t>(i));
      }
      // The progress bar moves on every row checked, listed or not.
      host::update_progress_bar(handle, Percent(static_cast<uint64_t>(i + 1), static_cast<uint64_t>(n)),
                                kLoadingData, 0, nullptr);
    }

    if (!listed_.empty()) {
      SG_Works.SetRowCount(static_cast<int>(listed_.size()) + 1);
      for (size_t k = 0; k < listed_.size(); ++k) {
        const int32_t local = listed_[k];
        const size_t row = static_cast<size_t>(start + local);
        const TWorkRecord& work = Model->Works[row];
        const int r = static_cast<int>(k) + 1;
        // Packs today's progress with the work's colour into one value for the colour column.
        const uint32_t packed = PackAlphaColor(DayValue(row, day), work.Color);
        SG_Works.SetCell(0, r, Unsigned(work.Id));
        SG_Works.SetCell(1, r, work.Stage);
        SG_Works.SetCell(2, r, Unsigned(work.Code));
        SG_Works.SetCell(kColorColumn, r, IntToText(static_cast<int32_t>(packed)));
        SG_Works.SetCell(4, r, work.Name);
        // The index within the project, not the grid row, is kept for the double click.
        SG_Works.SetCell(kRowColumn, r, IntToText(local));
      }
    }
  }
  SG_Works.Invalidate();
  const int last = SG_Works.RowCount() - 1;
  // Selects the last row: the blank row when nothing is listed.
  SG_Works.SetSelection({0, last, kColumns - 1, last});
}

void TFormViewer::FillProjectTabs() {
  TS_Works.ClearTabs();
  const size_t n = Model ? Model->ModelFolders.size() : 0;
  // Folder 0 gets no tab; tab k names ModelFolders[k+1].
  for (size_t i = 1; i < n; ++i) TS_Works.AddTab(Model->ModelFolders[i]);
  if (n > 0) TS_Works.SetTabIndex(0);
}

void TFormViewer::TS_WorksChange(ui::Component*, int newTab, bool&) {
  CurrentTab = newTab + 1;
  if (!Model) return;
  const PluginRef handle = Model->PluginHandle;
  TS_Works.SetEnabled(false);
  host::show_progress_bar(handle, true, 0, kPleaseWait);
  // On an exception the progress bar is hidden and the tabs re-enabled before it is passed on, so
  // the window is not left locked.
  try {
    FillWorksGrid();
  } catch (...) {
    host::show_progress_bar(handle, false, 0, kPleaseWait);
    TS_Works.SetEnabled(true);
    throw;
  }
  host::show_progress_bar(handle, false, 0, kPleaseWait);
  TS_Works.SetEnabled(true);
}

void TFormViewer::SG_WorksDblClick(ui::Component*) {
  // A schedule read from an RZK file has no tasks table to open.
  if (Caption().find(u"[RZK]") != WideString::npos) return;
  // Reads the hidden index; a blank or unreadable cell gives 0.
  const int32_t row = ReadInt(SG_Works.Cell(kRowColumn, SG_Works.Row()), 0);
  // ShowWorksAt gets the project counted from 0 and the work's index within it.
  if (ShowWorksAt) ShowWorksAt(CurrentTab - 1, row);
}

void TFormViewer::SG_WorksDrawCell(ui::Component*, int col, int row, const ui::TRect& rect,
                                   ui::TGridDrawState, ui::TCanvas& canvas) {
  if (col == kRowColumn) {
    // The row numbers are for the double click, not for the eye: whatever of the column reaches
    // into view at the right edge stays blank instead of showing cut digits.
    canvas.FillRect(rect, row == 0 ? SG_Works.FixedColor : SG_Works.Color());
    return;
  }
  if (row == 0) {
    // The header text is centred; a column with an empty title draws nothing.
    if (col < 0 || col >= kColumns || !*kColumnTitles[col]) return;
    const ui::TFont& font = SG_Works.Font();
    const int width = canvas.TextWidth(kColumnTitles[col], font);
    canvas.TextOut(rect.Left + (rect.Width() - width) / 2, rect.Top + 4, kColumnTitles[col], font,
                   ui::clNone, &rect);
    return;
  }
  if (col != kColorColumn) return;
  const WideString& text = SG_Works.Cell(col, row);
  // The blank row has no colour text, so only listed works get a bar.
  if (text.empty()) return;  // the blank row of an empty list
  const TAlphaColor cell = UnpackAlphaColor(static_cast<uint32_t>(ReadInt(text, 0)));
  canvas.FillRect(rect, SG_Works.Color());
  canvas.FrameRect(rect, cell.Color);
  // The bar is clamped to 0..100 percent while the label shows the raw value; at 60 percent a
  // 47-pixel cell gets a 28-pixel bar.
  const int percent = std::clamp(cell.Alpha, 0, 100);
  ui::TRect bar = rect;
  bar.Right = rect.Left + static_cast<int>(rect.Width() * percent / 100.0);
  if (!bar.Empty()) canvas.FillRect(bar, cell.Color);
  ui::TFont font = SG_Works.Font();
  font.Bold = true;
  // The label takes a contrasting colour so it stays readable over the filled bar.
  font.Color = ContrastColor(cell.Color);
  const WideString label = IntToText(cell.Alpha) + u"%";
  const int width = canvas.TextWidth(label, font);
  canvas.TextOut(rect.Left + (rect.Width() - width) / 2, rect.Top + 2, label, font, ui::clNone,
                 &rect);
}
