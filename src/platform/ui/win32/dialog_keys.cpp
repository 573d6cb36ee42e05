// Dialog keys in every form of ours, modal or not: Tab and Shift+Tab move the focus through the
// form's controls, Enter clicks the focused button (else the form's default button), Escape
// closes a modal form as cancelled. The host runs the message loop of the non-modal forms, so
// the keys are taken where every message of this thread passes: a thread hook on the messages
// the loop retrieves. A control that wants the key itself (a drop-down list that is open, an edit
// that takes Tab) says so through WM_GETDLGCODE, as with the system's own dialogs.
#include "platform/ui/win32/dialog_keys.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/lists.h"

namespace ui::win32 {

namespace {

HHOOK g_hook = nullptr;

bool CanFocus(const Control& c) {
  switch (c.Kind()) {
    case ControlKind::StringGrid:
    case ControlKind::TrackBar:
    case ControlKind::TabSet:
    case ControlKind::CheckBox:
    case ControlKind::ComboBox:
    case ControlKind::Button:
    case ControlKind::Edit:
    case ControlKind::PushButton:
    case ControlKind::TreeView:
    case ControlKind::ListBox:
      return c.NativeHandle() && c.Showing() && c.Enabled();
    default:
      return false;
  }
}

void Collect(Control& parent, std::vector<Control*>& out) {
  if (!parent.Visible() || !parent.Enabled()) return;
  std::vector<Control*> children = parent.Controls();
  // Rows from top to bottom, each left to right: the order a reader of the window takes. A
  // control that starts above the bottom of the row begun before it belongs to that row.
  std::stable_sort(children.begin(), children.end(),
                   [](const Control* a, const Control* b) { return a->Top() < b->Top(); });
  for (size_t begin = 0; begin < children.size();) {
    size_t end = begin + 1;
    int bottom = children[begin]->BoundsRect().Bottom;
    while (end < children.size() && children[end]->Top() < bottom) {
      bottom = std::max(bottom, children[end]->BoundsRect().Bottom);
      ++end;
    }
    std::stable_sort(children.begin() + static_cast<std::ptrdiff_t>(begin),
                     children.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Control* a, const Control* b) { return a->Left() < b->Left(); });
    begin = end;
  }
  for (Control* child : children) {
    if (CanFocus(*child)) out.push_back(child);
    Collect(*child, out);
  }
}

bool IsButton(const Control& c) {
  return c.Kind() == ControlKind::Button || c.Kind() == ControlKind::PushButton;
}

void ClickButton(Control& c) {
  if (c.Kind() == ControlKind::Button)
    static_cast<TBitBtn&>(c).Click();
  else if (c.Kind() == ControlKind::PushButton)
    static_cast<TButton&>(c).Click();
}

bool DialogKey(MSG& m) {
  const WPARAM key = m.wParam;
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
  TForm* form = backend::FormOfWindow(::GetAncestor(m.hwnd, GA_ROOT));
  if (!form || !form->Enabled()) return false;
  const LRESULT code = ::SendMessageW(m.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&m));
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
  if (key == VK_TAB && (code & DLGC_WANTTAB)) return false;
  std::shared_ptr<const bool> alive = form->AliveToken();
  Control* focus = ControlOfWindow(*form, m.hwnd);
  switch (key) {
    case VK_TAB: {
      const std::vector<Control*> order = FocusOrder(*form);
      if (order.empty()) return true;
      const bool back = ::GetKeyState(VK_SHIFT) < 0;
      auto at = std::find(order.begin(), order.end(), focus);
      size_t next = 0;
      if (at == order.end())
        next = back ? order.size() - 1 : 0;
      else
        next = (static_cast<size_t>(at - order.begin()) + (back ? order.size() - 1 : 1)) % order.size();
      order[next]->SetFocus();
      return true;
    }
    case VK_RETURN:
      if (focus && IsButton(*focus)) {
        ClickButton(*focus);
        return true;
      }
      if (Control* button = form->DefaultButton; button && button->Showing() && button->Enabled()) {
        ClickButton(*button);
        return true;
      }
      return false;
    default:  // Escape
      if (!form->InModal()) return false;
      form->Close();
      return *alive;
  }
}

LRESULT CALLBACK MessageHook(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* m = reinterpret_cast<MSG*>(lParam);
    try {
      if (m && m->message == WM_KEYDOWN && m->hwnd && DialogKey(*m)) m->message = WM_NULL;
    } catch (...) {
      m->message = WM_NULL;
    }
  }
  return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

std::vector<Control*> FocusOrder(TForm& form) {
  std::vector<Control*> order;
  Collect(form, order);
  return order;
}

Control* ControlOfWindow(TForm& form, HWND window) {
  // The window itself or the control it belongs to (a native control's own child windows).
  for (HWND w = window; w && w != form.NativeHandle(); w = ::GetParent(w)) {
    std::vector<Control*> stack{&form};
    while (!stack.empty()) {
      Control* c = stack.back();
      stack.pop_back();
      if (c->NativeHandle() == w) return c;
      for (Control* child : c->Controls()) stack.push_back(child);
    }
  }
  return nullptr;
}

void FocusFirstControl(TForm& form) {
  Control* target = form.ActiveControl();
  const std::vector<Control*> order = FocusOrder(form);
  if (!target || std::find(order.begin(), order.end(), target) == order.end())
    target = order.empty() ? nullptr : order.front();
  if (target) target->SetFocus();
}

void DialogKeysAttach() {
  if (!g_hook) g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, MessageHook, nullptr, ::GetCurrentThreadId());
}

void DialogKeysDetach() {
  if (g_hook) ::UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
}

}  // namespace ui::win32
