#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "host/host_api.h"
#include "model/project_model.h"
#include "parameters/csv_export.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/progress_reentry.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ReadAll;
using testing_support::TempDir;
using Names = std::vector<WideString>;

int g_pluginToken = 0;
PluginRef const kPlugin = &g_pluginToken;

sim::SimHost& FreshHost() {
  auto& host = sim::SimHost::Instance();
  host.Reset();
  host.Plugin = kPlugin;
  return host;
}

sim::Property Value(const char16_t* name, int32_t type, std::optional<WideString> text,
                    double number = 0, std::optional<std::string> unit = std::nullopt,
                    int32_t kind = 0) {
  sim::Property p;
  if (name) p.Name = WideString(name);
  p.ValueType = type;
  p.Text = std::move(text);
  p.Number = number;
  p.Unit = std::move(unit);
  p.Kind = kind;
  return p;
}

sim::Object Obj(uint64_t id, std::vector<sim::Property> props,
                std::vector<std::optional<WideString>> materials = {}) {
  sim::Object o;
  o.Id = id;
  o.Guid = u"G" + WideString(1, static_cast<char16_t>(u'0' + id % 10));
  o.Sets = {{u"Set", std::move(props)}};
  o.Materials = std::move(materials);
  return o;
}

std::string Export(TProjectModel& m, const Names& chosen, const WideString& path) {
  m.SetSelectedParams(chosen);
  m.ExportParamsCsv(path);
  return ReadAll(path);
}

TEST(CsvExport, LinesHoldTheChosenColumnsThenTheMaterials) {
  auto& host = FreshHost();
  host.Objects = {
      Obj(1, {Value(u"B", 2, std::nullopt, 300.7)}, {u"Concrete"}),
      Obj(2, {Value(u"A", 0, u"x;y\"z"), Value(u"Width", 1, std::nullopt, 0.25, "mm"),
              Value(u"Flag", 3, std::nullopt, 2.5)},
          {u"Concrete", u"Steel", std::nullopt}),
      Obj(3, {}),  // none of the chosen parameters: a line of empty fields
      // The same display name in two sets: the later value wins; kind 1 records never count.
      Obj(4, {Value(u"A", 0, u"first"), Value(u"A", 0, u"second"), Value(u"B", 0, u"hidden", 0, {}, 1),
              Value(u"MATERIALS", 0, u"not a material")}),
  };
  TProjectModel m(kPlugin);
  m.GatherAll();
  TempDir dir;
  const std::string csv = Export(m, {u"A", u"B", u"Width (mm)", u"Flag"}, dir.File("out.csv"));
  EXPECT_EQ(csv,
            "A;B;Width (mm);Flag;MATERIALS;\r\n"
            ";300;;;Concrete;\r\n"
            "x;y\"z;;0.25;true;Concrete~Steel~;\r\n"
            ";;;;;\r\n"
            "second;;;;;\r\n");

  // A second export with other columns keeps nothing of the first.
  const std::string again = Export(m, {u"Flag"}, dir.File("out.csv"));
  EXPECT_EQ(again, "Flag;MATERIALS;\r\n;Concrete;\r\ntrue;Concrete~Steel~;\r\n;;\r\n;;\r\n");
  EXPECT_TRUE(host.Messages.empty());
}

