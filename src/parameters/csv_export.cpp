// The CSV export: the values of the chosen parameters of every object, then the file.
//
// The file is UTF-8 without a byte-order mark, written as a text-mode stream would write it (a
// line feed reaches the disk as CR LF). The text is encoded here rather than through the C run
// time's wide output under a UTF-8 locale: our run time knows no UTF-8 locales, and its locale is
// state of the whole host process.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "model/project_model.h"
#include "model/text_helpers.h"
#include "parameters/csv_export.h"
#include "platform/os/replacing_file.h"

namespace {

constexpr const char16_t* kPleaseWait = u"Please Wait ...";

// Encodes UTF-16 text as UTF-8 into a buffer; a lone surrogate becomes U+FFFD.
class Utf8Sink {
 public:
  explicit Utf8Sink(std::string& out) : out_(out) {}

  void Text(const char16_t* p, const char16_t* end) {
    // Room for the worst case of the whole text, so the loop needs no checks.
    const size_t at = out_.size();
    out_.resize(at + static_cast<size_t>(end - p) * 3);
    char* q = out_.data() + at;
    while (p != end) {
      const char16_t c = *p++;
      if (c < 0x80) {
        if (c == u'\n') *q++ = '\r';  // text mode: the run time adds CR before LF
        // The CR needs a byte of its own; a lone LF is one of three reserved, so the room holds.
        *q++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *q++ = static_cast<char>(0xC0 | (c >> 6));
        *q++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c >= 0xD800 && c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (*p++ - 0xDC00);
        *q++ = static_cast<char>(0xF0 | (cp >> 18));
        *q++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *q++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *q++ = static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        const char16_t u = (c >= 0xD800 && c <= 0xDFFF) ? char16_t{0xFFFD} : c;
        *q++ = static_cast<char>(0xE0 | (u >> 12));
        *q++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *q++ = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    out_.resize(static_cast<size_t>(q - out_.data()));
  }

  // A field with its first CR LF removed; the parts around it are encoded as one text, so a
  // surrogate pair that the removal joins stays one character.
  void Field(const WideString& value, bool dropFirstCrLf) {
    const size_t crlf = dropFirstCrLf ? value.find(u"\r\n") : WideString::npos;
    if (crlf == WideString::npos) {
      Text(value.data(), value.data() + value.size());
    } else {
      WideString joined = value;
      joined.erase(crlf, 2);
      Text(joined.data(), joined.data() + joined.size());
    }
    out_.push_back(';');
  }

  void LineEnd() { out_.append("\r\n", 2); }

 private:
  std::string& out_;
};

// Whether a record's display name (name, then " (unit)" when the unit is not empty) equals
// column, without building the name.
bool DisplayNameEquals(const WideString& column, const char16_t* name, const char* unit) {
  const size_t nameLength = std::char_traits<char16_t>::length(name);
  const size_t unitLength = unit ? std::strlen(unit) : 0;
  const size_t total = nameLength + (unitLength ? unitLength + 3 : 0);
  if (column.size() != total) return false;
  if (column.compare(0, nameLength, name, nameLength) != 0) return false;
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
  Utf8Sink sink(out);
  for (const WideString& field : fields) sink.Field(field, dropFirstCrLf);
  sink.LineEnd();
}

bool WriteParamsCsv(PluginRef handle, const std::vector<WideString>& columns,
                    const std::vector<std::vector<WideString>>& rows, const WideString& path) {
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
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  bool ok = true;
  AppendCsvLine(buffer, columns, false);
  host::update_progress_bar(handle, 0, u"Saving Parameters to File", 0, nullptr);
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    AppendCsvLine(buffer, rows[i], true);
    if (buffer.size() >= kFlushAt) {
      ok = ok && file.Write(buffer);
      buffer.clear();
    }
    host::update_progress_bar(handle, Percent(i, n), nullptr, 0, nullptr);
  }
  ok = ok && file.Write(buffer);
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

void TProjectModel::GatherParamValues() {
  if (!ObjectsGathered || SelectedParams.empty()) return;
  host::update_progress_bar(PluginHandle, 0, u"Gathering Objects", 0, u"Gathering Parameters");
  int32_t outer = 0;
  const size_t columns = SelectedParams.size();
  const size_t n = ObjectIds.size();
  ParamValues.resize(n);
  std::vector<PropertyRecord> records;
  for (size_t i = 0; i < n; ++i) {
    std::vector<WideString>& row = ParamValues[i];
    row.assign(columns, WideString());
    GetObjectProperties(ObjectIds[i], records);
    const size_t m = records.size();
    for (size_t j = 0; j < m; ++j) {
      const PropertyRecord& record = records[j];
      if (record.Kind == 1) continue;
      if (record.Name) {
        // The first column of that name takes the value; a later record of it replaces it.
        for (size_t k = 0; k < columns; ++k) {
          if (DisplayNameEquals(SelectedParams[k], record.Name, record.Unit)) {
            row[k] = ValueToText(record.ValueType, record.TextValue, record.NumberValue);
            break;
          }
        }
      }
      host::update_progress_bar(PluginHandle, outer, nullptr, static_cast<int32_t>(j * 100 / m),
                                nullptr);
    }
    row[columns - 1] = ObjectMaterialsText(ObjectIds[i]);
    outer = Percent(i, n);
    host::update_progress_bar(PluginHandle, outer, nullptr, 0, nullptr);
  }
}

void TProjectModel::ExportParamsCsv(const WideString& path) {
  host::show_progress_bar(PluginHandle, true, 1, kPleaseWait);
  GatherParamValues();
  host::show_progress_bar(PluginHandle, false, 1, kPleaseWait);
  host::show_progress_bar(PluginHandle, true, 0, kPleaseWait);
  WriteParamsCsv(PluginHandle, SelectedParams, ParamValues, path);
  host::show_progress_bar(PluginHandle, false, 0, kPleaseWait);
}
