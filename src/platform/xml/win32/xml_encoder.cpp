#include "platform/xml/win32/xml_encoder.h"

namespace xml::msxml {

// The data of an XML declaration with its encoding named as given (added when it names none).
WideString WithEncoding(const WideString& data, const WideString& encoding) {
  const size_t key = data.find(u"encoding");
  if (key != WideString::npos) {
    size_t pos = data.find_first_not_of(u" \t\r\n", key + 8);
    if (pos != WideString::npos && data[pos] == u'=') pos = data.find_first_not_of(u" \t\r\n", pos + 1);
    if (pos != WideString::npos && (data[pos] == u'"' || data[pos] == u'\'')) {
      const size_t close = data.find(data[pos], pos + 1);
      if (close != WideString::npos)
        return data.substr(0, pos + 1) + encoding + data.substr(close);
    }
  }
  const size_t version = data.find(u"version");
  WideString out = data;
  size_t end = WideString::npos;
  if (version != WideString::npos) {
    const size_t open = data.find_first_of(u"\"'", version);
    if (open != WideString::npos) end = data.find(data[open], open + 1);
  }
  if (end == WideString::npos) return u"version=\"1.0\" encoding=\"" + encoding + u"\"";
  out.insert(end + 1, u" encoding=\"" + encoding + u"\"");
  return out;
}

// The value of the encoding pseudo-attribute in the data of an XML declaration, or empty.
WideString DeclaredEncoding(const WideString& data) {
  const size_t key = data.find(u"encoding");
  if (key == WideString::npos) return {};
  size_t pos = data.find_first_not_of(u" \t\r\n", key + 8);
  if (pos == WideString::npos || data[pos] != u'=') return {};
  pos = data.find_first_not_of(u" \t\r\n", pos + 1);
  if (pos == WideString::npos || (data[pos] != u'"' && data[pos] != u'\'')) return {};
  const size_t close = data.find(data[pos], pos + 1);
  if (close == WideString::npos) return {};
  return data.substr(pos + 1, close - pos - 1);
}

}  // namespace xml::msxml
