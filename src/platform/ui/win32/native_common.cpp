// The native controls' common part: the activation context of this module's manifest, the
// link between a window and its widget (a subclass), and the routing of changes, messages and
// parent notifications to the kind's own code. Nothing throws out of a window procedure.
#include <windows.h>
#include <commctrl.h>

#include <unordered_map>

#include "platform/os/win32/this_module.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/win32/gdi.h"
#include "platform/ui/win32/native_internal.h"

namespace ui::win32 {

using namespace native;

namespace {

// Identifies this module's subclass, so RemoveWindowSubclass removes this one and leaves any other
// subclass of the same window.
constexpr UINT_PTR kSubclassId = 0x4B4E4154;  // "KNAT"

// ISOLATIONAWARE_MANIFEST_RESOURCE_ID: the manifest a DLL carries for itself.
constexpr WORD kManifestId = 2;

// tried makes the manifest lookup happen only once, even when it fails; INVALID_HANDLE_VALUE
// stands for no context, the same value CreateActCtxW returns on failure.
struct Context {
  bool tried = false;
  HANDLE handle = INVALID_HANDLE_VALUE;
};
Context& ActivationContext() {
  static Context context;
  return context;
}

// Without the manifest resource or the module's path, no context is made. Controls are then
// created in whatever context is current.
HANDLE OurContext() {
  Context& context = ActivationContext();
  if (context.tried) return context.handle;
  context.tried = true;
  HMODULE module = os::win32::ThisModule();
  if (!::FindResourceW(module, MAKEINTRESOURCEW(kManifestId), MAKEINTRESOURCEW(24))) return context.handle;
  wchar_t path[MAX_PATH] = {};
  if (!::GetModuleFileNameW(module, path, MAX_PATH)) return context.handle;
  ACTCTXW info{};
  info.cbSize = sizeof(info);
  info.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  info.hModule = module;
  info.lpSource = path;
  info.lpResourceName = MAKEINTRESOURCEW(kManifestId);
  context.handle = ::CreateActCtxW(&info);
  return context.handle;
}

// Our context is active for the scope (when there is one).
class Activation {
 public:
  // Activates only when a context exists. The cookie lets the destructor deactivate exactly this
  // activation, so activations must end in reverse order, which the scope guarantees.
  Activation() {
    HANDLE context = OurContext();
    if (context != INVALID_HANDLE_VALUE) active_ = ::ActivateActCtx(context, &cookie_) != FALSE;
  }
  ~Activation() {
    if (active_) ::DeactivateActCtx(0, cookie_);
  }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;
 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

// Common controls are initialised once per context. A failure leaves this false so the next
// creation tries again, and ReleaseNativeResources clears it for the next context.
bool g_controlsLoaded = false;

// The native controls of ours alive now, by window (other windows' user data is not ours to
// read).
std::unordered_map<HWND, Control*>& Controls() {
  // Parent notifications name the sending window; this map turns it into the widget without
  // reading the window's own data.
  static std::unordered_map<HWND, Control*> controls;
  return controls;
}

// handled stays false for kinds without a message handler and for messages the kind's handler
// declines, leaving them to DefSubclassProc.
LRESULT KindMessage(Control& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  LRESULT result = 0;
  switch (c.Kind()) {
    case ControlKind::Edit: handled = EditMessage(c, window, message, wParam, lParam, result); break;
    case ControlKind::ListBox: handled = ListMessage(c, window, message, wParam, lParam, result); break;
    case ControlKind::TreeView: handled = TreeMessage(c, window, message, wParam, lParam, result); break;
    case ControlKind::ComboBox: handled = ComboMessage(c, window, message, wParam, lParam, result); break;
    default: handled = false; break;
  }
  return result;
}

// reference is the widget given to SetWindowSubclass in Attach. Messages are handled only while
// that widget still names this window as its native handle. Any exception becomes a result of 0.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR reference) noexcept {
  try {
    auto* c = reinterpret_cast<Control*>(reference);
    if (c && c->NativeHandle() == window) {
      LRESULT named = 0;
      // WM_GETOBJECT goes to the accessible-name handler before the kind's own handler; when that
      // declines, the message continues down the normal path.
      if (message == WM_GETOBJECT && AccessibleObjectMessage(*c, window, wParam, lParam, named)) return named;
      bool handled = false;
      const LRESULT result = KindMessage(*c, window, message, wParam, lParam, handled);
      if (handled) return result;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

}  // namespace

namespace native {

NativeData::~NativeData() {
  if (brush) ::DeleteObject(brush);
}

// The activation stays active through CreateWindowExW, so the class names resolve in this module's
// context. The window takes the widget's position and width, but the height is passed separately
// so a combo box can ask for room for its list.
HWND CreateInContext(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                     const Control& c, int height, HWND parent) {
  Activation activation;
  if (!g_controlsLoaded) {
    INITCOMMONCONTROLSEX info{sizeof(info), ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES |
                                                ICC_BAR_CLASSES | ICC_TAB_CLASSES};
    g_controlsLoaded = ::InitCommonControlsEx(&info) != FALSE;
  }
  return ::CreateWindowExW(exStyle, className, text, style, c.Left(), c.Top(), c.Width(), height,
                           parent, nullptr, os::win32::ThisModule(), nullptr);
}

// The widget's handle and data are set before subclassing, so SubclassProc's handle check passes
// for every message the subclass sees.
void Attach(Control& c, HWND window, NativeData* data) {
  c.SetNativeHandle(window);
  c.SetBackendData(data);
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&c));
  ::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&c));
  Controls()[window] = &c;
}

// The font comes from the GDI cache at 96 DPI; the cache keeps the handle until ReleaseGdiCaches.
void ApplyFont(Control& c) {
  ::SendMessageW(HandleOf(c), WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(c.Font())), TRUE);
}

