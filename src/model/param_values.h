// The values of the chosen parameters of every object, as the CSV export gathers them: a row per
// object index, a text per column. The texts are kept as UTF-8, the form the export writes, in
// large blocks filled in row order, so writing a model of millions of values reads memory front
// to back instead of visiting millions of separately allocated strings, and holds about a quarter
// of their memory. A lone surrogate is kept as the three bytes UTF-8 would give a code point in
// its range, so every text reads back exactly as it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wide.h"

class TParamValues {
 public:
  using Rows = std::vector<std::vector<WideString>>;

  // Bytes that can be read past the end of any row's text (a reader may copy in fixed-size
  // pieces without checking where the text ends).
  static constexpr size_t kReadableAfter = 16;

  // One object's values. Valid until the table is changed.
  class RowView {
   public:
    RowView() = default;
    size_t size() const { return cells_; }
    bool empty() const { return cells_ == 0; }
    // A value as text.
    WideString operator[](size_t column) const;
    // A value's stored bytes.
    std::string_view Bytes(size_t column) const {
      const uint32_t start = column ? ends_[column - 1] : 0;
      return {text_ + start, ends_[column] - start};
    }
    // No value of the row holds a CR, a LF or a lone surrogate: the stored bytes are then
    // exactly the UTF-8 of the texts.
    bool Plain() const { return plain_; }
    // The end of every value's bytes, counted from the start of the row's text.
    const uint32_t* Ends() const { return ends_; }
    const char* Text() const { return text_; }

    operator std::vector<WideString>() const;  // NOLINT: a row reads as its list of texts
    bool operator==(const std::vector<WideString>& values) const;

   private:
    friend class TParamValues;
    const uint32_t* ends_ = nullptr;
    const char* text_ = nullptr;
    uint32_t cells_ = 0;
    bool plain_ = true;
  };

  TParamValues() = default;
  TParamValues(const Rows& rows);  // NOLINT: a table is written as its rows
  TParamValues& operator=(const Rows& rows);
  TParamValues(TParamValues&& other) noexcept { *this = std::move(other); }
  TParamValues& operator=(TParamValues&& other) noexcept;
  TParamValues(const TParamValues&) = delete;
  TParamValues& operator=(const TParamValues&) = delete;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  RowView operator[](size_t row) const { return rows_[row]; }
  RowView at(size_t row) const;

  // Appends a row of the given texts.
  void AppendRow(const WideString* values, size_t count);
  void push_back(const std::vector<WideString>& values) { AppendRow(values.data(), values.size()); }
  // Grows with rows of no values, as gathering the objects leaves them, or drops the last rows.
  void resize(size_t rows);
  // Room for this many rows (the rows' list only; the texts' blocks grow as they fill).
  void reserve(size_t rows) { rows_.reserve(rows); }
  // Forgets every row and gives the memory back.
  void clear();

  // Memory held for the values, in bytes.
  size_t BytesHeld() const;

  operator Rows() const;  // NOLINT: the table reads as its list of rows
  bool operator==(const Rows& rows) const;

 private:
  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    size_t size = 0;
  };
  char* Room(size_t bytes);

  std::vector<RowView> rows_;
  std::vector<Block> blocks_;
  char* free_ = nullptr;  // in the last block
  size_t left_ = 0;       // bytes from free_ to the end of the last block's usable part
};
