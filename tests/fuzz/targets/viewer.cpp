// A viewer holding a loaded schedule, beside companion windows and another viewer that answer
// what it sends, driven through a sequence of the five viewer messages, copy-data records, day
// changes, playback, imports, reloads and files that change between two steps. Each input byte
// picks a step; the bytes after it give the step's values.
//
// The answering peers count how deeply their answers nest: a chain of answers deeper than the
// viewer may ever nest is a fault (abort), as is anything the sanitizers see.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "fuzz_target.h"
#include "model/project_model.h"
#include "platform/os/window_directory.h"
#include "viewer/form_viewer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSteps = 48;       // steps of one input
constexpr int kMaxAnswers = 96;        // answers of all peers during one input
constexpr int kMaxAnswerNesting = 24;  // answers inside answers; more means unbounded nesting

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Next32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Next();
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The workspace's schedule files as they were first found: an input may change or remove them,
// and the next input starts from these again.
struct Originals {
  std::vector<std::pair<fs::path, std::string>> files;
  Originals() {
    for (const char* name : {"Base7/Tower/Tower.xml", "Base7/Tower/Tower.rzk",
                             "Base7/Site/DATA/Joint/Joint.xml", "Base7/Site/DATA/Joint/Joint.rzk"}) {
      const fs::path path = fuzz::WorkspaceFile(name);
      files.emplace_back(path, Read(path));
    }
  }
  void Restore() const {
    for (const auto& [path, bytes] : files) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
  }
};

// What a peer answers with, for each message it gets from the viewer.
enum class TAnswer : uint8_t { None, State, Reload, ClearWorks, ShowWork, Quit, Highlight, Reset, Count };

struct TRun;

struct TPeer {
  TRun* run = nullptr;
  os::WindowHandle window = nullptr;
  TAnswer answer = TAnswer::None;
  uint32_t value = 0;  // the answer's value (day, work ID, colour)
  int nesting = 0;
  std::intptr_t Receive(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
};

struct TRun {
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  std::unique_ptr<TFormViewer> form;
  std::vector<std::unique_ptr<TPeer>> peers;
  int answers = 0;

