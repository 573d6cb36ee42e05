// korvex-convert on small hand-made MS Project XML and P6 XER files whose answers are worked out
// by hand (tests/fixtures: Haus Nord and Haus Süd, the same six works in both formats), on bad
// input, and on generated schedules of 1 and 10,000 tasks read back by the plug-in's readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert.h"
#include "plugin_import.h"
#include "support/test_support.h"

namespace {

using namespace convert;
using ifctools_test::PluginImport;
using testing_support::Narrow;
using testing_support::TempDir;

// The fixture folder is set at build time; Fixture joins it with a file name.
const std::string kFixtures = KORVEX_CONVERT_FIXTURES;

std::string Fixture(const std::string& name) { return kFixtures + "/" + name; }

std::string Slurp(const std::string& path) {
  return testing_support::ReadAll(testing_support::Widen(path));
}

// `beg` and `fin` are day numbers counted from the schedule's first day (day 0 is FirstDay).
struct ExpectedWork {
  const char* name;
  const char* stage;  // "" = none
  const char* kind;   // the catalogue entry's name
  int beg, fin;
  std::vector<double> values;  // empty: even
};

// Checks the works in order. Ids run 1, 2, … by position. Stage 0 means none; otherwise it is a
// 1-based index into Stages. Code is a 1-based index into the catalogue and must equal that
// entry's own Code.
void ExpectWorks(const ConvertResult& r, const std::vector<ExpectedWork>& expected) {
  const ifctools::ScheduleSet& s = r.Set;
  ASSERT_EQ(s.Works.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedWork& e = expected[i];
    const ifctools::SetWork& w = s.Works[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(w.Id, static_cast<int>(i) + 1);
    EXPECT_EQ(w.Name, e.name);
    EXPECT_EQ(w.Stage == 0 ? std::string() : s.Stages.at(static_cast<size_t>(w.Stage) - 1), e.stage);
    ASSERT_GE(w.Code, 1);
    EXPECT_EQ(s.Catalogue.at(static_cast<size_t>(w.Code) - 1).Name, e.kind);
    EXPECT_EQ(s.Catalogue.at(static_cast<size_t>(w.Code) - 1).Code, w.Code);
    EXPECT_EQ(w.Beg, e.beg);
    EXPECT_EQ(w.Fin, e.fin);
    EXPECT_EQ(w.Values, e.values);
  }
}

// Reads with code page 0, then maps. Failures are reported with EXPECT, not ASSERT, so the test
// still gets a result to inspect. The source schedule is kept in the result so its format and name
// can be checked.
ConvertResult MapFile(const std::string& path, ConvertOptions options = {},
                      const std::vector<ModelElement>* model = nullptr,
                      const std::vector<LinkRule>* rules = nullptr) {
  SourceSchedule source;
  std::string error;
  ConvertResult r;
  // A code page of 0 lets the reader use the file's own or its default.
  EXPECT_TRUE(ReadSourceSchedule(path, 0, source, error)) << error;
  EXPECT_TRUE(MapSchedule(source, options, model, rules, r, error)) << error;
  r.Source = std::move(source);
  return r;
}

// Haus Nord (MS Project): summaries Rohbau > Erdgeschoss/Obergeschoss and Dach; a task 40 %
// complete on the status date (day 3), a finish at midnight, a milestone, timephased work
// 8 h / 16 h / 8 h, a zero-duration task outside any summary.
TEST(ConvertMsProject, StagesWorksDaysAndProgressFollowTheFile) {
  ConvertOptions options;
  options.KindField = "Gewerk";
  // Tasks with a Gewerk value share that entry, so both wall works use Mauerwerk. Tasks without
  // one, such as the milestone and the acceptance, are expected under their own names, for five
  // entries in all.
  const ConvertResult r = MapFile(Fixture("haus-nord.xml"), options);
  EXPECT_EQ(r.Source.Format, "MS Project XML");
  EXPECT_EQ(r.Source.Name, "Haus Nord");
  EXPECT_EQ(r.Set.Stages, (std::vector<std::string>{"Rohbau / Erdgeschoss", "Rohbau / Obergeschoss", "Rohbau", "Dach"}));
  // Wände EG at 40 % on status day 3 gives 10 a day over days 0 to 3 and reaches 100 on its
  // finish, day 4.
  ExpectWorks(r, {
      {"Wände EG", "Rohbau / Erdgeschoss", "Mauerwerk", 0, 4, {10, 20, 30, 40, 100}},
      {"Decke über EG", "Rohbau / Erdgeschoss", "Beton", 7, 9, {}},
      {"Wände OG", "Rohbau / Obergeschoss", "Mauerwerk", 10, 11, {}},  // finish at midnight
      {"Rohbau fertig", "Rohbau", "Rohbau fertig", 11, 11, {}},          // milestone: no kind
      {"Dachstuhl", "Dach", "Zimmerei", 14, 16, {25, 75, 100}},          // timephased work
      {"Abnahme", "", "Abnahme", 17, 17, {}},                            // zero duration
  });
  EXPECT_EQ(r.Set.Catalogue.size(), 5u);
  EXPECT_TRUE(r.Notes.empty());
  // 17 is the acceptance's day, and day 17 from 2024-03-04 is 2024-03-21, the LastDay below.
  EXPECT_EQ(r.Set.CriticalPath, 17);
  EXPECT_EQ(r.Set.Day1, 3);
  EXPECT_EQ(r.Set.Day2, 3);
  EXPECT_EQ(r.FirstDay, "2024-03-04");
  EXPECT_EQ(r.LastDay, "2024-03-21");

  // Without a kind field every task name is its own catalogue entry; another status date moves
  // the 40 % (day 1: 20 % a day, then 60 % over the three days left).
  options.KindField.clear();
  Minutes status;
  // Day 1 of this schedule.
  ASSERT_TRUE(ParseDateTime("2024-03-05", status));
  options.StatusDate = status;
  const ConvertResult plain = MapFile(Fixture("haus-nord.xml"), options);
  ASSERT_EQ(plain.Set.Catalogue.size(), 6u);
  EXPECT_EQ(plain.Set.Catalogue[2].Name, "Wände OG");
  // 40 % by day 1 is 20 a day for days 0 and 1; the remaining 60 over days 2 to 4 adds 20 a day,
  // giving 20, 40, 60, 80, 100.
  EXPECT_EQ(plain.Set.Works[0].Values, (std::vector<double>{20, 40, 60, 80, 100}));
}

// Blank rows and inactive tasks are no works; the planner is told of the inactive ones.
TEST(ConvertMsProject, BlankRowsAndInactiveTasksAreLeftOut) {
  TempDir dir;
  // UID 2 is a blank row and UID 3 an inactive task, neither with dates. They do not fail the read
  // because both are skipped before any date is checked.
  const std::string path = Narrow(dir.Write(
      "p.xml", "<?xml version=\"1.0\"?><Project xmlns=\"http://schemas.microsoft.com/project\"><Tasks>"
               "<Task><UID>1</UID><ID>1</ID><Name>Wand</Name><Start>2024-03-04T08:00:00</Start>"
               "<Finish>2024-03-05T17:00:00</Finish></Task>"
               "<Task><UID>2</UID><ID>2</ID><IsNull>1</IsNull></Task>"
               "<Task><UID>3</UID><ID>3</ID><Name>Verworfen</Name><Active>0</Active></Task>"
               "</Tasks></Project>"));
  const ConvertResult r = MapFile(path);
  ASSERT_EQ(r.Set.Works.size(), 1u);
  EXPECT_EQ(r.Set.Works[0].Name, "Wand");
  // The only note expected is the count of inactive tasks; the blank row gets none.
  EXPECT_EQ(r.Notes, (std::vector<std::string>{"1 inactive task is left out"}));
}

// Haus Süd (P6, code page 1252 named in the header): the same works under the WBS tree, in
// WBS order; a WBS summary activity is no work.
TEST(ConvertXer, WbsNodesActivityCodesAndTheDataDate) {
  ConvertOptions options;
  options.KindField = "Gewerk";
  const ConvertResult r = MapFile(Fixture("haus-sued.xer"), options);
  EXPECT_EQ(r.Source.Format, "P6 XER");
  EXPECT_EQ(r.Source.Name, "HAUS");
  EXPECT_EQ(r.Set.Stages, (std::vector<std::string>{"Rohbau", "Rohbau / Erdgeschoß", "Rohbau / Obergeschoss", "Dach"}));
  // P6 order puts Abnahme and Rohbau fertig first, so the work ids differ from those of the MS
  // Project file. Dachstuhl's kind is its own name, and its values are even because this file has
  // no timephased work.
  ExpectWorks(r, {
      {"Abnahme", "", "Abnahme", 17, 17, {}},
      {"Rohbau fertig", "Rohbau", "Rohbau fertig", 11, 11, {}},
      {"Wände EG", "Rohbau / Erdgeschoß", "Mauerwerk", 0, 4, {10, 20, 30, 40, 100}},
      {"Decke über EG", "Rohbau / Erdgeschoß", "Beton", 7, 9, {}},
      {"Wände OG", "Rohbau / Obergeschoss", "Mauerwerk", 10, 11, {}},
      {"Dachstuhl", "Dach", "Dachstuhl", 14, 16, {}},
  });
  EXPECT_EQ(r.Set.CriticalPath, 17);
  EXPECT_EQ(r.Set.Day1, 3);
  // Tasks keep P6's WBS code, here that of the third activity.
  EXPECT_EQ(r.Source.Tasks[2].Wbs, "RB.EG");

  // The same bytes told to be UTF-8 by the planner: not UTF-8, so the umlauts are lost, but
  // nothing fails; told CP1252, the same as the header.
  SourceSchedule asUtf8, as1252;
  std::string error;
  // ReadXer is called directly with an explicit code page in place of the one named in the header.
  ASSERT_TRUE(ReadXer(Slurp(Fixture("haus-sued.xer")), 1252, as1252, error)) << error;
  EXPECT_EQ(as1252.Tasks[2].Name, "Wände EG");
  ASSERT_TRUE(ReadXer(Slurp(Fixture("haus-sued.xer")), 65001, asUtf8, error)) << error;
  // Only inequality is checked; how the wrong decoding renders the umlaut is not pinned down.
  EXPECT_NE(asUtf8.Tasks[2].Name, "Wände EG");
}

TEST(ConvertLinks, TaskFieldRulesFileOrNone) {
  std::vector<ModelElement> model;
  std::string error;
  ASSERT_TRUE(ReadModelElements(Fixture("haus.model.txt"), model, error)) << error;
  // Six model elements, one of which (G-FENCE) no task links to.
  ASSERT_EQ(model.size(), 6u);
  EXPECT_EQ(model[0].Storey, "Erdgeschoss");
  EXPECT_EQ(model[2].IfcClass, "IfcSlab");
  std::vector<LinkRule> rules;
  ASSERT_TRUE(ParseRules(Slurp(Fixture("haus.rules")), rules, error)) << error;
  ASSERT_EQ(rules.size(), 5u);

  using Lines = std::vector<std::pair<int, std::string>>;
  // The link lines as (work id, GUID) pairs, in the set's order.
  auto linesOf = [](const ConvertResult& r) {
    Lines lines;
    for (const auto& l : r.Set.Rzk) lines.emplace_back(l.WorkId, l.Guid);
    return lines;
  };
  // The expected links for the MS Project order: work 1, Wände EG, holds two walls, and works 4
  // and 6, the milestone and the acceptance, hold none.
  const Lines all = {{1, "G-WALL1"}, {1, "G-WALL2"}, {2, "G-SLAB1"}, {3, "G-WALL3"}, {5, "G-ROOF"}};
  const std::string formats[] = {"haus-nord.xml", "haus-sued.xer"};
  {
    SCOPED_TRACE("MS Project, task field, checked against the model");
    ConvertOptions options;
    options.GuidField = "IFC GUIDs";
    const ConvertResult r = MapFile(Fixture(formats[0]), options, &model);
    EXPECT_EQ(linesOf(r), all);
    // The file names one GUID the model lacks. It is reported with its task and raises the exit
    // status to 1, while the links that were found stay.
    ASSERT_EQ(r.Links.MissingGuids.size(), 1u);
    EXPECT_EQ(r.Links.MissingGuids[0].Guid, "G-MISSING");
    EXPECT_EQ(r.Links.MissingGuids[0].Task, "task 6 \"Wände OG\"");
    EXPECT_EQ(r.ExitStatus(), 1);
    EXPECT_EQ(r.Links.Elements, 5u);
    EXPECT_EQ(r.Links.ModelElements, 6u);
    EXPECT_EQ(r.Links.WorksWithoutElements.size(), 2u);  // the milestone and the acceptance
  }
  {
    SCOPED_TRACE("MS Project, task field, no model: nothing checked");
    ConvertOptions options;
    // Without a model nothing is checked, so all six GUIDs, the missing one included, become lines
    // and the status stays 0.
    options.GuidField = "Text1";  // the field's own name works as well as its alias
    const ConvertResult r = MapFile(Fixture(formats[0]), options);
    EXPECT_EQ(r.Set.Rzk.size(), 6u);
    EXPECT_EQ(r.ExitStatus(), 0);
  }
  {
    SCOPED_TRACE("MS Project, rules file");
    ConvertOptions options;
    options.RulesPath = "haus.rules";
    const ConvertResult r = MapFile(Fixture(formats[0]), options, &model, &rules);
    EXPECT_EQ(linesOf(r), all);
    // One rule of the file links nothing and is reported by its line number, 7; an idle rule is
    // not expected to change the exit status.
    ASSERT_EQ(r.Links.IdleRules.size(), 1u);
    EXPECT_NE(r.Links.IdleRules[0].find("line 7"), std::string::npos) << r.Links.IdleRules[0];
    EXPECT_EQ(r.ExitStatus(), 0);
  }
  {
    SCOPED_TRACE("P6, user-defined field");
    ConvertOptions options;
    options.GuidField = "IFC GUIDs";
    const ConvertResult r = MapFile(Fixture(formats[1]), options, &model);
    // P6 order: Abnahme, Rohbau fertig, Wände EG, Decke über EG, Wände OG, Dachstuhl.
    EXPECT_EQ(linesOf(r), (Lines{{3, "G-WALL1"}, {3, "G-WALL2"}, {4, "G-SLAB1"}, {5, "G-WALL3"}, {6, "G-ROOF"}}));
    EXPECT_TRUE(r.Links.MissingGuids.empty());
  }
  {
    SCOPED_TRACE("none");
    const ConvertResult r = MapFile(Fixture(formats[1]));
    EXPECT_TRUE(r.Set.Rzk.empty());
    // With neither a GUID field nor rules, there are no links and the mode reads "none".
    EXPECT_EQ(r.Links.Mode, "none");
  }
}

TEST(ConvertRules, PatternsAndLinesThatAreNoRules) {
  // A pattern must match the whole text: 1.2.* rejects 1.20 because the dot is literal, and an
  // alternative that is only a prefix of the text fails. In W?nde*, the ? stands for ä, a two-byte
  // UTF-8 character.
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } patterns[] = {
      {"IfcWall*", "IfcWallStandardCase", true}, {"IfcWall*", "IfcWall", true},
      {"IfcWall*", "IfcSlab", false},            {"1.2.*", "1.2.3", true},
      {"1.2.*", "1.20", false},                  {"ifcwall", "IfcWall", true},
      {"W?nde*", "Wände EG", true},              {"*", "", true},
      {"a*b*c", "axxbyyc", true},                {"a*b*c", "axxbyy", false},
      {"IfcWindow|IfcDoor", "IfcDoor", true},    {"IfcWindow|IfcDoor", "IfcDoorStandardCase", false},
  };
  for (const auto& c : patterns) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.matches);
  }
  // Each line is either one rule or one parse error whose message must contain the given text.
  const struct {
    const char* text;
    const char* error;  // "" = a rule
  } lines[] = {
      {"wbs=1.* -> class=IfcWall*", ""},
      {"name=\"Wände \"\"EG\"\"\" -> storey=\"Erdgeschoss\"", ""},
      {"wbs=1.*", "no \"->\""},
      {"-> class=IfcWall", "no condition on the tasks"},
      {"wbs=1.* ->", "no condition on the model elements"},
      {"storey=EG -> class=IfcWall", "\"storey\" is not a task's key"},
      {"wbs=1 -> wbs=2", "\"wbs\" is not a model element's key"},
      {"name=\"open -> class=X", "quote is not closed"},
      {"wbs 1 -> class=X", "is no key=value"},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.text);
    std::vector<LinkRule> rules;
    std::string error;
    const bool ok = ParseRules(std::string("# comment\n\n") + c.text + "\n", rules, error);
    EXPECT_EQ(ok, *c.error == 0) << error;
    if (*c.error) {
      EXPECT_NE(error.find("rules line 3"), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  std::vector<LinkRule> rules;
  std::string error;
  // Inside quotes a doubled quote stands for one quote, and a key after property: keeps its
  // set/name text as written.
  ASSERT_TRUE(ParseRules("name=\"Wände \"\"EG\"\"\" -> property:Pset_X/Fire=\"F 90\"", rules, error));
  EXPECT_EQ(rules[0].Task[0].Pattern, "Wände \"EG\"");
  EXPECT_EQ(rules[0].Element[0].Key, "property:Pset_X/Fire");
  EXPECT_EQ(rules[0].Element[0].Pattern, "F 90");
}

// A minimal MS Project file around the given tasks.
std::string MsProject(const std::string& tasks, const std::string& head = "") {
  // `head` is inserted before Tasks, for header elements such as a title or status date.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project xmlns=\"http://schemas.microsoft.com/project\">" +
         head + "<Tasks>" + tasks + "</Tasks></Project>\n";
}
// Each task gets an ID equal to its UID and outline level 1. An empty start or finish leaves that
// element out, so missing dates can be tested.
std::string Task(int uid, const std::string& name, const std::string& start, const std::string& finish,
                 const std::string& extra = "") {
  return "<Task><UID>" + std::to_string(uid) + "</UID><ID>" + std::to_string(uid) + "</ID><Name>" + name +
         "</Name><OutlineLevel>1</OutlineLevel>" + (start.empty() ? "" : "<Start>" + start + "</Start>") +
         (finish.empty() ? "" : "<Finish>" + finish + "</Finish>") + extra + "</Task>";
}
// A one-table XER text: the header line, a TASK table with seven columns, then the rows and the
// end mark. Rows must give their fields in that column order, separated by tabs and ended by CRLF.
std::string Xer(const std::string& header, const std::string& taskRows) {
  return header + "\r\n%T\tTASK\r\n%F\ttask_id\ttask_code\ttask_name\twbs_id\ttask_type\ttarget_start_date\ttarget_end_date\r\n" +
         taskRows + "%E\r\n";
}
// A header line without a code page field; the cases append a tab and a name.
const std::string kErm = "ERMHDR\t19.12\t2024-03-08\tProject\tadmin\tAdmin\tdb\tProject Management\tEUR";

// XER text in the code page its header names, the planner's choice, or else UTF-8 or Windows-1252;
// the same names come out of every encoding (decoded by iconv natively, by Windows under Wine).
TEST(ConvertXer, CodePages) {
  // Each case gives, for each name, its bytes in the case's encoding, or nullptr to leave that
  // name out. The decoded names must equal the UTF-8 literals in `names`.
  const std::string names[] = {"Wände", "Стіни", "Ściany"};
  const struct {
    const char* what;
    const char* header;   // code page field of ERMHDR, "" for none
    unsigned option;      // --code-page, 0 for none
    const char* bytes[3]; // each name in that encoding
    bool note;            // the reader says it guessed Windows-1252
  } cases[] = {
      {"UTF-8, named", "\tUTF-8", 0, {"W\xC3\xA4nde", "\xD0\xA1\xD1\x82\xD1\x96\xD0\xBD\xD0\xB8", "\xC5\x9A" "ciany"}, false},
      {"UTF-8, unnamed", "", 0, {"W\xC3\xA4nde", "\xD0\xA1\xD1\x82\xD1\x96\xD0\xBD\xD0\xB8", "\xC5\x9A" "ciany"}, false},
      {"Windows-1251 named", "\twindows-1251", 0, {nullptr, "\xD1\xF2\xB3\xED\xE8", nullptr}, false},
      {"Windows-1251 chosen", "", 1251, {nullptr, "\xD1\xF2\xB3\xED\xE8", nullptr}, false},
      {"Windows-1250 named CP1250", "\tCP1250", 0, {nullptr, nullptr, "\x8C\x63iany"}, false},
      {"ISO-8859-2 named", "\tISO-8859-2", 0, {nullptr, nullptr, "\xA6\x63iany"}, false},
      {"Windows-1252 guessed", "", 0, {"W\xE4nde", nullptr, nullptr}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rows;
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
      if (c.bytes[i]) {
        // Row i + 1 gets task_id i + 1 and task code A followed by i + 1, with an empty wbs_id.
        rows += "%R\t" + std::to_string(i + 1) + "\tA" + std::to_string(i + 1) + "\t" + c.bytes[i] +
                "\t\tTT_Task\t2024-03-04 08:00\t2024-03-05 17:00\r\n";
        expected.push_back(names[i]);
      }
    SourceSchedule s;
    std::string error;
    ASSERT_TRUE(ReadXer(Xer(kErm + c.header, rows), c.option, s, error)) << error;
    std::vector<std::string> read;
    for (const SourceTask& t : s.Tasks) read.push_back(t.Name);
    EXPECT_EQ(read, expected);
    // A note is expected only when no code page was named or chosen and the text was not UTF-8.
    EXPECT_EQ(!s.Notes.empty(), c.note);
  }
}

TEST(ConvertBadInput, ClearMessageNonZeroStatusAndNothingWritten) {
  // Each case feeds Convert one bad file and expects false, a message containing the given text,
  // and an untouched output folder. The 290-year case has only valid dates; it is the span between
  // its tasks that must fail.
  const struct {
    const char* what;
    const char* file;  // name in the temporary folder
    std::string content;
    const char* message;
    // "kind" sets KindField to Gewerk, a field the file lacks; "rules" passes the input file
    // itself as the rules file, with no model.
    std::string option = "";
  } cases[] = {
      {"plain text", "a.xml", "this is no schedule", "neither an MS Project XML file nor a P6 XER file"},
      {"other XML", "a.xml", "<?xml version=\"1.0\"?><Schedule/>", "is not an MS Project XML file"},
      {"Project without the namespace", "a.xml", "<Project><Tasks/></Project>", "is not an MS Project XML file"},
      {"no tasks", "a.xml", MsProject(""), "no work tasks"},
      {"task without start", "a.xml", MsProject(Task(1, "Wand", "", "2024-03-04T17:00:00")),
       "task 1 \"Wand\" has no start date"},
      {"task without finish", "a.xml", MsProject(Task(1, "Wand", "2024-03-04T08:00:00", "")),
       "task 1 \"Wand\" has no finish date"},
      {"finish before start", "a.xml", MsProject(Task(1, "Wand", "2024-03-04T08:00:00", "2024-03-01T17:00:00")),
       "finishes (2024-03-01T17:00:00) before it starts (2024-03-04T08:00:00)"},
      {"date before 1900", "a.xml", MsProject(Task(1, "Wand", "1850-03-04T08:00:00", "2024-03-01T17:00:00")),
       "\"1850-03-04T08:00:00\", which is no date between 1900 and 2199"},
      {"date in the year 3024", "a.xml", MsProject(Task(1, "Wand", "2024-03-04T08:00:00", "3024-03-01T17:00:00")),
       "which is no date between 1900 and 2199"},
      {"February 30th", "a.xml", MsProject(Task(1, "Wand", "2024-02-30T08:00:00", "2024-03-01T17:00:00")),
       "which is no date"},
      {"a span of 290 years", "a.xml",
       MsProject(Task(1, "Wand", "1901-03-04T08:00:00", "1901-03-05T17:00:00") +
                 Task(2, "Dach", "2190-03-04T08:00:00", "2190-03-05T17:00:00")),
       "more than 36525 days (100 years) is taken for a damaged file"},
      {"duplicate UID", "a.xml",
       MsProject(Task(1, "Wand", "2024-03-04T08:00:00", "2024-03-05T17:00:00") +
                 Task(1, "Dach", "2024-03-04T08:00:00", "2024-03-05T17:00:00")),
       "two tasks have the UID 1 (the second is task 1 \"Dach\")"},
      {"unknown kind field", "a.xml", MsProject(Task(1, "Wand", "2024-03-04T08:00:00", "2024-03-05T17:00:00")),
       "--kind-field: the file has no field \"Gewerk\" (its fields: none)", "kind"},
      {"XER with an unknown code page", "a.xer",
       Xer(kErm + "\tCP99999", "%R\t1\tA1\tWand\t\tTT_Task\t2024-03-04 08:00\t2024-03-05 17:00\r\n"),
       "the code page \"CP99999\" is unknown"},
      {"XER with a duplicate task_id", "a.xer",
       Xer(kErm, "%R\t1\tA1\tWand\t\tTT_Task\t2024-03-04 08:00\t2024-03-05 17:00\r\n"
                 "%R\t1\tA2\tDach\t\tTT_Task\t2024-03-04 08:00\t2024-03-05 17:00\r\n"),
       "two activities have the task_id 1 (the second is task A2 \"Dach\")"},
      {"XER finish before start", "a.xer",
       Xer(kErm, "%R\t1\tA1\tWand\t\tTT_Task\t2024-03-04 08:00\t2024-03-02 17:00\r\n"),
       "task A1 \"Wand\" finishes (2024-03-02 17:00) before it starts (2024-03-04 08:00)"},
      {"XER date before 1900", "a.xer",
       Xer(kErm, "%R\t1\tA1\tWand\t\tTT_Task\t1850-03-04 08:00\t2024-03-05 17:00\r\n"),
       "task A1 \"Wand\" has the date \"1850-03-04 08:00\", which is no date between 1900 and 2199"},
      {"XER task without dates", "a.xer", Xer(kErm, "%R\t1\tA1\tWand\t\tTT_Task\t\t\r\n"),
       "task A1 \"Wand\" has no start date"},
      {"XER without a TASK table", "a.xer", kErm + "\r\n%T\tPROJECT\r\n%F\tproj_id\r\n%R\t1\r\n%E\r\n",
       "it has no TASK table"},
      {"rules without a model", "a.xml", MsProject(Task(1, "Wand", "2024-03-04T08:00:00", "2024-03-05T17:00:00")),
       "--rules needs the model", "rules"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string input = Narrow(dir.Write(c.file, c.content));
    const std::string out = (dir.Path() / "out").string();
    // What an earlier conversion left stays as it was.
    const std::string old = Narrow(dir.Write("out/Works/a/a.xml", "earlier"));
    ConvertOptions options;
    options.Input = input;
    options.OutFolder = out;
    if (c.option == "kind") options.KindField = "Gewerk";
    if (c.option == "rules") options.RulesPath = input;
    ConvertResult result;
    std::string error;
    // Convert must fail before the set's database or link file appears.
    EXPECT_FALSE(Convert(options, result, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(Slurp(old), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out/Works/Works.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out/Works/a/a.rzk"));
  }
}

// A file that cannot be written leaves the others of the set untouched too.
TEST(ConvertBadInput, AFailedWriteReplacesNoFileOfTheSet) {
  TempDir dir;
  const std::string out = (dir.Path() / "out").string();
  dir.Write("out/Works/haus-nord/haus-nord.xml", "earlier project");
  dir.Write("out/Works/Works.xml", "earlier database");
  // A folder where the RZK file's temporary file would go.
  std::filesystem::create_directories(dir.Path() / "out/Works/haus-nord/haus-nord.rzk.tmp");
  ConvertOptions options;
  options.Input = Fixture("haus-nord.xml");
  options.OutFolder = out;
  ConvertResult result;
  std::string error;
  // Expects the failure to replace no earlier file of the set and to leave no temporary file
  // behind.
  EXPECT_FALSE(Convert(options, result, error));
  EXPECT_NE(error.find("haus-nord.rzk: cannot be written"), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadAll(dir.File("out/Works/haus-nord/haus-nord.xml")), "earlier project");
  EXPECT_EQ(testing_support::ReadAll(dir.File("out/Works/Works.xml")), "earlier database");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out/Works/Works.xml.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out/Works/haus-nord/haus-nord.xml.tmp"));

  // Once the way is free, a conversion replaces the earlier set.
  std::filesystem::remove(dir.Path() / "out/Works/haus-nord/haus-nord.rzk.tmp");
  // The retry writes a PROJECT file and a BASE database over the earlier texts.
  ASSERT_TRUE(Convert(options, result, error)) << error;
  EXPECT_NE(testing_support::ReadAll(dir.File("out/Works/haus-nord/haus-nord.xml")).find("<KVF Type=\"PROJECT\""),
            std::string::npos);
  EXPECT_NE(testing_support::ReadAll(dir.File("out/Works/Works.xml")).find("Type=\"BASE\""), std::string::npos);
}

// A set written where its own schedule lies would overwrite the planner's file: refused.
TEST(ConvertBadInput, TheSetNeverReplacesItsOwnInput) {
  TempDir dir;
  // The input lies where the set would write its project file for an input named plan, just as
  // haus-nord.xml is written to Works/haus-nord/haus-nord.xml above.
  const std::string input = Narrow(dir.Write("out/Works/plan/plan.xml", Slurp(Fixture("haus-nord.xml"))));
  ConvertOptions options;
  options.Input = input;
  options.OutFolder = (dir.Path() / "out").string();
  ConvertResult result;
  std::string error;
  EXPECT_FALSE(Convert(options, result, error));
  EXPECT_NE(error.find("that the set is made from; choose another output folder"), std::string::npos) << error;
  // The refused run leaves the input byte for byte as it was.
  EXPECT_EQ(Slurp(input), Slurp(Fixture("haus-nord.xml")));
}

// The written set imported by the plug-in: no message, the works with their names and stages,
// the day values and the elements' works.
struct DayCase {
  const char* work;
  std::vector<int> days;  // days 0 to 17
};

// Converts with the fixture model into a fresh folder and imports the project with the plug-in's
// reader, failing on any plug-in message. It then checks the named works' day values and each
// GUID's work, where an empty work name means the element must have no task.
void ExpectImport(const std::string& input, const ConvertOptions& base, const std::vector<DayCase>& cases,
                  const std::vector<std::pair<const char*, const char*>>& elementWork) {
  TempDir dir;
  ConvertOptions options = base;
  options.Input = input;
  options.OutFolder = dir.Path().string();
  options.ModelPath = Fixture("haus.model.txt");
  ConvertResult result;
  std::string error;
  ASSERT_TRUE(Convert(options, result, error)) << error;
  PluginImport im;
  ASSERT_TRUE(im.Run(Slurp(Fixture("haus.model.txt")), result.ProjectPath));
  for (const auto& m : im.Messages()) ADD_FAILURE() << Narrow(m.Caption) << ": " << Narrow(m.Text);
  // Seven rows for six works. The name search starts at row 1, so a row of 0 marks a work that was
  // not found.
  ASSERT_EQ(im.model.Works.size(), 7u);
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.work);
    size_t row = 0;
    for (size_t r = 1; r < im.model.Works.size(); ++r)
      if (Narrow(im.model.Works[r].Name) == c.work) row = r;
    ASSERT_NE(row, 0u);
    EXPECT_EQ(std::vector<int>(im.model.DayValues[row].begin(), im.model.DayValues[row].end()), c.days);
  }
  for (const auto& [guid, work] : elementWork) {
    SCOPED_TRACE(guid);
    // Each linked GUID must belong to exactly one work, and to the one named.
    const auto tasks = im.TasksOf(guid);
    if (!*work) {
      EXPECT_TRUE(tasks.empty());
      continue;
    }
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(Narrow(im.model.Works[tasks[0].Row].Name), work);
  }
}

// Day values shared by all three imports. Dachstuhl differs by format and is added in each test:
// timephased 25/75/100 from MS Project, an even 33/66/100 from XER.
const std::vector<DayCase> kHausDays = {
    {"Wände EG", {10, 20, 30, 40, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
    {"Decke über EG", {0, 0, 0, 0, 0, 0, 0, 33, 66, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
    {"Wände OG", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 100, 100, 100, 100, 100, 100, 100}},
    {"Rohbau fertig", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 100}},
    {"Abnahme", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}},
};
// G-FENCE is in the model but linked to no work.
const std::vector<std::pair<const char*, const char*>> kHausLinks = {
    {"G-WALL1", "Wände EG"}, {"G-WALL2", "Wände EG"}, {"G-SLAB1", "Decke über EG"},
    {"G-WALL3", "Wände OG"}, {"G-ROOF", "Dachstuhl"}, {"G-FENCE", ""},
};

TEST(ConvertImport, MsProjectWithTaskFieldImportsWithoutAMessage) {
  ConvertOptions options;
  options.GuidField = "IFC GUIDs";
  std::vector<DayCase> days = kHausDays;
  days.push_back({"Dachstuhl", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 75, 100, 100}});
  ExpectImport(Fixture("haus-nord.xml"), options, days, kHausLinks);
}

TEST(ConvertImport, MsProjectWithRulesImportsWithoutAMessage) {
  ConvertOptions options;
  options.RulesPath = Fixture("haus.rules");
  // No day values are checked here, only the links the rules make.
  ExpectImport(Fixture("haus-nord.xml"), options, {}, kHausLinks);
}

TEST(ConvertImport, XerWithUserFieldImportsWithoutAMessage) {
  ConvertOptions options;
  options.GuidField = "IFC GUIDs";
  options.KindField = "Gewerk";
  std::vector<DayCase> days = kHausDays;
  // XER has no timephased work, so Dachstuhl spreads evenly over its three days.
  days.push_back({"Dachstuhl", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 33, 66, 100, 100}});
  ExpectImport(Fixture("haus-sued.xer"), options, days, kHausLinks);
}

// Generated schedules: one task, and 10,000 tasks under 100 summaries, one a day.
TEST(ConvertImport, OneAndTenThousandTasks) {
  // Task i runs from day 4 + i % 20 of month 3 + (i / 20) % 9 of 2024, plus i % 3 extra days. With
  // 10,000 tasks, a level-1 summary precedes each block of 100, which gives 100 stages; summary
  // UIDs from 100000 up stay clear of the task UIDs 1 to 10000.
  for (const int count : {1, 10000}) {
    SCOPED_TRACE(count);
    std::string tasks;
    tasks.reserve(static_cast<size_t>(count) * 400);
    for (int i = 0; i < count; ++i) {
      // Example: i = 9999 gives day 23, month 3 + 499 % 9 = 7 and 9999 % 3 = 0 extra days, so
      // 2024-07-23. The latest finish needs i % 20 = 19, (i / 20) % 9 = 8 and i % 3 = 2:
      // 2024-11-25.
      const int day = 4 + i % 20, month = 3 + (i / 20) % 9;
      char start[40], finish[40];
      std::snprintf(start, sizeof start, "2024-%02d-%02dT08:00:00", month, day);
      std::snprintf(finish, sizeof finish, "2024-%02d-%02dT17:00:00", month, day + i % 3);
      if (count > 1 && i % 100 == 0)
        tasks += "<Task><UID>" + std::to_string(100000 + i) + "</UID><Name>Abschnitt " + std::to_string(i / 100) +
                 "</Name><OutlineLevel>1</OutlineLevel><Summary>1</Summary></Task>";
      tasks += "<Task><UID>" + std::to_string(i + 1) + "</UID><ID>" + std::to_string(i + 1) + "</ID><Name>Arbeit " +
               std::to_string(i + 1) + "</Name><OutlineLevel>" + (count > 1 ? "2" : "1") + "</OutlineLevel><Start>" +
               start + "</Start><Finish>" + finish + "</Finish></Task>";
    }
    TempDir dir;
    ConvertOptions options;
    options.Input = Narrow(dir.Write("many.xml", MsProject(tasks)));
    options.OutFolder = dir.Path().string();
    ConvertResult result;
    std::string error;
    ASSERT_TRUE(Convert(options, result, error)) << error;
    EXPECT_EQ(result.Set.Works.size(), static_cast<size_t>(count));
    EXPECT_EQ(result.Set.Stages.size(), count > 1 ? 100u : 0u);
    PluginImport im;
    // A one-object model with no links is enough for the import to run.
    ASSERT_TRUE(im.Run("object 1\nguid G-1\n", result.ProjectPath));
    for (const auto& m : im.Messages()) ADD_FAILURE() << Narrow(m.Caption) << ": " << Narrow(m.Text);
    // One row more than the works, as in ExpectImport.
    ASSERT_EQ(im.model.Works.size(), static_cast<size_t>(count) + 1);
    const TWorkRecord& lastWork = im.model.Works.back();
    EXPECT_EQ(Narrow(lastWork.Name), "Arbeit " + std::to_string(count));
    if (count > 1) {
      EXPECT_EQ(Narrow(lastWork.Stage), "Abschnitt 99");
      // Task 10,000 (i = 9999) runs on 2024-07-23 alone: day 141 from 2024-03-04; the latest
      // finish, 2024-11-25, is day 266.
      EXPECT_EQ(lastWork.Finish, 141);
      EXPECT_EQ(im.model.DayValues.back()[140], 0);
      EXPECT_EQ(im.model.DayValues.back()[141], 100);
      // Days 0 to 266 make 267 values; work 10,000 is 0 on day 140 and 100 on its finish day, 141.
      EXPECT_EQ(im.model.DayValues.back().size(), 267u);
    }
  }
}

}  // namespace
