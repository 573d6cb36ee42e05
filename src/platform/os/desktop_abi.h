// The desktop of top-level windows as a hosting program on POSIX can offer it to the plug-in.
// Windows has one desktop per session that every module of every process shares; on POSIX the
// stand-in host exports `korvex_desktop` so that its own windows (companion stand-ins, its reply
// windows) and the plug-in's forms live in one directory, as they would on Windows. Plain C types
// only: the host and the plug-in are separate modules with separate run-time state.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using KorvexWindowProc = std::intptr_t (*)(void* context, unsigned message, std::uintptr_t wParam,
                                           std::intptr_t lParam);

struct KorvexDesktopApi {
  std::uint32_t Size;  // sizeof(KorvexDesktopApi) of the host: later members may be absent
  // A new top-level window in front of the others; null on failure.
  void* (*Register)(const char16_t* className, const char16_t* title, KorvexWindowProc proc,
                    void* context);
  // Removes the window; a message it is handling finishes first, later sends answer 0.
  void (*Unregister)(void* window);
  // Writes at most capacity windows, front to back, and returns how many there are.
  std::size_t (*Windows)(void** out, std::size_t capacity);
  // Copies at most capacity - 1 units and a NUL; returns the whole length (0 for no window).
  std::size_t (*Title)(void* window, char16_t* out, std::size_t capacity);
  std::size_t (*ClassName)(void* window, char16_t* out, std::size_t capacity);
  void (*SetTitle)(void* window, const char16_t* title);
  int (*IsWindow)(void* window);
  // Runs the window's procedure before returning; 0 when the window is gone.
  std::intptr_t (*Send)(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  void (*PostQuit)(int exitCode);
};

// Exported by a hosting program that offers its desktop; looked up by name in the main program.
using KorvexDesktopEntry = const KorvexDesktopApi* (*)();
}
