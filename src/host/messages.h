// User messages through the host's message box: "Error" (16), "Warning" (48), "Info" (64).
// A message about a file is three pieces: a first text ending in a line feed, the path, and a
// last text beginning with a line feed.
#pragma once

#include <cstdint>

#include "platform/wide.h"
#include "host/host_records.h"

enum : int32_t { kStyleError = 16, kStyleWarning = 48, kStyleInfo = 64 };

void ShowMessage(PluginRef plugin, const char16_t* caption, const WideString& text, int32_t style);
void ShowFileMessage(PluginRef plugin, const char16_t* caption, WideStringView first,
                     const WideString& path, WideStringView last, int32_t style);
