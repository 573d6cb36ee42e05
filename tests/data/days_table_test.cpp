/*
 * Drives TDtModXML's day-table readers against small hand-built models and checks the day values,
 * finish days, noted entries and progress calls they leave. Schedule builds a one-project model
 * the way a PROJECT load leaves it and feeds inline <PLN>/<DST> or <SET> text to ReadTableOfWorks
 * or ReadDoneBefore. SecondProject reshapes that model into the second member of a UNITY file,
 * where plan IDs reach rows through WorkIdByPosition and WorkRowById. Plan, Even and Spread write
 * the child elements, so each case reads as a start, a finish and a distribution.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::Widen;
using Row = std::vector<int32_t>;

// A model with one project of `rows` rows (row 0 the pseudo-work) over days 0..lastDay, work
// ID r at local row r, and the reader positioned on it as a PROJECT load leaves it.
struct Schedule {
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  xml::XmlDocument doc;

  Schedule(int32_t rows, int32_t lastDay, std::vector<int32_t> reversed = {}) {
    // Reset comes first because the progress test builds a second Schedule and counts only the
    // calls made after it.
    sim::SimHost::Instance().Reset();
    model.Works.resize(rows);
    for (int32_t r = 0; r < rows; ++r) model.Works[r].Id = r;
    for (int32_t r : reversed) model.Works[r].Reverse = true;
    // A single project covers every row, so local and global rows coincide and work ID r maps to
    // row r.
    model.ProjectWorkOffsets = {0, rows};
    model.ReserveWorkIds(rows);
    for (int32_t r = 0; r < rows; ++r) model.SetWorkRowById(r, r);
    // lastDay + 1 days per row, so a row holds days 0..lastDay; rows start at 0, which the tests
    // expect of any row a read skips.
    model.AppendDayRows(rows, lastDay + 1);
    data.CurrentProject = 1;
    // Nothing is done before the simulation starts; SecondProject replaces this.
    data.DoneBefore.assign(rows, 0);
  }

  // Reads <PLN> and <DST> of an inline model element.
  void ReadTable(const std::string& pln, const std::string& dst, int32_t offset, int32_t count,
                 bool direct) {
    // A failed ASSERT here returns only from this helper, so the read below is skipped and the
    // test goes on with the failure recorded.
    ASSERT_TRUE(doc.LoadFromText(Widen("<M><PLN>" + pln + "</PLN><DST>" + dst + "</DST></M>")));
    data.ReadTableOfWorks(doc.Root().Child(u"PLN"), doc.Root().Child(u"DST"), offset, count,
                          direct);
  }
  void ReadSet(const std::string& set, int32_t startPeriod) {
    ASSERT_TRUE(doc.LoadFromText(Widen("<SET>" + set + "</SET>")));
    data.ReadDoneBefore(doc.Root(), startPeriod);
  }
};

// idAttribute goes in verbatim, so an empty one gives a child with no ID, which the row-zero test
// reads as row 0.
std::string Plan(const std::string& idAttribute, int beg, int fin) {
  return "<W " + idAttribute + "><beg>" + std::to_string(beg) + "</beg><fin>" +
         std::to_string(fin) + "</fin></W>";
}
std::string Even() { return "<W Size=\"0\"/>"; }
std::string Spread(int size, const std::string& values) {
  return "<W Size=\"" + std::to_string(size) + "\" Values=\"" + values + "\"/>";
}

TEST(DaysTable, OneWorkRowFollowsPlanAndDistribution) {
  struct Case {
    const char* name;
    int beg, fin;
    std::string dst;
    int lastDay;
    bool reverse;
    Row expected;
    // How many entries the reader notes as ill-fitting; an empty piece reads 0 unnoted, while a
    // missing piece is noted.
    int malformed;
  };
  // Worked: 3..9 spans seven days, so day 3 gets 100/7 = 14 and day 4 gets 28; -2..1 spans four,
  // so day 0 is step 3, 75. Reversed rows hold 100 minus the forward value (67, 34, 0).
  const Case cases[] = {
      {"even over three days", 2, 4, Even(), 6, false, {0, 0, 33, 66, 100, 100, 100}, 0},
      {"even, reversed", 2, 4, Even(), 6, true, {100, 100, 67, 34, 0, 0, 0}, 0},
      {"explicit values rounded", 1, 3, Spread(3, "10;50.5;100"), 4, false, {0, 10, 51, 100, 100}, 0},
      {"trailing separator", 1, 3, Spread(3, "10;20;30;"), 4, false, {0, 10, 20, 30, 100}, 0},
      {"empty piece reads 0", 1, 3, Spread(3, "10;;30"), 4, false, {0, 10, 0, 30, 100}, 0},
      {"finish before start: the later steps win", 3, 1, Even(), 4, false, {0, 0, 100, 100, 100}, 0},
      {"fewer pieces than Size", 1, 3, Spread(3, "10;20"), 4, false, {0, 10, 20, 0, 100}, 1},
      {"piece not a number", 1, 3, Spread(3, "10;x;30"), 4, false, {0, 10, 0, 30, 100}, 1},
      {"pieces outside 0..100 clamped", 1, 3, Spread(3, "10;150;-5"), 4, false, {0, 10, 100, 0, 100}, 1},
      {"finish beyond the last day", 3, 9, Even(), 4, false, {0, 0, 0, 14, 28}, 1},
      {"start before day 0", -2, 1, Even(), 4, false, {75, 100, 100, 100, 100}, 1},
      {"huge finish", 0, 2000000000, Even(), 4, false, {0, 0, 0, 0, 0}, 1},
      {"huge start", 2000000000, 2000000001, Even(), 4, false, {0, 0, 0, 0, 0}, 1},
      {"Size far beyond the pieces", 1, 3, Spread(2000000000, "10"), 4, false, {0, 10, 0, 0, 0}, 1},
      // Pieces read the general way rather than by the quick reading of plain ones.
      {"padding, signs, bare fractions, leading zeros", 1, 5, Spread(5, " 12.5 ;+7;.5;5.;0049.4"),
       6, false, {0, 13, 7, 1, 5, 49, 100}, 0},
      {"leading separator, C1 control and tab as padding", 1, 2, Spread(2, ";\xC2\x85" "20\t;30"),
       3, false, {0, 20, 30, 100}, 0},
      {"a second point", 1, 1, Spread(1, "12.5.1"), 2, false, {0, 0, 100}, 1},
      {"four digits", 1, 1, Spread(1, "1000"), 2, false, {0, 100, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Row 0 is the pseudo-work and row 1 the work under test; only row 1 is reversed when asked.
    Schedule s(2, c.lastDay, c.reverse ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    s.ReadTable(Plan("ID=\"1\"", c.beg, c.fin), c.dst, 0, 1, true);
    EXPECT_EQ(s.model.DayValues[1], c.expected);
    // Finish keeps the file's value even when the plan is noted, as in the huge and out-of-range
    // cases.
    EXPECT_EQ(s.model.Works[1].Finish, c.fin);
    EXPECT_EQ(s.data.MalformedCount(), c.malformed);
  }
}

TEST(DaysTable, PlanChildWithoutIdIsRowZeroOfAProjectFile) {
  Schedule s(2, 2);
  // Even over 0..0 fills row 0's single planned day and every later day with 100.
  s.ReadTable(Plan("", 0, 0), Even(), 0, 1, true);
  EXPECT_EQ(s.model.DayValues[0], (Row{100, 100, 100}));
  EXPECT_EQ(s.model.DayValues[1], (Row{0, 0, 0}));
  EXPECT_EQ(s.data.MalformedCount(), 0);
}

TEST(DaysTable, EntriesOutsideTheTablesAreSkippedAndNoted) {
  struct Case {
    const char* name;
    std::string pln, dst;
    int32_t count;
    // 1 when row 1 gets its plan of 0..0, which fills both its days with 100.
    int rowsRead;  // rows 1.. that get their plan
  };
  const std::string good = Plan("ID=\"1\"", 0, 0);
  const Case cases[] = {
      {"row above the block", Plan("ID=\"2\"", 0, 0), Even(), 1, 0},
      {"negative row", Plan("ID=\"-1\"", 0, 0), Even(), 1, 0},
      {"plan shorter than the count", good, Even() + Even(), 3, 1},
      {"distribution shorter than the count", good + good, Even(), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Schedule s(2, 1);
    // A list shorter than count ends the read early; the missing child is noted once.
    s.ReadTable(c.pln, c.dst, 0, c.count, true);
    EXPECT_EQ(s.model.DayValues[1], c.rowsRead ? Row({100, 100}) : Row({0, 0}));
    EXPECT_EQ(s.model.DayValues[0], (Row{0, 0}));
    EXPECT_EQ(s.data.MalformedCount(), 1);
  }
}

// A UNITY file's second project: rows 3..5 of Works, its works found through the IDs of its
// block in the root WRK; row 1 of the block has 40 done before the simulation starts.
struct SecondProject : Schedule {
  // Six rows over days 0..4; project 2 spans rows 3..5, so local row l is global row 3 + l.
  SecondProject() : Schedule(6, 4) {
    model.ProjectWorkOffsets = {0, 3, 6};
    data.CurrentProject = 2;
    // Work 7 is local row 2 and work 5 local row 1; every other ID maps to 0, which the reader
    // takes as a work this project lacks.
    model.WorkRowById.assign(8, 0);
    model.WorkRowById[7] = 2;
    model.WorkRowById[5] = 1;
    // Position 1 names work 7, hence row 5; position 2 names work 5, hence row 4.
    data.WorkIdByPosition = {0, 7, 5};
    // Local row 1, global row 4, starts from 40 done.
    data.DoneBefore = {0, 40, 0};
  }
};

TEST(DaysTable, UnityRowsComeThroughWorkIdsAndStartFromDoneBefore) {
  SecondProject s;
  // Project 1 has 2 works, so this project's plan starts at child 2 with IDs offset + position.
  s.ReadTable(Plan("ID=\"0\"", 0, 0) + Plan("ID=\"0\"", 0, 0) + Plan("ID=\"3\"", 0, 1) +
                  Plan("ID=\"4\"", 1, 3),
              Even() + Even() + Even() + Spread(3, "10;51;100"), 2, 2, false);
  // ID 3 minus offset 2 is position 1, row 5; even over 0..1 gives 50, then 100.
  EXPECT_EQ(s.model.DayValues[5], (Row{50, 100, 100, 100, 100}));
  // Row 4 starts from 40: each value v becomes 40 + v*60/100 truncated, so 10 gives 46 and 51
  // gives 70 (40 + 30.6); day 0, before the start, keeps 40.
  EXPECT_EQ(s.model.DayValues[4], (Row{40, 46, 70, 100, 100}));
  EXPECT_EQ(s.model.Works[4].Finish, 3);
  // The first project's rows and local row 0 of this block stay untouched.
  for (int r : {0, 1, 2, 3}) EXPECT_EQ(s.model.DayValues[r], Row(5, 0)) << "row " << r;
  EXPECT_EQ(s.data.MalformedCount(), 0);
}

TEST(DaysTable, UnityIdsThatLeadOutsideTheListsAreSkipped) {
  struct Case {
    const char* name;
    // With offset 0 the ID is the position in WorkIdByPosition itself.
    int32_t id;                       // PLN ID, offset 0
    std::function<void(SecondProject&)> damage;
  };
  const Case cases[] = {
      {"position beyond the block's IDs", 3, [](SecondProject&) {}},
      {"work ID beyond WorkRowById", 1, [](SecondProject& s) { s.data.WorkIdByPosition[1] = 99; }},
      {"negative work ID", 1, [](SecondProject& s) { s.data.WorkIdByPosition[1] = -4; }},
      {"local row beyond the block", 1, [](SecondProject& s) { s.model.WorkRowById[7] = 3; }},
      {"work ID the member project lacks", 1, [](SecondProject& s) { s.model.WorkRowById[7] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecondProject s;
    c.damage(s);
    s.ReadTable(Plan("ID=\"" + std::to_string(c.id) + "\"", 0, 0), Even(), 0, 1, false);
    // All six rows stay zero and the entry is noted once.
    for (const Row& row : s.model.DayValues) EXPECT_EQ(row, Row(5, 0));
    EXPECT_EQ(s.data.MalformedCount(), 1);
  }
}

TEST(DaysTable, ProgressIsToldOnlyWhenItChanges) {
  // Days 0..2: work 1 spans days 0..1, work 2 day 2 alone.
  Schedule s(3, 2);
  s.ReadTable(Plan("ID=\"1\"", 0, 1) + Plan("ID=\"2\"", 2, 2), Even() + Spread(1, "100"), 0, 2,
              true);
  struct Call {
    int32_t percent;
    std::optional<WideString> text;
    int32_t detail;
    std::optional<WideString> detailText;
  };
  // Percent counts works done out of count (1 of 2 gives 50); detail counts days done of the
  // current work, day 0 of 2 already giving 50. Only the first call carries texts.
  const std::vector<Call> expected = {
      {0, u"Loading Table of Works", 0, u"Loading Days Distribution"},
      {0, std::nullopt, 50, std::nullopt},   // work 1, day 0 of 2
      {0, std::nullopt, 100, std::nullopt},  // work 1, day 1
      {50, std::nullopt, 0, std::nullopt},   // work 1 done
      {50, std::nullopt, 100, std::nullopt}, // work 2, its one day
      {100, std::nullopt, 0, std::nullopt},
  };
  const auto& calls = sim::SimHost::Instance().Progress;
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // None of these calls shows or hides the progress display.
    EXPECT_FALSE(calls[i].IsShow);
    EXPECT_EQ(calls[i].Percent, expected[i].percent);
    EXPECT_EQ(calls[i].Text, expected[i].text);
    EXPECT_EQ(calls[i].DetailPercent, expected[i].detail);
    EXPECT_EQ(calls[i].DetailText, expected[i].detailText);
  }

  // Over 400 days the detail percentage repeats; the host hears each value once.
  Schedule t(2, 399);
  // Over 400 days the detail after day d is (d+1)*100/400 truncated, so days 0..2 all give 0 and
  // day 3 gives 1.
  t.ReadTable(Plan("ID=\"1\"", 0, 399), Even(), 0, 1, true);
  const auto& many = sim::SimHost::Instance().Progress;
  // t's Reset dropped the earlier table's calls, so index 0 is t's call with texts.
  ASSERT_EQ(many.size(), 1u + 101u + 1u);  // first text, details 0..100, work done
  for (size_t i = 1; i <= 101; ++i) EXPECT_EQ(many[i].DetailPercent, static_cast<int32_t>(i - 1));
}

TEST(DaysTable, DoneBeforeTakesEarlierAndFinalPeriods) {
  SecondProject s;
  // Starting from zero leaves DoneBefore to the SET entries alone.
  s.data.DoneBefore = {0, 0, 0};
  s.model.ProjectWorkOffsets = {0, 3, 6};
  // Row 2 of the block: period 3 (before 4) and the final period 13 count, the larger wins.
  s.ReadSet("<E ID=\"2:3\" Value=\"20\"/><E ID=\"2:13\" Value=\"35\"/><E ID=\"1:7\" Value=\"50\"/>"
            "<E ID=\"2:2\" Value=\"30\"/>",
            4);
  // Row 2 takes the largest of 20, 35 and 30; row 1's one entry, for period 7, is neither before 4
  // nor final, so it stays 0.
  EXPECT_EQ(s.data.DoneBefore, (std::vector<int32_t>{0, 0, 35}));
  // The value fills every day of global row 5, offset 3 plus local row 2.
  EXPECT_EQ(s.model.DayValues[5], Row(5, 35));
  EXPECT_EQ(s.model.DayValues[4], Row(5, 0));
  EXPECT_EQ(s.data.MalformedCount(), 0);
}

TEST(DaysTable, DoneBeforeSkipsEntriesThatDoNotFit) {
  struct Case {
    const char* name;
    std::string entry;
    Row expectedRow5;
  };
  // Each entry is noted once; the clamped value is noted yet still written as 100.
  const Case cases[] = {
      {"ID without a period", "<E ID=\"2\" Value=\"20\"/>", Row(5, 0)},
      {"row not a number", "<E ID=\"x:3\" Value=\"20\"/>", Row(5, 0)},
      {"row outside DoneBefore", "<E ID=\"3:3\" Value=\"20\"/>", Row(5, 0)},
      {"negative row", "<E ID=\"-1:3\" Value=\"20\"/>", Row(5, 0)},
      {"value not a number", "<E ID=\"2:3\" Value=\"a\"/>", Row(5, 0)},
      {"value above 100 clamped", "<E ID=\"2:3\" Value=\"250\"/>", Row(5, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecondProject s;
    s.data.DoneBefore = {0, 0, 0};
    // Start period 4 makes each period-3 entry an earlier one.
    s.ReadSet(c.entry, 4);
    EXPECT_EQ(s.model.DayValues[5], c.expectedRow5);
    for (int r : {0, 1, 2, 3, 4}) EXPECT_EQ(s.model.DayValues[r], Row(5, 0));
    EXPECT_EQ(s.data.MalformedCount(), 1);
  }
}

}  // namespace

namespace {

TEST(DaysTable, ProgressOfALargeTableTakesSomeHundredCalls) {
  // 300 works of 1,000 days each: 300,000 cells, each with its own detail percentage.
  Schedule s(301, 1199);
  std::string plans, days;
  for (int w = 1; w <= 300; ++w) {
    // Starts of w % 200 stagger the works over days 0..199.
    plans += Plan("ID=\"" + std::to_string(w) + "\"", w % 200, w % 200 + 999);
    days += Even();
  }
  s.ReadTable(plans, days, 0, 300, true);
  const auto& calls = sim::SimHost::Instance().Progress;
  // No more than one call per work on average for 300,000 cells.
  EXPECT_LE(calls.size(), 300u);
  EXPECT_EQ(calls.back().Percent, 100);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].Percent, calls[i].Percent);
  // Work 300 runs from 100 to 1099, so day 1198 is after its finish and reads 100.
  EXPECT_EQ(s.model.DayValues[300][1198], 100);
}

}  // namespace
