// The window directory: finding, enumerating and messaging top-level windows. On Windows these
// are real windows of this test program; on POSIX entries of the in-process directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/window_directory.h"
#include "support/test_support.h"

using testing_support::Narrow;

namespace {

// One logged message; kind and bytes are filled only for copy-data messages, which copyData marks.
struct Received {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uintptr_t kind = 0;
  std::string bytes;
  bool copyData = false;
};

// A registered window that logs the user and copy-data messages it gets.
class TestWindow {
 public:
  // The handler captures this, so a TestWindow must stay where it was built; log and onUserMessage
  // are declared before handle_ and so are already initialized when RegisterWindow runs.
  TestWindow(const WideString& className, const WideString& title, std::intptr_t answer = 7)
      : handle_(os::RegisterWindow(className, title,
                                   [this, answer](unsigned m, std::uintptr_t w, std::intptr_t l) {
                                     return Handle(m, w, l, answer);
                                   })) {}
  // Unregistering here is what makes the handle stale once the window goes out of scope, which the
  // enumeration test relies on.
  ~TestWindow() { os::UnregisterWindow(handle_); }
  os::WindowHandle handle() const { return handle_; }
  std::vector<Received> log;
  std::function<void()> onUserMessage;

 private:
  // Copy-data messages are logged and answered with 1; user messages from kUserMessage to
  // kUserMessage + 100 inclusive are logged and answered with the window's answer; anything else
  // gets 0 and is not logged.
  std::intptr_t Handle(unsigned m, std::uintptr_t w, std::intptr_t l, std::intptr_t answer) {
    if (m == os::kCopyDataMessage) {
      Received r;
      r.message = m;
      r.wParam = w;
      r.lParam = l;
      r.copyData = true;
      // For copy-data messages lParam carries the address of the record, so its bytes are copied
      // out during this call.
      const auto* record = reinterpret_cast<const os::CopyDataRecord*>(l);
      r.kind = record->Kind;
      // Copies exactly Size bytes, so inner NULs survive and no terminator is assumed; a null Data
      // leaves bytes empty.
      if (record->Data) r.bytes.assign(static_cast<const char*>(record->Data), record->Size);
      log.push_back(r);
      return 1;
    }
    if (m < os::kUserMessage || m > os::kUserMessage + 100) return 0;
    Received r;
    r.message = m;
    r.wParam = w;
    r.lParam = l;
    log.push_back(r);
    // Called after logging, so a nested send made by the callback already finds this message in
    // the log.
    if (onUserMessage) onUserMessage();
    return answer;
  }
  os::WindowHandle handle_;
};

bool Contains(const std::vector<os::WindowHandle>& list, os::WindowHandle h) {
  return std::find(list.begin(), list.end(), h) != list.end();
}

}  // namespace

// Names are compared ignoring case and as whole strings; a null class or title matches any, so a
// title alone can pick a window among all classes.
TEST(WindowDirectory, FindsByWholeClassAndTitleIgnoringCase) {
  TestWindow gravel(u"KorvexTestGravelFrame", u"Brindlecote - plan.ifc");
  TestWindow halyard(u"KorvexTestHalyardFrame", u"Brindlecote");
  TestWindow halyardOther(u"KorvexTestHalyardFrame2", u"Something else");
  ASSERT_NE(gravel.handle(), nullptr);
  ASSERT_NE(halyard.handle(), nullptr);

  struct Case {
    const char* what;
    const char16_t* className;
    const char16_t* title;
    os::WindowHandle expected;
  } cases[] = {
      {"class only", u"KorvexTestGravelFrame", nullptr, gravel.handle()},
      {"class in other case", u"korvextestgravelframe", nullptr, gravel.handle()},
      {"class and title", u"KorvexTestHalyardFrame", u"BRINDLECOTE", halyard.handle()},
      {"title is a whole string, not a part", u"KorvexTestGravelFrame", u"Brindlecote", nullptr},
      {"class is a whole string", u"KorvexTestHalyard", nullptr, nullptr},
      {"title only", nullptr, u"something ELSE", halyardOther.handle()},
      {"no such class", u"KorvexTestNoSuchFrame", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::FindTopLevelWindow(c.className, c.title), c.expected);
  }
}

