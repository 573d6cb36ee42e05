/*
 * Keeps rows of texts as UTF-8 packed into large blocks. Each row is an array of uint32 end
 * offsets followed by its text, and a RowView points into that storage and decodes a value when it
 * is read. AppendRow asks Room for the worst-case size, encodes each value with Encode and records
 * where it ends. It then advances free_ by the bytes used, rounded up to uint32 alignment. Decode
 * reverses Encode, turning a stored four-byte sequence back into a surrogate pair and a lone
 * surrogate back into its single unit.
 */
#include "model/param_values.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Blocks are large enough that their allocation costs nothing against the values they hold, and
// small enough that a nearly empty last block wastes little.
constexpr size_t kBlockBytes = size_t{1} << 20;

// The UTF-8 of the units at q, a lone surrogate as a code point of its own (3 bytes a unit at
// most). plain is cleared when the text holds a CR, a LF or a lone surrogate.
char* Encode(const char16_t* p, const char16_t* end, char* q, bool& plain) {
#if defined(__SSE2__)
  // Collects CR and LF matches lane by lane across all batches, so plain is tested once at the end
  // instead of after every batch.
  __m128i breaks = _mm_setzero_si128();
#endif
  while (p != end) {
#if defined(__SSE2__)
    // Eight ASCII units at a time: most values are numbers and plain names.
    while (end - p >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i zero = _mm_setzero_si128();
      // A unit is ASCII when its bits from 0x80 upward are zero. Only when all eight lanes pass is
      // the movemask 0xFFFF; otherwise the scalar path takes over from p.
      const __m128i ascii =
          _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
      if (_mm_movemask_epi8(ascii) != 0xFFFF) break;
      breaks = _mm_or_si128(breaks, _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'\r')),
                                                 _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\n'))));
      // The pack cannot saturate because every unit is below 0x80, and storel writes exactly the
      // eight resulting bytes.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(units, zero));
      p += 8;
      q += 8;
    }
    // The vector loop may consume the whole text, and the scalar step below always reads one unit.
    if (p == end) break;
#endif
    const char16_t c = *p++;
    if (c < 0x80) {
      if (c == u'\r' || c == u'\n') plain = false;
      *q++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *q++ = static_cast<char>(0xC0 | (c >> 6));
      *q++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (*p++ - 0xDC00);
      *q++ = static_cast<char>(0xF0 | (cp >> 18));
      *q++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *q++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *q++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // A high surrogate at the very end of the text or without a following low one lands here, as
      // does a lone low surrogate. Either is written as three bytes, like any unit from U+0800 to
      // U+FFFF.
      if (c >= 0xD800 && c <= 0xDFFF) plain = false;
      *q++ = static_cast<char>(0xE0 | (c >> 12));
      *q++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *q++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
#if defined(__SSE2__)
  if (_mm_movemask_epi8(breaks)) plain = false;
#endif
  return q;
}

// The units of bytes that Encode wrote.
WideString Decode(std::string_view bytes) {
  WideString out;
  // Each byte yields at most one unit, so this size is enough.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p != end) {
    const unsigned c = *p;
    const ptrdiff_t left = end - p;
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      p += 1;
    } else if (c < 0xE0 && left >= 2) {
      // Non-ASCII leads below 0xE0 are the two-byte form that Encode writes for units 0x80 to
      // 0x7FF.
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
      p += 2;
    } else if (c < 0xF0 && left >= 3) {
      out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
      p += 3;
    } else if (left >= 4) {
      // Encode writes the four-byte form only for a surrogate pair, so it is split back into one:
      // 0x1F600 becomes D83D DE00.
      const char32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                          (p[3] & 0x3Fu);
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      p += 4;
    } else {
      break;  // cut short: never written so
    }
  }
  return out;
}

}  // namespace

// Decodes on every call, returning a new string each time.
WideString TParamValues::RowView::operator[](size_t column) const { return Decode(Bytes(column)); }

TParamValues::RowView::operator std::vector<WideString>() const {
  std::vector<WideString> values;
  values.reserve(cells_);
  for (size_t k = 0; k < cells_; ++k) values.push_back((*this)[k]);
  return values;
}

bool TParamValues::RowView::operator==(const std::vector<WideString>& values) const {
  if (values.size() != cells_) return false;
  for (size_t k = 0; k < cells_; ++k)
    if ((*this)[k] != values[k]) return false;
  return true;
}

TParamValues::TParamValues(const Rows& rows) { *this = rows; }

TParamValues& TParamValues::operator=(const Rows& rows) {
  clear();
  reserve(rows.size());
  for (const auto& row : rows) push_back(row);
  return *this;
}

