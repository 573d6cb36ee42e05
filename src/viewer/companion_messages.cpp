// Companion programs are found by their window class (one also by its title) at the moment a
// message goes out; one that is not running is skipped. Sends are synchronous and their replies
// ignored.
#include "viewer/companion_messages.h"

#include "platform/os/window_directory.h"

namespace {

struct TCompanion {
  const char16_t* ClassName;
  const char16_t* Title;  // null: any
};
constexpr TCompanion kCompanions[4] = {
    {u"GravelFrame", nullptr},
    {u"OspreyFrame", nullptr},
    {u"HalyardFrame", u"Brindlecote"},
    {u"MarlinFrame", nullptr},
};

constexpr char kEndOfText = '\r';

}  // namespace

TCompanionWindows FindCompanionWindows() {
  TCompanionWindows found;
  for (size_t i = 0; i < found.Windows.size(); ++i)
    found.Windows[i] = os::FindTopLevelWindow(kCompanions[i].ClassName, kCompanions[i].Title);
  return found;
}

std::string SelectionMessageText(const WideString& guid) {
  std::string text = os::WideToAnsi(guid);
  text.push_back(kEndOfText);
  return text;
}

std::string DayMessageText(int32_t day) {
  // The track bar never goes below 0; the text carries no sign.
  std::string text = std::to_string(day < 0 ? 0 : day);
  text.push_back(kEndOfText);
  return text;
}

WideString CopyDataText(const void* data, size_t count) {
  WideString text;
  if (data == nullptr) return text;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < count && bytes[i] != 0; ++i) text.push_back(static_cast<char16_t>(bytes[i]));
  return text;
}

void SendSelectionToCompanions(const WideString& guid) {
  const TCompanionWindows companions = FindCompanionWindows();
  const std::string text = SelectionMessageText(guid);
  for (os::WindowHandle window : companions.Windows)
    if (window) os::SendCopyData(window, 1, 1, text);
}

void SendDayToCompanionWindows(WideString modelName, int32_t day,
                               const std::function<bool()>& stillCurrent) {
  const TCompanionWindows companions = FindCompanionWindows();
  const std::string text = DayMessageText(day);
  for (os::WindowHandle window : companions.Windows) {
    if (!window) continue;
    if (os::WindowTitle(window).find(modelName) == WideString::npos) continue;
    os::SendCopyData(window, 0, 0, text);
    if (stillCurrent && !stillCurrent()) return;
  }
}