// The old brush is replaced and the control repainted, so the next WM_CTLCOLOR* answer hands out
// the new colour.
void ApplyColor(Control& c) {
  NativeData* data = DataOf(c);
  if (!data) return;
  if (data->brush) ::DeleteObject(data->brush);
  data->brush = ::CreateSolidBrush(c.Color());
  ::InvalidateRect(HandleOf(c), nullptr, TRUE);
}

// The brush is made on first need and stays owned by NativeData, not by the window that asked.
// Without data the system window brush is returned. Disabled controls get grey text.
LRESULT ColorAnswer(Control& c, HDC dc) {
  NativeData* data = DataOf(c);
  ::SetBkColor(dc, c.Color());
  ::SetTextColor(dc, c.Enabled() ? c.Font().Color : ::GetSysColor(COLOR_GRAYTEXT));
  if (data && !data->brush) data->brush = ::CreateSolidBrush(c.Color());
  return reinterpret_cast<LRESULT>(data ? data->brush : ::GetSysColorBrush(COLOR_WINDOW));
}

// A negative direction scrolls up; zero or positive scrolls down one line.
void ScrollLine(Control& c, int direction) {
  ::SendMessageW(HandleOf(c), WM_VSCROLL, direction < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

// The high bit of GetKeyState means the key was down when the message being handled was generated.
TShiftState KeyShift() {
  TShiftState shift;
  shift.Ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
  shift.Shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  return shift;
}

}  // namespace native

bool IsNativeKind(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::ListBox || kind == ControlKind::TreeView ||
         kind == ControlKind::ComboBox;
}

// Each kind's Created function attaches the window to the widget. Other kinds, and windows that
// could not be made, return false.
bool CreateNativeControl(Control& c, HWND parent, DWORD style) {
  // Every one of them is reached by Tab.
  style |= WS_TABSTOP;
  HWND window = nullptr;
  switch (c.Kind()) {
    case ControlKind::Edit:
      window = CreateInContext(WS_EX_CLIENTEDGE, L"EDIT", nullptr, style | ES_AUTOHSCROLL | ES_LEFT,
                               c, c.Height(), parent);
      if (window) EditCreated(c, window);
      break;
    case ControlKind::ListBox: {
      // The selection style is read once at creation.
      const bool multi = static_cast<TListBox&>(c).MultiSelect;
      window = CreateInContext(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                               style | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                   (multi ? LBS_EXTENDEDSEL : 0),
                               c, c.Height(), parent);
      if (window) ListCreated(c, window);
      break;
    }
    case ControlKind::TreeView:
      window = CreateInContext(WS_EX_CLIENTEDGE, WC_TREEVIEWW, nullptr,
                               style | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NONEVENHEIGHT |
                                   TVS_FULLROWSELECT,
                               c, c.Height(), parent);
      if (window) TreeCreated(c, window);
      break;
    case ControlKind::ComboBox:
      window = CreateInContext(0, L"COMBOBOX", nullptr, style | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                               c, ComboWindowHeight(c), parent);
      if (window) ComboCreated(c, window);
      break;
    default: return false;
  }
  return window != nullptr;
}

// Returns false before creation and after NativeControlDestroying, when the data is gone.
bool NativeControlChanged(Control& c, Change what) {
  if (!HandleOf(c) || !DataOf(c)) return false;
  // A new accessible name (or hint) is told to screen readers that hold the old one.
  if (what == Change::Hint) ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, HandleOf(c), OBJID_CLIENT, CHILDID_SELF);
  switch (c.Kind()) {
    case ControlKind::Edit: return EditChanged(c, what);
    case ControlKind::ListBox: return ListChanged(c, what);
    case ControlKind::TreeView: return TreeChanged(c, what);
    case ControlKind::ComboBox: return ComboChanged(c, what);
    default: return false;
  }
}

