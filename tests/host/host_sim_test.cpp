// The simulated host as the plug-in meets it: its model file and its host functions, called
// through the plug-in's own bound wrappers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_api.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using sim::SimHost;

// Every test reaches the same SimHost singleton through Instance(), so it is reset both before and
// after each test.
class SimHostTest : public testing::Test {
 protected:
  void SetUp() override { host().Reset(); }
  void TearDown() override { host().Reset(); }
  static SimHost& host() { return SimHost::Instance(); }
  // Loads model text and stops this helper with the parser's error message if loading fails. A
  // failed ASSERT in a void helper returns only from the helper, not from the calling test.
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(host().LoadModelText(text, &error)) << error;
  }
  // This null plug-in handle is passed to every host wrapper in the tests that do not check the
  // handle itself.
  PluginRef h_ = nullptr;
};

// Object 101 uses every keyword and object 102 sets only the geometry and selection flags.
// `<null>` marks a missing value, and an empty field between bars gives an empty text. The name
// holds the UTF-8 bytes of Ä (C3 84) and of € (E2 82 AC). Colours are hex in AABBGGRR order.
constexpr const char* kModel =
    "# two objects\n"
    "ifc D:\\Models\\house.ifc\n"
    "object 101\n"
    "  guid 2O2Fr$t4X7Zf8NOew3FLOH\n"
    "  name Mauer \xC3\x84 \xE2\x82\xAC\n"  // Ä fits in 8 bits, € does not
    "  colour FF8080C0\n"
    "  edge 0x11223344\n"
    "  material Concrete\n"
    "  material <null>\n"
    "  set Pset_WallCommon\n"
    "    property 0|2|Width|mm|200\n"
    "    property 1|0|Reference||W 200\n"
    "  set <null>\n"
    "    property 0|3|<null>|<null>|1\n"
    "    property 0|1|Area|m2|-2.5e1\n"
    "object 102\n"
    "  geometry no\n"
    "  selected\n";

TEST_F(SimHostTest, ModelFileGivesEveryPartOfAnObject) {
  Load(kModel);
  ASSERT_EQ(host().Objects.size(), 2u);
  EXPECT_EQ(host().LoadedIfcPath, u"D:\\Models\\house.ifc");
  const sim::Object& a = host().Objects[0];
  EXPECT_EQ(a.Id, 101u);
  EXPECT_EQ(a.Guid, std::optional<WideString>(u"2O2Fr$t4X7Zf8NOew3FLOH"));
  // The UTF-8 Ä is stored as the single byte 0xC4. The euro sign has no 8-bit form, so it becomes
  // '?'.
  EXPECT_EQ(a.Name, std::optional<std::string>("Mauer \xC4 ?"));
  EXPECT_EQ(a.OwnColour, 0xFF8080C0u);
  EXPECT_EQ(a.OwnEdgeColour, 0x11223344u);
  EXPECT_TRUE(a.HasGeometry);
  EXPECT_FALSE(a.Selected);
  ASSERT_EQ(a.Materials.size(), 2u);
  EXPECT_EQ(a.Materials[0], std::optional<WideString>(u"Concrete"));
  EXPECT_FALSE(a.Materials[1].has_value());
  ASSERT_EQ(a.Sets.size(), 2u);
  EXPECT_FALSE(a.Sets[1].Name.has_value());
  const auto& width = a.Sets[0].Properties[0];
  EXPECT_EQ(width.ValueType, 2);
  EXPECT_EQ(width.Number, 200.0);
  EXPECT_EQ(width.Unit, std::optional<std::string>("mm"));
  const auto& ref = a.Sets[0].Properties[1];
  EXPECT_EQ(ref.Kind, 1);
  EXPECT_EQ(ref.Text, std::optional<WideString>(u"W 200"));
  EXPECT_EQ(ref.Unit, std::optional<std::string>(""));  // empty, not missing
  EXPECT_FALSE(a.Sets[1].Properties[0].Name.has_value());
  EXPECT_FALSE(a.Sets[1].Properties[0].Unit.has_value());
  // "-2.5e1" reads as -25, so exponent notation is accepted in property values.
  EXPECT_EQ(a.Sets[1].Properties[1].Number, -25.0);
  const sim::Object& b = host().Objects[1];
  EXPECT_FALSE(b.Guid.has_value());
  EXPECT_FALSE(b.Name.has_value());
  EXPECT_FALSE(b.HasGeometry);
  EXPECT_TRUE(b.Selected);
}