  TRun() {
    form = std::make_unique<TFormViewer>(
        &model, &data, [this] { if (form) SendStateToOtherViewers(*form); }, [] {},
        [](int32_t, int32_t) {});
  }
  ~TRun() {
    for (const auto& peer : peers) os::UnregisterWindow(peer->window);
    form.reset();
  }
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return os::SendWindowMessage(form->Handle(), message, wParam, lParam);
  }
  void SendCopy(std::uintptr_t kind, const std::string& bytes) {
    os::CopyDataRecord record;
    record.Kind = kind;
    record.Size = static_cast<uint32_t>(bytes.size());
    record.Data = bytes.data();
    Send(os::kCopyDataMessage, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  void Import(uint8_t which) {
    form->ResetViewer();
    model.ClearProject();
    switch (which % 4) {
      case 0: data.LoadProjectXml(fuzz::WidePath(fuzz::WorkspaceFile("Base7/Tower/Tower.xml")), 0); break;
      case 1: data.LoadProjectXml(fuzz::WidePath(fuzz::WorkspaceFile("Base7/Site/DATA/Joint/Joint.xml")), which / 4 % 4); break;
      case 2: data.OpenRzkFile(fuzz::WidePath(fuzz::WorkspaceFile("Base7/Tower/Tower.rzk"))); break;
      default: data.LoadProjectXml(fuzz::WidePath(fuzz::WorkspaceFile("Base7/Tower/Missing.xml")), 0); break;
    }
    if (form->Visible()) {
      form->Close();
      form->Show();
    }
  }
};

std::intptr_t TPeer::Receive(unsigned message, std::uintptr_t, std::intptr_t) {
  if (message != os::kCopyDataMessage && message != WM_VIEWER_STATE) return 0;
  if (answer == TAnswer::None || run->answers >= kMaxAnswers || !run->form) return 0;
  ++run->answers;
  if (++nesting > kMaxAnswerNesting) std::abort();  // the viewer nests without end
  static const std::string guid = "2O2Fr$t4X7Zf8NOew3FLOH";
  switch (answer) {
    case TAnswer::State: run->Send(WM_VIEWER_STATE, value & 1, static_cast<int32_t>(value >> 1) % 40 + run->answers % 2); break;
    case TAnswer::Reload: run->Send(WM_VIEWER_RELOAD, 0, 0); break;
    case TAnswer::ClearWorks: run->Send(WM_VIEWER_CLEARWORKS, 0, 0); break;
    case TAnswer::ShowWork: run->Send(WM_VIEWER_SHOWWORK, value % 16, static_cast<std::intptr_t>(value)); break;
    case TAnswer::Quit: run->Send(WM_VIEWER_QUIT, 0, 0); break;
    case TAnswer::Highlight: run->SendCopy(1, guid); break;
    case TAnswer::Reset: run->SendCopy(0, ""); break;
    default: break;
  }
  --nesting;
  return 0;
}

}  // namespace

KORVEX_FUZZ_TARGET(viewer) {
  fuzz::InitOnce();
  static const Originals originals;
  originals.Restore();
  fuzz::ResetHostWithFixtureModel();
  Bytes in(data, size);
  {
    TRun run;
    run.model.LoadSettings();
    run.model.GatherAll();
    // The four companions of the tower's schedule (the third never names it) and another viewer.
    const std::pair<const char16_t*, const char16_t*> windows[] = {
        {u"GravelFrame", u"Gravel - Tower.M2"}, {u"OspreyFrame", u"Osprey [Tower.M2] RZK"},
        {u"HalyardFrame", u"Brindlecote"},       {u"MarlinFrame", u"Marlin Joint Tower.M2"},
        {u"TOtherViewer", u"Korvex 4D Viewer [peer]"}};
    for (const auto& [className, title] : windows) {
      auto peer = std::make_unique<TPeer>();
      TPeer* self = peer.get();
      peer->run = &run;
      peer->window = os::RegisterWindow(className, title, [self](unsigned m, std::uintptr_t w, std::intptr_t l) {
        return self->Receive(m, w, l);
      });
      run.peers.push_back(std::move(peer));
    }
    run.Import(0);
    run.form->ResetViewer();
    run.form->Show();
    run.form->Hide();
    run.form->Show();

    for (size_t step = 0; step < kMaxSteps && in.More(); ++step) {
      TFormViewer& f = *run.form;
      switch (in.Next() % 16) {
        case 0: {  // a peer's answer from now on
          TPeer& peer = *run.peers[in.Next() % run.peers.size()];
          peer.answer = static_cast<TAnswer>(in.Next() % static_cast<uint8_t>(TAnswer::Count));
          peer.value = in.Next32();
          break;
        }
        case 1: {
          const std::uintptr_t playing = in.Next() % 3;
          run.Send(WM_VIEWER_STATE, playing, static_cast<int8_t>(in.Next()));
          break;
        }
        case 2: run.Send(WM_VIEWER_RELOAD, 0, 0); break;
        case 3: run.Send(WM_VIEWER_CLEARWORKS, 0, 0); break;
        case 4: {
          const std::uintptr_t id = in.Next() % 20;
          run.Send(WM_VIEWER_SHOWWORK, id, static_cast<std::intptr_t>(in.Next32()));
          break;
        }
        case 5: run.Send(WM_VIEWER_QUIT, 0, 0); break;
        case 6: {  // a copy-data record of any kind and bytes, the count taken at its word
          const std::uintptr_t kind = in.Next() % 3;
          std::string bytes(in.Next() % 32, '\0');
          for (char& c : bytes) c = static_cast<char>(in.Next());
          run.SendCopy(kind, bytes);
          break;
        }
        case 7: f.Days.UserSetPosition(static_cast<int8_t>(in.Next())); break;
        case 8: {
          const int ticks = in.Next() % 8;
          for (int i = 0; i < ticks && run.form; ++i) f.Timer.Tick();
          break;
        }
        case 9:
          switch (in.Next() % 4) {
            case 0: if (f.SB_Play.Enabled()) f.SB_Play.Click(); break;
            case 1: f.SB_Pause.Click(); break;
            case 2: f.SB_Replay.Click(); break;
            default: f.CB_Show.Click(); break;
          }
          break;
        case 10: run.Import(in.Next()); break;
        case 11: {  // the schedule's files change on disk between two steps
          const auto& [path, bytes] = originals.files[in.Next() % originals.files.size()];
          switch (in.Next() % 3) {
            case 0: fs::remove(path); break;
            case 1: {
              std::ofstream out(path, std::ios::binary | std::ios::trunc);
              out << bytes.substr(0, bytes.size() * in.Next() / 256);
              break;
            }
            default: {
              std::ofstream out(path, std::ios::binary | std::ios::trunc);
              out << bytes;
              break;
            }
          }
          break;
        }
        case 12:
          if (f.Visible()) f.Close();
          else f.Show();
          break;
        case 13: {
          const int tabs = static_cast<int>(f.TS_Works.Tabs().size());
          if (tabs > 0) f.TS_Works.ClickTab(in.Next() % tabs);
          break;
        }
        case 14: f.SetShowContours(in.Next() & 1); break;
        default: {  // what the shell does after an import and on a model load
          f.ResetViewer();
          f.DaysChange(nullptr);
          break;
        }
      }
      int code = 0;
      os::TakeQuitRequest(code);
    }
  }
  int code = 0;
  os::TakeQuitRequest(code);
  originals.Restore();
  return 0;
}
