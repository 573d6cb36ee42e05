// Colouring the host's model for a day: the colour, alpha and edge of each object from its
// works' progress, the exact host calls, and lists that disagree with each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_log.h"
#include "model/project_model.h"
#include "sim/sim_host.h"

namespace {

using viewer_test::ColourLog;
using viewer_test::HostCall;

// Both constants are what the simulated host reports as an object's own colours. The expected
// values below are derived from them: 0xC0C0C0 darkened to three quarters per channel gives
// 0x909090 (192 * 3 / 4 = 144), the edge colour that appears when no work colours an object.
constexpr uint32_t kOwn = 0xFFC0C0C0;      // the host model's own face colour
constexpr uint32_t kOwnEdge = 0xFF000000;  // and edge colour

// Builds a work record from just the three fields the colouring reads. Row 0 of every Works list
// below is the pseudo-work, which colours objects that have no works.
TWorkRecord Work(int32_t color, uint8_t opacity, bool show = true) {
  TWorkRecord w;
  w.Color = color;
  w.Opacity = opacity;
  w.Show = show;
  return w;
}

// The simulated host with `objects` plain objects (ids 1, 2, ...) and a model that knows them.
struct Scene {
  // The model starts with no project data. The constructor fills in only the object ids, the guid
  // index and one empty task list per object, which is all that ColorDay and the host-colour
  // methods read here.
  TProjectModel model{nullptr};

