// The link check on the fixtures and on the FZK-Haus: the counts worked out by hand from the
// files, a schedule broken on purpose, bad input, and the program's exit status and CSV.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "link_check.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FixturePath;
using testing_support::Narrow;

// FixturePath gives a wide path; it is narrowed because Check takes narrow paths.
std::string Fixture(const char* relative) { return Narrow(FixturePath(relative)); }
// KORVEX_SOURCE_DIR comes from the build; the example files are read from the source tree, not
// from the fixtures.
std::string Source(const char* relative) { return std::string(KORVEX_SOURCE_DIR) + "/" + relative; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One expected outcome. works and rzkLines hold one entry per project in report order; missing and
// uncovered are compared as ordered lists, so their order matters too.
struct Expected {
  const char* what;
  std::string schedule, model;
  const char* kind;
  std::vector<int> works;  // per project
  std::vector<int> rzkLines;
  std::vector<std::string> missing;  // GUIDs
  std::vector<uint64_t> uncovered;   // element ids
  size_t uncarried, withoutDays;
  bool links;
};

TEST(LinkCheck, FixturesAndTheFzkHausGiveTheirCounts) {
  const Expected cases[] = {
      {"PROJECT: the site fence has no work", Fixture("project/Base7/Tower/Tower.xml"),
       Fixture("project/Base7/Tower/model.txt"), "PROJECT", {4}, {5}, {}, {1005}, 0, 0, false},
      {"UNITY: A1 names an element the model lacks, the roof slab has no work",
       Fixture("unity/Site/DATA/Joint/Joint.xml"), Fixture("unity/Site/model.txt"), "UNITY", {3, 2, 2},
       {5, 3, 3}, {"0UnknownElement0000000"}, {7}, 0, 0, false},
      {"an RZK file alone: no plan to check", Fixture("unity/Site/DATA/A1/A1.rzk"),
       Fixture("unity/Site/model.txt"), "RZK", {3}, {5}, {"0UnknownElement0000000"}, {4, 5, 6, 7}, 0, 0, false},
      {"the FZK-Haus links completely", Source("examples/fzk-haus/schedule/WorksBase/FZK-Haus/FZK-Haus.xml"),
       Source("examples/fzk-haus/model.txt"), "PROJECT", {13}, {121}, {}, {}, 0, 0, true},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.what);
    linkcheck::Report r;
    std::string error;
    // ASSERT returns from the whole test, so once one case is refused the cases after it do not
    // run.
    ASSERT_TRUE(linkcheck::Check(c.schedule, c.model, r, error)) << error;
    EXPECT_EQ(r.Kind, c.kind);
    ASSERT_EQ(r.Projects.size(), c.works.size());
    for (size_t k = 0; k < c.works.size(); ++k) {
      EXPECT_EQ(r.Projects[k].Works, c.works[k]) << k;
      EXPECT_EQ(r.Projects[k].RzkLines, c.rzkLines[k]) << k;
      // Every case expects the RZK file of each project to be found.
      EXPECT_TRUE(r.Projects[k].RzkFound);
    }
    std::vector<std::string> missing;
    for (const auto& g : r.MissingGuids) missing.push_back(g.Guid);
    EXPECT_EQ(missing, c.missing);
    std::vector<uint64_t> uncovered;
    for (const auto& e : r.Uncovered) uncovered.push_back(e.Id);
    EXPECT_EQ(uncovered, c.uncovered);
    EXPECT_EQ(r.Uncarried.size(), c.uncarried);
    EXPECT_EQ(r.WithoutDays.size(), c.withoutDays);
    EXPECT_EQ(r.Links(), c.links);
  }
}

TEST(LinkCheck, FzkHausFromItsIfcFile) {
#ifndef KORVEX_CHECK_READS_IFC
  // Skipped unless the build defines KORVEX_CHECK_READS_IFC; without it, Check refuses IFC files.
  GTEST_SKIP() << "built without IFC++";
#else
  const std::string ifc = KORVEX_FZK_HAUS_DIR "/AC20-FZK-Haus.ifc";
  ASSERT_TRUE(fs::exists(ifc)) << ifc;
  linkcheck::Report r;
  std::string error;
  ASSERT_TRUE(linkcheck::Check(Source("examples/fzk-haus/schedule/WorksBase/FZK-Haus/FZK-Haus.xml"), ifc, r, error))
      << error;
  // The IFC file must give the same 121 elements, each with a GUID, each held by a work of the
  // single project, and 13 works carried.
  EXPECT_EQ(r.Objects, 121u);
  EXPECT_EQ(r.ObjectsWithGuid, 121u);
  ASSERT_EQ(r.Projects.size(), 1u);
  EXPECT_EQ(r.Projects[0].Elements, 121);
  EXPECT_EQ(r.Projects[0].Carried, 13);
  EXPECT_TRUE(r.Links()) << linkcheck::Text(r);
#endif
}

