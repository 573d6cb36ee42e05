// The day table of a schedule: for every row of Works, its value on every day, a whole
// percentage 0..100. All rows have the same length (the number of days + 1), so the cells lie
// in one block of rows x days bytes; `table[row][day]` reads and writes a cell as a nested list
// would. A schedule of 100,000 works over 2,000 days takes 200 MB, not the 800 MB of int32 cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/os/os.h"

// Where a table's cells live: a large table in a block of its own from the system (huge pages
// on Linux: a first import would otherwise fault once per 4 kB of its cells), a small one on
// the heap.
template <typename T>
struct TLargeBlockAllocator {
  using value_type = T;
  static constexpr size_t kLargeBytes = size_t{2} << 20;
  TLargeBlockAllocator() = default;
  template <typename U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) >= kLargeBytes) return static_cast<T*>(os::AllocateLargeBlock(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) >= kLargeBytes)
      os::FreeLargeBlock(p, n * sizeof(T));
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const TLargeBlockAllocator<U>&) const { return true; }
};

// A view of one row: the cells of one work, day 0 first. Valid until the table grows or is
// cleared, as a reference into a vector would be.
template <typename Cell>
class TDayRowView {
 public:
  using value_type = uint8_t;
  using size_type = size_t;
  using iterator = Cell*;
  using const_iterator = const uint8_t*;

  TDayRowView() = default;
  TDayRowView(Cell* cells, size_t size) : cells_(cells), size_(size) {}
  // A view of cells converts to a view of constant cells.
  template <typename Other>
    requires std::is_convertible_v<Other*, Cell*>
  TDayRowView(const TDayRowView<Other>& other) : cells_(other.data()), size_(other.size()) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Cell* data() const { return cells_; }
  Cell* begin() const { return cells_; }
  Cell* end() const { return cells_ + size_; }
  Cell& operator[](size_t day) const { return cells_[day]; }
  Cell& at(size_t day) const {
    if (day >= size_) throw std::out_of_range("day past the row");
    return cells_[day];
  }
  Cell& front() const { return cells_[0]; }
  Cell& back() const { return cells_[size_ - 1]; }

  // The row as a list of numbers, for code that keeps a copy of a row.
  operator std::vector<int32_t>() const { return std::vector<int32_t>(begin(), end()); }

  template <typename Other>
  bool operator==(const TDayRowView<Other>& other) const {
    if (size_ != other.size()) return false;
    for (size_t i = 0; i < size_; ++i)
      if (cells_[i] != other[i]) return false;
    return true;
  }
  bool operator==(const std::vector<int32_t>& values) const {
    if (size_ != values.size()) return false;
    for (size_t i = 0; i < size_; ++i)
      if (int32_t{cells_[i]} != values[i]) return false;
    return true;
  }

 private:
  Cell* cells_ = nullptr;
  size_t size_ = 0;
};

using TDayRow = TDayRowView<uint8_t>;
using TConstDayRow = TDayRowView<const uint8_t>;

// Test frameworks print a row as its numbers.
void PrintTo(const TDayRow& row, std::ostream* out);
void PrintTo(const TConstDayRow& row, std::ostream* out);

class TDayTable {
 public:
  using Rows = std::vector<std::vector<int32_t>>;

  // Random access over the rows, each seen through a row view.
  template <typename Row, typename Table>
  class RowIterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Row;

    RowIterator() = default;
    RowIterator(Table* table, size_t row) : table_(table), row_(row) {}
    Row operator*() const { return (*table_)[row_]; }
    Row operator[](difference_type n) const { return (*table_)[row_ + n]; }
    RowIterator& operator++() { ++row_; return *this; }
    RowIterator operator++(int) { RowIterator at = *this; ++row_; return at; }
    RowIterator& operator--() { --row_; return *this; }
    RowIterator operator--(int) { RowIterator at = *this; --row_; return at; }
    RowIterator& operator+=(difference_type n) { row_ += n; return *this; }
    RowIterator& operator-=(difference_type n) { row_ -= n; return *this; }
    RowIterator operator+(difference_type n) const { return {table_, row_ + n}; }
    friend RowIterator operator+(difference_type n, RowIterator at) { return at + n; }
    RowIterator operator-(difference_type n) const { return {table_, row_ - n}; }
    difference_type operator-(const RowIterator& other) const {
      return static_cast<difference_type>(row_) - static_cast<difference_type>(other.row_);
    }
    bool operator==(const RowIterator& other) const { return row_ == other.row_; }
    auto operator<=>(const RowIterator& other) const { return row_ <=> other.row_; }

   private:
    Table* table_ = nullptr;
    size_t row_ = 0;
  };
  using iterator = RowIterator<TDayRow, TDayTable>;
  using const_iterator = RowIterator<TConstDayRow, const TDayTable>;

  TDayTable() = default;
  // From a list of rows of equal length (std::invalid_argument when they differ).
  TDayTable(const Rows& rows);  // NOLINT: a table is written as its rows
  TDayTable& operator=(const Rows& rows);
  TDayTable& operator=(std::initializer_list<std::vector<int32_t>> rows) { return *this = Rows(rows); }

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  // Length of every row: the number of days + 1 (0 while there are no rows).
  size_t RowLength() const { return rows_ == 0 ? 0 : length_; }
  const uint8_t* data() const { return cells_.data(); }

  TDayRow operator[](size_t row) { return {cells_.data() + row * length_, length_}; }
  TConstDayRow operator[](size_t row) const { return {cells_.data() + row * length_, length_}; }
  TDayRow at(size_t row);
  TConstDayRow at(size_t row) const;
  TDayRow front() { return (*this)[0]; }
  TConstDayRow front() const { return (*this)[0]; }
  TDayRow back() { return (*this)[rows_ - 1]; }
  TConstDayRow back() const { return (*this)[rows_ - 1]; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, rows_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rows_}; }

  // Makes room for rows x length cells in one allocation, so that appending them later moves
  // nothing. A length other than the table's is ignored.
  void Reserve(size_t rows, size_t length);
  // Appends rows of `length` cells, each cell `value`. False, and nothing appended, when the
  // table has rows of another length.
  bool AppendRows(size_t count, size_t length, uint8_t value);
  // Forgets every row and gives the memory back.
  void clear();

  // The list operations that code building a table row by row uses. A row of another length
  // than the table's is refused with std::invalid_argument; values are kept to 0..255 by the
  // caller (cells are percentages).
  void assign(size_t count, const std::vector<int32_t>& row);
  void push_back(const std::vector<int32_t>& row);
  void emplace_back(size_t length, int32_t value);

  // The table as a list of rows.
  operator Rows() const;

  bool operator==(const TDayTable& other) const;
  bool operator==(const Rows& rows) const;

 private:
  std::vector<uint8_t, TLargeBlockAllocator<uint8_t>> cells_;
  size_t rows_ = 0;
  size_t length_ = 0;
};

void PrintTo(const TDayTable& table, std::ostream* out);
