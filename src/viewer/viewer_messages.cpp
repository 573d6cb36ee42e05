// The viewer window as a message endpoint: other viewers keep it on their day and playback state,
// companion programs have an element highlighted, and other programs reload the schedule or
// show chosen works. Messages come from other processes: every value is checked before use.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/project_model.h"
#include "platform/os/window_directory.h"
#include "viewer/companion_messages.h"
#include "viewer/form_viewer.h"

namespace {

// A handler sends messages itself (the day to the companions, the state to other viewers), and a
// peer may answer each with another message that arrives inside that send. Two viewers agreeing
// on a day take a few such rounds; a peer that answers every message would otherwise nest
// handlers until the stack runs out. Deeper messages are dropped: the handlers already running
// have told every peer the state they end in.
constexpr int kMaxNestedMessages = 8;

constexpr uint32_t kHighlightKind = 1;

int32_t Low32(std::uintptr_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool IsAcceptedMessage(unsigned message) {
  switch (message) {
    case os::kCopyDataMessage:
    case WM_VIEWER_STATE:
    case WM_VIEWER_RELOAD:
    case WM_VIEWER_CLEARWORKS:
    case WM_VIEWER_QUIT:
    case WM_VIEWER_SHOWWORK:
      return true;
    default:
      return false;
  }
}

// A schedule opened from an RZK file alone names "RZK" as its database and its model.
bool OpenedFromRzk(const TProjectModel& model) {
  return !model.DatabaseFiles.empty() && model.DatabaseFiles.front() == u"RZK" &&
         !model.ModelFolders.empty() && model.ModelFolders.front() == u"RZK";
}

}  // namespace

void TFormViewer::SendStateTo(os::WindowHandle window) {
  if (window == nullptr || window == Handle()) return;
  const bool playing = echoPlaying_.value_or(SB_Play.Down());
  os::SendWindowMessage(window, WM_VIEWER_STATE, playing ? 1 : 0, Days.Position());
}

void TFormViewer::SendDayToCompanions() {
  // A message handled inside one of the sends may redraw the day, reload or clear the schedule.
  // The redraw that follows tells the companions itself; the rest of this round would only
  // tell them a day or a schedule that may be gone.
  const uint64_t round = ++dayRound_;
  if (!Model || Model->ModelFolders.empty()) return;
  // A copy: the model's list may be emptied while the title of the next companion is compared.
  const WideString name = Model->ModelFolders.front();
  SendDayToCompanionWindows(name, Days.Position(), [this, round] { return dayRound_ == round; });
}

void SendStateToOtherViewers(TFormViewer& form) {
  // The walk goes to the last window even when a send changes the list meanwhile: it walks a
  // copy, and a window closed meanwhile is no longer found by the send.
  const std::vector<os::WindowHandle> windows = os::TopLevelWindows();
  for (os::WindowHandle window : windows) {
    if (os::WindowTitle(window).find(kViewerCaption) != WideString::npos) form.SendStateTo(window);
  }
}

void TFormViewer::ReloadSchedule() {
  if (!DataModule || !Model) return;
  if (!OpenedFromRzk(*Model)) {
    DataModule->Reload();
    return;
  }
  const WideString path = Model->ProjectFiles.empty() ? WideString() : Model->ProjectFiles.front();
  Model->ClearProject();
  DataModule->OpenRzkFile(path);
}

int32_t TFormViewer::ShownWorkRow(int32_t workId) const {
  if (!Model || workId < 0) return -1;
  const std::vector<int32_t>& offsets = Model->ProjectWorkOffsets;
  int32_t tab = CurrentTab;
  // A schedule of one project has one place to look, whatever tab the window last showed.
  if (offsets.size() == 2) tab = 1;
  if (tab < 1 || static_cast<size_t>(tab) >= offsets.size()) return -1;
  const int64_t start = offsets[tab - 1];
  const int64_t end = std::min<int64_t>(offsets[tab], static_cast<int64_t>(Model->Works.size()));
  int64_t local = 0;
  if (static_cast<size_t>(tab) + 1 == offsets.size()) {
    // The project read last: the loader's table of IDs answers, as it does for the import.
    if (static_cast<size_t>(workId) >= Model->WorkRowById.size()) return -1;
    local = Model->GetWorkRowById(workId);
  } else {
    // The table of IDs belongs to the last project read; the IDs of an earlier one are found
    // among its own works, the last of equal IDs winning as in that table.
    for (int64_t row = end - 1; row > start; --row) {
      if (Model->Works[static_cast<size_t>(row)].Id == workId) {
        local = row - start;
        break;
      }
    }
  }
  // Local row 0 is the pseudo-work: an ID that leads there names no work.
  if (local < 1 || start + local >= end) return -1;
  return static_cast<int32_t>(start + local);
}

std::intptr_t TFormViewer::WndProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                   bool& handled) {
  handled = IsAcceptedMessage(message);
  if (!handled) return 0;
  if (messageDepth_ >= kMaxNestedMessages) return 0;
  ++messageDepth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{messageDepth_};
  switch (message) {
    case os::kCopyDataMessage: {
      const auto* record = reinterpret_cast<const os::CopyDataRecord*>(lParam);
      if (!record || !Model) return 0;
      const WideString text = CopyDataText(record->Data, record->Size);
      if (static_cast<uint32_t>(record->Kind) == kHighlightKind)
        Model->HighlightObject(text);
      else if (CB_Show.Checked())
        Model->ColorDay(0, true);
      else
        Model->RestoreDefaultColors();
      return 0;
    }
    case WM_VIEWER_STATE: {
      const bool playing = wParam == 1;
      {
        // The day change tells the other viewers this window's state, which is by then the one
        // it takes over, not the one it leaves: echoing the old state back would make two
        // viewers in different states swap them at every step.
        const std::optional<bool> outer = echoPlaying_;
        echoPlaying_ = playing;
        struct Restore {
          std::optional<bool>& echo;
          std::optional<bool> value;
          ~Restore() { echo = value; }
        } restore{echoPlaying_, outer};
        Days.SetPosition(Low32(static_cast<std::uintptr_t>(lParam)));
      }
      if (playing) {
        SB_Play.SetDown(true);
        Timer.SetEnabled(true);
        if (Model) Model->ClearHostSelection();
      } else {
        SB_Pause.SetDown(true);
        Timer.SetEnabled(false);
      }
      FocusDays();
      return 0;
    }
    case WM_VIEWER_RELOAD: {
      ReloadSchedule();
      // The reloaded schedule may hold other projects than the tab named.
      {
        ui::DetachedHandler keep(TS_Works.OnChange);
        if (Visible()) FillProjectTabs();
      }
      ResetProjectTab();
      Days.SetMax(Model ? Model->DayCount() : 0);
      ShowSelectionRange();
      DaysChange(nullptr);
      return 0;
    }
    case WM_VIEWER_CLEARWORKS: {
      if (Model) {
        for (size_t r = 1; r < Model->Works.size(); ++r) {
          TWorkRecord work = Model->GetWork(static_cast<int32_t>(r));
          work.Color = 0xFFFFFF;
          work.Opacity = 5;
          Model->SetWork(static_cast<int32_t>(r), work);
          if (r < Model->DayValues.size() && !Model->DayValues[r].empty())
            Model->SetDayValue(static_cast<int32_t>(r), 0, 0);
        }
      }
      DaysChange(nullptr);
      NextShowKey = 1;
      return 0;
    }
    case WM_VIEWER_QUIT:
      os::PostQuit(0);
      return 0;
    case WM_VIEWER_SHOWWORK: {
      Days.SetPosition(0);
      const int32_t row = ShownWorkRow(Low32(wParam));
      if (row < 0) return 0;
      const uint32_t value = static_cast<uint32_t>(lParam);
      TWorkRecord work = Model->GetWork(row);
      work.Color = static_cast<int32_t>(value & 0x00FFFFFF);
      work.Opacity = static_cast<uint8_t>(value >> 24);
      work.Show = true;
      Model->SetWork(row, work);
      if (static_cast<size_t>(row) < Model->DayValues.size() && !Model->DayValues[row].empty())
        Model->SetDayValue(row, 0, 100);
      // The chosen works go ahead of every other work of their objects; the first one shown
      // after a clear gets the larger key and so wins where chosen works share an element.
      const int32_t key = NextShowKey;
      for (TProjectModel::TaskList& tasks : Model->ObjectTasks) {
        auto task = std::find_if(tasks.begin(), tasks.end(),
                                 [row](const TObjectTask& t) { return t.Row == row; });
        if (task == tasks.end()) continue;
        task->Key = key;
        std::stable_sort(tasks.begin(), tasks.end(), [](const TObjectTask& a, const TObjectTask& b) {
          return static_cast<uint32_t>(a.Key) < static_cast<uint32_t>(b.Key);
        });
      }
      DaysChange(nullptr);
      NextShowKey = 0;
      return 0;
    }
  }
  return 0;
}