TEST(CsvExport, FieldBytesFollowTheTextModeStream) {
  struct Case {
    const char* what;
    WideString value;
    std::string bytes;  // the field as written, with its ';'
  };
  const Case cases[] = {
      {"first CR LF dropped", u"a\r\nb", "ab;"},
      {"second CR LF kept, its LF doubled with CR", u"a\r\nb\r\nc", "ab\r\r\nc;"},
      {"lone LF becomes CR LF", u"a\nb", "a\r\nb;"},
      {"lone CR kept", u"a\rb", "a\rb;"},
      {"umlauts and the euro sign", u"Geschützt €", "Gesch\xC3\xBCtzt \xE2\x82\xAC;"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80;"},
      {"lone surrogate", WideString(1, char16_t{0xD800}) + u"x", "\xEF\xBF\xBDx;"},
      {"pair joined by the dropped CR LF",
       WideString{char16_t{0xD83D}, u'\r', u'\n', char16_t{0xDE00}}, "\xF0\x9F\x98\x80;"},
      {"empty", u"", ";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line;
    AppendCsvLine(line, {c.value}, true);
    EXPECT_EQ(line, c.bytes + "\r\n");
  }
  // Header names keep their CR LF (only values lose it).
  std::string header;
  AppendCsvLine(header, {u"a\r\nb"}, false);
  EXPECT_EQ(header, "a\r\r\nb;\r\n");
}

// The writer copies the stored bytes of rows without line breaks or lone surrogates in whole
// pieces; every row must still come out as its texts' own line.
TEST(CsvExport, StoredRowsAreWrittenAsTheirTexts) {
  FreshHost();
  TParamValues::Rows rows = {
      {},
      {u"", u"", u""},
      {u"a\r\nb", u"x"},
      {u"Gesch\u00fctzt \u20ac", u"a\r\nb\r\nc"},
      {WideString{char16_t{0xD83D}, u'\r', u'\n', char16_t{0xDE00}}, u"a\nb"},
      {WideString(1, char16_t{0xD800}) + u"x", u"after"},
  };
  // Values around the piece's length of 16 bytes, in ASCII and in two-byte characters.
  for (size_t length = 0; length <= 40; ++length) {
    rows.push_back({WideString(length, u'a'), WideString(length, u'\u00e4'), u"z"});
    rows.push_back({WideString(length, u'b') + u"\u20ac", WideString(length % 5, u'c')});
  }
  TParamValues values(rows);
  const std::vector<WideString> columns = {u"A", u"B", u"C"};
  TempDir dir;
  ASSERT_TRUE(WriteParamsCsv(kPlugin, columns, values, dir.File("rows.csv")));
  std::string expected;
  AppendCsvLine(expected, columns, false);
  for (const auto& row : rows) AppendCsvLine(expected, row, true);
  EXPECT_EQ(ReadAll(dir.File("rows.csv")), expected);
}

TEST(CsvExport, ModelWithoutObjectsGivesTheHeaderOnly) {
  FreshHost();
  TProjectModel m(kPlugin);
  m.GatherAll();
  TempDir dir;
  m.ExportParamsCsv(dir.File("empty.csv"));
  EXPECT_EQ(ReadAll(dir.File("empty.csv")), "MATERIAL;\r\n");
  EXPECT_EQ(Export(m, {}, dir.File("empty.csv")), "MATERIALS;\r\n");
}

TEST(CsvExport, ProgressShowsGatheringThenWriting) {
  auto& host = FreshHost();
  host.Objects = {Obj(1, {Value(u"A", 0, u"a"), Value(u"B", 0, u"b", 0, {}, 1), Value(u"C", 0, u"c")}),
                  Obj(2, {})};
  TProjectModel m(kPlugin);
  m.GatherAll();
  m.SetSelectedParams({u"A"});
  host.Progress.clear();
  TempDir dir;
  m.ExportParamsCsv(dir.File("p.csv"));
  std::string log;
  for (const auto& c : host.Progress) {
    if (c.IsShow) {
      log += "S" + std::to_string(c.Show) + std::to_string(c.Detail) + Narrow(c.Caption) + "|";
    } else {
      log += "U" + std::to_string(c.Percent) + (c.Text ? Narrow(*c.Text) : "") + "," +
             std::to_string(c.DetailPercent) + (c.DetailText ? Narrow(*c.DetailText) : "") + "|";
    }
  }
  EXPECT_EQ(log,
            "S11Please Wait ...|U0Gathering Objects,0Gathering Parameters|"
            "U0,0|U0,66|U0,0|U50,0|"  // object 1: records 0 and 2 (1 is skipped), then done
            "S01Please Wait ...|S10Please Wait ...|U0Saving Parameters to File,0|U0,0|U50,0|"
            "S00Please Wait ...|");
}

TEST(CsvExport, AFileThatCannotBeWrittenIsWarnedOfAndNothingIsWritten) {
  auto& host = FreshHost();
  host.Objects = {Obj(1, {Value(u"A", 0, u"a")})};
  TProjectModel m(kPlugin);
  m.GatherAll();
  m.SetSelectedParams({u"A"});
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder.csv");
  struct Case { const char* what; WideString path; };
  const Case cases[] = {
      {"a folder", dir.File("folder.csv")},
      {"a missing folder", dir.File("missing/out.csv")},
      {"an empty path", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Messages.clear();
    m.ExportParamsCsv(c.path);
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(Narrow(host.Messages[0].Caption), "Warning");
    EXPECT_EQ(host.Messages[0].Text, u"The file\n" + c.path +
                                         u"\nis opened by another application!\n"
                                         u"Please, close the file and try again.");
    EXPECT_EQ(host.Messages[0].Style, 48);
  }
  // Nothing was left behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

#ifndef _WIN32
// A write that fails half-way (the file size limit stands in for a full disk) keeps the earlier
// file whole and leaves no partial file beside it.
TEST(CsvExport, AWriteFailingHalfWayKeepsTheEarlierFile) {
  auto& host = FreshHost();
  const WideString value = u"a value long enough to fill the file";
  for (uint64_t id = 1; id <= 20000; ++id) host.Objects.push_back(Obj(id, {Value(u"A", 0, value)}));
  TProjectModel m(kPlugin);
  m.GatherAll();
  m.SetSelectedParams({u"A"});
  TempDir dir;
  const WideString path = dir.Write("kept.csv", "earlier;\r\n");

  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  host.Messages.clear();
  m.ExportParamsCsv(path);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ReadAll(path), "earlier;\r\n");
  ASSERT_EQ(host.Messages.size(), 1u);
  EXPECT_NE(Narrow(host.Messages[0].Text).find("could not be written completely"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  // Without the limit the same export replaces it.
  host.Messages.clear();
  m.ExportParamsCsv(path);
  EXPECT_TRUE(host.Messages.empty());
  EXPECT_EQ(ReadAll(path).size(), 14u + 20000u * (value.size() + 4));
}
#endif

// Another model loaded inside a progress call of the export, while gathering or while writing:
// nothing is read past the new model's lists, the earlier file is kept and the user is told.
TEST(CsvExport, AModelLoadedDuringTheExportKeepsTheEarlierFile) {
  for (const char16_t* phase : {u"Gathering Objects", u"Saving Parameters to File"}) {
    SCOPED_TRACE(Narrow(phase));
    auto& host = FreshHost();
    for (uint64_t id = 1; id <= 300; ++id) host.Objects.push_back(Obj(id, {Value(u"A", 0, u"value")}));
    TProjectModel m(kPlugin);
    m.GatherAll();
    m.SetSelectedParams({u"A"});
    TempDir dir;
    const WideString path = dir.Write("kept.csv", "earlier;\r\n");
    host.Messages.clear();
    bool inPhase = false, loaded = false;
    {
      const testing_support::ProgressReentry reentry([&](const char16_t* text) {
        if (text) inPhase = WideString(text) == phase;
        if (inPhase && !text && !loaded) {  // a step into the phase: a smaller model arrives
          loaded = true;
          host.Objects.resize(3);
          m.GatherAll();
          m.SetSelectedParams({});
        }
      });
      m.ExportParamsCsv(path);
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ReadAll(path), "earlier;\r\n");
    ASSERT_EQ(host.Messages.size(), 1u) << host.DumpMessages();
    EXPECT_NE(Narrow(host.Messages[0].Text).find("another model was loaded meanwhile"), std::string::npos);
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}

// The example house with a few of its parameters, byte for byte. The expected file is kept as
// it is in the repository (never written by a test): it was checked against the model file with
// a reading of the export rules of its own: one line per object in the model's order, every
// field followed by ";", CR LF ends, booleans as false/true, reals in %.15g, the materials
// joined by "~" in the last column, and an empty column for a name no object has.
TEST(CsvExport, ExampleHouseMatchesTheExpectedFile) {
  if (os::UserDecimalSeparator() != u'.') GTEST_SKIP() << "the expected file uses '.'";
  auto& host = FreshHost();
  std::string error;
  ASSERT_TRUE(host.LoadModelFile(testing_support::Widen(KORVEX_SOURCE_DIR "/examples/fzk-haus/model.txt"),
                                 &error))
      << error;
  TProjectModel m(kPlugin);
  m.GatherAll();
  TempDir dir;
  const std::string csv =
      Export(m,
             {u"Name", u"Raumname", u"Geschützt", u"Netto-Volumen (m3)", u"Width (m)",
              u"IsExternal", u"Tragende Funktion", u"Not in this model"},
             dir.File("house.csv"));
  const std::string expected =
      ReadAll(testing_support::Widen(KORVEX_SOURCE_DIR "/tests/parameters/expected/fzk-haus.csv"));
  ASSERT_EQ(expected.size(), 6081u) << "the expected file changed";
  // Its first lines, read off the model file by hand: the site (no such parameters, no
  // material) and the spiral stair (object 2).
  EXPECT_EQ(expected.substr(0, 190),
            "Name;Raumname;Geschützt;Netto-Volumen (m3);Width (m);IsExternal;Tragende Funktion;"
            "Not in this model;MATERIALS;\r\n"
            ";;;;;;;;;\r\n"
            "Wendeltreppe;Wohnen;false;0.207907;;false;Nicht definiert;;Holz;\r\n");
  EXPECT_EQ(csv, expected);
}

}  // namespace
