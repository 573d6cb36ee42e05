// The part of a modal showing that only Windows has: the owner window (the host's), which is no
// form of ours, is disabled for its length, as Windows' own modal dialogs disable theirs.
#pragma once

#include <windows.h>

namespace ui {
class TForm;
}

namespace ui::backend {

class ModalOwner {
 public:
  explicit ModalOwner(TForm& form);
  // Enables the owner again (when it was this showing that disabled it) and gives it the
  // activation back, so that closing the modal form does not send the user to another program.
  ~ModalOwner();
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;

 private:
  HWND owner_ = nullptr;
  bool disabled_ = false;
};

}  // namespace ui::backend
