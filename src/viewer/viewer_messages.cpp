// The viewer window as a message endpoint: other viewers keep it on their day and playback state,
// companion programs have an element highlighted, and other programs reload the schedule or
// show chosen works. Messages come from other processes: every value is checked before use.
#include <algorithm>
#include <cstdint>

#include "data/dt_mod_xml.h"
#include "model/project_model.h"
#include "platform/os/window_directory.h"
#include "viewer/companion_messages.h"
#include "viewer/form_viewer.h"

namespace {

// Two viewers answer each other's state messages until their days agree, which takes a few
// rounds. A peer that keeps answering with another day would otherwise nest sends until the
// stack runs out.
constexpr int kMaxNestedStates = 8;

constexpr uint32_t kHighlightKind = 1;

int32_t Low32(std::uintptr_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

void TFormViewer::SendStateTo(os::WindowHandle window) {
  if (window == nullptr || window == Handle()) return;
  os::SendWindowMessage(window, WM_VIEWER_STATE, SB_Play.Down() ? 1 : 0, Days.Position());
}

void TFormViewer::SendDayToCompanions() {
  if (!Model || Model->ModelFolders.empty()) return;
  SendDayToCompanionWindows(Model->ModelFolders[0], Days.Position());
}

void SendStateToOtherViewers(TFormViewer& form) {
  // The walk goes to the last window even when a send changes the list meanwhile.
  for (os::WindowHandle window : os::TopLevelWindows()) {
    if (os::WindowTitle(window).find(kViewerCaption) != WideString::npos) form.SendStateTo(window);
  }
}

int32_t TFormViewer::ShownWorkRow(int32_t workId) const {
  if (!Model || workId < 0) return -1;
  const std::vector<int32_t>& offsets = Model->ProjectWorkOffsets;
  if (CurrentTab < 1 || static_cast<size_t>(CurrentTab) >= offsets.size()) return -1;
  const int64_t start = offsets[CurrentTab - 1];
  const int64_t end = std::min<int64_t>(offsets[CurrentTab], static_cast<int64_t>(Model->Works.size()));
  int64_t local = 0;
  if (static_cast<size_t>(CurrentTab) + 1 == offsets.size()) {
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
  handled = true;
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
      if (stateDepth_ >= kMaxNestedStates) return 0;
      ++stateDepth_;
      struct Leave {
        int& depth;
        ~Leave() { --depth; }
      } leave{stateDepth_};
      Days.SetPosition(Low32(static_cast<std::uintptr_t>(lParam)));
      if (wParam == 1) {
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
      if (DataModule) DataModule->Reload();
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
    default:
      handled = false;
      return 0;
  }
}
