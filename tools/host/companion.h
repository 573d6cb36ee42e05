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

  // The logging of one message (the window procedure calls it).
  void Received(std::uintptr_t wParam, std::uintptr_t kind, const void* data, std::uint32_t size);

 private:
  std::string className_;
  void* window_ = nullptr;
};

// Sends the viewer window (found by the text in its title) a copy-data message with the kind and
// the text followed by a NUL. False when no such window exists.
bool SendCopyDataToViewer(std::uintptr_t kind, const std::string& text, std::string& error);

std::string HexBytes(const void* data, std::size_t size);

}  // namespace hostapp
