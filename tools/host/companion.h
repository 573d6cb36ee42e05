// Stand-ins for the companion desktop programs: a top-level window of a given class and title
// that logs every copy-data message it receives (wParam, dwData, the bytes in hex), and a sender
// of the highlight request to the viewer window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostapp {

class CompanionWindow {
 public:
  CompanionWindow(const std::string& className, const std::string& title);
  ~CompanionWindow();
  CompanionWindow(const CompanionWindow&) = delete;
  CompanionWindow& operator=(const CompanionWindow&) = delete;

  bool Valid() const { return window_ != nullptr; }
  const std::string& ClassName() const { return className_; }
  // One line per message received: "wParam W dwData D bytes HEX".
  std::vector<std::string> Log;

  // The logging of one message (the window procedure calls it), then the answer, if any.
  void Received(std::uintptr_t wParam, std::uintptr_t kind, const void* data, std::uint32_t size);

  // A companion that answers every message it receives with one message to the viewer window,
  // sent from inside the receipt (as a misbehaving program would): a viewer message number
  // (1025..1029) with its two values, or 74 for a highlight request of `AnswerText`.
  unsigned AnswerMessage = 0;
  std::uintptr_t AnswerWParam = 0;
  std::intptr_t AnswerLParam = 0;
  std::string AnswerText;
  int Answers = 0;
  int AnswerNesting = 0;       // answers being sent now, one inside the other
  int DeepestAnswerNesting = 0;

 private:
  std::string className_;
  void* window_ = nullptr;
};

// Sends the viewer window (found by the text in its title) a copy-data message with the kind and
// the text followed by a NUL. False when no such window exists.
bool SendCopyDataToViewer(std::uintptr_t kind, const std::string& text, std::string& error);

std::string HexBytes(const void* data, std::size_t size);

// The viewer windows on the desktop (found by the text in their titles), front to back; the
// plug-in keeps a hidden one from the model's load until the user opens it.
std::vector<void*> ViewerWindows(bool visibleOnly);

// Sends a message to the viewer window (found by the text in its title); false when none exists.
bool SendToViewer(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace hostapp
