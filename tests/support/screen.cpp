/*
 * Captures a window's client area either from the screen or from the control's own WM_PRINTCLIENT
 * drawing, each into the same kind of 32-bit top-down DIB, so the two pictures can be compared
 * pixel for pixel with DifferentPixels. The input helpers only post mouse and key messages;
 * PumpMessages is what dispatches them, and ClickTabThroughArrows combines both to scroll a tab
 * set until a tab shows. The GDI, USER and memory counters serve leak checks, and WritePpm saves a
 * picture for inspection.
 */
#ifdef _WIN32
#include "support/screen.h"

#include "platform/ui/ui.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>

namespace testing_support {

namespace {

// A 32-bit top-down DIB section selected into a memory DC, freed at the end of the scope.
struct DibDc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
  int width, height;
  DibDc(int w, int h) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 of bits is the top row, which is the row
    // order Pixels uses.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    dc = ::CreateCompatibleDC(screen);
    bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    // Drawing into dc now lands in bits; the previous object is kept so the destructor can select
    // it back before deleting the bitmap.
    old = ::SelectObject(dc, bitmap);
  }
  ~DibDc() {
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  Pixels Take() const {
    ::GdiFlush();
    Pixels p;
    p.Width = width;
    p.Height = height;
    const auto* data = static_cast<const std::uint32_t*>(bits);
    p.Data.assign(data, data + static_cast<size_t>(width) * height);
    // The top byte is cleared because the capture paths may leave any value there; 0xFF336699 and
    // 0x00336699 both become 0x00336699 and compare equal.
    for (std::uint32_t& v : p.Data) v &= 0xFFFFFF;
    return p;
  }
};

}  // namespace

void PumpMessages(int ms) {
  // Unsigned subtraction of tick counts still gives the elapsed time when the counter wraps.
  const DWORD start = ::GetTickCount();
  MSG message;
  // A do-while drains the queue once even when ms is 0 or negative.
  do {
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(10);
  } while (::GetTickCount() - start < static_cast<DWORD>(ms));
}

Pixels GrabClientFromScreen(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  // The client rectangle starts at 0,0, so right and bottom are the width and height.
  DibDc target(client.right, client.bottom);
  HDC screen = ::GetDC(nullptr);
  ::BitBlt(target.dc, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
  ::ReleaseDC(nullptr, screen);
  return target.Take();
}

Pixels RenderClient(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  DibDc target(client.right, client.bottom);
  ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target.dc), PRF_CLIENT);
  return target.Take();
}

int DifferentPixels(const Pixels& a, const Pixels& b) {
  if (a.Width != b.Width || a.Height != b.Height)
    return std::max(a.Width * a.Height, b.Width * b.Height);
  int n = 0;
  for (size_t i = 0; i < a.Data.size(); ++i) n += a.Data[i] != b.Data[i];
  return n;
}

void BringToTop(HWND window, int left, int top) {
  ::SetWindowPos(window, HWND_TOPMOST, left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void PostClick(HWND window, int x, int y, bool doubleClick) {
  const LPARAM at = MAKELPARAM(x, y);
  ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(window, WM_LBUTTONUP, 0, at);
  // A double click follows the first click with WM_LBUTTONDBLCLK and a second WM_LBUTTONUP, the
  // order the system itself sends.
  if (!doubleClick) return;
  ::PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::PostMessageW(window, WM_LBUTTONUP, 0, at);
}

bool ClickTabThroughArrows(ui::TTabSet& tabs, int index, int ms) {
  HWND window = static_cast<HWND>(tabs.NativeHandle());
  const ui::TRect right = tabs.ScrollArrowRect(true);
  // Up to 80 clicks on the right arrow, each followed by a 10 ms pump, stopping as soon as the
  // tab's rectangle is no longer empty.
  for (int i = 0; i < 80 && tabs.TabRect(index).Empty(); ++i) {
    PostClick(window, (right.Left + right.Right) / 2, (right.Top + right.Bottom) / 2);
    PumpMessages(10);
  }
  const ui::TRect tab = tabs.TabRect(index);
  if (tab.Empty()) return false;
  PostClick(window, (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
  PumpMessages(ms);
  return true;
}

void PostKey(HWND window, WPARAM key) {
  ::PostMessageW(window, WM_KEYDOWN, key, 1);
  ::PostMessageW(window, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

unsigned GdiObjects() { return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS); }
unsigned UserObjects() { return ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS); }

std::uint64_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return 0;
  // Wine leaves the private bytes at 0: the pagefile usage (the same on Windows), else the
  // working set.
  if (counters.PrivateUsage) return counters.PrivateUsage;
  if (counters.PagefileUsage) return counters.PagefileUsage;
  return counters.WorkingSetSize;
}

void WritePpm(const Pixels& pixels, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return;
  // A P6 header holds width, height and a maximum of 255, followed by raw RGB triples, three bytes
  // per pixel.
  std::fprintf(out, "P6\n%d %d\n255\n", pixels.Width, pixels.Height);
  for (std::uint32_t v : pixels.Data) {
    // Shifting and truncating to a byte picks each channel: 0x00336699 gives 0x33, 0x66, 0x99.
    const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
}

}  // namespace testing_support
#endif
