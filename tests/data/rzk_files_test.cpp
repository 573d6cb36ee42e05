/*
 * Tests that RZK assignment lines (work ID, stage, name, two unread fields, object GUID) reach the
 * model's per-object task lists. They cover two paths: ReadProjectRzk, which matches lines against
 * an already loaded project, and OpenRzkFile, which builds works from the file alone. Each test
 * builds a fresh RzkSchedule. Its constructor resets the simulated host, so the messages and
 * progress calls checked afterwards come only from that test. The tests check sorting by finish
 * day, skipped and damaged lines, warnings, progress reporting, code-page decoding,
 * control-character trimming and exact GUID lookup.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Keeps list order, so a comparison checks which rows were assigned and also the order they were
// sorted into.
std::vector<int32_t> RowsOf(const TProjectModel::TaskList& tasks) {
  std::vector<int32_t> rows;
  for (const TObjectTask& t : tasks) rows.push_back(t.Row);
  return rows;
}

// A line of an RZK file: work ID, stage, name, two unread fields, GUID.
std::string Line(const std::string& id, const std::string& guid, const std::string& stage = "S",
                 const std::string& name = "W") {
  // Builds a well-formed six-field line ending in a bare LF; tests that need CR, too few fields or
  // stray bytes write those lines by hand.
  return id + "\t" + stage + "\t" + name + "\t-\t-\t" + guid + "\n";
}

// Gathered objects G1..G3 and, unless empty, one project read from Tower.xml: works with IDs
// 10, 20, 30 at rows 1..3, finishing on days 9, 3, 5.
struct RzkSchedule {
  // Members are constructed in declaration order, so dir must come before rzk (which calls
  // dir.File) and model before data (which takes &model).
  TempDir dir;
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  WideString rzk = dir.File("Tower.rzk");

  RzkSchedule() {
    sim::SimHost::Instance().Reset();
    // Maps the GUIDs G1, G2 and G3 to object indices 0, 1 and 2; u'1' + i gives the digits '1' to
    // '3'.
    for (int32_t i = 0; i < 3; ++i) model.ObjectIndexByGuid[u"G" + WideString(1, u'1' + i)] = i;
    model.ObjectIds = {101, 102, 103};
    model.ObjectTasks.resize(3);
    model.ObjectsGathered = true;
  }
  void LoadProject() {
    // Row 0 is a placeholder with ID 0 and is never mapped by ID; project 1 spans rows 1 to 3,
    // ending at offset 4.
    model.ProjectFiles = {dir.File("Tower.xml"), dir.File("Tower.xml")};
    model.ProjectWorkOffsets = {0, 4};
    model.Works.resize(4);
    const int32_t ids[] = {0, 10, 20, 30}, finishes[] = {0, 9, 3, 5};
    model.ReserveWorkIds(31);
    for (int32_t r = 0; r < 4; ++r) {
      model.Works[r].Id = ids[r];
      model.Works[r].Finish = finishes[r];
      // Only rows 1 to 3 get an ID-to-row entry, so ID 0 names no work.
      if (r > 0) model.SetWorkRowById(ids[r], r);
    }
    model.AppendDayRows(4, 10);
    data.CurrentProject = 1;
  }
  const std::vector<sim::MessageRecord>& Messages() { return sim::SimHost::Instance().Messages; }
};

TEST(RzkFiles, ProjectLinesAssignWorksSortedByFinish) {
  RzkSchedule s;
  s.LoadProject();
  // Besides good lines, the file has a heading after blanks, a line with leading spaces and a CR,
  // a repeated ID/GUID pair, a line empty once trimmed, a page mark and an unknown GUID; none of
  // these may raise a message.
  s.dir.Write("Tower.rzk", " \tN\tStage\tWork\t-\t-\tGUID\n"  // heading, after blanks
                           "  10\tS\tW\t-\t-\tG1\r\n"     // leading spaces and a CR
                           + Line("20", "G1") + Line("10", "G1")  // the same pair again
                           + "\r\n"                              // empty once trimmed
                           + "page 2\n" + Line("30", "G1") + Line("20", "G2") +
                           Line("30", "G9"));                     // an object not loaded
  s.data.ReadProjectRzk();

  // G1 names IDs 10, 20 and 30, which are rows 1, 2 and 3 finishing on days 9, 3 and 5; the
  // repeated 10 adds nothing, and sorting by finish gives rows 2, 3, 1.
  EXPECT_EQ(RowsOf(s.model.ObjectTasks[0]), (std::vector<int32_t>{2, 3, 1}));  // days 3, 5, 9
  // The first task's Key equals its finish day, 3.
  EXPECT_EQ(s.model.ObjectTasks[0][0].Key, 3);
  EXPECT_EQ(RowsOf(s.model.ObjectTasks[1]), (std::vector<int32_t>{2}));
  // G3 is never named, and the line for G9 is dropped because G9 is not in ObjectIndexByGuid.
  EXPECT_TRUE(s.model.ObjectTasks[2].empty());
  EXPECT_TRUE(s.Messages().empty());

  const auto& calls = sim::SimHost::Instance().Progress;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front().Percent, 0);
  EXPECT_EQ(calls.back().Percent, 100);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].Text, WideString(u"Loading RZK file"));
    EXPECT_EQ(calls[i].DetailText, WideString());
    if (i > 0) {
      // Percent must rise strictly from one call to the next, from 0 at the first call to 100 at
      // the last.
      EXPECT_LT(calls[i - 1].Percent, calls[i].Percent) << "call " << i;
    }
  }
}

TEST(RzkFiles, MissingProjectFileIsReportedAndNothingAssigned) {
  RzkSchedule s;
  s.LoadProject();
  // No Tower.rzk is written, so this checks the missing-file warning and that no task lists
  // change.
  s.data.ReadProjectRzk();
  ASSERT_EQ(s.Messages().size(), 1u);
  EXPECT_EQ(s.Messages()[0].Caption, u"Warning");
  EXPECT_EQ(s.Messages()[0].Text, u"RZK file\n" + s.rzk + u"\nis not found!");
  EXPECT_EQ(s.Messages()[0].Style, 48);
  for (const auto& tasks : s.model.ObjectTasks) EXPECT_TRUE(tasks.empty());
}

TEST(RzkFiles, LinesNamingNoWorkAreSkippedAndReportedOnce) {
  struct Case {
    const char* name;
    std::string line;
    std::function<void(TProjectModel&)> change = [](TProjectModel&) {};
  };
  const Case cases[] = {
      {"fewer than six fields", "20\tS\tW\t-\tG2\n"},
      {"ID not a number", Line("x", "G2")},
      {"ID of nine letters (their digit values would overflow)", Line("zzzzzzzzz", "G2")},
      {"ID of nine digits", Line("999999999", "G2")},
      {"negative ID", Line("-1", "G2")},
      {"ID beyond WorkRowById", Line("99", "G2")},
      {"ID of no work", Line("15", "G2")},
      {"ID left by an earlier project", Line("25", "G2"),
       [](TProjectModel& m) { m.SetWorkRowById(25, 2); }},
      {"row beyond the project", Line("25", "G2"),
       [](TProjectModel& m) { m.SetWorkRowById(25, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RzkSchedule s;
    s.LoadProject();
    c.change(s.model);
    // The bad line is written twice around one good line, so a single message shows it is reported
    // once per file.
    s.dir.Write("Tower.rzk", c.line + Line("10", "G1") + c.line);
    s.data.ReadProjectRzk();
    EXPECT_EQ(RowsOf(s.model.ObjectTasks[0]), (std::vector<int32_t>{1}));
    EXPECT_TRUE(s.model.ObjectTasks[1].empty());
    ASSERT_EQ(s.Messages().size(), 1u);
    EXPECT_EQ(s.Messages()[0].Text,
              u"RZK file\n" + s.rzk + u"\nhas lines that name no work of the project; they were skipped!");
    EXPECT_EQ(s.Messages()[0].Style, 48);
  }
}

TEST(RzkFiles, OpenedAloneMakesOneWorkPerId) {
  RzkSchedule s;
  s.dir.Write("Tower.rzk", Line("4", "G1", "Walls", "Brickwork") + Line("9", "G2", "Roof", "Tiles") +
                               Line("4", "G3", "Walls", "Brickwork"));
  // With no project loaded, each distinct ID becomes a work in first-seen order after a
  // placeholder row 0; the repeated ID 4 reuses row 1 for G3.
  ASSERT_TRUE(s.data.OpenRzkFile(s.rzk));

  const auto& m = s.model;
  ASSERT_EQ(m.Works.size(), 3u);
  EXPECT_EQ(m.Works[0].Name, u"Elements without tasks assigned");
  TWorkRecord brickwork;
  brickwork.Color = 0xFFFFFF;
  brickwork.Opacity = 5;
  brickwork.Show = true;
  brickwork.Name = u"Brickwork";
  brickwork.Stage = u"Walls";
  brickwork.Id = 4;
  // Compares the whole record, so the fixed defaults (white, opacity 5, shown) are checked
  // together with the name, stage and ID.
  EXPECT_EQ(m.Works[1], brickwork);
  EXPECT_EQ(m.Works[2].Id, 9);
  EXPECT_EQ(m.Works[2].Name, u"Tiles");
  EXPECT_EQ(m.ProjectWorkOffsets, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(m.DayValues, (std::vector<std::vector<int32_t>>(3, {0})));
  EXPECT_EQ(m.ProjectFiles, (std::vector<WideString>{s.rzk, s.rzk}));
  EXPECT_EQ(m.DatabaseFiles, (std::vector<WideString>{u"RZK", u"RZK"}));
  EXPECT_EQ(m.ModelFolders, (std::vector<WideString>{u"RZK", u"RZK"}));
  EXPECT_EQ(RowsOf(m.ObjectTasks[0]), (std::vector<int32_t>{1}));
  EXPECT_EQ(RowsOf(m.ObjectTasks[1]), (std::vector<int32_t>{2}));
  EXPECT_EQ(RowsOf(m.ObjectTasks[2]), (std::vector<int32_t>{1}));
  // The file takes the place of a project's file lists, yet ProjectLoaded stays false.
  EXPECT_FALSE(m.ProjectLoaded);
  EXPECT_EQ(s.data.CurrentProject, 1);

  const auto& calls = sim::SimHost::Instance().Progress;
  ASSERT_GE(calls.size(), 2u);
  // A progress window with the caption "Please Wait..." is shown first and hidden at the end.
  EXPECT_TRUE(calls.front().IsShow && calls.front().Show);
  EXPECT_EQ(calls.front().Caption, u"Please Wait...");
  EXPECT_TRUE(calls.back().IsShow && !calls.back().Show);
  EXPECT_TRUE(s.Messages().empty());
}

TEST(RzkFiles, OpenedAloneSkipsDamagedLinesWithoutAllocatingForThem) {
  RzkSchedule s;
  // Of these lines only the last, ID 7 for G2, is usable; the large and negative IDs, the
  // non-number and the three-field line are skipped.
  s.dir.Write("Tower.rzk", Line("16777216", "G1") + Line("2000000000", "G1") + Line("-3", "G1") +
                               Line("x", "G1") + "7\tS\tW\n" + Line("7", "G2"));
  ASSERT_TRUE(s.data.OpenRzkFile(s.rzk));
  EXPECT_EQ(s.model.Works.size(), 2u);
  // Skipped IDs must not size the ID lookup; only ID 7 may grow it.
  EXPECT_LE(s.model.WorkRowById.size(), 8u);
  EXPECT_TRUE(s.model.ObjectTasks[0].empty());
  EXPECT_EQ(RowsOf(s.model.ObjectTasks[1]), (std::vector<int32_t>{1}));
  ASSERT_EQ(s.Messages().size(), 1u);
  EXPECT_EQ(s.Messages()[0].Caption, u"Warning");
}

TEST(RzkFiles, OpenedAloneMissingFileChangesNothing) {
  RzkSchedule s;
  EXPECT_FALSE(s.data.OpenRzkFile(s.rzk));
  EXPECT_TRUE(s.model.Works.empty() && s.model.ProjectFiles.empty() &&
              s.model.ProjectWorkOffsets.empty());
  ASSERT_EQ(s.Messages().size(), 1u);
  EXPECT_EQ(s.Messages()[0].Text, u"RZK file\n" + s.rzk + u"\nis not found!");
  // A missing file is reported before any progress call is made.
  EXPECT_TRUE(sim::SimHost::Instance().Progress.empty());
}

TEST(RzkFiles, NamesAreDecodedWithTheAnsiCodePage) {
  // "Фундамент" (foundation) and "Стіни" (walls) in windows-1251.
  const std::string stage = "\xD4\xF3\xED\xE4\xE0\xEC\xE5\xED\xF2";
  const std::string name = "\xD1\xF2\xB3\xED\xE8";
#ifndef _WIN32
  // Off Windows, the ANSI code page is taken from this variable, so it must be set before
  // OpenRzkFile and cleared after the expected strings are decoded.
  setenv("KORVEX_ANSI_CHARSET", "CP1251", 1);
#endif
  RzkSchedule s;
  s.dir.Write("Tower.rzk", Line("1", "G1", stage, name));
  const bool opened = s.data.OpenRzkFile(s.rzk);
  // The expected strings are decoded with the same conversion, so on Windows the test follows the
  // system code page.
  const WideString expectedStage = os::AnsiToWide(stage), expectedName = os::AnsiToWide(name);
#ifndef _WIN32
  unsetenv("KORVEX_ANSI_CHARSET");
  EXPECT_EQ(expectedStage, u"Фундамент");
  EXPECT_EQ(expectedName, u"Стіни");
#endif
  // Under Wine the ANSI code page follows the prefix's locale; the reader must use that one.
  ASSERT_TRUE(opened);
  ASSERT_EQ(s.model.Works.size(), 2u);
  EXPECT_EQ(s.model.Works[1].Stage, expectedStage);
  EXPECT_EQ(s.model.Works[1].Name, expectedName);
}

// A C1 control character (U+0080..U+009F) in the bytes of the ANSI code page in use, or empty
// when it has none.
std::string C1Control() {
  // Tries each candidate in order and keeps the first that decodes to exactly one character in the
  // C1 range.
  for (const char* bytes : {"\xC2\x85", "\x81", "\x85", "\x9F"}) {
    const WideString wide = os::AnsiToWide(bytes);
    if (wide.size() == 1 && wide[0] >= 0x80 && wide[0] <= 0x9F) return bytes;
  }
  return {};
}

TEST(RzkFiles, LinesAreTrimmedOfDelAndC1ControlsLikeEveryField) {
  const std::string c1 = C1Control();
  struct Case {
    const char* name;
    std::string lines;
    std::vector<int32_t> rowsOfG1;
  };
  std::vector<Case> cases = {
      {"heading behind DEL", "\x7FN\tStage\tWork\t-\t-\tGUID\n" + Line("10", "G1"), {1}},
      {"DEL, then a TAB before the ID", "\x7F\t" + Line("20", "G1"), {2}},
      {"DEL at the end of a line", "10\tS\tW\t-\t-\tG1\t\x7F\r\n", {1}},
      {"a line of DEL alone", "\x7F\r\n" + Line("30", "G1"), {3}},
      {"a NUL byte ends the line's text", "10\tS\tW\t-\t-\tG1" + std::string(1, '\0') + "\tX\n" +
           "20\tS\tW\t-\t-\tG1\t\t\n", {2, 1}},  // sorted by finish
  };
  // The C1 cases run only when the active code page can encode a C1 control.
  if (!c1.empty()) {
    cases.push_back({"heading behind a C1 control", c1 + "N\tStage\n" + Line("10", "G1"), {1}});
    cases.push_back({"C1 control, then a TAB", c1 + "\t" + Line("20", "G1"), {2}});
    cases.push_back({"page mark behind a C1 control and a space", c1 + " p 2\n", {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RzkSchedule s;
    s.LoadProject();
    s.dir.Write("Tower.rzk", c.lines);
    s.data.ReadProjectRzk();
    EXPECT_EQ(RowsOf(s.model.ObjectTasks[0]), c.rowsOfG1);
    // On failure, dumps the messages that were raised.
    EXPECT_TRUE(s.Messages().empty()) << sim::SimHost::Instance().DumpMessages();
  }
}

}  // namespace

// GUIDs are found however the lookup holds them: short ASCII ones inline, longer or non-ASCII
// ones apart; a line differing in any character, or longer, names no object. Through a
// project (fields read as bytes) and opened alone (fields read as text).
TEST(RzkFiles, GuidsOfEveryLengthAndCharacterAreFoundExactly) {
  const std::vector<WideString> guids = {
      u"0a1B2c3D4e5F6g7H8i9J0k",          // an IFC GUID, 22 characters
      u"0a1B2c3D4e5F6g7H8i9J0kX",         // 23, the longest held inline
      u"0a1B2c3D4e5F6g7H8i9J0kXY",        // 24
      u"0a1B2c3D4e5F6g7H8i9J0kXYZ0a1B2c3D4e5F6g7H8i9J0k",  // far longer
      u"Ж1B2c3D4e5F6g7H8i9J0k",            // not ASCII
  };
  const std::vector<std::string> lines = {
      "0a1B2c3D4e5F6g7H8i9J0k", "0a1B2c3D4e5F6g7H8i9J0kX", "0a1B2c3D4e5F6g7H8i9J0kXY",
      "0a1B2c3D4e5F6g7H8i9J0kXYZ0a1B2c3D4e5F6g7H8i9J0k",
      "0a1B2c3D4e5F6g7H8i9J0j",    // last character differs
      "0a1B2c3D4e5F6g7H8i9J0kXZ",  // differs past the inline length
      "a1B2c3D4e5F6g7H8i9J0k",     // the first 21 ASCII characters of a longer one
      "0a1B2c3D4e5F6g7H8i9J0kXYZ0a1B2c3D4e5F6g7H8i9J0K",
  };
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "opened alone" : "read with a project");
    RzkSchedule s;
    // Replaces the three GUIDs from the constructor with five, and resizes the task lists to
    // match.
    s.model.ObjectIndexByGuid.clear();
    s.model.ObjectTasks.assign(guids.size(), {});
    for (size_t i = 0; i < guids.size(); ++i)
      s.model.ObjectIndexByGuid[guids[i]] = static_cast<int32_t>(i);
    std::string text;
    for (const std::string& guid : lines) text += Line("10", guid);
    s.dir.Write("Tower.rzk", text);
    if (alone) {
      ASSERT_TRUE(s.data.OpenRzkFile(s.rzk));
    } else {
      s.LoadProject();
      s.data.ReadProjectRzk();
    }
    for (size_t i = 0; i < guids.size(); ++i) {
      SCOPED_TRACE(i);
      // Each of the first four lines matches one GUID exactly and the other lines match none, so
      // objects 0 to 3 get one task each and object 4 gets none.
      EXPECT_EQ(s.model.ObjectTasks[i].size(), i < 4 ? 1u : 0u);
    }
  }
}
