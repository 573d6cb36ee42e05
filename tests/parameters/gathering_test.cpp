/*
 * Checks that TProjectModel::GatherAll reads every object of the sim::SimHost singleton and caches
 * its id, info, GUID index and per-set parameter names while reporting progress. It also checks
 * the model's object queries, its selection setter and the ParamDisplayName and ValueToText
 * formatters. Each test starts from FreshHost, which resets the shared host and gives it the
 * handle the model is built with. The ShakyHost fixture swaps the host's function table for fakes
 * whose size query and fill disagree. It puts the main executable's exports back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "model/project_model.h"
#include "platform/os/os.h"
#include "host/host_api.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using Names = std::vector<WideString>;

// Only the token's address is used, as a handle that host and model share.
int g_pluginToken = 0;
PluginRef const kPlugin = &g_pluginToken;

// A null name leaves Name unset, which is how the tests make a nameless property; the unit is
// passed through as given, so null and empty stay distinct.
sim::Property Prop(const char16_t* name, std::optional<std::string> unit = std::nullopt) {
  sim::Property p;
  if (name) p.Name = WideString(name);
  p.Unit = std::move(unit);
  return p;
}

sim::Object Obj(uint64_t id, std::optional<WideString> guid, std::vector<sim::PropertySet> sets = {}) {
  sim::Object o;
  o.Id = id;
  o.Guid = std::move(guid);
  o.Sets = std::move(sets);
  return o;
}

// The host is a process-wide singleton, so each test resets it first; Plugin is set to the same
// kPlugin every TProjectModel here is built with.
sim::SimHost& FreshHost() {
  auto& host = sim::SimHost::Instance();
  host.Reset();
  host.Plugin = kPlugin;
  return host;
}

// One progress call per line, in a form that shows nulls: S(show,detail,caption) or
// U(percent,text,detail percent,detail text).
std::string ProgressLog(const std::vector<sim::ProgressCall>& calls) {
  std::ostringstream out;
  // A null text prints as the bare word null and a present one in quotes, so null cannot be
  // mistaken for an empty string.
  auto text = [](const std::optional<WideString>& t) { return t ? "\"" + Narrow(*t) + "\"" : "null"; };
  for (const auto& c : calls) {
    if (c.IsShow)
      out << "S(" << c.Show << "," << c.Detail << ",\"" << Narrow(c.Caption) << "\")\n";
    else
      out << "U(" << c.Percent << "," << text(c.Text) << "," << c.DetailPercent << ","
          << text(c.DetailText) << ")\n";
  }
  return out.str();
}

// A missing set and a null list both read as the single entry <absent>, so a failing EXPECT prints
// a value instead of dereferencing null.
Names SetList(const TProjectModel& m, const WideString& set) {
  const auto found = m.PropertySets.find(set);
  return found == m.PropertySets.end() || !found->second ? Names{u"<absent>"} : *found->second;
}

TEST(Gathering, GatherAllCachesObjectsGuidsAndParameterNames) {
  auto& host = FreshHost();
  host.Objects = {
      Obj(501, u"G-WALL",
          {{u"Pset_Wall", {Prop(u"Width", "mm"), Prop(u"Length", "m"), Prop(u"Height", ""),
                           Prop(nullptr, "m")}},
           {std::nullopt, {Prop(u"Tag")}}}),
      Obj(502, u"G-SLAB",
          {{u"Dims", {Prop(u"Width", "mm")}},
           {u"Pset_Wall", {Prop(u"Width", "mm"), Prop(u"Area"), Prop(u"Length", "m")}}}),
      Obj(503, u"G-WALL", {{u"Pset_Wall", {Prop(u"Width", "cm")}}}),  // shares the first GUID
      Obj(504, std::nullopt),
  };
  TProjectModel m(kPlugin);
  // Whatever was there before is forgotten: a new model also drops the schedule.
  m.Works.resize(2);
  m.ProjectLoaded = true;
  // Stale sets and selections that GatherAll must replace: afterwards Old is gone and
  // SelectedParams holds only MATERIAL.
  m.PropertySets[u"Old"] = std::make_unique<Names>(1, u"Gone");
  m.SelectedParams = {u"Old", u"MATERIALS"};

  m.GatherAll();

  EXPECT_TRUE(m.ObjectsGathered);
  EXPECT_FALSE(m.ProjectLoaded);
  EXPECT_TRUE(m.Works.empty());
  EXPECT_EQ(m.ObjectIds, (std::vector<uint64_t>{501, 502, 503, 504}));
  ASSERT_EQ(m.ObjectInfos.size(), 4u);
  EXPECT_EQ(Narrow(m.ObjectInfos[1].Guid), "G-SLAB");
  // A missing GUID stays null in the object's info, while the GUID index below files object 504
  // under the empty string.
  EXPECT_EQ(m.ObjectInfos[3].Guid, nullptr);
  EXPECT_EQ(m.ObjectTasks.size(), 4u);
  EXPECT_EQ(m.ParamValues.size(), 4u);
  // The first occurrence wins: object 503 repeats G-WALL, but the index keeps 0.
  EXPECT_EQ(m.ObjectIndexByGuid,
            (std::map<WideString, int32_t>{{u"G-WALL", 0}, {u"G-SLAB", 1}, {u"", 3}}));

  EXPECT_EQ(m.PropertySets.size(), 3u);
  // Names join across objects in first-seen order with duplicates dropped. 501 gives Width (mm),
  // Length (m) and Height, since an empty unit adds no brackets, and its nameless property is
  // skipped. 502 adds only Area, and 503 adds Width (cm) because a different unit makes a
  // different name.
  EXPECT_EQ(SetList(m, u"Pset_Wall"),
            (Names{u"Width (mm)", u"Length (m)", u"Height", u"Area", u"Width (cm)"}));
  EXPECT_EQ(SetList(m, u"Dims"), (Names{u"Width (mm)"}));
  // A set without a name is gathered under the empty string.
  EXPECT_EQ(SetList(m, u""), (Names{u"Tag"}));
  EXPECT_EQ(m.SelectedParams, (Names{u"MATERIAL"}));
}

TEST(Gathering, ProgressCallsFrameTheObjectsAndTheirSets) {
  auto& host = FreshHost();
  host.Objects = {Obj(1, u"A", {{u"P", {Prop(u"x")}}, {u"Q", {}}}), Obj(2, u"B")};
  TProjectModel m(kPlugin);
  m.GatherAll();
  // With two objects the outer percent goes 0 and then 50 (index over count), and object 1's two
  // sets give a detail percent of 0 and then 50. Captions appear only in the first update; later
  // ones pass null.
  EXPECT_EQ(ProgressLog(host.Progress),
            "S(1,1,\"Please Wait...\")\n"
            "U(0,\"Gathering IFC Objects Data\",0,\"Gathering IFC Object Parameters\")\n"
            // object 1: its sets P and Q
            "U(0,null,0,null)\n"
            "U(0,null,0,null)\n"
            "U(0,null,50,null)\n"
            "U(0,null,0,null)\n"
            // object 2: no sets
            "U(0,null,0,null)\n"
            "U(50,null,0,null)\n"
            "S(0,1,\"Please Wait...\")\n");
  EXPECT_EQ(host.HandleMismatchCount, 0);
}

TEST(Gathering, ModelWithoutObjects) {
  auto& host = FreshHost();
  TProjectModel m(kPlugin);
  m.GatherAll();
  EXPECT_TRUE(m.ObjectsGathered);
  EXPECT_TRUE(m.ObjectIds.empty() && m.ObjectTasks.empty() && m.PropertySets.empty() &&
              m.ObjectIndexByGuid.empty());
  EXPECT_EQ(m.SelectedParams, (Names{u"MATERIAL"}));
  // With no objects only the show and hide calls are made.
  EXPECT_EQ(ProgressLog(host.Progress),
            "S(1,1,\"Please Wait...\")\nS(0,1,\"Please Wait...\")\n");
}

TEST(Gathering, ObjectQueries) {
  auto& host = FreshHost();
  sim::Object named = Obj(7, u"G-7", {{u"P", {Prop(u"Width", "mm"), Prop(u"Note")}}});
  named.Name = std::string("Wall \xE9");
  named.Sets[0].Properties[0].Kind = 1;
  named.Materials = {u"Concrete", u"Steel"};
  sim::Object bare = Obj(8, std::nullopt);
  // A null material name becomes an empty piece before the separator, giving ~Steel below.
  bare.Materials = {std::nullopt, u"Steel"};
  sim::Object single = Obj(9, u"G-9");
  single.Materials = {u"Glass"};
  host.Objects = {named, bare, single};

  TProjectModel m(kPlugin);
  WideString name = u"kept", guid = u"kept";
  std::vector<PropertyRecord> props(3);
  // Before gathering nothing is asked and the outputs stay as they are, except the emptied list.
  m.GetObjectName(7, name);
  m.GetObjectGuid(7, guid);
  m.GetObjectProperties(7, props);
  EXPECT_EQ(name, u"kept");
  EXPECT_EQ(guid, u"kept");
  EXPECT_TRUE(props.empty());

  m.GatherAll();
  m.GetObjectName(7, name);
  m.GetObjectGuid(7, guid);
  EXPECT_EQ(name, u"Wall \u00e9");  // 8-bit names widen byte by byte
  EXPECT_EQ(guid, u"G-7");
  name = guid = u"kept";
  // Object 8 has neither GUID nor name, so even after gathering both queries leave their outputs
  // untouched.
  m.GetObjectName(8, name);
  m.GetObjectGuid(8, guid);
  EXPECT_EQ(name, u"kept");
  EXPECT_EQ(guid, u"kept");

  m.GetObjectProperties(7, props);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].Kind, 1);  // the callers skip kind 1; the list keeps what the host gave
  EXPECT_EQ(Narrow(props[1].Name), "Note");
  // Object 9 has no property sets, so the list comes back empty rather than still holding object
  // 7's records.
  m.GetObjectProperties(9, props);
  EXPECT_TRUE(props.empty());

  // Materials are joined with ~ in the host's order; an id the model does not know gives an empty
  // string.
  EXPECT_EQ(m.ObjectMaterialsText(7), u"Concrete~Steel");
  EXPECT_EQ(m.ObjectMaterialsText(8), u"~Steel");
  EXPECT_EQ(m.ObjectMaterialsText(9), u"Glass");
  EXPECT_EQ(m.ObjectMaterialsText(12345), u"");
}

TEST(Gathering, SetSelectedParamsOnlyOnceGathered) {
  FreshHost();
  TProjectModel m(kPlugin);
  // Before GatherAll the call is ignored.
  m.SetSelectedParams({u"Width (mm)"});
  EXPECT_TRUE(m.SelectedParams.empty());
  m.GatherAll();
  m.SetSelectedParams({u"Width (mm)", u"Area"});
  // After gathering, the given names keep their order and MATERIALS is appended, so even an empty
  // list yields one entry.
  EXPECT_EQ(m.SelectedParams, (Names{u"Width (mm)", u"Area", u"MATERIALS"}));
  m.SetSelectedParams({});
  EXPECT_EQ(m.SelectedParams, (Names{u"MATERIALS"}));
}

TEST(Gathering, ParamDisplayName) {
  struct Case {
    const char16_t* name;
    const char* unit;
    WideString expected;
  };
  // The unit follows in brackets after a space unless it is null or empty. 8-bit bytes widen one
  // to one, so 0xB5 becomes U+00B5, and a null name leaves just the bracketed unit.
  const Case cases[] = {
      {u"Width", "mm", u"Width (mm)"},
      {u"Length", "m", u"Length (m)"},
      {u"Length", "", u"Length"},
      {u"Length", nullptr, u"Length"},
      {u"Width", "\xB5m", u"Width (\u00b5m)"},
      {nullptr, "m", u" (m)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.expected));
    EXPECT_EQ(ParamDisplayName(c.name, c.unit), c.expected);
  }
}

TEST(Gathering, ValueToText) {
  // Real numbers carry the user's decimal separator; the table writes '.'.
  const char16_t separator = os::UserDecimalSeparator();
  auto localised = [separator](WideString text) {
    for (char16_t& c : text)
      if (c == u'.') c = separator;
    return text;
  };
  struct Case {
    int32_t type;
    const char16_t* text;
    double number;
    WideString expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Type 3 prints false only when the number equals zero, so -0.0 is false and NaN true. Type 2
  // truncates toward zero, ignores the text and clamps to int32. Type 0 returns the text, empty
  // for null. Types 1, 4 and 5 ignore the text and print the number as printf %.15g does: fifteen
  // significant digits, exponent form when large or small.
  const Case cases[] = {
      {3, nullptr, 0.0, u"false"},
      {3, nullptr, -0.0, u"false"},
      {3, nullptr, 2.5, u"true"},
      {3, nullptr, nan, u"true"},
      {2, nullptr, -3.9, u"-3"},
      {2, nullptr, 7.99, u"7"},
      {2, u"12", 0.0, u"0"},
      // Beyond int32 (and NaN) the conversion clamps rather than misbehaves.
      {2, nullptr, 1e12, u"2147483647"},
      {2, nullptr, -1e12, u"-2147483648"},
      {2, nullptr, nan, u"0"},
      {0, nullptr, 5.0, u""},
      {0, u"Brick, red", 5.0, u"Brick, red"},
      {1, u"ignored", 2.5, u"2.5"},
      {4, nullptr, 100.0, u"100"},
      {5, nullptr, 1.0 / 3.0, u"0.333333333333333"},
      {5, nullptr, 0.1 + 0.2, u"0.3"},
      {5, nullptr, -1234.5, u"-1234.5"},
      {5, nullptr, 1e20, u"1e+20"},
      {5, nullptr, 1.5e-7, u"1.5e-07"},
      {5, nullptr, 123456789012345678.0, u"1.23456789012346e+17"},
      {5, nullptr, 0.0, u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << Narrow(c.expected));
    // Only types 1, 4 and 5 take the user's separator; the others compare unchanged, so the comma
    // in Brick, red is never touched.
    const WideString expected = c.type == 3 || c.type == 2 || c.type == 0 ? c.expected
                                                                          : localised(c.expected);
    EXPECT_EQ(ValueToText(c.type, c.text, c.number), expected);
    // With the separator given, reals take it and nothing else changes.
    WideString comma = c.expected;
    // The same split holds with an explicit separator: only the real-number types have '.' turned
    // into ','.
    if (c.type != 3 && c.type != 2 && c.type != 0) std::replace(comma.begin(), comma.end(), u'.', u',');
    EXPECT_EQ(ValueToText(c.type, c.text, c.number, u','), comma);
  }
}

// A host whose second answer to an array query differs from its first: fewer records for the
// objects, sets, properties and property records, more than asked for the materials.
namespace shaky {

// These are the records the fakes copy out; SetUp gives them their names before each test.
PropertySetRecord g_set{};
SetPropertyRecord g_property{};

// Each fake answers a null buffer with a count and then fills fewer: 3 then 2 objects, 4 then 1
// set, 5 then 1 property, 6 then 1 record. The model must keep only what the fill returns.
int32_t get_all_objects(PluginRef, uint64_t* ids, int32_t capacity) {
  if (!ids) return 3;
  ids[0] = 11;
  ids[1] = 12;
  return 2;
}
int32_t get_property_sets(PluginRef, uint64_t, PropertySetRecord* records, int32_t) {
  if (!records) return 4;
  records[0] = g_set;
  return 1;
}
int32_t get_properties2(PluginRef, const SetKey*, SetPropertyRecord* records, int32_t) {
  if (!records) return 5;
  records[0] = g_property;
  return 1;
}
int32_t get_object_properties(PluginRef, uint64_t, int32_t, PropertyRecord* records, int32_t) {
  if (!records) return 6;
  records[0] = PropertyRecord{};
  records[0].Name = u"Only";
  return 1;
}
// Materials go the other way: the size query says 1 and the fill returns 9, so only the one
// written record, Brick, may be used.
int32_t get_object_materials(PluginRef, uint64_t, MaterialRecord* records, int32_t capacity) {
  if (!records) return 1;
  records[0] = MaterialRecord{};
  records[0].Name = u"Brick";
  return 9;  // claims more than it was given room for
}

// The five overridden names resolve to the fakes, and every other name resolves from the main
// executable's exports, the same binding TearDown restores.
void* Lookup(const char* name) {
  if (!std::strcmp(name, "get_all_objects")) return reinterpret_cast<void*>(&get_all_objects);
  if (!std::strcmp(name, "get_property_sets")) return reinterpret_cast<void*>(&get_property_sets);
  if (!std::strcmp(name, "get_properties2")) return reinterpret_cast<void*>(&get_properties2);
  if (!std::strcmp(name, "get_object_properties"))
    return reinterpret_cast<void*>(&get_object_properties);
  if (!std::strcmp(name, "get_object_materials"))
    return reinterpret_cast<void*>(&get_object_materials);
  return os::FindExport(os::MainExecutableModule(), name);
}

}  // namespace shaky

class ShakyHost : public testing::Test {
 protected:
  void SetUp() override {
    // Objects 11 and 12 also sit in the simulated host so that calls the fakes do not replace
    // still find them; the GUIDs G-11 and G-12 come from there.
    FreshHost().Objects = {Obj(11, u"G-11"), Obj(12, u"G-12")};
    shaky::g_set.Name = u"Pset";
    shaky::g_property.Name = u"Width";
    // The binding is process-wide, so TearDown must put the default one back before other tests
    // run.
    host::BindHostTable(&shaky::Lookup);
  }
  void TearDown() override {
    host::BindHostTable([](const char* name) {
      return os::FindExport(os::MainExecutableModule(), name);
    });
  }
};

TEST_F(ShakyHost, UsesOnlyTheRecordsBothAnswersAgreeOn) {
  TProjectModel m(kPlugin);
  m.GatherAll();
  // Two ids, not three: the fill's count of 2 wins over the size query's 3.
  EXPECT_EQ(m.ObjectIds, (std::vector<uint64_t>{11, 12}));
  EXPECT_EQ(m.ObjectInfos.size(), 2u);
  EXPECT_EQ(m.ObjectTasks.size(), 2u);
  EXPECT_EQ(m.ParamValues.size(), 2u);
  EXPECT_EQ(m.ObjectIndexByGuid, (std::map<WideString, int32_t>{{u"G-11", 0}, {u"G-12", 1}}));
  EXPECT_EQ(SetList(m, u"Pset"), (Names{u"Width"}));

  std::vector<PropertyRecord> props;
  m.GetObjectProperties(11, props);
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(Narrow(props[0].Name), "Only");
  // Brick alone, even though the fill claimed 9 records.
  EXPECT_EQ(m.ObjectMaterialsText(11), u"Brick");
}

}  // namespace