TEST_F(SimHostTest, ABadModelLineIsReportedWithItsNumberAndChangesNothing) {
  struct Case { const char* Text; const char* Error; };
  const Case cases[] = {
      {"guid X\n", "line 1: 'guid' before the first object"},
      {"object 1\n\n# c\ncolor FF\n", "line 4: unknown keyword 'color'"},
      {"object x1\n", "line 1: object id 'x1' is not a decimal number"},
      {"object 1\nobject 1\n", "line 2: object id 1 appears twice"},
      {"object 1\ncolour GG\n", "line 2: colour 'GG' is not a hex colour AABBGGRR"},
      {"object 1\nproperty 0|0|a|b|c\n", "line 2: 'property' before the first set of the object"},
      {"object 1\nset S\nproperty 0|0|a|b\n", "line 3: a property is kind|value type|name|unit|value (5 fields, got 4)"},
      {"object 1\nset S\nproperty 0|2|a|b|12,5\n", "line 3: property value '12,5' is not a number"},
      {"object 1\ngeometry maybe\n", "line 2: geometry must be yes or no"},
      {"object 1\nname\n", "line 2: 'name' needs a value"},
  };
  // This state is set beforehand so that each failing case can be checked against it.
  Load("object 7\n");
  host().LoadedIfcPath = u"kept.ifc";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    EXPECT_FALSE(host().LoadModelText(c.Text, &error));
    EXPECT_EQ(error, c.Error);
    ASSERT_EQ(host().Objects.size(), 1u);
    EXPECT_EQ(host().Objects[0].Id, 7u);
    EXPECT_EQ(host().LoadedIfcPath, u"kept.ifc");
  }
}