  explicit Scene(size_t objects) {
    sim::SimHost& host = sim::SimHost::Instance();
    // Resetting the singleton host is needed because every test shares it. Without the reset,
    // objects, colours and selection from an earlier test would leak into this one.
    host.Reset();
    std::vector<sim::Object> list;
    for (size_t i = 0; i < objects; ++i) {
      sim::Object o;
      o.Id = i + 1;
      WideString guid = u"G";
      // Guids are "GA", "GB", ... by position, so object id i + 1 is found under index i. The
      // highlight test relies on this pairing.
      guid.push_back(static_cast<char16_t>(u'A' + i));
      o.Guid = guid;
      o.OwnColour = kOwn;
      o.OwnEdgeColour = kOwnEdge;
      list.push_back(o);
      model.ObjectIds.push_back(o.Id);
      model.ObjectIndexByGuid.emplace(*o.Guid, static_cast<int32_t>(i));
    }
    host.SetObjects(std::move(list));
    model.ObjectTasks.resize(objects);
    // Marks the objects as gathered. The selection tests clear this flag to show that the host is
    // not queried for objects the model does not know.
    model.ObjectsGathered = true;
  }
  // Dereferences the lookup unchecked, so it may only be called with an id that the constructor
  // created.
  sim::Object& Object(uint64_t id) { return *sim::SimHost::Instance().FindObject(id); }
};

TEST(ColorDay, ColourAndAlphaFollowTheWorksProgress) {
  const std::vector<TWorkRecord> works = {
      Work(0x123456, 50),          // 0: pseudo-work, shown
      Work(0x0000FF, 100),         // 1: red
      Work(0x00FF00, 100),         // 2: green
      Work(0xFF0000, 255),         // 3: blue, "const"
      Work(0x00FFFF, 100, false),  // 4: hidden
      Work(0x646464, 50),          // 5: grey, opacity 50
  };
  struct Case {
    const char* what;
    // Only days[0] is read, as the day-0 values of rows 1 to 5. An empty list leaves every row at
    // 0.
    std::vector<std::vector<int32_t>> days;  // day 0 value of rows 1..5
    std::vector<int32_t> tasks;              // rows, in list order
    bool pseudoShown;
    bool contours;
    uint32_t face, edge;
  };
  const Case cases[] = {
      {"no works: the pseudo-work, edge alpha from the host", {}, {}, true, false, 0x7F123456, 0xFF0D2740},
      {"no works, pseudo-work hidden: invisible face", {}, {}, false, true, 0x00123456, 0xFF0D2740},
      {"only a hidden work, contours", {{0, 0, 0, 100, 0}}, {4}, true, true, 0x00C0C0C0, 0x0A909090},
      {"not started, no contours", {{0, 0, 0, 0, 0}}, {1, 2}, true, false, 0x00C0C0C0, 0x00909090},
      {"not started, contours", {{0, 0, 0, 0, 0}}, {1, 2}, true, true, 0x00C0C0C0, 0x0A909090},
      {"two finished: the later in the list", {{100, 100, 0, 0, 0}}, {1, 2}, true, false, 0xFF00FF00, 0xFF00BF00},
      {"two finished, other order", {{100, 100, 0, 0, 0}}, {2, 1}, true, false, 0xFF0000FF, 0xFF0000BF},
      {"in progress 40 and 70: the one at 70", {{40, 70, 0, 0, 0}}, {1, 2}, true, false, 0xB200FF00, 0xB200BF00},
      {"equal progress: the earlier", {{50, 50, 0, 0, 0}}, {1, 2}, true, false, 0x7F0000FF, 0x7F0000BF},
      {"in progress beats a later finished", {{30, 100, 0, 0, 0}}, {1, 2}, true, false, 0x4C0000FF, 0x4C0000BF},
      {"in progress beats an earlier finished", {{30, 100, 0, 0, 0}}, {2, 1}, true, false, 0x4C0000FF, 0x4C0000BF},
      {"const in progress at 1%: opaque", {{0, 0, 1, 0, 0}}, {3}, true, true, 0xFFFF0000, 0xFFBF0000},
      {"const finished: opaque", {{0, 0, 100, 0, 0}}, {3}, true, false, 0xFFFF0000, 0xFFBF0000},
      {"opacity 50 at 50%", {{0, 0, 0, 0, 50}}, {5}, true, false, 0x3F646464, 0x7F4B4B4B},
      {"hidden finished work does not count", {{0, 0, 0, 100, 0}}, {1, 4}, true, false, 0x00C0C0C0, 0x00909090},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(1);
    TProjectModel& m = scene.model;
    m.Works = works;
    // The pseudo-work's Show flag is the only per-case change to the work list. A hidden
    // pseudo-work gives the same colour with alpha 0.
    m.Works[0].Show = c.pseudoShown;
    // Gives every row a single day, all zeros, so any row a case leaves out reads as "not
    // started".
    m.DayValues.assign(works.size(), std::vector<int32_t>{0});
    // Copies the case's values into rows 1 to 5, leaving row 0, the pseudo-work, at 0.
    for (size_t r = 1; r < works.size() && !c.days.empty(); ++r) m.DayValues[r][0] = c.days[0][r - 1];
    // The list order matters: between two finished works the later one wins, while between equal
    // in-progress works the earlier one wins.
    for (int32_t row : c.tasks) m.ObjectTasks[0].push_back({row, 0});
    m.ColorDay(0, c.contours);
    const sim::Object& o = scene.Object(1);
    EXPECT_EQ(o.Colour.value_or(0), c.face) << std::hex << o.Colour.value_or(0);
    EXPECT_EQ(o.EdgeColour.value_or(0), c.edge) << std::hex << o.EdgeColour.value_or(0);
    // Colours are expected to be set without the flag that the default-colour restore sets.
    EXPECT_FALSE(o.ColourFlag);
    EXPECT_FALSE(o.EdgeColourFlag);
  }
}

TEST(ColorDay, WithoutScheduleTheWholeModelIsContoursOrNothing) {
  for (const bool contours : {true, false}) {
    SCOPED_TRACE(contours ? "contours" : "no contours");
    Scene scene(3);
    // No works, day values or task lists are set up, so every object falls back to the host's own
    // face colour with alpha 0. Only the edge alpha differs, 10 or 0, with the contours choice.
    scene.model.ColorDay(0, contours);
    for (uint64_t id = 1; id <= 3; ++id) {
      EXPECT_EQ(scene.Object(id).Colour.value_or(0), 0x00C0C0C0u);
      EXPECT_EQ(scene.Object(id).EdgeColour.value_or(0), contours ? 0x0A909090u : 0x00909090u);
    }
  }
}

TEST(ColorDay, MakesExactlyTheHostCallsInObjectOrder) {
  Scene scene(3);
  // Object 1 answers get_object_color, so its alpha 0x80 is carried into the edge. The face alpha
  // stays 0 because the only work is a hidden pseudo-work.
  scene.Object(1).Colour = 0x80112233;  // a colour set before: answered by get_object_color
  // Object 2 is read through its first geometry, which yields kOwn and so an edge alpha of 0xFF.
  // Object 3 answers neither query, and its edge reuses that last alpha rather than a fresh value.
  scene.Object(3).HasGeometry = false;  // answers neither query: keeps the colour read last
  TProjectModel& m = scene.model;
  m.Works = {Work(0xFFFFFF, 100, false)};
  m.DayValues = {{0}};
  ColourLog log;
  m.ColorDay(0, false);
  // Each object gets exactly one read, then a face set and an edge set, and the objects are
  // handled in id order. A single invalidate comes last instead of one per object.
  const std::vector<HostCall> expected = {
      {"get_object_color", 1, 0x80112233, true},
      {"set_object_color", 1, 0x00FFFFFF, false},
      {"set_object_edge_color", 1, 0x80BFBFBF, false},
      {"get_object_color", 2, 0, false},
      {"first_geometry", 2, 0, true},
      {"get_geometry_color", 0, kOwn, false},
      {"set_object_color", 2, 0x00FFFFFF, false},
      {"set_object_edge_color", 2, 0xFFBFBFBF, false},
      {"get_object_color", 3, 0, false},
      {"first_geometry", 3, 0, false},
      {"set_object_color", 3, 0x00FFFFFF, false},
      {"set_object_edge_color", 3, 0xFFBFBFBF, false},
      {"invalidate", 0, 0, false},
  };
  EXPECT_EQ(log.Calls(), expected) << viewer_test::ToString(log.Calls());
}

TEST(ColorDay, NoObjectsOnlyRedraws) {
  Scene scene(0);
  ColourLog log;
  // Even with no objects, and a day that no list holds, the host is still told to redraw once.
  scene.model.ColorDay(5, true);
  EXPECT_EQ(log.Calls(), (std::vector<HostCall>{{"invalidate", 0, 0, false}}));
}

// Lists that disagree must never be read out of range: such entries count as "not started".
TEST(ColorDay, ListsThatDisagreeAreNotReadOutOfRange) {
  struct Case {
    const char* what;
    int32_t day;
    std::vector<int32_t> tasks;
  };
  const Case cases[] = {
      {"task row past Works", 0, {99}},
      {"negative task row", 0, {-1}},
      {"task row past DayValues", 0, {2}},
      {"day past the row", 7, {1}},
      {"negative day", -1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(2);
    TProjectModel& m = scene.model;
    m.Works = {Work(0xFFFFFF, 100, false), Work(0x0000FF, 100), Work(0x00FF00, 100)};
    // Works has three rows but DayValues only two, so the task row 2 of the third case exists in
    // Works but has no day values.
    m.DayValues = {{0, 0}, {100, 100}};  // row 2 has no day values
    m.ObjectTasks[0] = {};
    for (int32_t row : c.tasks) m.ObjectTasks[0].push_back({row, 0});
    // Shrinking ObjectTasks after filling entry 0 leaves object 2 with no task list, a state the
    // Scene constructor never produces.
    m.ObjectTasks.resize(1);  // the second object has no task list at all
    m.ColorDay(c.day, true);
    // In every case object 1 ends as "not started" with contours: the host's own face colour at
    // alpha 0 and edge alpha 10.
    EXPECT_EQ(scene.Object(1).Colour.value_or(0), 0x00C0C0C0u);
    EXPECT_EQ(scene.Object(1).EdgeColour.value_or(0), 0x0A909090u);
    // No list: as an object without works, the (hidden) pseudo-work.
    EXPECT_EQ(scene.Object(2).Colour.value_or(0), 0x00FFFFFFu);
  }
}

TEST(HostColours, RestoreDefaultColorsGivesEveryObjectItsOwnColourBack) {
  Scene scene(2);
  // Colours every object first, so that the restore has colours to undo.
  scene.model.ColorDay(0, true);
  ColourLog log;
  scene.model.RestoreDefaultColors();
  // Each object gets a default-colour call in id order, followed by one redraw. Afterwards the
  // object has no stored colour at all.
  EXPECT_EQ(log.Calls(), (std::vector<HostCall>{{"set_object_default_color", 1, 0, true},
                                                 {"set_object_default_color", 2, 0, true},
                                                 {"invalidate", 0, 0, false}}));
  EXPECT_FALSE(scene.Object(1).Colour.has_value());
}

TEST(HostColours, HighlightObjectTurnsAKnownElementRed) {
  Scene scene(2);
  ColourLog log;
  scene.model.HighlightObject(u"GB");
  // "GB" is object 2 by the Scene's guid scheme. It becomes fully opaque 0x0000FF, the value the
  // works list labels red.
  EXPECT_EQ(log.Calls(), (std::vector<HostCall>{{"set_object_color", 2, 0xFF0000FF, true},
                                                 {"invalidate", 0, 0, false}}));
  log.Clear();
  // The lookup is an exact match, so a different case, an empty guid or a longer string finds
  // nothing and makes no host call, not even a redraw.
  for (const char16_t* unknown : {u"gb", u"", u"GBX"}) scene.model.HighlightObject(unknown);
  EXPECT_TRUE(log.Calls().empty());
  // The index still holds two entries, so failed lookups do not insert into it.
  EXPECT_EQ(scene.model.ObjectIndexByGuid.size(), 2u);
}

TEST(HostSelection, ClearHostSelectionDeselectsInHostOrderAndAlwaysRedraws) {
  {
    SCOPED_TRACE("two selected");
    Scene scene(3);
    ASSERT_TRUE(sim::SimHost::Instance().SelectOnly({1, 3}));
    ColourLog log;
    scene.model.ClearHostSelection();
    // The host is asked for the count first and then for that many ids. Each selected object is
    // deselected in the order the host returned it, and a redraw follows.
    EXPECT_EQ(log.Calls(), (std::vector<HostCall>{{"get_selected", 0, 2, false},
                                                   {"get_selected", 2, 2, true},
                                                   {"select", 1, 0, false},
                                                   {"select", 3, 0, false},
                                                   {"invalidate", 0, 0, false}}));
    EXPECT_FALSE(scene.Object(1).Selected || scene.Object(3).Selected);
  }
  {
    SCOPED_TRACE("nothing selected");
    Scene scene(2);
    ColourLog log;
    scene.model.ClearHostSelection();
    // With nothing selected only the count is read, yet the redraw still happens.
    EXPECT_EQ(log.Calls(), (std::vector<HostCall>{{"get_selected", 0, 0, false},
                                                   {"invalidate", 0, 0, false}}));
  }
  {
    SCOPED_TRACE("objects not gathered");
    Scene scene(2);
    scene.model.ObjectsGathered = false;
    ASSERT_TRUE(sim::SimHost::Instance().SelectOnly({1}));
    ColourLog log;
    scene.model.ClearHostSelection();
    // Without gathered objects the host is not queried at all, and only the redraw remains.
    EXPECT_EQ(log.Calls(), (std::vector<HostCall>{{"invalidate", 0, 0, false}}));
  }
}

TEST(HostSelection, GetHostSelectionGivesTheSelectedIdsOnlyWhenGathered) {
  Scene scene(3);
  ASSERT_TRUE(sim::SimHost::Instance().SelectOnly({2, 3}));
  // Seeded with a stale value to show that the call replaces the vector's contents instead of
  // appending to them.
  std::vector<uint64_t> out = {77};
  scene.model.GetHostSelection(out);
  EXPECT_EQ(out, (std::vector<uint64_t>{2, 3}));
  scene.model.ObjectsGathered = false;
  // Not gathered: the output is emptied even though the host still has objects 2 and 3 selected.
  scene.model.GetHostSelection(out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
