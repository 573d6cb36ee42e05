// The stand-in host's desktop on POSIX: a directory of top-level windows shared with the plug-in
// through the exported `korvex_desktop` (on Windows the real desktop plays this part). Sends are
// synchronous calls of the window's procedure, so handlers can nest as they do across processes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/os/desktop_abi.h"
#include "platform/wide.h"

namespace sim {

// Copies a text for the C interface: at most capacity - 1 units and a NUL; the whole length.
size_t CopyOutForAbi(const WideString& text, char16_t* out, size_t capacity);

class Desktop {
 public:
  using Handler = std::function<std::intptr_t(unsigned, std::uintptr_t, std::intptr_t)>;

  static Desktop& Instance();

  void* Register(const WideString& className, const WideString& title, Handler handler);
  void* RegisterRaw(const char16_t* className, const char16_t* title, KorvexWindowProc proc,
                    void* context);
  void Unregister(void* window);
  std::vector<void*> Windows() const;  // front to back
  bool IsWindow(void* window) const;
  WideString Title(void* window) const;
  WideString ClassName(void* window) const;
  void SetTitle(void* window, const WideString& title);
  std::intptr_t Send(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  // First window whose class and title equal the texts, letter case ignored (null = any).
  void* Find(const char16_t* className, const char16_t* title) const;

  void PostQuit(int exitCode) { quit_ = exitCode; }
  std::optional<int> TakeQuit() {
    auto q = quit_;
    quit_.reset();
    return q;
  }
  void Reset();

 private:
  struct Window {
    WideString ClassName, Title;
    Handler Proc;
    int Busy = 0;       // nesting depth of messages being handled
    bool Gone = false;  // unregistered while busy: freed when the last message ends
  };
  Window* Live(void* window) const;
  std::vector<std::unique_ptr<Window>> windows_;  // front first
  std::vector<std::unique_ptr<Window>> retired_;
  std::optional<int> quit_;
};

}  // namespace sim
