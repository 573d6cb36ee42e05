/*
 * Parses and formats the values the schedule readers share: calendar dates to and from minutes
 * since 1970-01-01, MS Project durations, code page names, and the choice of reader for a file.
 * ParseDateTime checks the text field by field and turns the date into a day count through
 * DaysFromCivil. FormatDate goes back through DayOf and CivilFromDays. Both day conversions count
 * 400-year eras of 146097 days, with years that begin in March so that a leap day falls at a
 * year's end. ReadSourceSchedule looks at the first six bytes only, then hands the whole file to
 * ReadXer or the path to ReadMsProjectXml.
 */
#include "source_schedule.h"

#include <cstdio>
#include <fstream>

#include "schedule_files.h"

namespace convert {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so February's leap day is the last day of a year. `era` counts
  // whole 400-year cycles and rounds down for negative years. Example: 1970-01-01 gives y 1969,
  // era 4 and doe 135080, and 4·146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: March maps to month 0, and January and February map to 10 and 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // The inverse of DaysFromCivil. It shifts to the same March-based origin, finds the era, then
  // the year, the day of the year and the month within it, and finally moves January and February
  // back into the next calendar year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Reads exactly `count` digits at `at`.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  // Fails when the text is too short or any of the `count` characters is not an ASCII digit, so a
  // sign or a space is rejected.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Only A–Z are folded. Bytes of UTF-8 multibyte characters compare exactly, so "Ä" and "ä" differ.
bool SameAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The first field whose name matches wins. An absent field and an empty value both give an empty
// string.
std::string SourceTask::Field(std::string_view name) const {
  for (const auto& [n, v] : Fields)
    if (SameAsciiCase(n, name)) return v;
  return {};
}

std::string SourceTask::Describe() const {
  // Prefers the Code the planner sees and falls back to the unique Id.
  return "task " + (Code.empty() ? Id : Code) + " \"" + Name + "\"";
}

bool ParseDateTime(std::string_view text, Minutes& out) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // Time parts default to 0, so a bare date means midnight.
  int y, m, d, hh = 0, mm = 0, ss = 0;
  if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, m) ||
      text[7] != '-' || !Digits(text, 8, 2, d))
    return false;
  // After the date comes 'T' or a space, then HH:MM, optionally :SS and a fraction; any other
  // trailing text fails.
  if (text.size() > 10) {
    if ((text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, hh) || text.size() < 16 ||
        text[13] != ':' || !Digits(text, 14, 2, mm))
      return false;
    size_t end = 16;
    if (text.size() > 16) {
      if (text[16] != ':' || !Digits(text, 17, 2, ss)) return false;
      end = 19;
      // Fractions of a second are allowed and dropped.
      if (end < text.size() && text[end] == '.')
        for (++end; end < text.size() && text[end] >= '0' && text[end] <= '9';) ++end;
    }
    if (end != text.size()) return false;
  }
  // February gets its 29th day only in leap years. Hour 24 is accepted only as 24:00 or 24:00:00,
  // which lands on the next day's midnight.
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2199 || m < 1 || m > 12 || d < 1 ||
      d > kMonthDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0) || hh > 24 || mm > 59 || ss > 59 ||
      (hh == 24 && (mm || ss)))
    return false;
  // Example: 2024-03-04T08:00:00 is day 19786, so the result is 19786·1440 + 480 = 28492320.
  out = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 1440 + hh * 60 + mm;
  return true;
}

// Rounds toward negative infinity: minute −1 is day −1, not day 0.
int64_t DayOf(Minutes time) { return time >= 0 ? time / 1440 : -((-time + 1439) / 1440); }

std::string FormatDate(Minutes time) {
  int64_t y;
  unsigned m, d;
  CivilFromDays(DayOf(time), y, m, d);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buffer;
}

bool ParseDuration(std::string_view text, double& minutes) {
  // PnYnMnDTnHnMnS as MS Project writes it; years and months are not used by it.
  if (text.size() < 2 || text[0] != 'P') return false;
  minutes = 0;
  bool time = false, any = false;
  size_t i = 1;
  while (i < text.size()) {
    if (text[i] == 'T') {
      time = true;
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
    // Each number must be followed by a unit letter, so a number at the end fails, and so does a
    // unit with no number before it.
    if (i == start || i == text.size()) return false;
    double value = 0;
    try {
      value = std::stod(std::string(text.substr(start, i - start)));
    } catch (...) {
      return false;
    }
    const char unit = text[i++];
    // D counts only before T, and H, M and S only after it, so month and year parts fail. Example:
    // PT8H0M0S gives 480 + 0 + 0 = 480 minutes, and P1DT2H gives 1440 + 120 = 1560.
    if (unit == 'D' && !time) minutes += value * 1440;
    else if (unit == 'H' && time) minutes += value * 60;
    else if (unit == 'M' && time) minutes += value;
    else if (unit == 'S' && time) minutes += value / 60;
    else return false;
    any = true;
  }
  // "PT" alone has no component and fails.
  return any;
}

// ASCII case is ignored. Example: "windows-1252" and "CP1252" give 1252, "ISO-8859-2" gives 28590
// + 2 = 28592, and bare digits are read as the number itself.
unsigned CodePageNamed(std::string_view text) {
  std::string t;
  for (char c : text) t += LowerAscii(c);
  if (t == "utf-8" || t == "utf8") return 65001;
  if (t == "us-ascii" || t == "ascii") return 20127;
  auto number = [](std::string_view digits) -> unsigned {
    // At most five characters, all digits; anything else gives 0, which means no code page.
    if (digits.empty() || digits.size() > 5) return 0;
    unsigned n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
  };
  // The first matching prefix decides, and everything after it must be digits.
  for (std::string_view prefix : {"windows-", "cp", "ibm", "codepage=", "codepage "})
    if (t.starts_with(prefix)) return number(std::string_view(t).substr(prefix.size()));
  if (t.starts_with("iso-8859-")) {
    const unsigned part = number(std::string_view(t).substr(9));
    // Parts outside 1..16 give 0.
    return part >= 1 && part <= 16 ? 28590 + part : 0;
  }
  return number(t);
}

bool ReadSourceSchedule(const std::string& path, unsigned codePage, SourceSchedule& out, std::string& error) {
  std::ifstream in(ifctools::PathOfUtf8(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  // Six bytes are enough to recognise XER's ERMHDR; a shorter file cannot be XER.
  char head[6] = {};
  in.read(head, sizeof head);
  const std::string_view begin(head, static_cast<size_t>(in.gcount()));
  if (begin == "ERMHDR") {
    // Rewinds so that ReadXer gets the whole file, header included, as bytes.
    in.seekg(0);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      error = path + ": cannot be read";
      return false;
    }
    // The path is put in front of ReadXer's message; ReadMsProjectXml adds the path itself.
    if (!ReadXer(bytes, codePage, out, error)) {
      error = path + ": " + error;
      return false;
    }
    return true;
  }
  // The stream is closed before the XML reader opens the same file by its path.
  in.close();
  return ReadMsProjectXml(path, out, error);
}

}  // namespace convert
