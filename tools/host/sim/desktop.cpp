/*
 * Keeps the POSIX host's top-level windows as heap records whose addresses serve as handles, and
 * gives the plug-in a table of C functions over the one shared instance through korvex_desktop.
 * Register puts each new window at the front, so enumeration and Find see the newest first. Send
 * calls a window's procedure directly and counts its nesting in Busy. Unregister of a busy window
 * only marks it Gone, and the outermost Send frees it, so a procedure can remove its own window;
 * Gone windows are hidden from every query.
 */
#include "sim/desktop.h"

#include <algorithm>

namespace sim {
namespace {

// Folds only ASCII A to Z by adding 32 ('A' 65 becomes 'a' 97); other characters compare exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringCase(const WideString& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (!b[i] || Lower(a[i]) != Lower(b[i])) return false;
  // Checking b's terminator rejects a longer b: a "Wall" against b "Walls" leaves the loop at i 4
  // with b[4] 's', so the answer is false.
  return b[i] == 0;
}

}  // namespace

// Example: text "abc" with capacity 2 writes "a" and a NUL and returns 3, so the caller learns it
// needs capacity 4; a null out or zero capacity writes nothing and still returns 3.
size_t CopyOutForAbi(const WideString& text, char16_t* out, size_t capacity) {
  if (out && capacity) {
    size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
  }
  return text.size();
}

Desktop& Desktop::Instance() {
  static Desktop desktop;
  return desktop;
}

// An unregistered or Gone handle gives null, so the getters answer empty texts and SetTitle does
// nothing.
Desktop::Window* Desktop::Live(void* window) const {
  for (const auto& w : windows_)
    if (w.get() == window) return w->Gone ? nullptr : w.get();
  return nullptr;
}

void* Desktop::Register(const WideString& className, const WideString& title, Handler handler) {
  auto w = std::make_unique<Window>();
  w->ClassName = className;
  w->Title = title;
  w->Proc = std::move(handler);
  void* handle = w.get();
  // Records are held by unique_ptr, so inserting at the front moves only pointers and every
  // existing handle stays valid, even while a procedure runs.
  windows_.insert(windows_.begin(), std::move(w));
  return handle;
}

void* Desktop::RegisterRaw(const char16_t* className, const char16_t* title, KorvexWindowProc proc,
                           void* context) {
  if (!proc) return nullptr;
  return Register(className ? className : u"", title ? title : u"",
                  [proc, context](unsigned m, std::uintptr_t w, std::intptr_t l) {
                    return proc(context, m, w, l);
                  });
}

void Desktop::Unregister(void* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const auto& w) { return w.get() == window; });
  // An unknown handle is ignored, so a second Unregister does nothing.
  if (it == windows_.end()) return;
  if ((*it)->Busy > 0) {
    (*it)->Gone = true;  // its procedure is still running further up the stack
    return;
  }
  windows_.erase(it);
}

std::vector<void*> Desktop::Windows() const {
  std::vector<void*> out;
  for (const auto& w : windows_)
    if (!w->Gone) out.push_back(w.get());
  return out;
}

bool Desktop::IsWindow(void* window) const { return Live(window) != nullptr; }

WideString Desktop::Title(void* window) const {
  const Window* w = Live(window);
  return w ? w->Title : WideString();
}

WideString Desktop::ClassName(void* window) const {
  const Window* w = Live(window);
  return w ? w->ClassName : WideString();
}

void Desktop::SetTitle(void* window, const WideString& title) {
  if (Window* w = Live(window)) w->Title = title;
}

std::intptr_t Desktop::Send(void* window, unsigned message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  Window* w = Live(window);
  if (!w || !w->Proc) return 0;
  // Busy rises before the call, so an Unregister from inside the procedure only marks the record
  // Gone instead of freeing it under the running call.
  ++w->Busy;
  std::intptr_t result = 0;
  try {
    result = w->Proc(message, wParam, lParam);
  } catch (...) {
    result = 0;  // a window procedure never throws into its sender
  }
  // Only the outermost Send frees a Gone window, after its result was taken.
  if (--w->Busy == 0 && w->Gone) Unregister(window);
  return result;
}

void* Desktop::Find(const char16_t* className, const char16_t* title) const {
  for (const auto& w : windows_) {
    if (w->Gone) continue;
    if (className && !SameIgnoringCase(w->ClassName, className)) continue;
    if (title && !SameIgnoringCase(w->Title, title)) continue;
    return w.get();
  }
  return nullptr;
}

void Desktop::Reset() {
  // Idle windows are freed now; busy ones stay as Gone and their Send frees them. Any pending quit
  // code is dropped.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& w) { return w->Busy == 0; }),
                 windows_.end());
  for (auto& w : windows_) w->Gone = true;
  quit_.reset();
}

}  // namespace sim

#if !defined(_WIN32)
namespace {

const KorvexDesktopApi kDesktopApi = {
    sizeof(KorvexDesktopApi),
    [](const char16_t* c, const char16_t* t, KorvexWindowProc p, void* ctx) -> void* {
      return sim::Desktop::Instance().RegisterRaw(c, t, p, ctx);
    },
    [](void* w) { sim::Desktop::Instance().Unregister(w); },
    [](void** out, std::size_t capacity) -> std::size_t {
      auto all = sim::Desktop::Instance().Windows();
      // Fills at most capacity handles but returns the full count, so a caller can ask with a null
      // array first.
      for (std::size_t i = 0; out && i < all.size() && i < capacity; ++i) out[i] = all[i];
      return all.size();
    },
    [](void* w, char16_t* out, std::size_t cap) -> std::size_t {
      return sim::CopyOutForAbi(sim::Desktop::Instance().Title(w), out, cap);
    },
    [](void* w, char16_t* out, std::size_t cap) -> std::size_t {
      return sim::CopyOutForAbi(sim::Desktop::Instance().ClassName(w), out, cap);
    },
    [](void* w, const char16_t* t) { sim::Desktop::Instance().SetTitle(w, t ? t : u""); },
    [](void* w) -> int { return sim::Desktop::Instance().IsWindow(w) ? 1 : 0; },
    [](void* w, unsigned m, std::uintptr_t wp, std::intptr_t lp) -> std::intptr_t {
      return sim::Desktop::Instance().Send(w, m, wp, lp);
    },
    [](int code) { sim::Desktop::Instance().PostQuit(code); },
};

}  // namespace

// The table is static, so the returned pointer stays valid for the whole run.
extern "C" __attribute__((visibility("default"))) const KorvexDesktopApi* korvex_desktop() {
  return &kDesktopApi;
}
#endif
