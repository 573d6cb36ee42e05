// The headless backend: no windows at all. Forms register in the process's window directory so
// that messages reach them as they would a real window; everything else is the shared state.
#include <unordered_map>

#include "platform/os/window_directory.h"
#include "platform/ui/backend.h"

namespace ui {
TSize RecordingTextExtent(WideStringView text, const TFont& font);
int RunDrivenModal(TForm& form);
}  // namespace ui

namespace ui::backend {

namespace {
std::unordered_map<os::WindowHandle, TForm*>& Forms() {
  static std::unordered_map<os::WindowHandle, TForm*> forms;
  return forms;
}
}  // namespace

void ControlCreated(Control& control) {
  if (control.Kind() != ControlKind::Form) return;
  auto& form = static_cast<TForm&>(control);
  os::WindowHandle handle = os::RegisterWindow(
      form.ClassName(), form.Caption(),
      [&form](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
        bool handled = false;
        return form.DeliverMessage(message, wParam, lParam, handled);
      });
  form.SetNativeHandle(handle);
  if (handle) Forms()[handle] = &form;
}

void ControlDestroying(Control& control) {
  if (control.Kind() != ControlKind::Form || !control.NativeHandle()) return;
  Forms().erase(control.NativeHandle());
  os::UnregisterWindow(control.NativeHandle());
  control.SetNativeHandle(nullptr);
}

void ControlChanged(Control& control, Change what) {
  if (control.Kind() == ControlKind::Form && what == Change::Caption && control.NativeHandle())
    os::SetWindowTitle(control.NativeHandle(), control.Caption());
}

void TimerChanged(TTimer&) {}
void TimerDestroying(TTimer&) {}
void ImageListChanged(TImageList&) {}
void ImageListDestroying(TImageList&) {}

TSize MeasureText(WideStringView text, const TFont& font) { return RecordingTextExtent(text, font); }

int RunModal(TForm& form) { return RunDrivenModal(form); }

int VertScrollBarWidth(const Control&) { return 17; }  // Windows' at 96 DPI

bool OwnerRect(os::WindowHandle, TRect&) { return false; }

TForm* FormOfWindow(os::WindowHandle window) {
  auto it = Forms().find(window);
  return it == Forms().end() ? nullptr : it->second;
}

}  // namespace ui::backend