// other lives only in the inner block; gone keeps its handle after unregistration so every query
// on a stale handle can be checked.
TEST(WindowDirectory, EnumeratesWithTitlesAndForgetsUnregisteredWindows) {
  os::WindowHandle gone = nullptr;
  TestWindow viewer(u"KorvexTestViewer", u"Korvex 4D Viewer [House]");
  {
    TestWindow other(u"KorvexTestViewer", u"Korvex 4D Viewer [Other]");
    gone = other.handle();
    const auto all = os::TopLevelWindows();
    EXPECT_TRUE(Contains(all, viewer.handle()));
    EXPECT_TRUE(Contains(all, other.handle()));
    EXPECT_EQ(Narrow(os::WindowTitle(other.handle())), "Korvex 4D Viewer [Other]");
    EXPECT_EQ(Narrow(os::WindowClassName(other.handle())), "KorvexTestViewer");
    os::SetWindowTitle(other.handle(), u"Renamed");
    EXPECT_EQ(Narrow(os::WindowTitle(other.handle())), "Renamed");
  }
  // From here the handle is stale: it is not a window, not listed, has an empty title, and a send
  // to it returns 0.
  EXPECT_FALSE(os::IsWindowHandle(gone));
  EXPECT_FALSE(Contains(os::TopLevelWindows(), gone));
  EXPECT_EQ(os::WindowTitle(gone), u"");
  EXPECT_EQ(os::SendWindowMessage(gone, os::kUserMessage + 1, 1, 2), 0);
  EXPECT_TRUE(os::IsWindowHandle(viewer.handle()));
}

// The send to b returns b's answer only after b's handler, and the nested send to a made inside
// it, have finished.
TEST(WindowDirectory, SendsSynchronouslyAndNestedSendsComplete) {
  TestWindow a(u"KorvexTestViewer", u"A", 11);
  TestWindow b(u"KorvexTestViewer", u"B", 22);
  // b answers a's message by sending one back to a, as two viewers keeping each other in step do.
  b.onUserMessage = [&] {
    // The empty-log check limits the nested send to a single one.
    if (a.log.empty()) os::SendWindowMessage(a.handle(), os::kUserMessage + 1, 0, 5);
  };
  EXPECT_EQ(os::SendWindowMessage(b.handle(), os::kUserMessage + 1, 1, -3), 22);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].message, os::kUserMessage + 1);
  EXPECT_EQ(b.log[0].wParam, 1u);
  EXPECT_EQ(b.log[0].lParam, -3);
  ASSERT_EQ(a.log.size(), 1u);  // handled before the outer send returned
  EXPECT_EQ(a.log[0].lParam, 5);
}

// Each case goes out with its own wParam and kind, and the receiving side must get back the same
// bytes with the same length.
TEST(WindowDirectory, CopyDataCarriesExactlyTheBytes) {
  TestWindow companion(u"KorvexTestMarlinFrame", u"Companion");
  struct Case {
    const char* what;
    std::uintptr_t wParam, kind;
    std::string bytes;
  } cases[] = {
      {"day message", 0, 0, std::string("12\r")},
      {"selection with a GUID", 1, 1, std::string("2O2Fr$t4X7Zf8NOew3FLOH\r")},
      {"no NUL is added", 1, 1, std::string("\r")},
      {"inner NUL kept", 0, 5, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so log[0] is this case's record.
    companion.log.clear();
    // The 1 is the value the copy-data branch of the handler returns.
    EXPECT_EQ(os::SendCopyData(companion.handle(), c.wParam, c.kind, c.bytes), 1);
    ASSERT_EQ(companion.log.size(), 1u);
    EXPECT_TRUE(companion.log[0].copyData);
    EXPECT_EQ(companion.log[0].wParam, c.wParam);
    EXPECT_EQ(companion.log[0].kind, c.kind);
    EXPECT_EQ(companion.log[0].bytes, c.bytes);
  }
}

// Quit requests outlive a single test, so any left from earlier tests are drained first; a single
// post must then be taken exactly once, with its code.
TEST(WindowDirectory, PostedQuitIsTakenOnce) {
  int code = -1;
  // Loops until TakeQuitRequest returns false, meaning nothing is pending.
  while (os::TakeQuitRequest(code)) {
  }
  os::PostQuit(3);
  ASSERT_TRUE(os::TakeQuitRequest(code));
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(os::TakeQuitRequest(code));
}
