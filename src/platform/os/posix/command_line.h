// The POSIX backend's rendering of a process's arguments as one Windows-style command line.
#pragma once

#include <string_view>

#include "platform/wide.h"

namespace os::posix {

// Arguments as /proc/self/cmdline holds them (each ended by a NUL), each put in double quotes and
// separated by single spaces, which is how the companion applications start a host.
WideString JoinQuotedArguments(std::string_view nulSeparated);

}  // namespace os::posix
