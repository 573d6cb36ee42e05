// korvex-companion: a stand-in for one of the companion desktop programs. It shows a top-level
// window of the given class and title, prints every copy-data message it receives (wParam, dwData
// and the bytes in hex) as it arrives, and can ask the viewer to highlight an element.
//   korvex-companion CLASS TITLE [--seconds N] [--highlight GUID] [--answer MESSAGE]
// --answer makes it answer every message it receives, from inside the receipt, with one message
// to the viewer: state (playing, day 1), reload, clearworks, showwork (work 3, red), quit or
// highlight (of the --highlight GUID, else an unknown one).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "companion.h"
#include "plugin_loader.h"

using namespace hostapp;

int main(int argc, char** argv) {
  const std::vector<std::string> args = Arguments(argc, argv);
  if (args.size() < 3) {
    Err("usage: korvex-companion CLASS TITLE [--seconds N] [--highlight GUID] [--answer MESSAGE]\n");
    return 2;
  }
  long seconds = 30;
  std::string highlight, answer;
  for (size_t i = 3; i + 1 < args.size(); i += 2) {
    if (args[i] == "--seconds") seconds = std::strtol(args[i + 1].c_str(), nullptr, 10);
    else if (args[i] == "--highlight") highlight = args[i + 1];
    else if (args[i] == "--answer") answer = args[i + 1];
  }
  const struct {
    const char* name;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  } kAnswers[] = {{"state", 1025, 1, 1},      {"reload", 1026, 0, 0}, {"clearworks", 1027, 0, 0},
                  {"quit", 1028, 0, 0},       {"showwork", 1029, 3, 0x640000FF},
                  {"highlight", WM_COPYDATA, 0, 0}};
  if (seconds <= 0 || seconds > 3600) seconds = 30;

  CompanionWindow window(args[1], args[2]);
  if (!window.Valid()) {
    Err("korvex-companion: cannot make the window\n");
    return 2;
  }
  for (const auto& a : kAnswers) {
    if (answer != a.name) continue;
    window.AnswerMessage = a.message;
    window.AnswerWParam = a.wParam;
    window.AnswerLParam = a.lParam;
    window.AnswerText = highlight.empty() ? "0000000000000000000000" : highlight;
    highlight.clear();
  }
  if (!answer.empty() && window.AnswerMessage == 0) {
    Err("korvex-companion: no answer " + answer + "\n");
    return 2;
  }
  Out("companion " + args[1] + " ready\n");
  if (!highlight.empty()) {
    std::string error;
    if (!SendCopyDataToViewer(1, highlight, error)) Err("korvex-companion: " + error + "\n");
    else Out("highlight sent: " + highlight + "\n");
  }
  size_t printed = 0;
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    for (; printed < window.Log.size(); ++printed) Out(window.Log[printed] + "\n");
  }
  if (window.AnswerMessage)
    Out("answers sent: " + std::to_string(window.Answers) + ", deepest nesting " +
        std::to_string(window.DeepestAnswerNesting) + "\n");
  return 0;
}
