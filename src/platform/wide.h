// Text type of the whole plug-in: UTF-16, as the host and Windows speak it.
#pragma once

#include <string>
#include <string_view>

using WideString = std::u16string;
using WideStringView = std::u16string_view;
