// The IFC converter on a small inline IFC file and on the FZK-Haus, and the FZK-Haus schedule
// read back by the plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ifc_classes.h"
#include "ifc_reader.h"
#include "plugin_import.h"
#include "schedule.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using namespace ifctools;
using ifctools_test::PluginImport;
using testing_support::Narrow;
using testing_support::TempDir;

// The storey comes first in the file and ids are out of order: objects follow the file.
// A name with ';' and '#1=' inside its quotes must not look like a statement.
constexpr const char* kSnippet = R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION((''),'2;1');
FILE_NAME('snippet.ifc','',(''),(''),'','','');
FILE_SCHEMA(('IFC4'));
ENDSEC;
DATA;
#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);
#2=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);
#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);
#4=IFCUNITASSIGNMENT((#1,#2));
#5=IFCPROJECT('0Project00000000000001',$,'P',$,$,$,$,$,#4);
#6=IFCSHAPEREPRESENTATION($,'Body','Brep',());
#7=IFCPRODUCTDEFINITIONSHAPE($,$,(#6));
#20=IFCBUILDINGSTOREY('0Storey0000000000000A',$,'Erdgeschoss',$,$,$,$,$,.ELEMENT.,-0.5);
#12=IFCWALL('0Wall00000000000000B',$,'K\X\FCche \X2\041F\X0\',$,$,$,#7,$,$);
#11=IFCOPENINGELEMENT('0Opening000000000000C',$,'O',$,$,$,#7,$,$);
#13=IFCSLAB('0Slab00000000000000D',$,'Roof;#1=x',$,$,$,#7,$,.ROOF.);
#14=IFCBUILDINGELEMENTPROXY('0NoGeometry00000000E',$,'No geometry',$,$,$,$,$,$);
#30=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rel1',$,$,$,(#12,#13),#20);
#31=IFCRELVOIDSELEMENT('0Rel2',$,$,$,#12,#11);
#40=IFCPROPERTYSINGLEVALUE('Note',$,IFCLABEL('a|b'),$);
#41=IFCPROPERTYSINGLEVALUE('Layers',$,IFCINTEGER(3),$);
#42=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);
#43=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(240.),#3);
#44=IFCPROPERTYSINGLEVALUE('Area',$,IFCAREAMEASURE(12.5),$);
#45=IFCPROPERTYSINGLEVALUE('Missing',$,$,$);
#46=IFCPROPERTYSINGLEVALUE('Fire',$,IFCLOGICAL(.U.),$);
#47=IFCPROPERTYSET('0Pset',$,'Pset_WallCommon',$,(#40,#41,#42,#43,#44,#45,#46));
#48=IFCRELDEFINESBYPROPERTIES('0Rel3',$,$,$,(#12),#47);
#50=IFCQUANTITYLENGTH('Length',$,$,4.5,$);
#51=IFCQUANTITYCOUNT('Panes',$,$,2,$);
#52=IFCELEMENTQUANTITY('0Qto',$,'BaseQuantities',$,$,(#50,#51));
#53=IFCRELDEFINESBYPROPERTIES('0Rel4',$,$,$,(#12,#13),#52);
#60=IFCMATERIAL('Brick',$,$);
#61=IFCMATERIAL('Plaster',$,$);
#62=IFCMATERIALLIST((#60,#61));
#63=IFCRELASSOCIATESMATERIAL('0Rel5',$,$,$,(#12),#62);
#64=IFCMATERIALCONSTITUENT('Core',$,#60,$,$);
#65=IFCMATERIALCONSTITUENTSET('Roof build-up',$,(#64));
#66=IFCRELASSOCIATESMATERIAL('0Rel6',$,$,$,(#13),#65);
ENDSEC;
END-ISO-10303-21;
)";

// Built from the compile-time KORVEX_FZK_HAUS_DIR definition; the FZK-Haus test asserts first that
// this file exists.
const std::string kFzkHaus = KORVEX_FZK_HAUS_DIR "/AC20-FZK-Haus.ifc";

