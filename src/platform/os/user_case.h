// Upper case by the user's locale (searches that the user types ignore case as the user expects).
#pragma once

#include "platform/wide.h"

namespace os {
WideString UserUpperCase(WideStringView text);
}
