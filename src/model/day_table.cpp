// The day table's storage: one block of cells, row after row.
#include "model/day_table.h"

#include <algorithm>
#include <ostream>

namespace {

// Cells are printed through int, since a uint8_t would stream as a character: a row reads {0, 50,
// 100}.
template <typename Row>
void PrintRow(const Row& row, std::ostream* out) {
  *out << '{';
  for (size_t d = 0; d < row.size(); ++d) *out << (d ? ", " : "") << int{row[d]};
  *out << '}';
}

}  // namespace

void PrintTo(const TDayRow& row, std::ostream* out) { PrintRow(row, out); }
void PrintTo(const TConstDayRow& row, std::ostream* out) { PrintRow(row, out); }

void PrintTo(const TDayTable& table, std::ostream* out) {
  *out << '{';
  for (size_t r = 0; r < table.size(); ++r) {
    if (r) *out << ", ";
    PrintRow(table[r], out);
  }
  *out << '}';
}

TDayTable::TDayTable(const Rows& rows) { *this = rows; }

// Builds a separate table and moves it in, so when a later row's length differs push_back throws
// and *this is left unchanged.
TDayTable& TDayTable::operator=(const Rows& rows) {
  TDayTable table;
  if (!rows.empty()) table.Reserve(rows.size(), rows.front().size());
  for (const std::vector<int32_t>& row : rows) table.push_back(row);
  *this = std::move(table);
  return *this;
}

TDayRow TDayTable::at(size_t row) {
  if (row >= rows_) throw std::out_of_range("row past the day table");
  return (*this)[row];
}

TConstDayRow TDayTable::at(size_t row) const {
  if (row >= rows_) throw std::out_of_range("row past the day table");
  return (*this)[row];
}

void TDayTable::Reserve(size_t rows, size_t length) {
  // Once rows exist their length fixes the cell stride, so a reservation for another length is
  // dropped.
  if (rows_ != 0 && length != length_) return;
  // The callers bound rows x length (kMaxDayCells), so the product does not overflow.
  cells_.reserve(std::max(cells_.size(), (rows_ + rows) * length));
}

bool TDayTable::AppendRows(size_t count, size_t length, uint8_t value) {
  // A table without rows takes any length as its own.
  if (rows_ != 0 && length != length_) return false;
  length_ = length;
  // Two rows of length 367 add 734 cells, each `value`.
  cells_.resize(cells_.size() + count * length, value);
  rows_ += count;
  return true;
}

void TDayTable::clear() {
  // Swapping with an empty vector gives the block back; the vector's own clear() would keep its
  // capacity.
  decltype(cells_)().swap(cells_);
  rows_ = 0;
  length_ = 0;
}

void TDayTable::push_back(const std::vector<int32_t>& row) {
  if (rows_ != 0 && row.size() != length_)
    throw std::invalid_argument("a day row of another length than the table's");
  length_ = row.size();
  cells_.insert(cells_.end(), row.begin(), row.end());
  ++rows_;
}

void TDayTable::emplace_back(size_t length, int32_t value) {
  // The value is narrowed to a byte; only a length mismatch makes AppendRows fail.
  if (!AppendRows(1, length, static_cast<uint8_t>(value)))
    throw std::invalid_argument("a day row of another length than the table's");
}

void TDayTable::assign(size_t count, const std::vector<int32_t>& row) {
  clear();
  // Made after clear(), whose zero rows_ lets Reserve accept any row length.
  Reserve(count, row.size());
  for (size_t r = 0; r < count; ++r) push_back(row);
}

TDayTable::operator Rows() const {
  Rows rows;
  rows.reserve(rows_);
  for (TConstDayRow row : *this) rows.push_back(row);
  return rows;
}

bool TDayTable::operator==(const TDayTable& other) const {
  // RowLength, not length_, so two tables without rows are equal whatever length they last had.
  return rows_ == other.rows_ && RowLength() == other.RowLength() && cells_ == other.cells_;
}

bool TDayTable::operator==(const Rows& rows) const {
  if (rows.size() != rows_) return false;
  for (size_t r = 0; r < rows_; ++r)
    if (!((*this)[r] == rows[r])) return false;
  return true;
}
