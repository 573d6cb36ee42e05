// IFC++'s texts and reports as the tools show them.
#pragma once

#include <memory>
#include <string>

#include <ifcpp/model/StatusCallback.h>

namespace ifctools {

// UTF-8 of IFC++'s wide text; a value that is no Unicode scalar value becomes U+FFFD.
std::string Utf8(const std::wstring& text);

// Whether IFC++'s report is a fault (an error or a warning) rather than progress or chatter.
bool IsProblem(const std::shared_ptr<StatusCallback::Message>& message);

}  // namespace ifctools
