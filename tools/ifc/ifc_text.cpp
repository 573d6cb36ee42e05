/*
 * Turns IFC++'s wide strings into UTF-8, one code point per wide character, and picks out the
 * status messages that are faults.
 */
#include "ifc_text.h"

#include "sim/utf.h"

namespace ifctools {

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    char32_t cp = static_cast<char32_t>(wc);
    // Surrogate halves and values past U+10FFFF cannot be encoded, so they become U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    sim::AppendUtf8(out, cp);
  }
  return out;
}

bool IsProblem(const std::shared_ptr<StatusCallback::Message>& message) {
  return message && (message->m_message_type == StatusCallback::MESSAGE_TYPE_ERROR ||
                     message->m_message_type == StatusCallback::MESSAGE_TYPE_WARNING);
}

}  // namespace ifctools
