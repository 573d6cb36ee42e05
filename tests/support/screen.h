// Windows tests that judge what is really on the screen: grabs of the screen (under Wine the X
// server's pixels) beside the control's own drawing of its current state, and real input.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <vector>

namespace ui {
class TTabSet;
}

namespace testing_support {

// 32-bit pixels, rows top to bottom, 0x00RRGGBB.
struct Pixels {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Data;
  std::uint32_t At(int x, int y) const { return Data[static_cast<size_t>(y) * Width + x]; }
  bool operator==(const Pixels&) const = default;
};

// Runs the message loop for about `ms` milliseconds (painting included), and at least until the
// queue is empty once.
void PumpMessages(int ms = 150);
// The screen's pixels of a window's client area (BitBlt from the screen's device context).
Pixels GrabClientFromScreen(HWND window);
// The control's own drawing of its current state (WM_PRINTCLIENT), of the same size.
Pixels RenderClient(HWND window);
// Pixels that differ between two pictures of one size (all of them when the sizes differ).
int DifferentPixels(const Pixels& a, const Pixels& b);
// Puts a window above all others at a place, so that a grab of the screen sees it.
void BringToTop(HWND window, int left, int top);
// Real input: a click with the left button at a client point (posted, as the system would).
void PostClick(HWND window, int x, int y, bool doubleClick = false);
void PostKey(HWND window, WPARAM key);
// Clicks the tab set's right arrow until tab `index` is in view, then clicks that tab and pumps
// for `ms`. False when the tab never came into view.
bool ClickTabThroughArrows(ui::TTabSet& tabs, int index, int ms);
// The number of GDI and USER objects of this process (0 where the system does not count them).
unsigned GdiObjects();
unsigned UserObjects();
// The process's private bytes.
std::uint64_t PrivateBytes();
// Writes a picture as a binary PPM file (for a person to look at when a test fails).
void WritePpm(const Pixels& pixels, const char* path);

}  // namespace testing_support

#endif
