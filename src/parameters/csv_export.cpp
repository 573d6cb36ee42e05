// The CSV export: the values of the chosen parameters of every object, then the file.
//
// The file is UTF-8 without a byte-order mark, written as a text-mode stream would write it (a
// line feed reaches the disk as CR LF). The text is encoded here rather than through the C run
// time's wide output under a UTF-8 locale: our run time knows no UTF-8 locales, and its locale is
// state of the whole host process. Gathered values are kept as UTF-8 already (TParamValues):
// a row goes out as its stored bytes unless a line break or a lone surrogate asks for the
// encoder's rules.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/host_api.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "parameters/csv_export.h"
#include "platform/os/os.h"
#include "platform/os/replacing_file.h"

namespace {

constexpr const char16_t* kPleaseWait = u"Please Wait ...";

// A growable byte buffer that, unlike a string, does not zero what it is about to overwrite.
class ByteBuffer {
 public:
  char* Room(size_t bytes) {
    if (size_ + bytes > capacity_) {
      const size_t capacity = std::max(size_ + bytes, capacity_ * 2);
      auto grown = std::make_unique<char[]>(capacity);
      if (size_) std::memcpy(grown.get(), data_.get(), size_);
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    return data_.get() + size_;
  }
  void Commit(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  std::string_view View() const { return {data_.get(), size_}; }
  size_t Size() const { return size_; }
  void Clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Encodes UTF-16 text as UTF-8 into the buffer; a lone surrogate becomes U+FFFD.
class Utf8Sink {
 public:
  explicit Utf8Sink(ByteBuffer& out) : out_(out) {}

  // dropFirstCrLf: the first CR LF of the text is left out, and a surrogate pair that its
  // removal joins is one character.
  void Text(const char16_t* p, const char16_t* end, bool dropFirstCrLf) {
    // Room for the worst case of the whole text (3 bytes a unit; a LF takes 2) and its ';', so
    // the loop needs no checks.
    char* q = out_.Room(static_cast<size_t>(end - p) * 3 + 1);
    while (p != end) {
#if defined(__SSE2__)
      // Eight plain characters at a time (every unit below 0x80, none a CR or LF): most values
      // are numbers and ASCII names.
      while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i zero = _mm_setzero_si128();
        const __m128i ascii =
            _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'\r')),
                                            _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\n')));
        if (_mm_movemask_epi8(_mm_andnot_si128(breaks, ascii)) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(units, zero));
        p += 8;
        q += 8;
      }
      if (p == end) break;
#endif
      // Plain characters (ASCII but CR and LF), the usual content, go without further tests.
      if (*p < 0x80 && *p != u'\r' && *p != u'\n') {
        *q++ = static_cast<char>(*p++);
        continue;
      }
      const char16_t c = *p++;
      if (c < 0x80) {
        if (c == u'\r' && dropFirstCrLf && p != end && *p == u'\n') {
          ++p;
          dropFirstCrLf = false;
          continue;
        }
        if (c == u'\n') *q++ = '\r';  // text mode: the run time adds CR before LF
        *q++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *q++ = static_cast<char>(0xC0 | (c >> 6));
        *q++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        char16_t low = 0;
        if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
          low = *p++;
        } else if (c <= 0xDBFF && dropFirstCrLf && end - p >= 3 && p[0] == u'\r' &&
                   p[1] == u'\n' && p[2] >= 0xDC00 && p[2] <= 0xDFFF) {
          low = p[2];
          p += 3;
          dropFirstCrLf = false;
        }
        if (low) {
          const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00);
          *q++ = static_cast<char>(0xF0 | (cp >> 18));
          *q++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          *q++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          *q++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {  // a lone surrogate
          *q++ = static_cast<char>(0xEF);
          *q++ = static_cast<char>(0xBF);
          *q++ = static_cast<char>(0xBD);
        }
      } else {
        *q++ = static_cast<char>(0xE0 | (c >> 12));
        *q++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *q++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    *q++ = ';';
    out_.Commit(q);
  }

  // A field followed by its ';'.
  void Field(const WideString& value, bool dropFirstCrLf) {
    Text(value.data(), value.data() + value.size(), dropFirstCrLf);
  }

  void LineEnd() { Bytes("\r\n", 2); }

  void Line(const std::vector<WideString>& fields, bool dropFirstCrLf) {
    for (const WideString& field : fields) Field(field, dropFirstCrLf);
    LineEnd();
  }

  // A stored row of values, each losing its first CR LF.
  void Line(const TParamValues::RowView& row) {
    const size_t n = row.size();
    if (!row.Plain()) {
      for (size_t k = 0; k < n; ++k) Field(row[k], true);
      LineEnd();
      return;
    }
    // The stored bytes are the bytes to write: copied in whole pieces of 16, which may reach
    // past a value's end into bytes that the next value or the line end overwrites.
    constexpr size_t kPiece = TParamValues::kReadableAfter;
    const uint32_t* const ends = row.Ends();
    const char* const text = row.Text();
    const size_t bytes = n ? ends[n - 1] : 0;
    char* q = out_.Room(bytes + n + 2 + kPiece);
    uint32_t start = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint32_t end = ends[k];
      const size_t length = end - start;
      if (length <= kPiece) {
        std::memcpy(q, text + start, kPiece);
      } else {
        std::memcpy(q, text + start, length);
      }
      q += length;
      *q++ = ';';
      start = end;
    }
    *q++ = '\r';
    *q++ = '\n';
    out_.Commit(q);
  }

