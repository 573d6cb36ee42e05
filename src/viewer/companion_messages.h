// The messages exchanged with the maker's companion desktop programs: the GUID of the element
// selected in the host, the construction day the viewer shows, and (incoming) an element to
// highlight. Each is a copy-data message carrying a short 8-bit text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/os.h"
#include "platform/wide.h"

// The companions' top-level windows, in the order they are told; null when not running.
struct TCompanionWindows {
  std::array<os::WindowHandle, 4> Windows{};
};
// Looked up afresh on every call; nothing is cached.
TCompanionWindows FindCompanionWindows();

// Outgoing texts: ANSI code page, one carriage return at the end, no NUL (the byte count of the
// message covers exactly these bytes).
std::string SelectionMessageText(const WideString& guid);
std::string DayMessageText(int32_t day);

// Incoming text: the bytes up to the first NUL, never more than `count` of them, each byte one
// UTF-16 unit. Null data or a zero count give an empty text.
WideString CopyDataText(const void* data, size_t count);

// The selection message (wParam 1, kind 1) to every companion found, in order.
void SendSelectionToCompanions(const WideString& guid);
// The day message (wParam 0, kind 0) to every companion found whose title contains the model
// name (case-sensitive). A companion may answer with a message that changes what the sender
// shows: after each send, the walk ends unless `stillCurrent` (when given) says the day and the
// schedule are still those told.
void SendDayToCompanionWindows(WideString modelName, int32_t day,
                               const std::function<bool()>& stillCurrent = {});
