// The widget library's rules, through the entry points a user or a form uses. The same tests run
// against the headless backend and, on Windows, against real windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/window_directory.h"
#include "platform/ui/ui.h"
#include "support/test_support.h"

using namespace ui;
using testing_support::Narrow;

namespace {

// Builds the arguments every headless test form shares: a client area of 590 by 181 and a minimum
// of 600 by 200, which the resize test reads back as the form's clamped Width and Height. The
// message test searches for the window by this class name, so the two must stay the same.
TFormArgs ViewerLikeArgs() {
  TFormArgs args;
  args.ClassName = u"KorvexTestForm";
  args.Caption = u"Widgets";
  args.ClientWidth = 590;
  args.ClientHeight = 181;
  args.MinWidth = 600;
  args.MinHeight = 200;
  return args;
}

// Each test gets a fresh form, which the controls below name as their parent, so no state carries
// over from one test to the next.
struct Fixture {
  TForm form{ViewerLikeArgs()};
};

}  // namespace

// The steps run in order on one track bar, and each starts from the state the previous one left.
// After each step the test checks the position, the maximum, that Min <= Max, and exactly the
// OnChange positions of that step.
TEST(TrackBar, ClampsIgnoresUnchangedAndFiresOnlyOnRealChanges) {
  Fixture f;
  TTrackBar days(f.form);
  days.SetRange(0, 10);
  std::vector<int> fired;
  // Recording Position() inside the handler shows that the new position is already stored when
  // OnChange runs. A position that is unchanged, or clamped to the same value, records nothing.
  days.OnChange = [&](Component* sender) {
    EXPECT_EQ(sender, &days);
    fired.push_back(days.Position());
  };
  // Traced: SetMax(-2) with min 0 drags the minimum down to -2 and the position with it. SetMin(3)
  // then lifts the maximum to 3 and moves the position to 3. SetRange(0, 0) moves the position
  // from 3 down to 0, so that step fires once with 0.
  struct Step {
    const char* what;
    std::function<void()> act;
    int position, max;
    std::vector<int> fired;
  } steps[] = {
      {"move", [&] { days.SetPosition(4); }, 4, 10, {4}},
      {"same position", [&] { days.SetPosition(4); }, 4, 10, {}},
      {"above max clamps", [&] { days.SetPosition(99); }, 10, 10, {10}},
      {"clamped to the same", [&] { days.UserSetPosition(12); }, 10, 10, {}},
      {"below min clamps", [&] { days.SetPosition(-5); }, 0, 10, {0}},
      {"raising max keeps the position", [&] { days.SetMax(20); }, 0, 20, {}},
      {"user drag", [&] { days.UserSetPosition(15); }, 15, 20, {15}},
      {"lowering max below the position moves it", [&] { days.SetMax(7); }, 7, 7, {7}},
      {"max below min lowers min", [&] { days.SetMax(-2); }, -2, -2, {-2}},
      {"min above max lifts max", [&] { days.SetMin(3); }, 3, 3, {3}},
      {"max back to 0..0 moves nothing when in range", [&] { days.SetRange(0, 0); }, 0, 0, {0}},
  };
  // fired is cleared before each step, so the expectation holds that step's events only.
  // SCOPED_TRACE names the step that failed.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    fired.clear();
    s.act();
    EXPECT_EQ(days.Position(), s.position);
    EXPECT_EQ(days.Max(), s.max);
    EXPECT_LE(days.Min(), days.Max());
    EXPECT_EQ(fired, s.fired);
  }
}

// While the DetachedHandler lives, OnChange is taken out, so code changes fire nothing. When the
// guard goes out of scope, the handler is back.
TEST(TrackBar, DetachedHandlerDoesNotFireAndComesBack) {
  Fixture f;
  TTrackBar days(f.form);
  days.SetRange(0, 30);
  int fired = 0;
  days.OnChange = [&](Component*) { ++fired; };
  {
    DetachedHandler<TNotifyEvent> detached(days.OnChange);
    days.SetMax(0);
    days.SetPosition(0);
    // The selection 3..9 is kept although the maximum is 0 at this point, so a selection is not
    // clamped to the range.
    days.SetSelection(3, 9);
  }
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(days.SelStart(), 3);
  EXPECT_EQ(days.SelEnd(), 9);
  // SetMax(5) leaves the position at the 0 set while detached and fires nothing. Only
  // SetPosition(2) changes it, hence exactly one call.
  days.SetMax(5);
  days.SetPosition(2);
  EXPECT_EQ(fired, 1);
}