 private:
  void Bytes(const char* bytes, size_t n) {
    char* q = out_.Room(n);
    std::memcpy(q, bytes, n);
    out_.Commit(q + n);
  }
  ByteBuffer& out_;
};

// Whether a record's display name (name, then " (unit)" when the unit is not empty) equals
// column, without building the name. The lengths are the record's, measured once.
bool DisplayNameEquals(const WideString& column, const char16_t* name, size_t nameLength,
                       const char* unit, size_t unitLength) {
  const size_t total = nameLength + (unitLength ? unitLength + 3 : 0);
  if (column.size() != total) return false;
  // Equality only: a byte comparison, which unlike an ordering compare runs many units at once.
  if (std::memcmp(column.data(), name, nameLength * sizeof(char16_t)) != 0) return false;
  if (!unitLength) return true;
  const char16_t* p = column.data() + nameLength;
  if (p[0] != u' ' || p[1] != u'(' || p[total - nameLength - 1] != u')') return false;
  for (size_t k = 0; k < unitLength; ++k) {
    if (p[2 + k] != static_cast<char16_t>(static_cast<unsigned char>(unit[k]))) return false;
  }
  return true;
}

}  // namespace

void AppendCsvLine(std::string& out, const std::vector<WideString>& fields, bool dropFirstCrLf) {
  ByteBuffer buffer;
  Utf8Sink(buffer).Line(fields, dropFirstCrLf);
  out += buffer.View();
}

bool WriteParamsCsv(PluginRef handle, const std::vector<WideString>& columns,
                    const TParamValues& rows, const WideString& path,
                    const std::function<bool()>& stillCurrent) {
  os::ReplacingFile file;
  const auto warn = [&](const char16_t* tail) {
    const WideString text = u"The file\n" + path + tail;
    host::message_box(handle, u"Warning", text.c_str(), 48);
  };
  if (!file.Open(path)) {
    warn(u"\nis opened by another application!\nPlease, close the file and try again.");
    return false;
  }

  // Lines gather in a buffer that goes to the file whenever it holds enough to make one system
  // call worth it; memory stays bounded whatever the table's size.
  constexpr size_t kFlushAt = 1 << 18;
  ByteBuffer buffer;
  buffer.Room(kFlushAt + 65536);
  Utf8Sink sink(buffer);
  bool ok = true;
  sink.Line(columns, false);
  host::update_progress_bar(handle, 0, u"Saving Parameters to File", 0, nullptr);
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    sink.Line(rows[i]);
    if (buffer.Size() >= kFlushAt) {
      ok = ok && file.Write(buffer.View());
      buffer.Clear();
    }
    host::update_progress_bar(handle, Percent(i, n), nullptr, 0, nullptr);
    if (stillCurrent && !stillCurrent()) {
      file.Abandon();
      warn(u"\nwas not written: another model was loaded meanwhile; an earlier file of that name is kept.");
      return false;
    }
  }
  ok = ok && file.Write(buffer.View());
  if (!ok) {
    file.Abandon();
    warn(u"\ncould not be written completely; an earlier file of that name is kept.");
    return false;
  }
  if (!file.Commit()) {
    warn(u"\nis opened by another application!\nPlease, close the file and try again.");
    return false;
  }
  return true;
}

