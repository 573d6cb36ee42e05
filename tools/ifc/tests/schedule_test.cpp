// The schedule maker on a small hand-made house, its files read back by the plug-in; the side
// file and the output folder checks; the model text that the converter writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_text.h"
#include "plugin_import.h"
#include "schedule.h"
#include "sim/sim_host.h"
#include "sim/utf.h"
#include "support/test_support.h"

namespace {

using namespace ifctools;
using ifctools_test::PluginImport;
using testing_support::Narrow;
using testing_support::TempDir;

// The upper storey comes first in the file; the storeys' order is their elevation's.
constexpr const char* kHouse =
    "object 1\nguid G-SITE\nname Terrain\n"
    "object 2\nguid G-SLAB1\nname Upper floor\n"
    "object 3\nguid G-ROOF\nname Roof slab\n"
    "object 4\nguid G-RAFTER\nname Rafter\n"
    "object 5\nguid G-SLAB0\nname Ground slab\nset BaseQuantities\nproperty 0|1|NetVolume|m3|12.5\n"
    "object 6\nguid G-WALL1\nname Wall 1\n"
    "object 7\nguid G-WALL2\nname Wall 2\n"
    "object 8\nguid G-OPEN\nname Opening\n"
    "object 9\nguid G-WIN\nname Window\n"
    "object 10\nguid G-ROOM\nname Living room\n"
    "object 11\nguid G-STAIR\nname Stair\n"
    "object 12\nguid G-BEAM0\nname Downstand beam\n"
    "object 13\nguid G-SCAF\nname Scaffolding north\n"
    "object 14\nguid G-FENCE\nname Fence\n"
    "object 15\nname Nameless\n"
    "object 16\nguid G-NOSIDE\nname Wall X\nset Pset_WallCommon\nproperty 0|3|IsExternal||1\n";

// Tab-separated columns are GUID, storey, elevation, IFC class and predefined type, after a '#'
// header. The site and the proxies have no storey. G-NOSIDE has no line here, and object 15 has no
// GUID at all.
constexpr const char* kHouseSide =
    "# GUID\tstorey\televation\tIFC class\tpredefined type\n"
    "G-SITE\t\t\tIfcSite\t\n"
    "G-SLAB1\tObergeschoss\t3\tIfcSlab\tFLOOR\n"
    "G-ROOF\tObergeschoss\t3\tIfcSlab\tROOF\n"
    "G-RAFTER\tObergeschoss\t3\tIfcMember\t\n"
    "G-SLAB0\tErdgeschoss\t0\tIfcSlab\tBASESLAB\n"
    "G-WALL1\tErdgeschoss\t0\tIfcWallStandardCase\t\n"
    "G-WALL2\tErdgeschoss\t0\tIfcWall\t\n"
    "G-OPEN\tErdgeschoss\t0\tIfcOpeningElement\t\n"
    "G-WIN\tErdgeschoss\t0\tIfcWindow\t\n"
    "G-ROOM\tErdgeschoss\t0\tIfcSpace\t\n"
    "G-STAIR\tErdgeschoss\t0\tIfcStair\t\n"
    "G-BEAM0\tErdgeschoss\t0\tIfcBeam\t\n"
    "G-SCAF\t\t\tIfcBuildingElementProxy\t\n"
    "G-FENCE\t\t\tIfcBuildingElementProxy\t\n";

struct Made {
  std::vector<ScheduleObject> objects;
  Schedule schedule;
  std::string projectPath;
};

// Uses EXPECT rather than ASSERT, so a failed read or save still returns, and the tests then fail
// on the missing project path or works. The files go under dir/Catalogue.
Made MakeHouse(const TempDir& dir) {
  Made made;
  std::string side = kHouseSide, error;
  EXPECT_TRUE(ReadScheduleObjects(kHouse, &side, made.objects, error)) << error;
  made.schedule = MakeSchedule(made.objects);
  EXPECT_TRUE(SaveSchedule(WriteSchedule(made.schedule, made.objects, "Catalogue"),
                           dir.Path().string(), "Catalogue", "House", made.projectPath, error))
      << error;
  return made;
}

// Linear search of the made schedule by work name. A miss is recorded as a failure and returns
// null.
const PlannedWork* WorkNamed(const Schedule& s, const std::string& name) {
  for (const PlannedWork& w : s.Works)
    if (w.Name == name) return &w;
  ADD_FAILURE() << "no work " << name;
  return nullptr;
}

TEST(ScheduleMaker, ThePluginReadsEveryObjectIntoItsWork) {
  TempDir dir;
  const Made made = MakeHouse(dir);
  PluginImport im;
  ASSERT_TRUE(im.Run(kHouse, made.projectPath));
  for (const auto& m : im.Messages()) ADD_FAILURE() << Narrow(m.Caption) << ": " << Narrow(m.Text);
  EXPECT_TRUE(im.model.ProjectLoaded);
  // The database path the plug-in resolves from the project's location must be the base's own
  // file, dir/Catalogue/Catalogue.xml.
  EXPECT_EQ(im.model.DatabaseFiles.at(1),
            testing_support::Widen((dir.Path() / "Catalogue" / "Catalogue.xml").string()));

  // Storey works carry the storey in parentheses, and site-wide and building-wide works do not.
  // The rafter joins the roof because its storey has a roof slab. The opening goes with the walls.
  // The fence proxy lands in Finishing on the Building stage.
  const struct {
    const char* guid;
    const char* work;
    const char* stage;
  } cases[] = {
      {"G-SITE", "Site preparation", "Site"},
      {"G-SLAB0", "Foundations and ground slab (Erdgeschoss)", "Erdgeschoss"},
      {"G-WALL1", "Walls and columns (Erdgeschoss)", "Erdgeschoss"},
      {"G-OPEN", "Walls and columns (Erdgeschoss)", "Erdgeschoss"},
      {"G-BEAM0", "Beams and members (Erdgeschoss)", "Erdgeschoss"},
      {"G-WIN", "Windows and doors (Erdgeschoss)", "Erdgeschoss"},
      {"G-STAIR", "Stairs and railings (Erdgeschoss)", "Erdgeschoss"},
      {"G-ROOM", "Finishing (Erdgeschoss)", "Erdgeschoss"},
      {"G-SLAB1", "Floor slabs (Obergeschoss)", "Obergeschoss"},
      {"G-ROOF", "Roof (Obergeschoss)", "Obergeschoss"},
      {"G-RAFTER", "Roof (Obergeschoss)", "Obergeschoss"},  // framing of a storey with a roof
      {"G-SCAF", "Dismantling of scaffolding", "Site"},
      {"G-FENCE", "Finishing", "Building"},
      {"G-NOSIDE", "Walls and columns", "Building"},  // class from its property set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guid);
    const auto tasks = im.TasksOf(c.guid);
    ASSERT_EQ(tasks.size(), 1u);
    const TWorkRecord& work = im.model.Works.at(tasks[0].Row);
    EXPECT_EQ(Narrow(work.Name), c.work);
    EXPECT_EQ(Narrow(work.Stage), c.stage);
  }
  // Every object with a GUID has its work; the scaffolding stands until it is taken down.
  for (size_t i = 0; i < im.model.ObjectTasks.size(); ++i)
    EXPECT_EQ(im.model.ObjectTasks[i].size(), im.model.ObjectInfos[i].Guid ? 1u : 0u) << i;
  // Scaffolding is a reverse work: its day values start at 100 on day 0 and fall to 0 by the last
  // day.
  const auto scaffolding = im.TasksOf("G-SCAF");
  ASSERT_EQ(scaffolding.size(), 1u);
  EXPECT_TRUE(im.model.Works[scaffolding[0].Row].Reverse);
  const auto& row = im.model.DayValues[scaffolding[0].Row];
  EXPECT_EQ(row.front(), 100);
  EXPECT_EQ(row.back(), 0);
}

TEST(ScheduleMaker, WorksFollowTheOrderOfBuildingAndWallsRiseAlongACurve) {
  TempDir dir;
  const Made made = MakeHouse(dir);
  const Schedule& s = made.schedule;
  // Stages run Site first, then the storeys by elevation (Erdgeschoss at 0 before Obergeschoss at
  // 3, though the upper storey comes first in the file), then Building.
  EXPECT_EQ(s.Stages, (std::vector<std::string>{"Site", "Erdgeschoss", "Obergeschoss", "Building"}));
  const struct {
    const char* before;
    const char* after;
  } order[] = {
      {"Site preparation", "Foundations and ground slab (Erdgeschoss)"},
      {"Walls and columns (Erdgeschoss)", "Floor slabs (Obergeschoss)"},
      {"Floor slabs (Obergeschoss)", "Roof (Obergeschoss)"},
      {"Walls and columns (Erdgeschoss)", "Stairs and railings (Erdgeschoss)"},
      {"Roof (Obergeschoss)", "Windows and doors (Erdgeschoss)"},
      {"Windows and doors (Erdgeschoss)", "Finishing (Erdgeschoss)"},
      {"Windows and doors (Erdgeschoss)", "Dismantling of scaffolding"},
  };
  // The check is strict: the earlier work must finish on a day before the later one begins, so two
  // works may not share a day.
  for (const auto& o : order) {
    SCOPED_TRACE(std::string(o.before) + " before " + o.after);
    const PlannedWork *a = WorkNamed(s, o.before), *b = WorkNamed(s, o.after);
    ASSERT_TRUE(a && b);
    EXPECT_LT(a->Fin, b->Beg);
  }
  // The critical path must equal the latest finishing day among all works.
  int last = 0;
  for (const PlannedWork& w : s.Works) last = std::max(last, w.Fin);
  EXPECT_EQ(s.CriticalPath, last);

  // The plug-in's day values of the walls: nothing before, the curve, all after.
  PluginImport im;
  ASSERT_TRUE(im.Run(kHouse, made.projectPath));
  const PlannedWork* walls = WorkNamed(s, "Walls and columns (Erdgeschoss)");
  ASSERT_TRUE(walls);
  // One cumulative value per day from Beg to Fin inclusive; for example, Beg 5 and Fin 9 give 5
  // values.
  ASSERT_EQ(walls->Values.size(), static_cast<size_t>(walls->Fin - walls->Beg + 1));
  const auto tasks = im.TasksOf("G-WALL1");
  ASSERT_EQ(tasks.size(), 1u);
  const auto& row = im.model.DayValues.at(tasks[0].Row);
  // The plug-in keeps one value per day from 0 through CriticalPath, hence CriticalPath + 1
  // entries.
  ASSERT_EQ(row.size(), static_cast<size_t>(s.CriticalPath + 1));
  for (int day = 0; day <= s.CriticalPath; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    // The expected value is 0 before the work begins and 100 after it ends; in between it is the
    // rounded Values entry, so day Beg + 2 reads Values[2].
    const int expected = day < walls->Beg   ? 0
                         : day > walls->Fin ? 100
                                            : static_cast<int>(std::round(walls->Values[day - walls->Beg]));
    EXPECT_EQ(row[day], expected);
  }
  // Even progress would reach half of the work by its middle day; the curve starts below that on
  // its first day.
  EXPECT_LT(row[walls->Beg], 50);  // slow start: not an even split
}

TEST(ScheduleMaker, BadInputAndUnusableFoldersAreRefused) {
  const struct {
    const char* what;
    std::string model, side;
    const char* error;
  } reads[] = {
      {"side file elevation", "object 1\nguid A\n", "A\tEG\tlow\tIfcWall\t\n", "side file: line 1: elevation 'low' is not a number"},
      {"side file without GUID", "object 1\nguid A\n", "# x\n\tEG\t0\n", "side file: line 2: no GUID before the first TAB"},
      {"model the host refuses", "guid A\n", "", "model: line 1: 'guid' before the first object"},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    std::vector<ScheduleObject> objects;
    std::string error;
    EXPECT_FALSE(ReadScheduleObjects(r.model, &r.side, objects, error));
    EXPECT_EQ(error, r.error);
  }

  TempDir dir;
  // Placeholder texts: every save below must be refused by a check made before anything is
  // written.
  const ScheduleTexts texts{"<JOB/>", "<KVF/>", "N\r\n"};
  const struct {
    const char* what;
    std::string out, base, project;
    const char* errorStart;
  } saves[] = {
      {"base name earlier in the path", (dir.Path() / "old-catalogue").string(), "Catalogue", "House", "the path "},
      {"base with a separator", dir.Path().string(), "a/b", "House", "the database name 'a/b' is not a plain file name"},
      {"project of dots", dir.Path().string(), "Catalogue", "..", "the project name '..' is not a plain file name"},
  };
  for (const auto& s : saves) {
    SCOPED_TRACE(s.what);
    std::string path, error;
    EXPECT_FALSE(SaveSchedule(texts, s.out, s.base, s.project, path, error));
    EXPECT_TRUE(error.starts_with(s.errorStart)) << error;
  }
  // No refused save has created a folder or a temporary file in the output folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));  // nothing written
}

// Characters outside Latin-1 become '?', and Latin-1 characters become single bytes. A '|' becomes
// '/' and a newline becomes a space. Empty materials, set names and texts come back as absent. An
// object with no GUID or name gets neither.
TEST(ModelText, TextsTheFormatCannotHoldAreKeptReadable) {
  ModelObject o;
  o.Guid = "G-1";
  o.Name = "K\xC3\xBC" "che \xD0\x9F";  // Küche П: Latin-1 stays, Cyrillic becomes '?'
  o.Colour = 0x80FF0000;
  o.Materials = {"Holz", ""};
  o.Sets = {{"", {{"a|b\nc", "mm", kValueReal, std::nullopt, 0.1},
                  {"Note", "", kValueText, std::string("x|y"), 0},
                  {"Empty", "", kValueText, std::nullopt, 0},
                  {"Count", "", kValueInteger, std::nullopt, -3},
                  {"Tiny", "\xC2\xB0" "C", kValueReal, std::nullopt, 1e-7}}}};
  ModelObject unnamed;
  sim::SimHost host;
  std::string error;
  // The source path given to the writer comes back as the host's loaded IFC path.
  ASSERT_TRUE(host.LoadModelText(WriteModelText({o, unnamed}, "D:\\m.ifc"), &error)) << error;
  ASSERT_EQ(host.Objects.size(), 2u);
  EXPECT_EQ(host.LoadedIfcPath, u"D:\\m.ifc");
  const sim::Object& h = host.Objects[0];
  // The host numbers objects from 1 in the order they were written.
  EXPECT_EQ(h.Id, 1u);
  EXPECT_EQ(*h.Name, "K\xFC" "che ?");
  EXPECT_EQ(h.OwnColour, 0x80FF0000u);
  EXPECT_TRUE(h.HasGeometry);
  ASSERT_EQ(h.Materials.size(), 2u);
  EXPECT_FALSE(h.Materials[1]);
  ASSERT_EQ(h.Sets.size(), 1u);
  EXPECT_FALSE(h.Sets[0].Name);
  const auto& p = h.Sets[0].Properties;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(*p[0].Name, u"a/b c");
  EXPECT_EQ(p[0].Number, 0.1);
  EXPECT_EQ(*p[1].Text, u"x/y");
  EXPECT_FALSE(p[2].Text);
  EXPECT_EQ(p[3].ValueType, kValueInteger);
  EXPECT_EQ(p[3].Number, -3);
  EXPECT_EQ(p[4].Number, 1e-7);
  EXPECT_EQ(*p[4].Unit, "\xB0" "C");
  EXPECT_FALSE(host.Objects[1].Guid);
  EXPECT_FALSE(host.Objects[1].Name);
}

}  // namespace