// Grouping goes by parent and group index together. otherParent shares index 2 with s02, s05 and
// s10, yet stays down beside s10 because it sits on the form, not on the panel.
TEST(SpeedButton, GroupKeepsExactlyOneDown) {
  Fixture f;
  TPanel panel(f.form);
  TSpeedButton s02(panel), s05(panel), s10(panel), play(panel), pause(panel), replay(panel);
  TSpeedButton otherParent(f.form);
  for (TSpeedButton* b : {&s02, &s05, &s10}) b->SetGroupIndex(2);
  for (TSpeedButton* b : {&play, &pause}) b->SetGroupIndex(1);
  otherParent.SetGroupIndex(2);
  s10.SetDown(true);
  pause.SetDown(true);
  otherParent.SetDown(true);  // another parent: another group
  std::vector<std::string> clicks;
  // Each handler copies its name pointer and shares the clicks vector, so one entry is pushed for
  // each click that reaches a handler.
  auto log = [&](const char* name) { return [&clicks, name](Component*) { clicks.push_back(name); }; };
  s02.OnClick = log("s02");
  s10.OnClick = log("s10");
  play.OnClick = log("play");
  replay.OnClick = log("replay");

  // Encodes the down state as one digit per button, in the order s02, s05, s10, play, pause,
  // replay, otherParent. For example, "0010101" means s10, pause and otherParent are down.
  auto downs = [&] {
    std::string d;
    for (TSpeedButton* b : {&s02, &s05, &s10, &play, &pause, &replay, &otherParent})
      d += b->Down() ? '1' : '0';
    return d;
  };
  // Traced: clicking s02 turns "0010101" into "1000101". SetDown(false) on the only down button is
  // refused until AllowAllUp is set, and setting it on s05 lets s02 go up, so the flag acts for
  // the whole group. Buttons with group index 0 never stay down. A disabled button ignores Click
  // but still takes SetDown.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string downs;
    std::vector<std::string> clicks;
  } steps[] = {
      {"design state", [] {}, "0010101", {}},
      {"click another of the group", [&] { s02.Click(); }, "1000101", {"s02"}},
      {"click the down one: stays down, still clicks", [&] { s02.Click(); }, "1000101", {"s02"}},
      {"raising the down one by code is refused", [&] { s02.SetDown(false); }, "1000101", {}},
      {"setting one down raises the rest, no click", [&] { s10.SetDown(true); }, "0010101", {}},
      {"play group", [&] { play.Click(); }, "0011001", {"play"}},
      {"no group never stays down", [&] { replay.Click(); }, "0011001", {"replay"}},
      {"no group refuses down by code", [&] { replay.SetDown(true); }, "0011001", {}},
      {"disabled ignores clicks", [&] { s02.SetEnabled(false); s02.Click(); }, "0011001", {}},
      {"disabled can still go down by code", [&] { s02.SetDown(true); }, "1001001", {}},
      {"all up allowed", [&] { s05.SetAllowAllUp(true); s02.SetDown(false); }, "0001001", {}},
  };
  // clicks is cleared for each step, so the expected lists also show that SetDown from code never
  // fires OnClick.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clicks.clear();
    s.act();
    EXPECT_EQ(downs(), s.downs);
    EXPECT_EQ(clicks, s.clicks);
  }
}