bool TProjectModel::GatherParamValues() {
  if (!ObjectsGathered || SelectedParams.empty()) return true;
  const uint64_t generation = ObjectsGeneration;
  host::update_progress_bar(PluginHandle, 0, u"Gathering Objects", 0, u"Gathering Parameters");
  int32_t outer = 0;
  // The list is copied: a host call may change the chosen parameters.
  const std::vector<WideString> params = SelectedParams;
  const size_t columns = params.size();
  const size_t n = ObjectIds.size();
  ParamValues.clear();
  ParamValues.reserve(n);
  // One object's values, replaced record by record, before they go into the table.
  std::vector<WideString> row(columns);
  std::vector<PropertyRecord> records;
  const char16_t separator = os::UserDecimalSeparator();
  for (size_t i = 0; i < n; ++i) {
    for (WideString& value : row) value.clear();
    GetObjectProperties(ObjectIds[i], records);
    const size_t m = records.size();
    for (size_t j = 0; j < m; ++j) {
      const PropertyRecord& record = records[j];
      if (record.Kind == 1) continue;
      if (record.Name) {
        // The first column of that name takes the value; a later record of it replaces it.
        const size_t nameLength = std::char_traits<char16_t>::length(record.Name);
        const size_t unitLength = record.Unit ? std::strlen(record.Unit) : 0;
        for (size_t k = 0; k < columns; ++k) {
          if (DisplayNameEquals(params[k], record.Name, nameLength, record.Unit,
                                unitLength)) {
            row[k] = ValueToText(record.ValueType, record.TextValue, record.NumberValue,
                                 separator);
            break;
          }
        }
      }
      host::update_progress_bar(PluginHandle, outer, nullptr, static_cast<int32_t>(j * 100 / m),
                                nullptr);
      if (generation != ObjectsGeneration) return false;
    }
    if (generation != ObjectsGeneration) return false;  // the list of objects went with it
    row[columns - 1] = ObjectMaterialsText(ObjectIds[i]);
    ParamValues.AppendRow(row.data(), columns);
    outer = Percent(i, n);
    host::update_progress_bar(PluginHandle, outer, nullptr, 0, nullptr);
    if (generation != ObjectsGeneration) return false;
  }
  return true;
}

void TProjectModel::ExportParamsCsv(const WideString& path) {
  host::show_progress_bar(PluginHandle, true, 1, kPleaseWait);
  const uint64_t generation = ObjectsGeneration;
  const bool gathered = GatherParamValues();
  host::show_progress_bar(PluginHandle, false, 1, kPleaseWait);
  if (!gathered) {
    const WideString text =
        u"The file\n" + path + u"\nwas not written: another model was loaded meanwhile; an earlier file of that name is kept.";
    host::message_box(PluginHandle, u"Warning", text.c_str(), 48);
    return;
  }
  host::show_progress_bar(PluginHandle, true, 0, kPleaseWait);
  const std::vector<WideString> columns = SelectedParams;
  WriteParamsCsv(PluginHandle, columns, ParamValues, path,
                 [&] { return generation == ObjectsGeneration; });
  host::show_progress_bar(PluginHandle, false, 0, kPleaseWait);
}