// Linear search by GUID. A miss is recorded as a non-fatal failure and returns null, so callers
// must ASSERT_TRUE the result before using it.
const ModelObject* ByGuid(const std::vector<ModelObject>& objects, const std::string& guid) {
  for (const ModelObject& o : objects)
    if (o.Guid == guid) return &o;
  ADD_FAILURE() << "no object " << guid;
  return nullptr;
}

// Checks every set with the given name, not only the first one, and returns the first property
// with a matching name. A miss is recorded as a failure and returns null.
const ModelProperty* Find(const ModelObject& o, const std::string& set, const std::string& name) {
  for (const ModelSet& s : o.Sets)
    if (s.Name == set)
      for (const ModelProperty& p : s.Properties)
        if (p.Name == name) return &p;
  ADD_FAILURE() << "no property " << set << "/" << name;
  return nullptr;
}

// Three objects are expected: the proxy without a representation is dropped, and the storey and
// project are not products. The order is the file's order (#12, #11, #13), not the ids' order.
TEST(IfcReader, ProductsWithGeometryInFileOrderWithStoreysPropertiesAndMaterials) {
  std::vector<ModelObject> objects;
  std::string error;
  ASSERT_TRUE(ReadIfcText(kSnippet, objects, error)) << error;
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].Guid, "0Wall00000000000000B");
  EXPECT_EQ(objects[1].Guid, "0Opening000000000000C");
  EXPECT_EQ(objects[2].Guid, "0Slab00000000000000D");

  const ModelObject& wall = objects[0];
  EXPECT_EQ(wall.Name, "K\xC3\xBC" "che \xD0\x9F");
  EXPECT_EQ(wall.IfcClass, "IfcWall");
  EXPECT_EQ(wall.Materials, (std::vector<std::string>{"Brick", "Plaster"}));
  const ModelObject& slab = objects[2];
  EXPECT_EQ(slab.Name, "Roof;#1=x");
  EXPECT_EQ(slab.PredefinedType, "ROOF");
  EXPECT_EQ(slab.Colour, ColourOfClass("IfcSlab", "ROOF"));
  EXPECT_EQ(slab.Materials, (std::vector<std::string>{"Brick"}));
  // The opening is not in the spatial relation; it takes the storey and elevation of the wall that
  // IFCRELVOIDSELEMENT cuts it into.
  for (const ModelObject& o : objects) {  // the opening through the wall it is cut into
    SCOPED_TRACE(o.Guid);
    EXPECT_EQ(o.Storey, "Erdgeschoss");
    EXPECT_EQ(o.Elevation, -0.5);
  }

  // Expected values: a length with its own unit (#3) keeps 240 with "mm", unconverted. The area
  // uses the project's area unit. A $ value is text with no value. A logical .U. becomes
  // "UNKNOWN", a boolean .T. becomes 1, and a count quantity is a real number with no unit.
  const struct {
    const char *set, *name;
    int type;
    std::optional<std::string> text;
    double number;
    const char* unit;
  } properties[] = {
      {"Pset_WallCommon", "Note", kValueText, "a|b", 0, ""},
      {"Pset_WallCommon", "Layers", kValueInteger, std::nullopt, 3, ""},
      {"Pset_WallCommon", "IsExternal", kValueBoolean, std::nullopt, 1, ""},
      {"Pset_WallCommon", "Width", kValueReal, std::nullopt, 240, "mm"},   // its own unit
      {"Pset_WallCommon", "Area", kValueReal, std::nullopt, 12.5, "m2"},  // the project's
      {"Pset_WallCommon", "Missing", kValueText, std::nullopt, 0, ""},
      {"Pset_WallCommon", "Fire", kValueText, "UNKNOWN", 0, ""},
      {"BaseQuantities", "Length", kValueReal, std::nullopt, 4.5, "m"},
      {"BaseQuantities", "Panes", kValueReal, std::nullopt, 2, ""},
  };
  for (const auto& e : properties) {
    SCOPED_TRACE(e.name);
    const ModelProperty* p = Find(wall, e.set, e.name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ValueType, e.type);
    EXPECT_EQ(p->Text, e.text);
    EXPECT_EQ(p->Number, e.number);
    EXPECT_EQ(p->Unit, e.unit);
  }
  // The property set relates only to the wall, so the slab has just the quantity set that both
  // share.
  ASSERT_EQ(slab.Sets.size(), 1u);  // the quantity set shared with the wall
  EXPECT_EQ(slab.Sets[0].Name, "BaseQuantities");
}