// A tab set starts with no tab picked (-1). OnChange runs while TabIndex still holds the old
// index, and it can refuse the change through allow.
TEST(TabSet, OnChangeRunsBeforeTheChangeAndMayRefuse) {
  Fixture f;
  TTabSet tabs(f.form);
  tabs.SetTabs({u"[1]", u"[2]", u"[3]"});
  EXPECT_EQ(tabs.TabIndex(), -1);
  bool refuse = false;
  std::vector<std::pair<int, int>> seen;  // (index when fired, new index)
  // allow is set from refuse, so a refused request is still recorded in seen while TabIndex stays
  // unchanged.
  tabs.OnChange = [&](Component* sender, int newTab, bool& allow) {
    EXPECT_EQ(sender, &tabs);
    seen.push_back({tabs.TabIndex(), newTab});
    allow = !refuse;
  };
  // Traced: from tab 2, SetTabs with two names clamps the index to 1, and ClearTabs drops it to
  // -1, both without firing. Indices out of range (3 or -2) do nothing. After AddTab,
  // SetTabIndex(0) fires with the old index -1.
  struct Step {
    const char* what;
    std::function<void()> act;
    int index;
    std::vector<std::pair<int, int>> seen;
  } steps[] = {
      {"code picks the first", [&] { tabs.SetTabIndex(0); }, 0, {{-1, 0}}},
      {"same tab: nothing", [&] { tabs.SetTabIndex(0); }, 0, {}},
      {"user picks the third", [&] { tabs.ClickTab(2); }, 2, {{0, 2}}},
      {"refused", [&] { refuse = true; tabs.ClickTab(1); refuse = false; }, 2, {{2, 1}}},
      {"out of range: nothing", [&] { tabs.SetTabIndex(3); tabs.SetTabIndex(-2); }, 2, {}},
      {"fewer tabs clamp without firing", [&] { tabs.SetTabs({u"a", u"b"}); }, 1, {}},
      {"cleared: -1 without firing", [&] { tabs.ClearTabs(); }, -1, {}},
      {"refilled, first picked again fires", [&] { tabs.AddTab(u"x"); tabs.SetTabIndex(0); }, 0,
       {{-1, 0}}},
      {"disabled ignores clicks", [&] { tabs.AddTab(u"y"); tabs.SetEnabled(false); tabs.ClickTab(1); },
       0, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    seen.clear();
    s.act();
    EXPECT_EQ(tabs.TabIndex(), s.index);
    EXPECT_EQ(seen, s.seen);
  }
}

// SetChecked fires OnClick only when the value changes, so the second SetChecked(true) adds
// nothing. Click toggles the box, here back to unchecked, and fires.
TEST(CheckBox, CodeChangesFireUnlessDetached) {
  Fixture f;
  TCheckBox show(f.form);
  int clicks = 0;
  show.OnClick = [&](Component*) { ++clicks; };
  show.SetChecked(true);
  show.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  show.Click();
  EXPECT_FALSE(show.Checked());
  EXPECT_EQ(clicks, 2);
  {
    // While detached, the change to checked fires nothing. The ASSERT afterwards proves the
    // handler is restored when the guard ends.
    DetachedHandler<TNotifyEvent> detached(show.OnClick);
    show.SetChecked(true);
  }
  EXPECT_TRUE(show.Checked());
  EXPECT_EQ(clicks, 2);
  ASSERT_TRUE(show.OnClick);
}

// Tick() stands in for a timer period elapsing. It reaches OnTimer only while the timer is enabled
// and its interval is not 0.
TEST(Timer, TicksOnlyWhenEnabledWithAnInterval) {
  Fixture f;
  TTimer timer(f.form);
  int ticks = 0;
  timer.OnTimer = [&](Component* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  // The ticks before any SetInterval are counted, so a newly made timer already has a nonzero
  // interval.
  timer.SetEnabled(false);
  timer.Tick();
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(ticks, 2);
  // An interval of 0 stops the ticks just as disabling does. Setting 250 allows them again, and
  // Interval() returns it as an unsigned value.
  timer.SetInterval(0);
  timer.Tick();
  EXPECT_EQ(ticks, 2);
  timer.SetInterval(250);
  EXPECT_EQ(timer.Interval(), 250u);
  // A handler that stops the timer ends the ticking.
  timer.OnTimer = [&](Component*) {
    ++ticks;
    timer.SetEnabled(false);
  };
  // The first tick is counted and disables the timer, so the second is dropped and the count goes
  // from 2 to 3.
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(ticks, 3);
}

// The top and bottom panels take 40 pixels each of the form's client height, and the middle panel
// takes the rest. Inside it, the tab set takes 21 at the bottom and the grid fills what is left,
// so the grid's height is client height - 80 - 21.
TEST(Form, LayoutMinimumSizeAndEvents) {
  Fixture f;
  TPanel top(f.form), middle(f.form), bottom(f.form);
  top.SetHeight(40);
  top.SetAlign(TAlign::Top);
  bottom.SetHeight(40);
  bottom.SetAlign(TAlign::Bottom);
  middle.SetAlign(TAlign::Client);
  TStringGrid grid(middle);
  TTabSet tabs(middle);
  tabs.SetHeight(21);
  tabs.SetAlign(TAlign::Bottom);
  grid.SetAlign(TAlign::Client);

  std::vector<std::string> events;
  // Recording Visible() inside OnShow gives "show:0", which shows the handler runs before the form
  // becomes visible.
  f.form.OnShow = [&](Component*) { events.push_back("show:" + std::to_string(f.form.Visible())); };
  f.form.OnResize = [&](Component*) {
    events.push_back("resize:" + std::to_string(grid.Width()) + "x" + std::to_string(grid.Height()));
  };
  EXPECT_FALSE(f.form.Visible());
  f.form.Show();
  EXPECT_TRUE(f.form.Visible());
  // A second Show of a visible form fires no OnShow. The three events are the first show, the
  // resize from SetBounds and the resize from the clamped UserResize.
  f.form.Show();
  f.form.SetBounds(10, 20, 700, 300);
  f.form.UserResize(100, 100);  // below the minimum
  // Width and Height here are the frame size, clamped to the 600 by 200 minimum from the
  // arguments.
  EXPECT_EQ(f.form.Width(), 600);
  EXPECT_EQ(f.form.Height(), 200);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "show:0");  // OnShow runs before the window appears
  // The form is 700 by 300 with its frame, so the client size is that less FrameSize(). OnResize
  // recorded the grid at that width and at the client height less the two 40-pixel panels and the
  // 21-pixel tab set.
  const int clientW = 700 - f.form.FrameSize().Width, clientH = 300 - f.form.FrameSize().Height;
  EXPECT_EQ(events[1], "resize:" + std::to_string(clientW) + "x" + std::to_string(clientH - 80 - 21));
  EXPECT_EQ(top.BoundsRect(), (TRect{0, 0, f.form.ClientWidth(), 40}));
  EXPECT_EQ(bottom.Top(), f.form.ClientHeight() - 40);
  EXPECT_EQ(tabs.Top(), middle.Height() - 21);

  // With the close action left at None, Close() keeps the form shown. Hide makes it disappear.
  TCloseAction action = TCloseAction::None;
  f.form.OnClose = [&](Component*, TCloseAction& a) { a = action; };
  f.form.Close();
  EXPECT_TRUE(f.form.Visible());
  action = TCloseAction::Hide;
  f.form.Close();
  EXPECT_FALSE(f.form.Visible());
}

// The handler destroys both the button raising the event and its form. The test passes only if
// Click touches neither of them after OnClick returns.
TEST(Form, HandlerMayDestroyItsForm) {
  auto form = std::make_unique<TForm>(ViewerLikeArgs());
  auto button = std::make_unique<TSpeedButton>(*form);
  button->SetGroupIndex(1);
  button->OnClick = [&](Component*) {
    button.reset();
    form.reset();
  };
  button->Click();
  EXPECT_EQ(form, nullptr);
}

// FindTopLevelWindow is given a lower-cased caption and still finds the mixed-case title, so the
// match ignores case. The hook marks only its two messages as handled and returns 0 for the rest.
TEST(Form, MessagesReachTheHookThroughTheWindowDirectory) {
  Fixture f;
  f.form.SetCaption(u"Korvex 4D Viewer [House]");
  std::vector<unsigned> seen;
  f.form.OnMessage = [&](unsigned m, std::uintptr_t w, std::intptr_t l, bool& handled) {
    if (m != os::kUserMessage + 1 && m != os::kCopyDataMessage) return std::intptr_t{0};
    seen.push_back(m);
    handled = true;
    if (m == os::kCopyDataMessage) {
      // For the copy-data message, the record arrives through the long parameter. Its Kind is the
      // third argument of SendCopyData, and its Size and Data are the bytes that were passed.
      const auto* record = reinterpret_cast<const os::CopyDataRecord*>(l);
      EXPECT_EQ(record->Kind, 1u);
      EXPECT_EQ(std::string(static_cast<const char*>(record->Data), record->Size), "GUID\r");
    } else {
      EXPECT_EQ(w, 1u);
      EXPECT_EQ(l, 42);
    }
    return std::intptr_t{0};
  };
  os::WindowHandle handle = os::FindTopLevelWindow(u"KorvexTestForm", u"korvex 4d viewer [house]");
  ASSERT_EQ(handle, f.form.Handle());
  EXPECT_EQ(Narrow(os::WindowTitle(handle)), "Korvex 4D Viewer [House]");
  // Both sends are synchronous, so seen holds both messages, in send order, by the time they
  // return.
  os::SendWindowMessage(handle, os::kUserMessage + 1, 1, 42);
  os::SendCopyData(handle, 0, 1, "GUID\r");
  EXPECT_EQ(seen, (std::vector<unsigned>{os::kUserMessage + 1, os::kCopyDataMessage}));
}

// A modal form is modal for the whole plug-in: while it runs every other form is disabled
// (their events cannot re-enter it), a form already shown is not made modal again (no nested
// loop), a modal form opened from a modal one runs enabled, and afterwards exactly the forms
// that were enabled before are enabled again.
TEST(Form, AModalShowingDisablesEveryOtherFormAndRefusesAShownOne) {
  // viewer is shown and inspector is disabled before the modal showing, so both cases of restoring
  // the enabled state are checked.
  TForm modal{ViewerLikeArgs()}, viewer{ViewerLikeArgs()}, inspector{ViewerLikeArgs()},
      selection{ViewerLikeArgs()};
  viewer.Show();  // a modeless form on the screen
  inspector.SetEnabled(false);  // disabled by its own code, stays so
  struct Seen {
    bool modal, viewer, inspector, selection;
  };
  std::vector<Seen> seen;
  const auto look = [&] {
    seen.push_back({modal.Enabled(), viewer.Enabled(), inspector.Enabled(), selection.Enabled()});
  };
  int runs = 0;
  // The driver stands in for the modal loop and runs once for each ShowModal that is accepted,
  // taking a snapshot of the enabled flags as it starts. Inside the modal form's run, ShowModal on
  // the shown modal form and on the shown viewer returns 0 without a run. The hidden selection
  // form gets the second run.
  TForm::SetModalDriver([&](TForm& form) {
    ++runs;
    look();
    if (&form == &modal) {
      EXPECT_TRUE(modal.InModalShowing());
      EXPECT_EQ(modal.ShowModal(), 0);   // shown: refused, no second run
      EXPECT_EQ(viewer.ShowModal(), 0);  // a shown modeless form is refused too
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(selection.ShowModal(), 1);  // a hidden one opens on top
      look();
      form.SetModalResult(1);
    }
    return 1;
  });
  EXPECT_EQ(modal.ShowModal(), 1);
  // Clearing the driver returns later tests to the default modal handling.
  TForm::SetModalDriver(nullptr);
  look();
  // The four snapshots are: the start of the modal run, the selection run on top of it, the modal
  // run again after that, and the state after ShowModal returns, where inspector stays disabled as
  // its own code left it.
  ASSERT_EQ(seen.size(), 4u);
  const auto expect = [&](size_t i, Seen want) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].modal, want.modal);
    EXPECT_EQ(seen[i].viewer, want.viewer);
    EXPECT_EQ(seen[i].inspector, want.inspector);
    EXPECT_EQ(seen[i].selection, want.selection);
  };
  expect(0, {true, false, false, false});  // the modal form's run
  expect(1, {false, false, false, true});  // the selection's run on top of it
  expect(2, {true, false, false, false});  // back in the modal form's run
  expect(3, {true, true, false, true});    // after: as before
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(modal.InModalShowing());
  EXPECT_FALSE(modal.Visible());
  EXPECT_TRUE(viewer.Visible());
}

