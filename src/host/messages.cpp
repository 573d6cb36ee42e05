/*
 * Passes message texts to the host's message box, joining a file message's three pieces into one
 * string first.
 */
#include "host/messages.h"

#include "host/host_api.h"

void ShowMessage(PluginRef plugin, const char16_t* caption, const WideString& text, int32_t style) {
  host::message_box(plugin, caption, text.c_str(), style);
}

void ShowFileMessage(PluginRef plugin, const char16_t* caption, WideStringView first,
                     const WideString& path, WideStringView last, int32_t style) {
  WideString text;
  // Sized for all three pieces so appending never reallocates.
  text.reserve(first.size() + path.size() + last.size());
  text.append(first).append(path).append(last);
  ShowMessage(plugin, caption, text, style);
}
