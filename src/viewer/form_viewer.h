// The 4D viewer window: a day track bar, the playback buttons and a grid of the works of one
// project that are under way on the shown day. Every day change recolours the host's model and
// tells the other viewer windows and the companion programs the day. The window is also a
// message endpoint for other programs (viewer_messages.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/os/os.h"
#include "platform/ui/ui.h"
#include "platform/wide.h"

class TProjectModel;
class TDtModXML;

// The messages the viewer window accepts beyond WM_COPYDATA.
enum : unsigned {
  WM_VIEWER_STATE = 0x0400 + 1,
  WM_VIEWER_RELOAD = 0x0400 + 2,
  WM_VIEWER_CLEARWORKS = 0x0400 + 3,
  WM_VIEWER_QUIT = 0x0400 + 4,
  WM_VIEWER_SHOWWORK = 0x0400 + 5,
};

// The caption by which other viewers and programs find the window.
inline constexpr const char16_t* kViewerCaption = u"Korvex 4D Viewer";

class TFormViewer : public ui::TForm {
 public:
  using TCallback = std::function<void()>;
  using TShowWorksAt = std::function<void(int32_t tab, int32_t row)>;

  // The model and the data module are not owned. The owner window is set afterwards with
  // SetParentWindow (the host's window).
  TFormViewer(TProjectModel* model, TDtModXML* dataModule, TCallback notifyOtherViewers,
              TCallback toggleOpacity, TShowWorksAt showWorksAt);
  ~TFormViewer() override;

  // ---- components (parents before their children) ----
  ui::TImageList IL_Buttons;
  ui::TPanel P_Days;
  ui::TTrackBar Days;
  ui::TPanel P_Btns;
  ui::TSpeedButton SB_02, SB_05, SB_10, SB_20, SB_40;
  ui::TLabel L_Start, L_Finish;
  ui::TCheckBox CB_Show;
  ui::TSpeedButton SB_Play, SB_Pause, SB_Replay;
  ui::TPanel P_Main;
  ui::TStringGrid SG_Works;
  ui::TTabSet TS_Works;
  ui::TTimer Timer;

  // ---- members ----
  TProjectModel* Model;
  TDtModXML* DataModule;
  TCallback NotifyOtherViewers;
  TCallback ToggleOpacity;
  TShowWorksAt ShowWorksAt;
  bool FirstShow = true;
  uint8_t NextShowKey = 1;
  int32_t CurrentTab = 1;  // 1-based project whose works the grid lists

  // ---- entry points of the shell ----
  void ResetViewer();
  // Recolours the model for the shown day and lists its works; sender null redraws the day.
  void DaysChange(ui::Component* sender);
  void SetShowContours(bool on);
  // Sends the playback state to another viewer window (never to this one).
  void SendStateTo(os::WindowHandle window);
  // The day message to the companion programs showing this schedule.
  void SendDayToCompanions();
  // A message sent to the window; handled is false for messages the window leaves alone.
  std::intptr_t WndProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                        bool& handled);

  // ---- event handlers (the components' events and the form's own) ----
  void FormShow(ui::Component* sender);
  void FormClose(ui::Component* sender, ui::TCloseAction& action);
  void FormResize(ui::Component* sender);
  void TimerTimer(ui::Component* sender);
  void SB_SpeedClick(ui::Component* sender);
  void SB_PlayClick(ui::Component* sender);
  void SB_PauseClick(ui::Component* sender);
  void SB_ReplayClick(ui::Component* sender);
  void CB_ShowClick(ui::Component* sender);
  void TS_WorksChange(ui::Component* sender, int newTab, bool& allowChange);
  void SG_WorksDblClick(ui::Component* sender);
  void SG_WorksDrawCell(ui::Component* sender, int col, int row, const ui::TRect& rect,
                        ui::TGridDrawState state, ui::TCanvas& canvas);

  // ---- helpers ----
  void ApplyHostColors();
  void ShowSelectionRange();
  void FillWorksGrid();
  void ClearWorksGrid();
  void FillProjectTabs();
  // Back to the first project, without refilling: the schedule is being replaced.
  void ResetProjectTab();
  // WM_VIEWER_RELOAD's reading: the schedule again from its first file, by the reader that
  // opened it (an RZK file as an RZK file).
  void ReloadSchedule();
  // Global row of the work with this ID in the project the grid lists; -1 when there is none.
  int32_t ShownWorkRow(int32_t workId) const;

 private:
  // Progress of a row on a day, 0 where the lists do not reach.
  int32_t DayValue(size_t row, int32_t day) const;
  void FocusDays();

  std::vector<int32_t> listed_;  // local rows listed by the last FillWorksGrid (reused)
  int messageDepth_ = 0;         // accepted messages being handled, nested
  std::optional<bool> echoPlaying_;  // while a state message is taken over: its playback state
  uint64_t dayRound_ = 0;        // rounds of day messages begun, nested ones included
};

// The walk of the shell's NotifyOtherViewers: every top-level window whose title contains the
// viewer's caption gets the form's playback state (the form skips its own window).
void SendStateToOtherViewers(TFormViewer& form);