// The driver destroys another form while the modal showing has it disabled. ShowModal must skip
// that form when enabling forms again, and the modal form itself ends enabled.
TEST(Form, AFormDestroyedDuringAModalShowingIsLeftAlone) {
  auto other = std::make_unique<TForm>(ViewerLikeArgs());
  TForm modal{ViewerLikeArgs()};
  TForm::SetModalDriver([&](TForm&) {
    EXPECT_FALSE(other->Enabled());
    other.reset();
    return 1;
  });
  EXPECT_EQ(modal.ShowModal(), 1);
  TForm::SetModalDriver(nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_TRUE(modal.Enabled());
}

// Three short tabs fit in 300 pixels, so no arrows show and the arrow rectangle is empty. Forty
// "Member N" tabs do not fit, and the arrows appear at the right end.
TEST(TabSet, ScrollArrowsAppearWhenTheTabsDoNotFitAndReachEveryTab) {
  TForm form(ViewerLikeArgs());
  TTabSet tabs(form);
  tabs.SetBounds(0, 0, 300, 21);
  tabs.SetTabs({u"[1]", u"[2]", u"[3]"});
  EXPECT_FALSE(tabs.ScrollArrowsShown());
  EXPECT_TRUE(tabs.ScrollArrowRect(true).Empty());
  std::vector<WideString> names;
  for (int i = 1; i <= 40; ++i) names.push_back(u"Member " + testing_support::Widen(std::to_string(i)));
  tabs.SetTabs(names);
  tabs.SetTabIndex(0);
  ASSERT_TRUE(tabs.ScrollArrowsShown());
  const TRect left = tabs.ScrollArrowRect(false), right = tabs.ScrollArrowRect(true);
  EXPECT_LE(right.Right, tabs.Width());
  EXPECT_EQ(tabs.TabAt({(right.Left + right.Right) / 2, 5}), -1);  // the arrows are no tab
  // Every tab shown lies left of the arrows.
  for (int i = 0; i < 40; ++i) {
    if (const TRect r = tabs.TabRect(i); !r.Empty()) {
      EXPECT_LE(r.Right, left.Left) << i;
    }
  }
  // Each click on the right arrow scrolls the tabs along. The cap of 60 clicks ends the loop if
  // the last tab never appears.
  int clicks = 0;
  while (tabs.TabRect(39).Empty() && clicks < 60) {
    tabs.ClickAt({(right.Left + right.Right) / 2, (right.Top + right.Bottom) / 2});
    ++clicks;
  }
  const TRect last = tabs.TabRect(39);
  ASSERT_FALSE(last.Empty());
  EXPECT_TRUE(tabs.TabRect(0).Empty());  // scrolled out at the left
  // Once the last tab is fully shown, another click on the right arrow leaves FirstIndex
  // unchanged.
  const int first = tabs.FirstIndex();
  tabs.ClickAt({(right.Left + right.Right) / 2, (right.Top + right.Bottom) / 2});
  EXPECT_EQ(tabs.FirstIndex(), first);  // no room is left unused at the end
  tabs.ClickAt({(last.Left + last.Right) / 2, (last.Top + last.Bottom) / 2});
  EXPECT_EQ(tabs.TabIndex(), 39);
  // Code that picks a tab scrolls it into view, at either end.
  EXPECT_TRUE(tabs.SetTabIndex(2));
  EXPECT_FALSE(tabs.TabRect(2).Empty());
  EXPECT_TRUE(tabs.SetTabIndex(30));
  EXPECT_FALSE(tabs.TabRect(30).Empty());
  // Fewer tabs again: the first tab shown stays within them.
  tabs.SetTabs({u"[1]", u"[2]"});
  EXPECT_EQ(tabs.FirstIndex(), 0);
  EXPECT_FALSE(tabs.TabRect(1).Empty());
}

// The bottom panel follows the form's width. fixed keeps its bounds. right starts 10 from the
// right edge (left at Width - 90, width 80). stretched starts at 70 with a right gap of 100 (width
// Width - 170). Those gaps and widths hold as the form grows to 900, shrinks to 700 and grows to
// 1200.
TEST(Form, AnchoredControlsKeepTheirDistancesToTheEdgesTheyFollow) {
  TForm form(ViewerLikeArgs());
  TPanel bottom(form);
  bottom.SetAlign(TAlign::Bottom);
  bottom.SetHeight(40);
  TSpeedButton fixed(bottom), right(bottom), stretched(bottom);
  fixed.SetBounds(10, 8, 50, 25);
  right.SetBounds(bottom.Width() - 90, 8, 80, 25);
  right.SetAnchors({false, true, true, false});
  stretched.SetBounds(70, 8, bottom.Width() - 170, 25);
  stretched.SetAnchors({true, true, true, false});
  for (int width : {900, 700, 1200}) {
    SCOPED_TRACE(width);
    form.UserResize(width, 300);
    EXPECT_EQ(fixed.BoundsRect(), (TRect{10, 8, 60, 33}));
    EXPECT_EQ(bottom.Width() - right.BoundsRect().Right, 10);
    EXPECT_EQ(right.Width(), 80);
    EXPECT_EQ(stretched.Left(), 70);
    EXPECT_EQ(bottom.Width() - stretched.BoundsRect().Right, 100);
  }
}
