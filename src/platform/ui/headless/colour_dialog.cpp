#include "platform/ui/colour_dialog.h"

namespace ui {

// No user to ask: without an installed answer the dialog is cancelled.
bool TColorDialog::ExecuteNative() { return false; }

}  // namespace ui
