// The companion programs' messages: byte-exact texts, which windows are found, who gets the day.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/window_directory.h"
#include "support/test_support.h"
#include "viewer/companion_messages.h"
#include "viewer_rig.h"

namespace {

// One copy-data message as it arrived: the label given to Start, the wParam, the record's kind,
// and exactly Size bytes of data.
struct Received {
  std::string window;
  std::uintptr_t wParam;
  std::uintptr_t kind;
  std::string bytes;
  bool operator==(const Received&) const = default;
};

// Stand-ins of the companion programs: top-level windows that log every copy-data message.
class Companions {
 public:
  ~Companions() {
    // Unregisters every window, so none outlives the test and is found by a later one.
    for (os::WindowHandle w : windows_) os::UnregisterWindow(w);
  }
  void Start(const std::string& name, const WideString& className, const WideString& title) {
    windows_.push_back(os::RegisterWindow(
        className, title, [this, name](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
          // Other messages are ignored and answered with 0.
          if (message != os::kCopyDataMessage) return 0;
          const auto* record = reinterpret_cast<const os::CopyDataRecord*>(lParam);
          log.push_back({name, wParam, record->Kind,
                         std::string(static_cast<const char*>(record->Data), record->Size)});
          return 0;
        }));
  }
  void StartAllFour(const WideString& titleSuffix) {
    Start("gravel", u"GravelFrame", u"Gravel " + titleSuffix);
    Start("osprey", u"OspreyFrame", u"Osprey " + titleSuffix);
    // This window's title does not take the suffix, so the suffix never reaches the third
    // companion's title.
    Start("halyard", u"HalyardFrame", u"Brindlecote");
    Start("marlin", u"MarlinFrame", u"Marlin " + titleSuffix);
  }
  std::vector<Received> log;

 private:
  std::vector<os::WindowHandle> windows_;
};

TEST(CompanionTexts, AreAnsiTextWithOneCarriageReturnAndNoNul) {
  EXPECT_EQ(SelectionMessageText(u"2O2Fr$t4X7Zf8NOew3FLOH"), "2O2Fr$t4X7Zf8NOew3FLOH\r");
  // An empty text still yields a lone carriage return.
  EXPECT_EQ(SelectionMessageText(u""), "\r");
  EXPECT_EQ(DayMessageText(0), "0\r");
  EXPECT_EQ(DayMessageText(150), "150\r");
  EXPECT_EQ(DayMessageText(2147483647), "2147483647\r");
#ifndef _WIN32
  // In a Cyrillic code page a GUID (never expected outside ASCII) keeps one byte a character.
  setenv("KORVEX_ANSI_CHARSET", "CP1251", 1);
  // Cyrillic is converted to its single byte in that code page, and the character the code page
  // lacks becomes '?'.
  EXPECT_EQ(SelectionMessageText(u"Ж1\u4E00"), "\xC6" "1?\r");
  // Unset so later tests use the default character set.
  unsetenv("KORVEX_ANSI_CHARSET");
#endif
}

TEST(CompanionWindows, AreFoundByClassAndTheThirdAlsoByTitle) {
  Companions companions;
  companions.Start("halyard-other", u"HalyardFrame", u"Something else");
  // The third companion also needs a matching title, so a window of its class with another title
  // is not found.
  EXPECT_EQ(FindCompanionWindows().Windows[2], nullptr);
  companions.Start("gravel", u"gravelframe", u"");  // case ignored, any title
  companions.Start("halyard", u"HalyardFrame", u"BRINDLECOTE");
  const TCompanionWindows found = FindCompanionWindows();
  EXPECT_NE(found.Windows[0], nullptr);
  // No window of the second class was started.
  EXPECT_EQ(found.Windows[1], nullptr);
  EXPECT_NE(found.Windows[2], nullptr);
  EXPECT_EQ(os::WindowTitle(found.Windows[2]), u"BRINDLECOTE");
  EXPECT_EQ(found.Windows[3], nullptr);
}

TEST(CompanionMessages, SelectionGoesToEveryCompanionInOrder) {
  Companions companions;
  companions.StartAllFour(u"Site.M1");
  SendSelectionToCompanions(u"3vB2YO$MX4xv5uCqZZG05x");
  const std::string text = "3vB2YO$MX4xv5uCqZZG05x\r";
  // Selection messages carry wParam 1 and kind 1, and go out in the companions' fixed order.
  EXPECT_EQ(companions.log, (std::vector<Received>{{"gravel", 1, 1, text},
                                                   {"osprey", 1, 1, text},
                                                   {"halyard", 1, 1, text},
                                                   {"marlin", 1, 1, text}}));
  companions.log.clear();
  // An empty selection is still sent to all four companions.
  SendSelectionToCompanions(u"");
  ASSERT_EQ(companions.log.size(), 4u);
  EXPECT_EQ(companions.log[0].bytes, "\r");
}

TEST(CompanionMessages, DayGoesOnlyToCompanionsShowingTheSchedule) {
  Companions companions;
  companions.StartAllFour(u"Site.M1");  // the third's title is its own: no model name in it
  viewer_test::ViewerRig rig(1);
  rig.AddProject(u"Site.M1", {{viewer_test::MakeWork(1, 0xFF, 100), {0, 50, 100}}}, 2);
  rig.ShowAsShellDoes();
  companions.log.clear();
  rig.F().Days.UserSetPosition(2);
  // Day messages carry wParam 0 and kind 0. The third companion gets none, because its title lacks
  // the model's name.
  EXPECT_EQ(companions.log, (std::vector<Received>{{"gravel", 0, 0, "2\r"},
                                                   {"osprey", 0, 0, "2\r"},
                                                   {"marlin", 0, 0, "2\r"}}));
  companions.log.clear();
  rig.F().DaysChange(nullptr);  // a redraw of the day tells them too
  EXPECT_EQ(companions.log.size(), 3u);
  companions.log.clear();
  rig.F().SB_Replay.Click();
  ASSERT_FALSE(companions.log.empty());
  // After a replay the last message sent is day 0.
  EXPECT_EQ(companions.log.back().bytes, "0\r");

  // The title match minds case: the first GravelFrame window found now is one without the name.
  Companions others;
  others.Start("lower", u"GravelFrame", u"site.m1");
  companions.log.clear();
  rig.F().DaysChange(nullptr);
  EXPECT_TRUE(others.log.empty());
  // The first window found of the first companion's class has the wrong case in its title, so that
  // companion is skipped and only two messages arrive.
  EXPECT_EQ(companions.log.size(), 2u);

  // Without a schedule nothing is sent.
  viewer_test::ViewerRig empty(1);
  companions.log.clear();
  empty.F().DaysChange(nullptr);
  EXPECT_TRUE(companions.log.empty());
}

}  // namespace