TParamValues& TParamValues::operator=(TParamValues&& other) noexcept {
  if (this == &other) return *this;
  rows_ = std::move(other.rows_);
  blocks_ = std::move(other.blocks_);
  // free_ and left_ are cleared in other so it cannot write into blocks it no longer owns.
  free_ = std::exchange(other.free_, nullptr);
  left_ = std::exchange(other.left_, 0);
  other.clear();  // the rows and blocks a move may leave behind
  return *this;
}

TParamValues::RowView TParamValues::at(size_t row) const {
  // Only at checks the index; operator[] does not.
  if (row >= rows_.size()) throw std::out_of_range("row past the table");
  return rows_[row];
}

char* TParamValues::Room(size_t bytes) {
  if (bytes > left_) {
    // A row larger than a block gets a block of its own size. Whatever was left in the previous
    // block is abandoned, since allocation happens only from the last block.
    const size_t usable = std::max(kBlockBytes, bytes);
    Block block{std::unique_ptr<std::byte[]>(new std::byte[usable + kReadableAfter]),
                usable + kReadableAfter};
    // The bytes past the usable part are read, never written, by whole-piece copies.
    std::memset(block.bytes.get() + usable, 0, kReadableAfter);
    free_ = reinterpret_cast<char*>(block.bytes.get());
    left_ = usable;
    blocks_.push_back(std::move(block));
  }
  return free_;
}

void TParamValues::AppendRow(const WideString* values, size_t count) {
  constexpr size_t kMaxRowBytes = std::numeric_limits<uint32_t>::max();
  // An empty row takes nothing from the blocks; its view has null pointers and zero cells.
  if (count == 0) {
    rows_.emplace_back();
    return;
  }
  size_t units = 0;
  for (size_t k = 0; k < count; ++k) units += values[k].size();
  // The worst case of the encoding, the ends before the text and the rounding to the next
  // row's ends.
  const size_t worst = count * sizeof(uint32_t) + units * 3 + (alignof(uint32_t) - 1);
  // Checked before Room, so an oversized row allocates nothing. The limits keep every end offset
  // within uint32.
  if (count > kMaxRowBytes || units > kMaxRowBytes) throw std::length_error("row of values too long");
  // Worst case example: two values of 3 and 5 units need 8 + 24 + 3 = 35 bytes, so encoding can
  // never run past the block.
  char* const start = Room(worst);
  auto* const ends = reinterpret_cast<uint32_t*>(start);
  char* const text = start + count * sizeof(uint32_t);
  char* q = text;
  bool plain = true;
  for (size_t k = 0; k < count; ++k) {
    q = Encode(values[k].data(), values[k].data() + values[k].size(), q, plain);
    const auto end = static_cast<size_t>(q - text);
    if (end > kMaxRowBytes) throw std::length_error("row of values too long");
    ends[k] = static_cast<uint32_t>(end);
  }
  RowView row;
  row.ends_ = ends;
  row.text_ = text;
  row.cells_ = static_cast<uint32_t>(count);
  row.plain_ = plain;
  rows_.push_back(row);
  // Rounding up keeps the next row's ends array aligned: 8 bytes of ends plus 6 of text use 16.
  // The 3 bytes added in worst guarantee that left_ covers this.
  const size_t used = (static_cast<size_t>(q - start) + alignof(uint32_t) - 1) &
                      ~(alignof(uint32_t) - 1);
  free_ += used;
  left_ -= used;
}

// Added rows are empty views. Dropped rows leave their bytes in the blocks until clear.
void TParamValues::resize(size_t rows) { rows_.resize(rows); }

void TParamValues::clear() {
  rows_.clear();
  // shrink_to_fit is what actually returns the lists' memory.
  rows_.shrink_to_fit();
  blocks_.clear();
  blocks_.shrink_to_fit();
  free_ = nullptr;
  left_ = 0;
}

size_t TParamValues::BytesHeld() const {
  // Counts the capacities of both lists plus each block's full size, including its readable tail.
  size_t bytes = rows_.capacity() * sizeof(RowView) + blocks_.capacity() * sizeof(Block);
  for (const Block& block : blocks_) bytes += block.size;
  return bytes;
}

TParamValues::operator Rows() const {
  Rows rows;
  rows.reserve(rows_.size());
  for (const RowView& row : rows_) rows.push_back(row);
  return rows;
}

bool TParamValues::operator==(const Rows& rows) const {
  if (rows.size() != rows_.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i)
    if (!(rows_[i] == rows[i])) return false;
  return true;
}
