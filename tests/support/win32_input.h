// Real input for the Windows build's window tests: messages posted to a control and run through
// the message loop, the key state that Windows' controls read for Ctrl and Shift, the clipboard,
// and pictures of the real screen (the screen's device context, not a redrawing of ours).
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win32_input {

inline void Pump() {
  MSG message;
  for (int round = 0; round < 3; ++round) {
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(5);
  }
}

// Runs the message loop for a while (timers fire in it).
inline void PumpFor(DWORD milliseconds) {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < milliseconds) Pump();
}

inline void Post(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  ::PostMessageW(window, message, wParam, lParam);
  Pump();
}

// Ctrl and Shift as the thread's keyboard state has them (what GetKeyState reads).
inline void HoldKeys(bool ctrl, bool shift) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
  keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

inline void Key(HWND window, WPARAM key, bool ctrl = false, bool shift = false) {
  HoldKeys(ctrl, shift);
  ::PostMessageW(window, WM_KEYDOWN, key, 1);
  ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
  Pump();
  HoldKeys(false, false);
}

// Each UTF-16 unit as the WM_CHAR that TranslateMessage would make of the keys.
inline void Type(HWND window, const std::u16string& text) {
  for (char16_t unit : text) ::PostMessageW(window, WM_CHAR, unit, 1);
  Pump();
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

inline void Click(HWND window, POINT client, WPARAM keys = 0) {
  Post(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(client.x, client.y));
  Post(window, WM_LBUTTONUP, keys, At(client.x, client.y));
}

// A click of the real mouse at a point of the screen (through the system's input queue, so it
// reaches whatever window is there, its frame and scroll bars included).
inline void ClickScreen(POINT point) {
  ::SetCursorPos(point.x, point.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, input, sizeof(INPUT));
  Pump();
}

// The real mouse: moved to a point of the screen, with a button pressed or released there.
inline void Mouse(POINT point, DWORD buttons = 0) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((point.x * 65535LL + width / 2) / (width - 1));
  input.mi.dy = static_cast<LONG>((point.y * 65535LL + height / 2) / (height - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
  ::SendInput(1, &input, sizeof(INPUT));
  Pump();
}

inline bool SetClipboardText(HWND owner, const std::u16string& text) {
  if (!::OpenClipboard(owner)) return false;
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  bool done = false;
  if (memory) {
    auto* units = static_cast<char16_t*>(::GlobalLock(memory));
    std::copy(text.begin(), text.end(), units);
    units[text.size()] = 0;
    ::GlobalUnlock(memory);
    done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!done) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return done;
}

// The real screen's pixels of a rectangle (screen coordinates), 0x00RRGGBB, rows top down.
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; }
  // Pixels of a COLORREF (0x00BBGGRR) within a few units of each channel.
  int Count(COLORREF colour, int tolerance = 8) const {
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    int n = 0;
    for (std::uint32_t p : pixels) {
      const int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
      if (std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance) ++n;
    }
    return n;
  }
};

inline ScreenPicture GrabScreen(const RECT& area) {
  ScreenPicture picture;
  picture.width = area.right - area.left;
  picture.height = area.bottom - area.top;
  if (picture.width <= 0 || picture.height <= 0) return picture;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) {
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::BitBlt(dc, 0, 0, picture.width, picture.height, screen, area.left, area.top, SRCCOPY);
    ::GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(p, p + static_cast<size_t>(picture.width) * picture.height);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return picture;
}

// Writes the picture as a BMP file, for a person to look at.
inline bool SaveBmp(const ScreenPicture& picture, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(picture.pixels.size() * 4);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + imageSize;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = picture.width;
  info.biHeight = -picture.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biSizeImage = imageSize;
  bool ok = std::fwrite(&header, sizeof(header), 1, file) == 1 && std::fwrite(&info, sizeof(info), 1, file) == 1 &&
            std::fwrite(picture.pixels.data(), 1, imageSize, file) == imageSize;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

}  // namespace win32_input

#endif  // _WIN32
