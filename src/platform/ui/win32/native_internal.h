// Pieces that the native edit, list box, tree view and combo box share: the per-control data,
// the guard that marks code-driven changes, creation inside our activation context, and the
// drag between the tree and the list.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "platform/ui/lists.h"
#include "platform/ui/win32/native.h"

namespace ui::win32::native {

// What the backend keeps per native control (the control's BackendData).
struct NativeData {
  virtual ~NativeData();
  // Above 0 while our code sets the native control: the notifications it sends then are echoes
  // of the widget's own state, not the user's doing.
  int syncing = 0;
  HBRUSH brush = nullptr;  // the widget's colour, for WM_CTLCOLOR*
};

class Syncing {
 public:
  explicit Syncing(NativeData& data) : data_(data) { ++data_.syncing; }
  ~Syncing() { --data_.syncing; }
  Syncing(const Syncing&) = delete;
  Syncing& operator=(const Syncing&) = delete;
 private:
  NativeData& data_;
};

inline HWND HandleOf(const Control& c) { return static_cast<HWND>(c.NativeHandle()); }
inline NativeData* DataOf(const Control& c) { return static_cast<NativeData*>(c.BackendData()); }

// Creates a window of a common control class inside the activation context of this module's
// manifest (comctl32 version 6 when the module has one).
HWND CreateInContext(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                     const Control& c, int height, HWND parent);
// Links the window to the control (subclass and user data) and gives it the data.
void Attach(Control& c, HWND window, NativeData* data);
void ApplyFont(Control& c);
void ApplyColor(Control& c);
// The brush and colours of a WM_CTLCOLOR* answer for the control.
LRESULT ColorAnswer(Control& c, HDC dc);
TShiftState KeyShift();
// Scrolls a list or tree one line up (-1) or down (1), as its scroll bar's arrow does (the
// control's own handling then tells the widget its first row).
void ScrollLine(Control& c, int direction);
// WM_GETOBJECT: the control's accessible object named with its AccessibleName.
bool AccessibleObjectMessage(Control& c, HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Kinds: after creation (link and initial state), a change, a message to the control, a notification
// to its parent.
void EditCreated(Control& c, HWND window);  // attaches the window
bool EditChanged(Control& c, Change what);
bool EditMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
bool EditNotify(Control& c, UINT code);

void ListCreated(Control& c, HWND window);  // attaches the window
bool ListChanged(Control& c, Change what);
bool ListMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
bool ListNotify(Control& c, UINT code);

void TreeCreated(Control& c, HWND window);  // attaches the window
bool TreeChanged(Control& c, Change what);
bool TreeMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
bool TreeNotify(Control& c, NMHDR& header, LRESULT& result);

void ComboCreated(Control& c, HWND window);  // attaches the window
bool ComboChanged(Control& c, Change what);
bool ComboMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
bool ComboNotify(Control& c, UINT code);
int ComboWindowHeight(const Control& c);

// The drag from a tree or list: armed at a press on an entry; the control's window gets the
// capture. DragMessage handles the moves, the release, Escape and the scrolling timer; on the
// release `dragged` tells whether the press became a drag (then it was dropped, or refused).
void DragArm(Control& source, HWND window, POINT clientPoint);
bool DragMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& dragged);
void DragCancel(const Control& c);  // the control goes away

}  // namespace ui::win32::native
