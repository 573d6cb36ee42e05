// A picture of a window as a PNG file, through Windows' own imaging components. The window's
// frame comes from PrintWindow; a form of ours is then drawn again control by control (our own
// controls with the shared drawing code, common controls through WM_PRINT), so that the picture
// does not depend on what is on the screen above the window.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <vector>

#include "platform/os/win32/wide_win.h"
#include "platform/ui/backend.h"
#include "platform/ui/win32/gdi.h"
#include "platform/ui/win32/native.h"

namespace ui::win32 {
UINT CaptureRequestMessage();
}

namespace ui::backend {

namespace {

using os::win32::W;

// Written out here so that no import library beyond Windows' own system DLLs is needed.
constexpr CLSID kImagingFactory = {0xcacaf262, 0x9370, 0x4615,
                                   {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kContainerPng = {0x1b7cfaf4, 0x713f, 0x473c,
                                {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
constexpr GUID kFormat32bppBGRA = {0x6fddc324, 0x4e03, 0x4bfe,
                                   {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};

template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

bool WritePng(const WideString& path, int width, int height, std::vector<BYTE>& pixels) {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool uninit = SUCCEEDED(init);
  bool ok = false;
  {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    WICPixelFormatGUID format = kFormat32bppBGRA;
    const UINT stride = static_cast<UINT>(width) * 4;
    ok = SUCCEEDED(::CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IWICImagingFactory),
                                      reinterpret_cast<void**>(&factory))) &&
         SUCCEEDED(factory->CreateStream(&stream)) &&
         SUCCEEDED(stream->InitializeFromFilename(W(path), GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(kContainerPng, nullptr, &encoder)) &&
         SUCCEEDED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) &&
         SUCCEEDED(frame->Initialize(options.p)) &&
         SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
         SUCCEEDED(frame->SetPixelFormat(&format)) && format == kFormat32bppBGRA &&
         SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride,
                                      static_cast<UINT>(pixels.size()), pixels.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  }
  if (uninit) ::CoUninitialize();
  return ok;
}

// A vertical scroll bar drawn plainly (not every system's WM_PRINT draws scroll bars).
void DrawScrollBar(HWND window, HDC dc, const RECT& own, const RECT& windowRect) {
  if (!(::GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL)) return;
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = (own.right - own.left) - client.right, height = own.bottom - own.top;
  if (width <= 0 || height <= 2 * width) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!::GetScrollInfo(window, SB_VERT, &info)) return;
  const int x = own.left - windowRect.left + client.right, y = own.top - windowRect.top;
  win32::GdiCanvas canvas(dc, x, y);
  canvas.FillRect({0, 0, width, height}, 0xF0F0F0);
  for (int arrow = 0; arrow < 2; ++arrow) {  // small triangles in the end boxes
    const int cy = arrow == 0 ? width / 2 - 2 : height - width / 2 + 2;
    for (int i = 0; i < 4; ++i) {
      const int row = arrow == 0 ? cy + i : cy - i;
      canvas.Line(width / 2 - i, row, width / 2 + i + 1, row, 0x606060);
    }
  }
  const int track = height - 2 * width;
  const int range = std::max(info.nMax - info.nMin + 1, 1);
  const int page = std::clamp(static_cast<int>(info.nPage), 1, range);
  const int thumb = std::max(track * page / range, 8);
  const int top = width + (track - thumb) * (info.nPos - info.nMin) / std::max(range - page, 1);
  canvas.FillRect({2, top, width - 2, top + thumb}, 0xCDCDCD);
}

// Draws a control and its children, each at its place inside the captured window.
void DrawTree(Control& control, HDC dc, const RECT& windowRect) {
  HWND window = static_cast<HWND>(control.NativeHandle());
  if (!window || !control.Visible()) return;
  POINT clientOrigin{0, 0};
  ::ClientToScreen(window, &clientOrigin);
  const int cx = clientOrigin.x - windowRect.left, cy = clientOrigin.y - windowRect.top;
  // The check box is drawn by the shared code: not every system's button answers WM_PRINT.
  const bool native = control.Kind() == ControlKind::TrackBar || win32::IsNativeKind(control.Kind());
  RECT own{};
  ::GetWindowRect(window, &own);
  if (native || control.Kind() == ControlKind::StringGrid) {
    // Common controls draw themselves, each within its own rectangle; the grid's frame holds its
    // scroll bar. The state of the picture is kept around it: a control may leave its clipping
    // behind (an edit does).
    const int saved = ::SaveDC(dc);
    ::SetViewportOrgEx(dc, own.left - windowRect.left, own.top - windowRect.top, nullptr);
    ::IntersectClipRect(dc, 0, 0, own.right - own.left, own.bottom - own.top);  // long rows stay inside
    ::SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                   native ? PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND : PRF_NONCLIENT);
    ::RestoreDC(dc, saved);
  }
  if (control.Kind() == ControlKind::StringGrid) DrawScrollBar(window, dc, own, windowRect);
  if (!native) {
    RECT client{};
    ::GetClientRect(window, &client);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, cx, cy, cx + client.right, cy + client.bottom);
    {
      win32::GdiCanvas canvas(dc, cx, cy, win32::DpiOf(control));
      control.Paint(canvas);
    }
    ::RestoreDC(dc, saved);
  }
  for (Control* child : control.Controls()) DrawTree(*child, dc, windowRect);
}

// The frame and caption bar of a form, drawn plainly: a window manager may draw the real one
// outside the window's own picture (as under X), which would leave the caption out.
void DrawFrame(TForm& form, HDC dc, const RECT& windowRect) {
  HWND window = static_cast<HWND>(form.NativeHandle());
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  const int cx = origin.x - windowRect.left, cy = origin.y - windowRect.top;
  const int width = windowRect.right - windowRect.left, height = windowRect.bottom - windowRect.top;
  if (cy <= 2) return;  // no caption bar to draw
  win32::GdiCanvas canvas(dc);
  const TRect all{0, 0, width, height};
  canvas.FillRect({0, 0, width, cy}, clWhite);
  canvas.FillRect({0, cy, cx, height}, clWhite);
  canvas.FillRect({width - cx, cy, width, height}, clWhite);
  canvas.FrameRect(all, 0x707070);
  TFont font = form.Font();
  font.Color = clBlack;
  font.Height = win32::ToDevice(font.Height, win32::DpiOf(form));
  const TSize size = canvas.TextExtent(form.Caption(), font);
  const TRect bar{cx + 4, 0, width - 24, cy};
  canvas.TextOut(cx + 4, (cy - size.Height) / 2, form.Caption(), font, clNone, &bar);
  const int mid = cy / 2, x = width - 14;
  canvas.Line(x - 4, mid - 4, x + 5, mid + 5, clBlack);  // the close cross
  canvas.Line(x + 4, mid - 4, x - 5, mid + 5, clBlack);
}

}  // namespace

bool CaptureWindowToPng(os::WindowHandle handle, const WideString& path) {
  HWND window = static_cast<HWND>(handle);
  if (!window || !::IsWindow(window) || path.empty()) return false;
  // A form of this library in another module of the process (the plug-in DLL, seen from the
  // host) knows its controls: it takes its own picture.
  DWORD process = 0;
  if (!FormOfWindow(handle) && ::GetWindowThreadProcessId(window, &process) == ::GetCurrentThreadId() &&
      ::SendMessageW(window, win32::CaptureRequestMessage(), 0,
                     reinterpret_cast<LPARAM>(path.c_str())) == 1)
    return true;
  // Changes waiting for the next painting (a grid's scroll bar) are made first.
  ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return false;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (!dc || !bitmap || !bits) {
    if (bitmap) ::DeleteObject(bitmap);
    if (dc) ::DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::PatBlt(dc, 0, 0, width, height, WHITENESS);
  ::PrintWindow(window, dc, 0);
  if (TForm* form = FormOfWindow(handle)) {
    DrawFrame(*form, dc, rect);
    DrawTree(*form, dc, rect);
  }
  ::GdiFlush();

  std::vector<BYTE> pixels(static_cast<const BYTE*>(bits),
                           static_cast<const BYTE*>(bits) + static_cast<size_t>(width) * height * 4);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // GDI leaves alpha undefined
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  return WritePng(path, width, height, pixels);
}

}  // namespace ui::backend

namespace ui::win32 {
UINT CaptureRequestMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"KorvexCaptureWindowToPng");
  return message;
}
}  // namespace ui::win32