// Order matters: the subclass and the map entry go before the data is deleted, so no message or
// notification reaches freed data. The null backend data then makes NativeControlChanged decline.
void NativeControlDestroying(Control& c) {
  HWND window = HandleOf(c);
  if (!window) return;
  DragCancel(c);
  ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
  Controls().erase(window);
  delete DataOf(c);
  c.SetBackendData(nullptr);
}

Control* NativeControlOf(HWND window) {
  if (!window) return nullptr;
  auto it = Controls().find(window);
  return it == Controls().end() ? nullptr : it->second;
}

// WM_COMMAND and WM_CTLCOLOR* carry the child window in lParam; WM_NOTIFY carries it in the header
// and is handled only for tree views.
bool NativeParentNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      Control* c = NativeControlOf(reinterpret_cast<HWND>(lParam));
      if (!c) return false;
      const UINT code = HIWORD(wParam);
      bool handled = false;
      switch (c->Kind()) {
        case ControlKind::Edit: handled = EditNotify(*c, code); break;
        case ControlKind::ListBox: handled = ListNotify(*c, code); break;
        case ControlKind::ComboBox: handled = ComboNotify(*c, code); break;
        default: break;
      }
      result = 0;
      return handled;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      Control* c = header ? NativeControlOf(header->hwndFrom) : nullptr;
      if (!c || c->Kind() != ControlKind::TreeView) return false;
      return TreeNotify(*c, *header, result);
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
      Control* c = NativeControlOf(reinterpret_cast<HWND>(lParam));
      if (!c) return false;
      result = ColorAnswer(*c, reinterpret_cast<HDC>(wParam));
      return true;
    }
    default: return false;
  }
}

// Resetting the context to its defaults clears tried as well, so the next window of the library
// looks up the manifest and creates a new context.
void ReleaseNativeResources() {
  Context& context = ActivationContext();
  if (context.handle != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context.handle);
  context = {};
  g_controlsLoaded = false;
}

}  // namespace ui::win32
