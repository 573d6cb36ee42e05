// Disabling the owner window for a modal showing; the plug-in's other forms are disabled by the
// shared code through their own state.
#include "platform/ui/win32/modal.h"

#include "platform/ui/ui.h"

namespace ui::backend {

ModalOwner::ModalOwner(TForm& form) : owner_(static_cast<HWND>(form.ParentWindow())) {
  if (owner_ && ::IsWindow(owner_) && ::IsWindowEnabled(owner_)) {
    ::EnableWindow(owner_, FALSE);
    disabled_ = true;
  }
}

ModalOwner::~ModalOwner() {
  if (!owner_ || !::IsWindow(owner_)) return;
  if (disabled_) ::EnableWindow(owner_, TRUE);
  ::SetActiveWindow(owner_);
}

}  // namespace ui::backend