// The Tower with one plan line and one RZK line taken out: a work without days, a work that
// no element carries, and the element that only that line named.
TEST(LinkCheck, WorksWithoutDaysAndWithoutElementsAreFound) {
  // The fixtures are copied into a temporary folder, so the edits below leave the originals
  // unchanged.
  testing_support::TempDir dir;
  const fs::path from = fs::path(Fixture("project/Base7"));
  fs::copy(from, dir.Path() / "Base7", fs::copy_options::recursive);
  const fs::path tower = dir.Path() / "Base7" / "Tower";
  std::string xml = ReadFile(tower / "Tower.xml");
  // Drops one plan entry; the test expects this to leave exactly work 8 without days.
  xml = std::regex_replace(xml, std::regex(R"(<P ID="3"><beg>6</beg><fin>8</fin></P>)"), "");
  std::ofstream(tower / "Tower.xml", std::ios::binary) << xml;
  std::string rzk = ReadFile(tower / "Tower.rzk");
  // Cuts the RZK file at the first "12" followed by TAB, which drops that line and every line
  // after it.
  const size_t cut = rzk.find("12\t");
  ASSERT_NE(cut, std::string::npos);
  rzk = rzk.substr(0, cut);
  std::ofstream(tower / "Tower.rzk", std::ios::binary) << rzk;

  linkcheck::Report r;
  std::string error;
  ASSERT_TRUE(linkcheck::Check((tower / "Tower.xml").string(), (tower / "model.txt").string(), r, error)) << error;
  ASSERT_EQ(r.Uncarried.size(), 1u);
  EXPECT_EQ(r.Uncarried[0].Id, 12);
  ASSERT_EQ(r.WithoutDays.size(), 1u);
  EXPECT_EQ(r.WithoutDays[0].Id, 8);
  EXPECT_EQ(r.Uncovered.size(), 2u);
  EXPECT_EQ(r.Projects[0].WithDays, 3);
  EXPECT_EQ(r.Projects[0].Carried, 3);
  const std::string text = linkcheck::Text(r);
  EXPECT_NE(text.find("works whose plan has no days: 1\n  project 1 work 8"), std::string::npos) << text;
  EXPECT_NE(text.find("works that no element carries: 1\n  project 1 work 12"), std::string::npos) << text;
}

TEST(LinkCheck, BadInputIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string schedule, model, message;
  } cases[] = {
      {"no schedule", "/nonexistent/p.xml", Fixture("project/Base7/Tower/model.txt"), "/nonexistent/p.xml: cannot be read"},
      {"no model", Fixture("project/Base7/Tower/Tower.xml"), "/nonexistent/m.txt", "/nonexistent/m.txt: cannot be read"},
      {"a model text that is none", Fixture("project/Base7/Tower/Tower.xml"), Fixture("project/Base7/Tower/Tower.rzk"),
       "line 1: unknown keyword"},
      {"a schedule the plug-in refuses", Fixture("project/Base7/Tower/model.txt"),
       Fixture("project/Base7/Tower/model.txt"), "the plug-in does not import it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    linkcheck::Report r;
    std::string error;
    // Check must fail and give the reason; the message is matched as a substring, so the wording
    // around it may vary.
    EXPECT_FALSE(linkcheck::Check(c.schedule, c.model, r, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Runs the built program through the shell, with stdout and stderr both sent to output. It returns
// -1 when the program did not exit normally, for example when a signal ended it.
int RunProgram(const std::string& arguments, const fs::path& output) {
  const std::string command = std::string("'") + KORVEX_CHECK_PROGRAM + "' " + arguments + " >'" +
                              output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LinkCheckProgram, ExitStatusAndCsv) {
  testing_support::TempDir dir;
  const fs::path out = dir.Path() / "out.txt";
  const std::string fzk = "'" + Source("examples/fzk-haus/schedule/WorksBase/FZK-Haus/FZK-Haus.xml") + "' '" +
                          Source("examples/fzk-haus/model.txt") + "'";
  const std::string tower =
      "'" + Fixture("project/Base7/Tower/Tower.xml") + "' '" + Fixture("project/Base7/Tower/model.txt") + "'";
  EXPECT_EQ(RunProgram(fzk, out), 0) << ReadFile(out);
  EXPECT_NE(ReadFile(out).find("everything links"), std::string::npos);

  const fs::path csv = dir.Path() / "links.csv";
  // The Tower fixture does not link, so the status is 1, yet the CSV is still written.
  EXPECT_EQ(RunProgram("--csv '" + csv.string() + "' " + tower, out), 1) << ReadFile(out);
  const std::string table = ReadFile(csv);
  // rfind from position 0 tests that the table starts with the header.
  EXPECT_EQ(table.rfind("kind,project,work_id,work,guid,element_id,name,detail\n", 0), 0u) << table;
  EXPECT_NE(table.find("element without work,,,,1Xq8KmP2v9Hc3TnR0aZb7E,1005,Site fence,\n"), std::string::npos) << table;
  EXPECT_NE(table.find("project count,1,,,,,Tower,works=4\n"), std::string::npos) << table;

  EXPECT_EQ(RunProgram("'/nonexistent/p.xml' '" + Fixture("project/Base7/Tower/model.txt") + "'", out), 2);
  EXPECT_NE(ReadFile(out).find("cannot be read"), std::string::npos) << ReadFile(out);
  // A CSV path inside a folder that does not exist cannot be written, so the status is 2 even
  // though the check itself succeeded.
  EXPECT_EQ(RunProgram("--csv '" + (dir.Path() / "missing" / "x.csv").string() + "' " + tower, out), 2);
  EXPECT_NE(ReadFile(out).find("the CSV file cannot be written"), std::string::npos) << ReadFile(out);
  // A single file fails the argument count and gives status 2.
  EXPECT_EQ(RunProgram("only-one-file", out), 2);
}

}  // namespace
