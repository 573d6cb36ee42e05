// The day-by-day progress of every work: the plan (first and last day) and the days
// distribution of the active model, and the progress reached in earlier reporting periods.
// Entries that do not fit the tables are skipped and noted; the caller reports the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "host/host_api.h"
#include "host/progress_teller.h"

namespace {

constexpr const char16_t* kTableText = u"Loading Table of Works";
constexpr const char16_t* kDaysText = u"Loading Days Distribution";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The integer part of (i + 1) x 100 / n for i = first, first + 1, ..., one step at a time: the
// even share of a work's days, asked for on every day of every work.
class EvenShare {
 public:
  EvenShare(int64_t first, int64_t n) : n_(n > 0 ? n : 1), whole_(100 / n_), part_(100 % n_) {
    const int64_t done = (first + 1) * 100;
    percent_ = done / n_;
    rest_ = done % n_;
  }
  int32_t Percent() const { return static_cast<int32_t>(percent_); }
  void Next() {
    percent_ += whole_;
    rest_ += part_;
    if (rest_ >= n_) {
      rest_ -= n_;
      ++percent_;
    }
  }

 private:
  int64_t n_, whole_, part_, percent_ = 0, rest_ = 0;
};

// A percentage piece of a days distribution or a done-before entry. Empty text is 0, as every
// number of the files; a piece that is not a number reads as 0 and one outside 0..100 is
// clamped, both flagged, so that every cell stays a percentage.
int32_t ClampedPercent(std::optional<int32_t> read, bool& malformed) {
  if (!read) {
    malformed = true;
    return 0;
  }
  int32_t value = *read;
  if (value < 0 || value > 100) {
    malformed = true;
    value = std::clamp(value, 0, 100);
  }
  return value;
}

int32_t ReadPercentPiece(WideStringView text, bool& malformed) {
  if (text.empty()) return 0;
  return ClampedPercent(ReadRoundedPercentOrNone(text), malformed);
}

// The same on a piece of a Values list as its UTF-8 bytes.
int32_t ReadPercentPiece(std::string_view text, bool& malformed) {
  if (text.empty()) return 0;
  return ClampedPercent(ReadRoundedPercentOrNone(os::Utf8ToWide(text)), malformed);
}

// The pieces of a Values list in order (split as FieldReader splits, trimmed as TrimField
// trims), each read as ReadPercentPiece reads it. The usual piece ("37", "12.5", ending at a
// ';') is read in the pass that finds its end; any other goes the general way.
class PercentPieces {
 public:
  explicit PercentPieces(std::string_view text) {
    if (text.empty()) {
      done_ = true;
      return;
    }
    if (text.front() == ';') text.remove_prefix(1);
    if (!text.empty() && text.back() == ';') text.remove_suffix(1);
    at_ = text.data();
    end_ = at_ + text.size();
  }

  // The next piece's percentage; false after the last piece.
  bool Next(int32_t& value, bool& malformed) {
    if (done_) return false;
    const char* p = at_;
    int32_t whole = 0;
    for (; p < end_ && p - at_ < 3 && IsDigit(*p); ++p) whole = whole * 10 + (*p - '0');
    if (p > at_) {
      bool roundUp = false;
      if (p < end_ && *p == '.' && ++p < end_ && IsDigit(*p)) {
        roundUp = *p >= '5';
        while (++p < end_ && IsDigit(*p)) {
        }
      }
      if (p == end_ || *p == ';') {
        value = ClampedPercent(whole + (roundUp ? 1 : 0), malformed);
        Pass(p);
        return true;
      }
    }
    const char* stop = at_;
    while (stop < end_ && *stop != ';') ++stop;
    value = ReadPercentPiece(TrimUtf8Field(std::string_view(at_, stop - at_)), malformed);
    Pass(stop);
    return true;
  }

 private:
  // Moves past the piece that ends here (at a ';' or the end).
  void Pass(const char* stop) {
    if (stop == end_)
      done_ = true;
    else
      at_ = stop + 1;
  }

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool done_ = false;
};

// Rows [First, End) of Works and DayValues that belong to one project.
struct RowBlock {
  bool Known = false;  // the project has a start row
  int64_t First = 0;
  int64_t End = 0;
  bool Holds(int64_t row) const { return Known && row >= First && row < End; }
};

RowBlock BlockOf(const TProjectModel& model, int32_t project, bool startAtZero) {
  const auto& offsets = model.ProjectWorkOffsets;
  const int64_t rows = static_cast<int64_t>(std::min(model.Works.size(), model.DayValues.size()));
  RowBlock block;
  if (project >= 1 && static_cast<size_t>(project - 1) < offsets.size()) {
    block.Known = true;
    block.First = offsets[project - 1];
  } else if (startAtZero) {
    block.Known = true;
  }
  block.End = (project >= 0 && static_cast<size_t>(project) < offsets.size()) ? offsets[project]
                                                                               : rows;
  block.End = std::min(block.End, rows);
  block.First = std::max<int64_t>(block.First, 0);
  return block;
}

}  // namespace

