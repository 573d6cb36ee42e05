// The viewer window's messages: from other viewers (day and playback state), from companion
// programs (highlight, reset) and from other programs (reload, clear works, show a work, quit);
// what the window sends; and bad input of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour_log.h"
#include "platform/os/window_directory.h"
#include "support/test_support.h"
#include "viewer/companion_messages.h"
#include "viewer_rig.h"

namespace {

using viewer_test::ColourLog;
using viewer_test::MakeWork;
using viewer_test::ViewerRig;
using viewer_test::PlannedWork;
using testing_support::FixturePath;

constexpr const char* kTowerXml = "project/Base7/Tower/Tower.xml";
constexpr const char* kTowerRzk = "project/Base7/Tower/Tower.rzk";

// The tower schedule copied with its catalogue into a folder of the test's own, where the test
// may change its files; gives the project file's path.
WideString CopyTower(const testing_support::TempDir& dir) {
  dir.Write("Base7/Base7.xml", testing_support::ReadAll(FixturePath("project/Base7/Base7.xml")));
  dir.Write("Base7/Tower/Tower.rzk", testing_support::ReadAll(FixturePath(kTowerRzk)));
  return dir.Write("Base7/Tower/Tower.xml", testing_support::ReadAll(FixturePath(kTowerXml)));
}

std::vector<PlannedWork> TwoWorks() {
  return {
      {MakeWork(5, 0x0000FF, 100), {0, 50, 100, 100, 100}},
      {MakeWork(7, 0x00FF00, 100), {0, 0, 30, 100, 100}},
  };
}

std::intptr_t Send(TFormViewer& form, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  return os::SendWindowMessage(form.Handle(), message, wParam, lParam);
}

std::intptr_t SendCopy(TFormViewer& form, std::uintptr_t kind, const void* data, uint32_t size) {
  os::CopyDataRecord record;
  record.Kind = kind;
  record.Size = size;
  record.Data = data;
  return Send(form, os::kCopyDataMessage, 0, reinterpret_cast<std::intptr_t>(&record));
}

// Messages reach the form through its window, as from another program.
class ViewerMessages : public testing::Test {
 protected:
  void SetUp() override {
    ViewerRig probe;
    if (!probe.F().Handle()) GTEST_SKIP() << "this build's forms have no window to send to yet";
  }
};

// A ready viewer: two objects, object 1 carries work 5 (row 1), object 2 work 7 (row 2).
struct Shown : ViewerRig {
  Shown() : ViewerRig(2) {
    AddProject(u"Site.M1", TwoWorks(), 4);
    Assign(0, {1});
    Assign(1, {2});
    ShowAsShellDoes();
  }
};

TEST_F(ViewerMessages, CopyDataHighlightsOrResetsTheColouring) {
  Shown rig;
  const char guid[] = "G2";
  SendCopy(rig.F(), 1, guid, 3);
  EXPECT_EQ(rig.Object(2).Colour.value_or(0), 0xFF0000FFu);
  EXPECT_TRUE(rig.Object(2).ColourFlag);
  // Only the low 32 bits of the kind count.
  rig.Object(2).Colour.reset();
  static_assert(sizeof(std::uintptr_t) == 8);
  SendCopy(rig.F(), std::uintptr_t{1} << 32 | 1, guid, 3);
  EXPECT_EQ(rig.Object(2).Colour.value_or(0), 0xFF0000FFu);

  // Any other kind: without contours every object gets its own colour back ...
  SendCopy(rig.F(), 0, "", 0);
  EXPECT_FALSE(rig.Object(1).Colour.has_value());
  EXPECT_FALSE(rig.Object(2).Colour.has_value());
  // ... with contours day 0 is drawn, whatever day is shown.
  rig.F().SetShowContours(true);
  rig.F().Days.UserSetPosition(4);
  SendCopy(rig.F(), 7, "x", 1);
  EXPECT_EQ(rig.Object(1).Colour.value_or(0) >> 24, 0u);
  EXPECT_EQ(rig.Object(1).EdgeColour.value_or(0) >> 24, 10u);
  EXPECT_EQ(rig.F().Days.Position(), 4);
}

TEST_F(ViewerMessages, CopyDataIsReadWithinItsByteCountOnly) {
  struct Case {
    const char* what;
    std::string bytes;  // the whole buffer the sender has
    uint32_t count;
    bool nullData;
    const char* text;
  };
  const Case cases[] = {
      {"up to the first NUL", std::string("G1\0G2", 5), 5, false, "G1"},
      {"no NUL within the count", "G1G2", 2, false, "G1"},
      {"no NUL at all", "G2", 2, false, "G2"},
      {"zero count", "G1", 0, false, ""},
      {"null data", "", 5, true, ""},
      {"bytes above 127 widen one to one", "\xE9", 1, false, "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size heap copy: reading past it is caught by the address sanitizer.
    std::unique_ptr<char[]> buffer(new char[c.bytes.size() ? c.bytes.size() : 1]);
    std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
    const WideString text = CopyDataText(c.nullData ? nullptr : buffer.get(), c.count);
    EXPECT_EQ(testing_support::Narrow(text), c.text);
  }
  Shown rig;
  const char unterminated[] = {'G', '1', 'G'};
  auto exact = std::make_unique<char[]>(3);
  std::memcpy(exact.get(), unterminated, 3);
  SendCopy(rig.F(), 1, exact.get(), 2);
  EXPECT_EQ(rig.Object(1).Colour.value_or(0), 0xFF0000FFu);
  EXPECT_EQ(Send(rig.F(), os::kCopyDataMessage, 0, 0), 0);  // no record at all
  SendCopy(rig.F(), 1, nullptr, 40);
}

TEST_F(ViewerMessages, StateMessageTakesOverDayAndPlayback) {
  const struct {
    const char* what;
    std::uintptr_t playing;
    std::intptr_t day;
    int shown;
    bool timer;
  } cases[] = {
      {"playing on day 2", 1, 2, 2, true},
      {"paused on day 3", 0, 3, 3, false},
      {"any other wParam is paused", 2, 1, 1, false},
      {"beyond the range: the last day, playing on", 1, 99, 4, true},
      {"below 0: day 0", 0, -5, 0, false},
      {"only the low 32 bits of the day", 1, static_cast<std::intptr_t>((int64_t{1} << 32) + 2), 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown rig;
    rig.F().Days.UserSetPosition(1);
    rig.notified = 0;
    Send(rig.F(), WM_VIEWER_STATE, c.playing, c.day);
    EXPECT_EQ(rig.F().Days.Position(), c.shown);
    EXPECT_EQ(rig.F().Timer.Enabled(), c.timer);
    EXPECT_EQ(rig.F().SB_Play.Down(), c.timer);
    EXPECT_EQ(rig.F().SB_Pause.Down(), !c.timer);
  }
}

TEST_F(ViewerMessages, StateMessageForTheShownDayColoursNothingAndTellsNobody) {
  Shown rig;
  rig.F().Days.UserSetPosition(2);
  rig.notified = 0;
  ColourLog log;
  Send(rig.F(), WM_VIEWER_STATE, 1, 2);
  EXPECT_TRUE(log.Named("set_object_color").empty());
  EXPECT_EQ(rig.notified, 0);
  EXPECT_TRUE(rig.F().Timer.Enabled());
}

// Two viewers of two host instances, each telling the other through the desktop.
TEST_F(ViewerMessages, TwoViewersAgreeOnTheDayAndTheExchangeEnds) {
  Shown a;
  ViewerRig b(2);
  b.AddProject(u"Site.M1", {{MakeWork(5, 0xFF, 100), {0, 100}}}, 2);  // fewer days
  b.ShowAsShellDoes();
  a.notifyWalks = b.notifyWalks = true;
  a.notified = b.notified = 0;
  a.F().Days.UserSetPosition(4);
  // b shows its last day and tells a, which follows; a's answer finds b on that day already.
  EXPECT_EQ(b.F().Days.Position(), 2);
  EXPECT_EQ(a.F().Days.Position(), 2);
  EXPECT_EQ(a.notified, 2);
  EXPECT_EQ(b.notified, 1);
  a.F().SB_Play.Click();
  EXPECT_TRUE(b.F().Timer.Enabled());
  EXPECT_TRUE(b.F().SB_Play.Down());
  a.F().SB_Pause.Click();
  EXPECT_FALSE(b.F().Timer.Enabled());
}

TEST_F(ViewerMessages, APeerThatAlwaysAnswersWithAnotherDayCannotNestWithoutEnd) {
  Shown rig;
  int received = 0;
  os::WindowHandle peer = nullptr;
  peer = os::RegisterWindow(u"TOtherViewer", u"Korvex 4D Viewer [other]",
                            [&](unsigned message, std::uintptr_t, std::intptr_t lParam) -> std::intptr_t {
                              if (message != WM_VIEWER_STATE) return 0;
                              ++received;
                              // Answers with the next day, round and round.
                              os::SendWindowMessage(rig.F().Handle(), WM_VIEWER_STATE, 0, (lParam + 1) % 5);
                              return 0;
                            });
  ASSERT_NE(peer, nullptr);
  rig.notifyWalks = true;
  rig.F().Days.UserSetPosition(1);
  EXPECT_GT(received, 1);
  EXPECT_LT(received, 100);
  os::UnregisterWindow(peer);
}

// Two viewers in different playback states: whichever moves the day, both end in the mover's
// state on the same day, and stay so step after step.
TEST_F(ViewerMessages, TwoViewersInDifferentPlaybackStatesEndInOneState) {
  const struct {
    const char* what;
    bool aPlays, bPlays;
    int steps;            // timer steps of A (0: the user moves A's day to 3)
    bool playing;         // the state both end in
    int day;
  } cases[] = {
      {"A plays, B paused, A steps", true, false, 3, true, 3},
      {"A paused, B plays, the user moves A", false, true, 0, false, 3},
      {"A plays, B paused, A steps into the last day", true, false, 4, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown a;
    Shown b;
    // Each takes its state without telling the other.
    for (ViewerRig* rig : {static_cast<ViewerRig*>(&a), static_cast<ViewerRig*>(&b)}) {
      const bool plays = rig == &a ? c.aPlays : c.bPlays;
      (plays ? rig->F().SB_Play : rig->F().SB_Pause).SetDown(true);
      rig->F().Timer.SetEnabled(plays);
    }
    a.notifyWalks = b.notifyWalks = true;
    if (c.steps == 0) a.F().Days.UserSetPosition(3);
    for (int i = 0; i < c.steps; ++i) {
      a.F().Timer.Tick();
      SCOPED_TRACE("step " + std::to_string(i + 1));
      EXPECT_EQ(a.F().SB_Play.Down(), b.F().SB_Play.Down());
      EXPECT_EQ(a.F().Timer.Enabled(), b.F().Timer.Enabled());
      EXPECT_EQ(a.F().Days.Position(), b.F().Days.Position());
    }
    for (ViewerRig* rig : {static_cast<ViewerRig*>(&a), static_cast<ViewerRig*>(&b)}) {
      SCOPED_TRACE(rig == &a ? "A" : "B");
      EXPECT_EQ(rig->F().Days.Position(), c.day);
      EXPECT_EQ(rig->F().SB_Play.Down(), c.playing);
      EXPECT_EQ(rig->F().SB_Pause.Down(), !c.playing);
      EXPECT_EQ(rig->F().Timer.Enabled(), c.playing);
    }
  }
}

// A window that answers every message it gets from the viewer with one more message for it.
struct AnsweringPeer {
  os::WindowHandle window = nullptr;
  int answers = 0;
  bool on = true;
  AnsweringPeer(const WideString& className, const WideString& title,
                std::function<void()> answer) {
    window = os::RegisterWindow(className, title,
                                [this, answer](unsigned message, std::uintptr_t, std::intptr_t) -> std::intptr_t {
                                  if (message != os::kCopyDataMessage && message != WM_VIEWER_STATE) return 0;
                                  if (!on) return 0;
                                  ++answers;
                                  answer();
                                  return 0;
                                });
  }
  ~AnsweringPeer() { os::UnregisterWindow(window); }
};

// A companion (or another viewer) that answers every day message, or every state message, with
// one of the messages the viewer accepts cannot nest handlers without end.
TEST_F(ViewerMessages, APeerAnsweringEveryMessageWithAnotherCannotNestWithoutEnd) {
  const char guid[] = "G1";
  const struct {
    const char* what;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  } answers[] = {
      {"state, another day", WM_VIEWER_STATE, 1, -1},
      {"reload", WM_VIEWER_RELOAD, 0, 0},
      {"clear works", WM_VIEWER_CLEARWORKS, 0, 0},
      {"show work", WM_VIEWER_SHOWWORK, 5, 0x640000FF},
      {"quit", WM_VIEWER_QUIT, 0, 0},
      {"highlight", os::kCopyDataMessage, 1, 0},
      {"reset the colouring", os::kCopyDataMessage, 0, 0},
  };
  for (const auto& a : answers) {
    for (const bool companion : {true, false}) {
      SCOPED_TRACE(std::string(a.what) + (companion ? ", a companion" : ", another viewer"));
      Shown rig;
      rig.notifyWalks = true;
      int day = 0;
      auto answer = [&] {
        if (a.message == os::kCopyDataMessage) {
          SendCopy(rig.F(), a.wParam, guid, 2);
        } else {
          // A state answer always names another day, so that the viewer's day keeps changing.
          day = (day + 1) % 5;
          Send(rig.F(), a.message, a.wParam, a.lParam < 0 ? day : a.lParam);
        }
      };
      AnsweringPeer peer(companion ? u"GravelFrame" : u"TOtherViewer",
                         companion ? u"Gravel - Site.M1" : u"Korvex 4D Viewer [other]", answer);
      ASSERT_NE(peer.window, nullptr);
      rig.F().Days.UserSetPosition(1);
      rig.F().SB_Play.Click();
      rig.F().Timer.Tick();
      EXPECT_GT(peer.answers, 0);
      EXPECT_LT(peer.answers, 200);
      int code = 0;
      os::TakeQuitRequest(code);
      // The viewer still answers a plain message afterwards.
      peer.on = false;
      Send(rig.F(), WM_VIEWER_STATE, 0, 2);
      EXPECT_EQ(rig.F().Days.Position(), 2);
    }
  }
}

// The day goes to the companions one after another; one of them reloads the schedule inside
// its message. The rest are not told a day of a schedule that is gone.
TEST_F(ViewerMessages, AReloadInsideTheDayMessageEndsTheRoundOfTheOldDay) {
  for (const bool fileThere : {false, true}) {
    SCOPED_TRACE(fileThere ? "the reload reads the schedule again" : "the reload finds no file");
    testing_support::TempDir dir;
    const WideString path = CopyTower(dir);
    ViewerRig rig(1);
    ASSERT_TRUE(rig.data.LoadProjectXml(path, 0));
    rig.ShowAsShellDoes();
    const WideString name = rig.model.ModelFolders.front();
    if (!fileThere) std::filesystem::remove(testing_support::ToFsPath(path));
    bool reloaded = false;
    std::vector<std::string> second;
    AnsweringPeer first(u"GravelFrame", u"Gravel " + name, [&] {
      if (reloaded) return;
      reloaded = true;
      Send(rig.F(), WM_VIEWER_RELOAD, 0, 0);
    });
    os::WindowHandle osprey = os::RegisterWindow(
        u"OspreyFrame", u"Osprey [" + name + u"]",
        [&](unsigned message, std::uintptr_t, std::intptr_t lParam) -> std::intptr_t {
          if (message != os::kCopyDataMessage) return 0;
          const auto* record = reinterpret_cast<const os::CopyDataRecord*>(lParam);
          second.emplace_back(static_cast<const char*>(record->Data), record->Size);
          return 0;
        });
    ASSERT_NE(osprey, nullptr);
    rig.F().Days.UserSetPosition(3);
    os::UnregisterWindow(osprey);
    ASSERT_TRUE(reloaded);
    if (fileThere) {
      // Told once, by the reload's own redraw of the day it shows.
      EXPECT_EQ(second, (std::vector<std::string>{std::to_string(rig.F().Days.Position()) + "\r"}));
    } else {
      EXPECT_TRUE(rig.model.ModelFolders.empty());
      EXPECT_TRUE(second.empty());
    }
  }
}

TEST_F(ViewerMessages, ViewerNeverSendsStateToItself) {
  Shown rig;
  int received = 0;
  os::WindowHandle other = os::RegisterWindow(u"TOtherViewer", u"Korvex 4D Viewer",
                                              [&](unsigned message, std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
                                                if (message == WM_VIEWER_STATE) {
                                                  ++received;
                                                  EXPECT_EQ(w, 1u);
                                                  EXPECT_EQ(l, 3);
                                                }
                                                return 0;
                                              });
  rig.F().SB_Play.SetDown(true);
  rig.F().Days.SetPosition(3);
  const int notifiedBefore = rig.notified;
  rig.F().SendStateTo(rig.F().Handle());
  EXPECT_EQ(rig.notified, notifiedBefore);
  SendStateToOtherViewers(rig.F());
  EXPECT_EQ(received, 1);
  os::UnregisterWindow(other);
}

TEST_F(ViewerMessages, ClearWorksBlanksEveryWorkButThePseudoWork) {
  Shown rig;
  rig.F().Days.UserSetPosition(3);
  const TWorkRecord zero = rig.model.Works[0];
  Send(rig.F(), WM_VIEWER_CLEARWORKS, 0, 0);
  EXPECT_EQ(rig.model.Works[0], zero);
  for (size_t r = 1; r < rig.model.Works.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(rig.model.Works[r].Color, 0xFFFFFF);
    EXPECT_EQ(rig.model.Works[r].Opacity, 5);
    EXPECT_EQ(rig.model.DayValues[r][0], 0);
  }
  EXPECT_EQ(rig.model.DayValues[1][3], 100);  // other days stay
  EXPECT_EQ(rig.F().Days.Position(), 3);
  EXPECT_EQ(rig.F().NextShowKey, 1);
}

TEST_F(ViewerMessages, ShowWorkShowsOneWorkFinishedOnDayZero) {
  Shown rig;
  rig.F().Days.UserSetPosition(3);
  Send(rig.F(), WM_VIEWER_CLEARWORKS, 0, 0);
  Send(rig.F(), WM_VIEWER_SHOWWORK, 7, 0x64FF0000);
  EXPECT_EQ(rig.F().Days.Position(), 0);
  EXPECT_EQ(rig.model.Works[2].Color, 0xFF0000);
  EXPECT_EQ(rig.model.Works[2].Opacity, 100);
  EXPECT_TRUE(rig.model.Works[2].Show);
  EXPECT_EQ(rig.model.DayValues[2][0], 100);
  EXPECT_EQ(rig.Object(2).Colour.value_or(0), 0xFFFF0000u);  // blue, opaque
  EXPECT_EQ(rig.Object(1).Colour.value_or(0) >> 24, 0u);     // work 5 not shown
  EXPECT_EQ(rig.model.ObjectTasks[1][0].Key, 1);
  EXPECT_EQ(rig.F().NextShowKey, 0);
}

TEST_F(ViewerMessages, ShownWorksGoAheadAndTheFirstOneWinsASharedElement) {
  ViewerRig rig(1);
  rig.AddProject(u"Site.M1", TwoWorks(), 4);
  rig.Assign(0, {1, 2});
  rig.ShowAsShellDoes();
  Send(rig.F(), WM_VIEWER_CLEARWORKS, 0, 0);
  Send(rig.F(), WM_VIEWER_SHOWWORK, 5, 0x640000FF);  // red, first: key 1
  Send(rig.F(), WM_VIEWER_SHOWWORK, 7, 0x6400FF00);  // green, later: key 0
  const auto& tasks = rig.model.ObjectTasks[0];
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].Row, 2);
  EXPECT_EQ(tasks[0].Key, 0);
  EXPECT_EQ(tasks[1].Row, 1);
  EXPECT_EQ(tasks[1].Key, 1);
  EXPECT_EQ(rig.Object(1).Colour.value_or(0), 0xFF0000FFu);
}

TEST_F(ViewerMessages, ShowWorkWithAnIdThatNamesNoWorkOnlyMovesToDayZero) {
  const std::uintptr_t ids[] = {
      0,                                  // leads to the pseudo-work
      6,                                  // inside the table, no work
      8,                                  // past the table
      static_cast<std::uintptr_t>(-1),    // negative
      std::uintptr_t{1} << 31,            // above 2^31: negative as 32 bits
      0xFFFFFFFFu,
  };
  for (const std::uintptr_t id : ids) {
    SCOPED_TRACE("id " + std::to_string(id));
    Shown rig;
    rig.F().Days.UserSetPosition(2);
    const std::vector<TWorkRecord> works = rig.model.Works;
    const auto days = rig.model.DayValues;
    const auto tasks = rig.model.ObjectTasks;
    Send(rig.F(), WM_VIEWER_SHOWWORK, id, 0x64FF0000);
    EXPECT_EQ(rig.F().Days.Position(), 0);
    EXPECT_EQ(rig.model.Works, works);
    EXPECT_EQ(rig.model.DayValues, days);
    EXPECT_EQ(rig.model.ObjectTasks, tasks);
  }
}

// In a united schedule the table of IDs holds the project read last; a work is looked up in the
// project whose works the viewer lists.
TEST_F(ViewerMessages, ShowWorkInAUnitedScheduleFindsTheWorkOfTheListedProject) {
  ViewerRig rig(2);
  rig.AddProject(u"A.M1", {{MakeWork(3, 0xFF, 100), {0, 0, 0}}, {MakeWork(9, 0xFF, 100), {0, 0, 0}}}, 2);
  rig.AddProject(u"B.M1", {{MakeWork(9, 0xFF00, 100), {0, 0, 0}}, {MakeWork(3, 0xFF00, 100), {0, 0, 0}}}, 2);
  rig.Assign(0, {2});  // work 9 of A
  rig.Assign(1, {4});  // work 9 of B
  rig.ShowAsShellDoes();
  ASSERT_EQ(rig.F().CurrentTab, 1);
  Send(rig.F(), WM_VIEWER_SHOWWORK, 9, 0x64FF0000);
  EXPECT_EQ(rig.model.Works[2].Color, 0xFF0000);  // A's work 9, not the row B's table names
  EXPECT_EQ(rig.model.Works[1].Color, 0xFF);
  EXPECT_EQ(rig.model.Works[4].Color, 0xFF00);
  EXPECT_EQ(rig.Object(1).Colour.value_or(0), 0xFFFF0000u);
  rig.F().TS_Works.ClickTab(1);
  Send(rig.F(), WM_VIEWER_SHOWWORK, 3, 0x640000FF);
  EXPECT_EQ(rig.model.Works[5].Color, 0x0000FF);  // B's work 3
  EXPECT_EQ(rig.model.Works[1].Color, 0xFF);
  const TWorkRecord pseudoB = rig.model.Works[3];
  Send(rig.F(), WM_VIEWER_SHOWWORK, 4, 0x640000FF);  // no work 4 in B
  EXPECT_EQ(rig.model.Works[3], pseudoB);
}

TEST_F(ViewerMessages, ReloadReadsTheScheduleAgainAndRedraws) {
  {
    SCOPED_TRACE("no project: nothing to read, the range stays empty");
    ViewerRig rig(1);
    rig.ShowAsShellDoes();
    Send(rig.F(), WM_VIEWER_RELOAD, 0, 0);
    EXPECT_EQ(rig.F().Days.Max(), 0);
    EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  }
  SCOPED_TRACE("a project file that changed on disk since the import");
  testing_support::TempDir dir;
  const std::string original = testing_support::ReadAll(FixturePath(kTowerXml));
  const WideString path = CopyTower(dir);
  ViewerRig rig(1);
  ASSERT_TRUE(rig.data.LoadProjectXml(path, 0));
  rig.ShowAsShellDoes();
  const int32_t days = rig.model.DayCount();
  ASSERT_GT(days, 2);
  rig.F().Days.UserSetPosition(2);
  const auto shownBefore = rig.GridRows();
  ASSERT_FALSE(shownBefore.front()[0].empty());
  Send(rig.F(), WM_VIEWER_CLEARWORKS, 0, 0);  // the in-memory changes a reload undoes
  rig.data.SelectionStartDay = rig.data.SelectionFinishDay = 0;
  // The scheduling program gave work 12 (code 0: its look is the file's own) another colour.
  std::string changed = original;
  const std::string from = "<color>16711680</color>";
  const size_t at = changed.find(from);
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, from.size(), "<color>255</color>");
  dir.Write("Base7/Tower/Tower.xml", changed);
  ColourLog log;
  Send(rig.F(), WM_VIEWER_RELOAD, 0, 0);
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  EXPECT_EQ(rig.model.DayCount(), days);
  EXPECT_EQ(rig.F().Days.Max(), days);
  EXPECT_EQ(rig.F().Days.Position(), 2);
  const int32_t row = rig.model.GetWorkRowById(12);
  ASSERT_GT(row, 0);
  EXPECT_EQ(rig.model.Works[row].Color, 255);
  for (size_t r = 1; r < rig.model.Works.size(); ++r)
    if (static_cast<int32_t>(r) != row) EXPECT_NE(rig.model.Works[r].Color, 0xFFFFFF) << "row " << r;
  // The selection range comes from the file again, the day is drawn and its works listed.
  EXPECT_EQ(rig.F().Days.SelStart(), rig.data.SelectionStartDay);
  EXPECT_EQ(rig.F().Days.SelEnd(), rig.data.SelectionFinishDay);
  EXPECT_NE(rig.data.SelectionFinishDay, 0);
  EXPECT_TRUE(rig.F().L_Start.Visible());
  EXPECT_FALSE(log.Named("invalidate").empty());
  const auto shownAfter = rig.GridRows();
  ASSERT_EQ(shownAfter.size(), shownBefore.size());
  for (size_t i = 0; i < shownAfter.size(); ++i) {
    EXPECT_EQ(shownAfter[i][0], shownBefore[i][0]);
    EXPECT_EQ(shownAfter[i][4], shownBefore[i][4]);
  }
}

// A schedule opened from an RZK file alone has no XML to read: a reload reads the RZK file.
TEST_F(ViewerMessages, ReloadOfAnRzkScheduleReadsTheRzkFileAgain) {
  testing_support::TempDir dir;
  const WideString path = dir.Write("Tower.rzk", testing_support::ReadAll(FixturePath(kTowerRzk)));
  ViewerRig rig(1);
  ASSERT_TRUE(rig.data.OpenRzkFile(path));
  rig.ShowAsShellDoes();
  ASSERT_EQ(testing_support::Narrow(rig.F().Caption()), "Korvex 4D Viewer [RZK]");
  const std::vector<TWorkRecord> works = rig.model.Works;
  const std::vector<int32_t> offsets = rig.model.ProjectWorkOffsets;
  ASSERT_GT(works.size(), 1u);
  Send(rig.F(), WM_VIEWER_CLEARWORKS, 0, 0);
  Send(rig.F(), WM_VIEWER_RELOAD, 0, 0);
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  EXPECT_EQ(rig.model.Works, works);
  EXPECT_EQ(rig.model.ProjectWorkOffsets, offsets);
  EXPECT_EQ(rig.model.ModelFolders, (std::vector<WideString>{u"RZK", u"RZK"}));
  EXPECT_EQ(rig.model.ProjectFiles, (std::vector<WideString>{path, path}));
  EXPECT_EQ(rig.model.DayCount(), 0);
  EXPECT_FALSE(rig.model.ProjectLoaded);
  // The file changed on disk: one more work.
  dir.Write("Tower.rzk", testing_support::ReadAll(FixturePath(kTowerRzk)) +
                             "77\tStage\tNew work\t1\tm\tG1\r\n");
  Send(rig.F(), WM_VIEWER_RELOAD, 0, 0);
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  ASSERT_EQ(rig.model.Works.size(), works.size() + 1);
  EXPECT_EQ(testing_support::Narrow(rig.model.Works.back().Name), "New work");
  EXPECT_EQ(rig.model.ObjectTasks[0].size(), 1u);
}

// After a schedule of several projects was shown on a later tab, a schedule of one project
// takes its place: its works are found by their IDs.
TEST_F(ViewerMessages, ANewScheduleIsNotReadThroughTheTabOfTheOldOne) {
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "viewer shown again" : "viewer left hidden");
    ViewerRig rig(2);
    for (const char16_t* name : {u"A.M1", u"B.M1", u"C.M1"})
      rig.AddProject(name, {{MakeWork(3, 0xFF, 100), {0, 0, 0}}}, 2);
    rig.ShowAsShellDoes();
    rig.F().TS_Works.ClickTab(2);
    ASSERT_EQ(rig.F().CurrentTab, 3);
    rig.F().Close();
    // What an import does: reset, clear, read a schedule of one project.
    rig.F().ResetViewer();
    rig.model.ClearProject();
    rig.AddProject(u"Solo.M1", TwoWorks(), 4);
    rig.Assign(0, {1});
    rig.Assign(1, {2});
    EXPECT_EQ(rig.F().CurrentTab, 1);
    if (reopened) rig.F().Show();
    Send(rig.F(), WM_VIEWER_SHOWWORK, 7, 0x64FF0000);
    EXPECT_EQ(rig.model.Works[2].Color, 0xFF0000);
    EXPECT_EQ(rig.model.DayValues[2][0], 100);
    EXPECT_EQ(rig.Object(2).Colour.value_or(0), 0xFFFF0000u);
  }
  {
    SCOPED_TRACE("a reload goes back to the first project and its tab");
    ViewerRig rig(2);
    rig.AddProject(u"A.M1", {{MakeWork(3, 0xFF, 100), {0, 50, 100}}}, 2);
    rig.AddProject(u"B.M1", {{MakeWork(4, 0xFF00, 100), {0, 50, 100}}}, 2);
    rig.ShowAsShellDoes();
    rig.F().Days.UserSetPosition(1);
    rig.F().TS_Works.ClickTab(1);
    ASSERT_EQ(rig.F().CurrentTab, 2);
    Send(rig.F(), WM_VIEWER_RELOAD, 0, 0);
    EXPECT_EQ(rig.F().CurrentTab, 1);
    EXPECT_EQ(rig.F().TS_Works.TabIndex(), 0);
    ASSERT_FALSE(rig.GridRows().empty());
    EXPECT_EQ(rig.GridRows().front()[0], "3");
  }
  SCOPED_TRACE("a stale tab left by any path still finds a one-project schedule's works");
  Shown rig;
  rig.F().CurrentTab = 3;
  Send(rig.F(), WM_VIEWER_SHOWWORK, 5, 0x6400FF00);
  EXPECT_EQ(rig.model.Works[1].Color, 0x00FF00);
}

TEST_F(ViewerMessages, EveryMessageBeforeAModelIsLoadedIsHarmless) {
  ViewerRig rig;  // no objects, no schedule, never shown
  const char guid[] = "G1";
  SendCopy(rig.F(), 1, guid, 2);
  SendCopy(rig.F(), 0, guid, 2);
  for (unsigned message : {WM_VIEWER_STATE, WM_VIEWER_RELOAD, WM_VIEWER_CLEARWORKS, WM_VIEWER_SHOWWORK}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(Send(rig.F(), message, 1, 5), 0);
  }
  EXPECT_EQ(rig.F().Days.Position(), 0);
}

TEST_F(ViewerMessages, QuitEndsTheMessageLoopAndOtherMessagesAreLeftAlone) {
  ViewerRig rig;
  int code = -1;
  os::TakeQuitRequest(code);
  Send(rig.F(), WM_VIEWER_QUIT, 0, 0);
  ASSERT_TRUE(os::TakeQuitRequest(code));
  EXPECT_EQ(code, 0);
  bool handled = true;
  rig.F().WndProc(0x0400 + 6, 0, 0, handled);
  EXPECT_FALSE(handled);
}

}  // namespace
