// The system's colour dialog. Execute opens it on Color and gives true when the user confirmed
// a colour, which is then in Color. The headless build answers with what a test installed.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "platform/ui/ui.h"

namespace ui {

class TColorDialog : public Component {
 public:
  TColorDialog() = default;
  ~TColorDialog() override = default;

  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color & 0x00FFFFFF; }
  // The part with the user's own colours opens at once.
  bool FullOpen = false;
  // The sixteen colours the user defined, kept between openings (white until defined).
  std::array<TColor, 16> CustomColors{};
  // The owner window of the dialog (null: the active window).
  os::WindowHandle Owner = nullptr;

  bool Execute();

  // Headless build: the answer of the "user" to an opening with the current colour; nullopt
  // cancels. Without an answer installed the dialog is cancelled.
  using Answer = std::function<std::optional<TColor>(const TColorDialog& dialog)>;
  static void SetAnswer(Answer answer);
  // How often a dialog was opened since the program started (tests).
  static int OpenCount();

 private:
  bool ExecuteNative();  // the backend's own dialog
  TColor color_ = clBlack;
};

}  // namespace ui