void TDtModXML::ReadTableOfWorks(const xml::XmlElement& pln, const xml::XmlElement& dst,
                                 int32_t offset, int32_t count, bool direct) {
  ReadTableOfWorks(pln.Children(), dst.Children(), offset, count, direct);
}

void TDtModXML::ReadTableOfWorks(const std::vector<xml::XmlElement>& plans,
                                 const std::vector<xml::XmlElement>& distributions,
                                 int32_t offset, int32_t count, bool direct) {
  // One step per cell and one per work: the detail (the days of one work) is told about a
  // hundred times over the whole table, not once per work.
  const uint64_t rowLength = Model->DayValues.empty() ? 1 : Model->DayValues.RowLength();
  ProgressTeller progress(Model->PluginHandle,
                          static_cast<uint64_t>(std::max(count, 0)) * (rowLength + 1));
  progress.Tell(0, kTableText, 0, kDaysText);
  int32_t outer = 0;

  const RowBlock block = BlockOf(*Model, CurrentProject, direct);
  std::string values;  // one buffer for the Values of every work

  const int64_t last = static_cast<int64_t>(offset) + count;
  for (int64_t k = offset; k < last; ++k) {
    if (k < 0 || static_cast<size_t>(k) >= plans.size() ||
        static_cast<size_t>(k) >= distributions.size()) {
      NoteMalformed();  // the plan or the distribution is shorter than the project's block
      break;
    }
    const xml::XmlElement& plan = plans[k];
    const xml::XmlElement& distribution = distributions[k];

    // Row of the work, and its progress before the simulation starts.
    const int64_t j = static_cast<int64_t>(ReadInt(plan.Attribute(u"ID"), offset)) - offset;
    int64_t row = -1;
    int32_t base = 0;
    if (direct) {
      row = j;
    } else if (j >= 0 && static_cast<size_t>(j) < WorkIdByPosition.size() && block.Known) {
      const int32_t id = WorkIdByPosition[j];
      if (id >= 0 && static_cast<size_t>(id) < Model->WorkRowById.size()) {
        const int32_t local = Model->WorkRowById[id];
        // Local row 0 is the pseudo-work: a block ID that is no work of the member project
        // must not plan it.
        if (local > 0 && static_cast<size_t>(local) < DoneBefore.size()) {
          row = block.First + local;
          base = std::clamp(DoneBefore[local], 0, 100);
        }
      }
    }

    if (!block.Holds(row)) {
      NoteMalformed();
    } else {
      bool malformed = false;
      const TDayRow cells = Model->DayValues[row];
      const int64_t lastDay = static_cast<int64_t>(cells.size()) - 1;
      const int64_t beg = ReadInt(plan.ChildText(u"beg"));
      const int32_t fin = ReadInt(plan.ChildText(u"fin"));
      Model->Works[row].Finish = fin;
      const bool rev = Model->Works[row].Reverse;

      const int32_t size = ReadInt(distribution.Attribute(u"Size"));
      const bool even = size == 0;
      int64_t n = 0;
      // The values are read in place, piece after piece, from the one copy of the attribute.
      if (!even) distribution.AttributeUtf8(u"Values", values);
      PercentPieces pieces(even ? std::string_view() : std::string_view(values));
      if (even) {
        n = fin - beg + 1;
      } else {
        n = std::max(size, 0);
        if (size < 0) malformed = true;
      }

      // Only the days of the work that lie inside the row are written.
      const int64_t firstI = std::max<int64_t>(0, -beg);
      const int64_t endI = std::min<int64_t>(n, lastDay - beg + 1);
      // Days left out, or fewer pieces than Size (they read as 0, the default of a number: a
      // list that runs out before the last day read is one that is too short).
      if (n > 0 && (firstI > 0 || endI < n)) malformed = true;
      bool runOut = false;
      int32_t piece = 0;
      bool skipped = false;  // pieces before the row's first day are not checked
      if (!even)
        for (int64_t i = 0; i < firstI && !runOut; ++i) runOut = !pieces.Next(piece, skipped);
      const bool longRun = static_cast<uint64_t>(std::max<int64_t>(endI - firstI, 0)) >=
                           progress.Stride();
      // What a work's own percentage becomes in its cell: scaled above its progress before
      // the simulation, and turned round for a reversed work.
      uint8_t cellOf[101];
      for (int32_t v = 0; v <= 100; ++v) {
        const int32_t x =
            base == 0 ? v : base + static_cast<int32_t>(std::trunc((100 - base) * v / 100.0));
        cellOf[v] = static_cast<uint8_t>(rev ? 100 - x : x);
      }
      uint8_t* const out = cells.data();
      EvenShare share(firstI, n);
      const auto percentOfDay = [&]() {
        if (even) return share.Percent();
        runOut = runOut || !pieces.Next(piece, malformed);
        return runOut ? 0 : piece;
      };
      for (int64_t i = firstI; i < endI;) {
        // The days the progress display would not hear of go in one tight run; the last day of
        // a long row is always told.
        const int64_t quiet = std::min<int64_t>(static_cast<int64_t>(progress.QuietSteps(outer)),
                                                endI - i - (longRun ? 1 : 0));
        if (quiet > 0) {
          // Each kind in a loop of its own, on local copies the compiler keeps in registers.
          const int64_t stop = i + quiet;
          if (even) {
            EvenShare run = share;
            for (; i < stop; ++i, run.Next()) out[beg + i] = cellOf[run.Percent()];
            share = run;
          } else {
            PercentPieces run = pieces;
            bool runMalformed = false;
            for (; i < stop && !runOut; ++i) {
              runOut = !run.Next(piece, runMalformed);
              out[beg + i] = cellOf[runOut ? 0 : piece];
            }
            if (i < stop) std::fill(out + beg + i, out + beg + stop, cellOf[0]);
            i = stop;
            pieces = run;
            malformed = malformed || runMalformed;
            share = EvenShare(i, n);
          }
          progress.Skip(static_cast<uint64_t>(quiet));
          if (i == endI) break;
        }
        const int32_t evenPercent = share.Percent();
        out[beg + i] = cellOf[percentOfDay()];
        progress.Tell(outer, nullptr, evenPercent, nullptr, longRun && i + 1 == endI);
        ++i;
        share.Next();
      }
      if (runOut) malformed = true;

      const uint8_t before = static_cast<uint8_t>(rev ? 100 - base : base);
      if (beg > 0) std::fill_n(cells.begin(), std::min(beg, lastDay + 1), before);
      const uint8_t after = rev ? 0 : 100;
      const int64_t afterFirst = std::max<int64_t>(beg + n, 0);
      if (afterFirst <= lastDay) std::fill(cells.begin() + afterFirst, cells.end(), after);

      if (malformed) NoteMalformed();
    }

    outer = Percent(static_cast<uint64_t>(k - offset + 1), static_cast<uint64_t>(count));
    progress.Tell(outer, nullptr, 0, nullptr);
  }
}

void TDtModXML::ReadDoneBefore(const xml::XmlElement& set, int32_t startPeriod) {
  const RowBlock block = BlockOf(*Model, CurrentProject, false);
  std::vector<WideString> pieces;
  for (const xml::XmlElement& entry : set.Children()) {
    SplitFields(entry.Attribute(u"ID"), u':', pieces);
    const std::optional<int32_t> r = pieces.size() >= 2 ? ReadIntOrNone(pieces[0]) : std::nullopt;
    const std::optional<int32_t> period = pieces.size() >= 2 ? ReadIntOrNone(pieces[1]) : std::nullopt;
    if (!r || !period || *r < 0 || static_cast<size_t>(*r) >= DoneBefore.size() ||
        !block.Holds(block.First + *r)) {
      NoteMalformed();
      continue;
    }
    bool malformed = false;
    const int32_t v = ReadPercentPiece(entry.Attribute(u"Value"), malformed);
    if (malformed) NoteMalformed();
    if ((*period == 13 || *period < startPeriod) && DoneBefore[*r] < v) {
      DoneBefore[*r] = v;
      const TDayRow cells = Model->DayValues[block.First + *r];
      std::fill(cells.begin(), cells.end(), static_cast<uint8_t>(v));
    }
  }
}