// Each case is refused with the same error prefix. The list is filled with one object beforehand
// to show that a failed read does not clear it.
TEST(IfcReader, FilesThatAreNotIfcAreReportedNotRead) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"plain text", "hello\n"},
      {"no data section", "ISO-10303-21;\nHEADER;\nENDSEC;\nEND-ISO-10303-21;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ModelObject> objects{ModelObject{}};
    std::string error;
    EXPECT_FALSE(ReadIfcText(c.text, objects, error));
    EXPECT_TRUE(error.starts_with("no IFC entities were read")) << error;
    EXPECT_EQ(objects.size(), 1u);  // left as it was
  }
  std::vector<ModelObject> objects;
  std::string error;
  // A file that cannot be opened gets its own message, which names the path.
  EXPECT_FALSE(ReadIfcFile("/nonexistent/house.ifc", objects, error));
  EXPECT_EQ(error, "/nonexistent/house.ifc: cannot be read");
}

TEST(IfcReader, FzkHausConvertsAndItsScheduleImportsWithoutAMessage) {
  ASSERT_TRUE(std::filesystem::exists(kFzkHaus)) << kFzkHaus;
  std::vector<ModelObject> objects;
  std::string error;
  ASSERT_TRUE(ReadIfcFile(kFzkHaus, objects, error)) << error;
  // The FZK-Haus model is expected to give 121 objects with geometry, in file order.
  ASSERT_EQ(objects.size(), 121u);
  EXPECT_EQ(objects.front().Guid, "0KMpiAlnb52RgQuM1CwVfd");  // the site comes first in the file

  const ModelObject* slab = ByGuid(objects, "1pPHnf7cXCpPsNEnQf8_6B");
  ASSERT_TRUE(slab);
  EXPECT_EQ(slab->Name, "Bodenplatte");
  EXPECT_EQ(slab->PredefinedType, "BASESLAB");
  EXPECT_EQ(slab->Storey, "Erdgeschoss");
  const ModelObject* wall = ByGuid(objects, "3rPX_Juz59peXXY6wDJl18");
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->Name, "Wand-Ext-ERDG-1");
  EXPECT_EQ(wall->Materials, (std::vector<std::string>{"Leichtbeton 102890359"}));
  const ModelProperty* u = Find(*wall, "Pset_WallCommon", "ThermalTransmittance");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Number, 0.4);
  // ThermalTransmittance has a derived unit, which is reported as no unit, while the length below
  // gets "m".
  EXPECT_EQ(u->Unit, "");  // a derived unit is not simple
  const ModelProperty* length = Find(*wall, "BaseQuantities", "Length");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->Unit, "m");

  // The whole road: model text and side file, schedule, the plug-in's import.
  const std::string modelText = WriteModelText(objects, kFzkHaus);
  const std::string side = WriteSideText(objects);
  std::vector<ScheduleObject> scheduled;
  ASSERT_TRUE(ReadScheduleObjects(modelText, &side, scheduled, error)) << error;
  TempDir dir;
  std::string projectPath;
  ASSERT_TRUE(SaveSchedule(WriteSchedule(MakeSchedule(scheduled), scheduled, "WorksBase"),
                           dir.Path().string(), "WorksBase", "FZK-Haus", projectPath, error))
      << error;
  PluginImport im;
  ASSERT_TRUE(im.Run(modelText, projectPath));
  // Any message the simulated host records during the import counts as a failure.
  for (const auto& m : im.Messages()) ADD_FAILURE() << Narrow(m.Caption) << ": " << Narrow(m.Text);
  ASSERT_EQ(im.model.ObjectIds.size(), 121u);
  // After the import, each of the 121 objects must belong to exactly one work.
  for (size_t i = 0; i < im.model.ObjectTasks.size(); ++i)
    EXPECT_EQ(im.model.ObjectTasks[i].size(), 1u) << "object " << i;
}

}  // namespace