// The file "object 5" has no ifc line, and LoadedIfcPath is then the model file's own path, which
// get_loaded_ifc_filename also returns. The missing file fails and keeps the object from the first
// load.
TEST_F(SimHostTest, AModelFileReportsItsPathAndAMissingFileSaysSo) {
  testing_support::TempDir dir;
  const WideString path = dir.Write("m.txt", "object 5\n");
  std::string error;
  ASSERT_TRUE(host().LoadModelFile(path, &error)) << error;
  EXPECT_EQ(host().LoadedIfcPath, path);
  EXPECT_EQ(WideString(host::get_loaded_ifc_filename(h_, 0)), path);
  EXPECT_FALSE(host().LoadModelFile(dir.File("absent.txt"), &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  EXPECT_EQ(host().Objects.size(), 1u);
}

// The array queries return the full count when given a null buffer with capacity 0. With a buffer
// they write at most the capacity and return the smaller of count and capacity: 1 of 2 with
// capacity 1, 2 with capacity 3.
TEST_F(SimHostTest, ArrayQueriesGiveTheCountFirstAndThenAtMostTheCapacity) {
  Load(kModel);
  EXPECT_EQ(host::get_all_objects(h_, nullptr, 0), 2);
  uint64_t ids[3] = {0, 0, 99};
  EXPECT_EQ(host::get_all_objects(h_, ids, 1), 1);
  EXPECT_EQ(ids[0], 101u);
  EXPECT_EQ(ids[1], 0u);  // beyond the capacity nothing is written
  EXPECT_EQ(host::get_all_objects(h_, ids, 3), 2);
  // Only two ids exist, so slot 2 keeps its 99.
  EXPECT_EQ(ids[2], 99u);
  EXPECT_EQ(host::get_selected(h_, nullptr, 0), 1);
  EXPECT_EQ(host::get_selected(h_, ids, 1), 1);
  EXPECT_EQ(ids[0], 102u);

  // One record per id; an unknown id gets null texts.
  const uint64_t asked[3] = {102, 555, 101};
  // Records are filled in the order of the asked ids. Object 102 has no guid line and 555 does not
  // exist, so both get a null Guid.
  ObjectInfoRecord infos[3];
  ObjectNameRecord names[3];
  host::get_object_info2(h_, asked, infos, 3);
  host::get_object_info(h_, asked, names, 3);
  EXPECT_EQ(infos[0].Guid, nullptr);
  EXPECT_EQ(infos[1].Guid, nullptr);
  EXPECT_EQ(WideString(infos[2].Guid), u"2O2Fr$t4X7Zf8NOew3FLOH");
  EXPECT_EQ(names[1].Name, nullptr);
  EXPECT_STREQ(names[2].Name, "Mauer \xC4 ?");

  ASSERT_EQ(host::get_property_sets(h_, 101, nullptr, 0), 2);
  PropertySetRecord sets[2];
  ASSERT_EQ(host::get_property_sets(h_, 101, sets, 2), 2);
  EXPECT_EQ(WideString(sets[0].Name), u"Pset_WallCommon");
  EXPECT_EQ(sets[1].Name, nullptr);

  // The middle field selects the set by index. The indexes -1 and 2 fall outside object 101's two
  // sets and give a count of 0.
  SetKey key{101, 0, 0};
  ASSERT_EQ(host::get_properties2(h_, &key, nullptr, 0), 2);
  SetPropertyRecord props[2];
  ASSERT_EQ(host::get_properties2(h_, &key, props, 2), 2);
  EXPECT_EQ(WideString(props[1].Name), u"Reference");
  EXPECT_STREQ(props[0].Unit, "mm");
  for (int32_t bad : {-1, 2}) {
    SetKey outside{101, bad, 0};
    EXPECT_EQ(host::get_properties2(h_, &outside, nullptr, 0), 0) << bad;
  }

  // Every property of every set, in set order.
  ASSERT_EQ(host::get_object_properties(h_, 101, 0, nullptr, 0), 4);
  PropertyRecord all[4];
  // The four properties are the two of Pset_WallCommon followed by the two of the unnamed set.
  // Index 2 is therefore the first property of the second set, with value type 3 and no name.
  ASSERT_EQ(host::get_object_properties(h_, 101, 0, all, 3), 3);
  EXPECT_EQ(all[1].Kind, 1);
  EXPECT_EQ(WideString(all[1].TextValue), u"W 200");
  EXPECT_EQ(all[2].ValueType, 3);
  EXPECT_EQ(all[2].Name, nullptr);

  ASSERT_EQ(host::get_object_materials(h_, 101, nullptr, 0), 2);
  MaterialRecord mats[2];
  ASSERT_EQ(host::get_object_materials(h_, 101, mats, 2), 2);
  EXPECT_EQ(WideString(mats[0].Name), u"Concrete");
  EXPECT_EQ(mats[1].Name, nullptr);
  EXPECT_EQ(host::get_object_materials(h_, 555, nullptr, 0), 0);
}

// get_object_color reports only a colour set by the plug-in: before one is set it returns false
// and leaves the output at 7. The model file's own colours show through first_geometry and
// get_geometry_color.
TEST_F(SimHostTest, ColoursSelectionAndGeometryFollowWhatThePluginSet) {
  Load(kModel);
  uint32_t colour = 7, edge = 7;
  EXPECT_FALSE(host::get_object_color(h_, 101, &colour));  // no colour of its own set yet
  EXPECT_EQ(colour, 7u);
  ASSERT_TRUE(host::first_geometry(h_, 101));
  host::get_geometry_color(h_, &colour, &edge);
  EXPECT_EQ(colour, 0xFF8080C0u);
  EXPECT_EQ(edge, 0x11223344u);
  EXPECT_FALSE(host::first_geometry(h_, 102));  // no geometry

  // The last argument is stored as ColourFlag for the fill colour.
  host::set_object_color(h_, 101, 0x80112233, true);
  host::set_object_edge_color(h_, 101, 0x0A000000, false);
  ASSERT_TRUE(host::get_object_color(h_, 101, &colour));
  EXPECT_EQ(colour, 0x80112233u);
  EXPECT_TRUE(host().Objects[0].ColourFlag);
  EXPECT_EQ(host().Objects[0].EdgeColour, std::optional<uint32_t>(0x0A000000));
  // Restoring the default clears both the plug-in's fill colour and its edge colour.
  host::set_object_default_color(h_, 101, true);
  EXPECT_FALSE(host::get_object_color(h_, 101, &colour));
  EXPECT_FALSE(host().Objects[0].EdgeColour.has_value());

  host::select(h_, 102, false);
  host::select(h_, 101, true);
  uint64_t ids[2] = {};
  ASSERT_EQ(host::get_selected(h_, ids, 2), 1);
  EXPECT_EQ(ids[0], 101u);
  host::invalidate(h_);
  EXPECT_EQ(host().InvalidateCount, 1);
}

// A queued open-dialog answer is used by one call only. The next call fails as if cancelled and
// file 0 is then null, and with no queued answer the save dialog fails too. ProgressLogLimit caps
// the recorded entries at 2, while ProgressCallCount counts all five calls: one show and four
// updates.
TEST_F(SimHostTest, DialogAnswersAreUsedOnceAndProgressIsCountedBeyondTheLog) {
  host().NextOpenAnswer = u"a.xml";
  host::set_open_dialog_params(h_, u"XML Files|*.xml", u"D:\\In");
  ASSERT_TRUE(host::open_file_dialog(h_, false));
  EXPECT_EQ(WideString(host::get_open_dialog_file_nr(h_, 0)), u"a.xml");
  EXPECT_EQ(host().LastOpenFilter, u"XML Files|*.xml");
  EXPECT_FALSE(host::open_file_dialog(h_, false));  // the answer was used: cancelled
  EXPECT_EQ(host::get_open_dialog_file_nr(h_, 0), nullptr);
  EXPECT_FALSE(host::save_dialog(h_, false));
  EXPECT_EQ(host::get_save_dialog_name(h_), nullptr);

  host().ProgressLogLimit = 2;
  host::show_progress_bar(h_, true, 1, u"Please Wait...");
  for (int i = 0; i < 4; ++i) host::update_progress_bar(h_, i, nullptr, 0, nullptr);
  EXPECT_EQ(host().ProgressCallCount, 5u);
  ASSERT_EQ(host().Progress.size(), 2u);
  EXPECT_TRUE(host().Progress[0].IsShow);
  // The second entry is the first update, whose null text is stored as missing.
  EXPECT_FALSE(host().Progress[1].Text.has_value());
}

// Tabs, groups and buttons draw their ids from one counter starting at 1, so the ids here are 1, 2
// and 3. A call whose handle is not host().Plugin increments HandleMismatchCount.
TEST_F(SimHostTest, RibbonIdsCountUpFromOneAndCallsWithAForeignHandleAreCounted) {
  int mine = 0, other = 0;
  host().Plugin = &mine;
  EXPECT_EQ(host::create_tab(&mine, u"T"), 1u);
  EXPECT_EQ(host::create_group(&mine, 1, u"G"), 2u);
  EXPECT_EQ(host::create_button(&mine, 2, nullptr), 3u);
  host::enable_button(&mine, 3, false);
  host::set_button_down(&mine, 3, true);
  // Buttons[0] is the button with id 3, the first button created.
  EXPECT_FALSE(host().Buttons[0].Enabled);
  EXPECT_TRUE(host().Buttons[0].Down);
  EXPECT_EQ(host().HandleMismatchCount, 0);
  host::invalidate(&other);
  EXPECT_EQ(host().HandleMismatchCount, 1);
}

}  // namespace
