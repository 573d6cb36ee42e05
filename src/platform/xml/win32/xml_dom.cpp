// XmlDocument / XmlElement over the MSXML DOM (6.0, else 3.0) through COM.
//
// Lifetime: the document interface sits in a Tree shared by the XmlDocument and every element
// handle. Deactivate (or a new Load) drops it and leaves the Tree empty, so old handles behave
// as the empty element; the element interfaces they still hold keep MSXML's own nodes valid
// until they are released.
//
// Files are read and written as bytes by the os layer (any path, atomic replace). MSXML parses
// them from a byte array and decodes the declared encoding itself. Saving is ours: not every
// MSXML encodes its output in the declared encoding (Wine's writes UTF-8 under any
// declaration), so the tree is written out as UTF-16 here and encoded into the code page that
// save_encodings.h chooses, characters outside it as character references, and parsed again
// before the target is replaced.
// Files are untrusted: no external resources, no DTD (a DOCTYPE is refused), bounded nesting
// and value sizes, no limit on the file's size.
#include <ole2.h>
#include <oleauto.h>
#include <shlwapi.h>
#include <windows.h>

#include <msxml2.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "platform/xml/input_limits.h"
#include "platform/xml/save_encodings.h"
#include "platform/xml/xml.h"

namespace {

// Not every SDK declares these.
constexpr CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
constexpr IID kIidDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
constexpr IID kIidElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Owns one reference to a COM interface.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() { Reset(); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const WideString& text)
      : b_(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                               static_cast<UINT>(text.size()))) {}
  ~Bstr() { ::SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return b_; }

 private:
  BSTR b_;
};

struct Variant {
  VARIANT v;
  Variant() { ::VariantInit(&v); }
  ~Variant() { ::VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

// Takes ownership of a BSTR, freed also when the copy of it throws.
WideString TakeBstr(BSTR b) {
  struct Owned {
    BSTR b;
    ~Owned() { ::SysFreeString(b); }
  } owned{b};
  return b ? WideString(reinterpret_cast<const char16_t*>(b), ::SysStringLen(b)) : WideString();
}

WideString VariantText(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return WideString(reinterpret_cast<const char16_t*>(v.bstrVal), ::SysStringLen(v.bstrVal));
}

// The plug-in runs on the host's user-interface thread, which normally has COM already; a
// thread without it gets an apartment for the rest of its life.
void EnsureCom() {
  thread_local bool initialised = false;
  if (initialised) return;
  initialised = true;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // S_FALSE / RPC_E_CHANGED_MODE are fine
}

void SetProperty(IXMLDOMDocument2* doc, const WideString& name, VARIANT value) {
  doc->setProperty(Bstr(name).Get(), value);  // older parsers lack some; they keep defaults
}

Com<IXMLDOMDocument2> CreateDocument() {
  EnsureCom();
  Com<IXMLDOMDocument2> doc;
  for (const CLSID* clsid : {&kDomDocument60, &kDomDocument30}) {
    if (SUCCEEDED(::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, kIidDocument2,
                                     doc.PutVoid())) &&
        doc)
      break;
  }
  if (!doc) return {};
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  doc->put_preserveWhiteSpace(VARIANT_TRUE);  // a rewritten file keeps its layout
  VARIANT on, off, depth, size;
  on.vt = off.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  off.boolVal = VARIANT_FALSE;
  depth.vt = size.vt = VT_I4;
  depth.lVal = xml::detail::kMaxElementDepth;
  size.lVal = 0;  // kilobytes; 0 is no limit: the size of a schedule is no reason to refuse it
  SetProperty(doc.Get(), u"ProhibitDTD", on);  // so no entity is declared and nothing expands
  SetProperty(doc.Get(), u"ResolveExternals", off);
  SetProperty(doc.Get(), u"AllowDocumentFunction", off);
  SetProperty(doc.Get(), u"AllowXsltScript", off);
  SetProperty(doc.Get(), u"MaxElementDepth", depth);
  SetProperty(doc.Get(), u"MaxXMLSize", size);
  SetProperty(doc.Get(), u"NewParser", on);
  return doc;
}

// A parsed document is usable when it has a root and no DOCTYPE (which parsers that do not
// know ProhibitDTD let through).
bool Usable(IXMLDOMDocument2* doc) {
  Com<IXMLDOMDocumentType> doctype;
  if (SUCCEEDED(doc->get_doctype(doctype.Put())) && doctype) return false;
  Com<IXMLDOMElement> root;
  return SUCCEEDED(doc->get_documentElement(root.Put())) && root;
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  if (FAILED(node->get_nodeType(&type))) return NODE_INVALID;
  return type;
}

// Calls f for each child node in order while it returns true.
template <class F>
void ForEachChild(IXMLDOMNode* parent, F&& f) {
  Com<IXMLDOMNode> child;
  if (FAILED(parent->get_firstChild(child.Put()))) return;
  while (child) {
    if (!f(child)) return;
    Com<IXMLDOMNode> next;
    if (FAILED(child->get_nextSibling(next.Put()))) return;
    child = std::move(next);
  }
}

void AppendText(IXMLDOMNode* node, WideString& out) {
  ForEachChild(node, [&](const Com<IXMLDOMNode>& child) {
    switch (TypeOf(child.Get())) {
      case NODE_TEXT:
      case NODE_CDATA_SECTION: {
        Variant value;
        if (SUCCEEDED(child->get_nodeValue(&value.v))) out += VariantText(value.v);
        break;
      }
      case NODE_ELEMENT:
      case NODE_ENTITY_REFERENCE:
        AppendText(child.Get(), out);
        break;
      default:
        break;
    }
    return true;
  });
}

// An XML name. Checked here because not every MSXML refuses a bad one, and a bad name makes
// the saved file unreadable.
bool ValidName(const WideString& name) {
  const auto startChar = [](char16_t c) {
    return c == u':' || c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C ||
           c == 0x200D || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
           (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
  };
  const auto nameChar = [&](char16_t c) {
    return startChar(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
  };
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      ++i;  // a character beyond the BMP
      continue;
    }
    if (!(i == 0 ? startChar(c) : nameChar(c))) return false;
  }
  return true;
}

Com<IXMLDOMElement> AsElement(const Com<IXMLDOMNode>& node) {
  Com<IXMLDOMElement> element;
  if (node) node->QueryInterface(kIidElement, element.PutVoid());
  return element;
}


// ---- saving: the encoding of the output ----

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

class Encoder {
 public:
  explicit Encoder(UINT codePage) : codePage_(codePage) {}
  bool Unicode() const {
    return codePage_ == CP_UTF8 || codePage_ == xml::detail::kUtf16LeCodePage ||
           codePage_ == xml::detail::kUtf16BeCodePage;
  }

  // Whether the code units (one character, or a surrogate pair) have bytes in the code page.
  bool CanEncode(const char16_t* units, int count) {
    if (Unicode()) return true;
    if (count == 1) {
      signed char& known = cache_[units[0]];
      if (known < 0) known = Convert(units, count, nullptr) ? 1 : 0;
      return known == 1;
    }
    return Convert(units, count, nullptr);
  }

  bool Encode(const WideString& text, std::string& bytes) {
    if (codePage_ == CP_UTF8) {
      bytes = os::WideToUtf8(text);
      return true;
    }
    if (codePage_ == xml::detail::kUtf16LeCodePage || codePage_ == xml::detail::kUtf16BeCodePage) {
      // UTF-16 is read back by its byte order mark.
      const bool big = codePage_ == xml::detail::kUtf16BeCodePage;
      bytes.reserve(2 + 2 * text.size());
      bytes = big ? "\xFE\xFF" : "\xFF\xFE";
      for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
      }
      return true;
    }
    if (text.size() > static_cast<size_t>(INT_MAX / 4)) return false;
    return Convert(reinterpret_cast<const char16_t*>(text.data()), static_cast<int>(text.size()),
                   &bytes);
  }

 private:
  // Strict conversion: false when a character would become a substitute.
  bool Convert(const char16_t* units, int count, std::string* out) {
    const auto* wide = reinterpret_cast<const wchar_t*>(units);
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultPointer = &usedDefault;
    int size = ::WideCharToMultiByte(codePage_, flags, wide, count, nullptr, 0, nullptr, usedDefaultPointer);
    if (size == 0 && (::GetLastError() == ERROR_INVALID_FLAGS || ::GetLastError() == ERROR_INVALID_PARAMETER)) {
      // Code pages such as UTF-7 and GB18030 take neither the flag nor the question.
      flags = 0;
      usedDefaultPointer = nullptr;
      size = ::WideCharToMultiByte(codePage_, flags, wide, count, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0 || usedDefault) return false;
    if (!out) return true;
    out->assign(static_cast<size_t>(size), '\0');
    return ::WideCharToMultiByte(codePage_, flags, wide, count, out->data(), size, nullptr,
                                 usedDefaultPointer) == size &&
           !usedDefault;
  }

  UINT codePage_;
  std::vector<signed char> cache_ = std::vector<signed char>(65536, -1);
};

// ---- saving: the document as text ----

class Writer {
 public:
  // With a label, the XML declaration names that encoding instead of its own.
  Writer(Encoder& encoder, const WideString* label) : encoder_(encoder), label_(label) {}

  bool Document(IXMLDOMDocument2* doc) {
    ForEachChild(doc, [&](const Com<IXMLDOMNode>& child) {
      const DOMNodeType type = TypeOf(child.Get());
      if (type == NODE_TEXT) return true;  // no text lives outside the root
      Node(child.Get(), type);
      out_ += u'\n';
      return ok_;
    });
    return ok_;
  }
  const WideString& Text() const { return out_; }

 private:
  static WideString NameOf(IXMLDOMNode* node) {
    BSTR name = nullptr;
    return SUCCEEDED(node->get_nodeName(&name)) ? TakeBstr(name) : WideString();
  }
  static WideString ValueOf(IXMLDOMNode* node) {
    Variant value;
    return SUCCEEDED(node->get_nodeValue(&value.v)) ? VariantText(value.v) : WideString();
  }

  void Node(IXMLDOMNode* node, DOMNodeType type) {
    switch (type) {
      case NODE_ELEMENT: {
        const WideString name = NameOf(node);
        out_ += u'<';
        Verbatim(name);
        Com<IXMLDOMNamedNodeMap> attributes;
        long count = 0;
        if (SUCCEEDED(node->get_attributes(attributes.Put())) && attributes &&
            SUCCEEDED(attributes->get_length(&count))) {
          for (long i = 0; i < count; ++i) {
            Com<IXMLDOMNode> attribute;
            if (FAILED(attributes->get_item(i, attribute.Put())) || !attribute) continue;
            out_ += u' ';
            Verbatim(NameOf(attribute.Get()));
            out_ += u"=\"";
            Escaped(ValueOf(attribute.Get()), true);
            out_ += u'"';
          }
        }
        Com<IXMLDOMNode> first;
        if (FAILED(node->get_firstChild(first.Put())) || !first) {
          out_ += u"/>";
          return;
        }
        out_ += u'>';
        Children(node);
        out_ += u"</";
        Verbatim(name);
        out_ += u'>';
        return;
      }
      case NODE_TEXT:
        Escaped(ValueOf(node), false);
        return;
      case NODE_CDATA_SECTION: {
        const WideString data = ValueOf(node);
        if (!Encodable(data)) {
          Escaped(data, false);  // a section cannot hold references: plain text reads the same
          return;
        }
        out_ += u"<![CDATA[";
        for (size_t from = 0;;) {
          const size_t end = data.find(u"]]>", from);
          if (end == WideString::npos) {
            out_.append(data, from);
            break;
          }
          out_.append(data, from, end + 2 - from).append(u"]]><![CDATA[>");
          from = end + 3;
        }
        out_ += u"]]>";
        return;
      }
      case NODE_COMMENT:
        out_ += u"<!--";
        Verbatim(ValueOf(node));
        out_ += u"-->";
        return;
      case NODE_PROCESSING_INSTRUCTION: {
        out_ += u"<?";
        const WideString name = NameOf(node);
        Verbatim(name);
        WideString data = ValueOf(node);
        if (label_ && name == u"xml") data = WithEncoding(data, *label_);
        if (!data.empty()) {
          out_ += u' ';
          Verbatim(data);
        }
        out_ += u"?>";
        return;
      }
      case NODE_ENTITY_REFERENCE:
        Children(node);
        return;
      case NODE_DOCUMENT_TYPE:
        ok_ = false;  // never loaded; refuse rather than drop it
        return;
      default:
        return;
    }
  }

  void Children(IXMLDOMNode* node) {
    ForEachChild(node, [&](const Com<IXMLDOMNode>& child) {
      Node(child.Get(), TypeOf(child.Get()));
      return ok_;
    });
  }

  // Length of the character at i: a surrogate pair counts as one.
  static size_t CharLength(const WideString& text, size_t i) {
    return (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
               ? 2
               : 1;
  }

  bool Encodable(const WideString& text) {
    for (size_t i = 0; i < text.size();) {
      const size_t n = CharLength(text, i);
      if (text[i] >= 0x80 && !encoder_.CanEncode(&text[i], static_cast<int>(n))) return false;
      i += n;
    }
    return true;
  }

  // Names, comments and instructions cannot hold references: a character the encoding lacks
  // makes the save fail rather than change the text.
  void Verbatim(const WideString& text) {
    if (!Encodable(text)) ok_ = false;
    out_ += text;
  }

  void Reference(uint32_t code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "&#x%X;", static_cast<unsigned>(code));
    for (const char* p = buffer; *p; ++p) out_ += static_cast<char16_t>(*p);
  }

  void Escaped(const WideString& text, bool attribute) {
    for (size_t i = 0; i < text.size();) {
      const char16_t c = text[i];
      const size_t n = CharLength(text, i);
      switch (c) {
        case u'&': out_ += u"&amp;"; break;
        case u'<': out_ += u"&lt;"; break;
        case u'>': out_ += u"&gt;"; break;
        case u'"': out_ += attribute ? u"&quot;" : u"\""; break;
        case u'\r': out_ += u"&#xD;"; break;  // kept through the parser's line-end folding
        case u'\n':
        case u'\t':
          if (attribute)
            Reference(c);  // kept through attribute value normalisation
          else
            out_ += c;
          break;
        default:
          if (c < 0x80 || encoder_.CanEncode(&text[i], static_cast<int>(n)))
            out_.append(text, i, n);
          else if (n == 2)
            Reference(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
          else
            Reference(c);
      }
      i += n;
    }
  }

  Encoder& encoder_;
  const WideString* label_;
  WideString out_;
  bool ok_ = true;
};

// The encoding named by the document's XML declaration; empty without one.
WideString DeclaredEncodingOf(IXMLDOMDocument2* doc) {
  WideString encoding;
  ForEachChild(doc, [&](const Com<IXMLDOMNode>& child) {
    if (TypeOf(child.Get()) != NODE_PROCESSING_INSTRUCTION) return true;
    BSTR name = nullptr;
    if (FAILED(child->get_nodeName(&name)) || TakeBstr(name) != u"xml") return false;
    Variant data;
    if (SUCCEEDED(child->get_nodeValue(&data.v))) encoding = DeclaredEncoding(VariantText(data.v));
    return false;
  });
  return encoding;
}

// ---- loading past Wine's size limit: the document built from SAX events ----
//
// Wine's MSXML hands a document held in memory to its libxml2 as one buffer, without the
// huge-input option: whatever MaxXMLSize says, libxml2's 10,000,000-byte lookahead limit stops
// the load of most larger files (a long value with that much after it is enough, and every
// long schedule has its day-value lists). Its SAX reader feeds a stream to libxml2 in small
// chunks and meets no such limit. So a larger document that the DOM refused is read again
// through SAX and built node by node into a fresh DOM document with the same settings: the
// tree a DOM load gives. Windows' own MSXML 6 loads such files itself and never comes here.
// A save comes here too when it parses what it wrote.

constexpr size_t kDomBufferLimit = 10'000'000;

constexpr CLSID kSaxReader60 = {0x88d96a0c, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr IID kIidSaxReader = {0xa4f96ed0, 0xf829, 0x476e, {0x81, 0xc0, 0xcd, 0xc7, 0xbd, 0x2a, 0x08, 0x02}};
constexpr IID kIidContentHandler = {0x1545cdfa, 0x9e4e, 0x4497, {0xa8, 0xa4, 0x2b, 0xf7, 0xd0, 0x11, 0x2c, 0x44}};
constexpr IID kIidLexicalHandler = {0x7f85d5f5, 0x47a8, 0x4497, {0xbd, 0xa5, 0x84, 0xba, 0x04, 0x81, 0x9e, 0xa6}};
constexpr IID kIidErrorHandler = {0xa60511c4, 0xccf5, 0x479e, {0x98, 0xa3, 0xdc, 0x8d, 0xc5, 0x45, 0xb7, 0xd0}};
constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidSequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
constexpr IID kIidStream = {0x0000000c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A read-only stream over bytes that the caller keeps alive while the reader parses.
class ByteStream final : public IStream {
 public:
  ByteStream(const char* data, size_t size) : data_(data), size_(size) {}
  // After the parse: a reader that kept a reference reads nothing more.
  void Detach() { data_ = nullptr, size_ = 0, position_ = 0; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (!::IsEqualIID(iid, kIidUnknown) && !::IsEqualIID(iid, kIidSequentialStream) &&
        !::IsEqualIID(iid, kIidStream)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
    if (!buffer) return STG_E_INVALIDPOINTER;
    const size_t left = size_ - position_;
    const ULONG n = count < left ? count : static_cast<ULONG>(left);
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    if (read) *read = n;
    return n < count ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<LONGLONG>(position_);
    else if (origin == STREAM_SEEK_END) base = static_cast<LONGLONG>(size_);
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    const LONGLONG target = base + move.QuadPart;
    if (target < 0 || static_cast<ULONGLONG>(target) > size_) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<size_t>(target);
    if (now) now->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~ByteStream() = default;
  const char* data_;
  size_t size_;
  size_t position_ = 0;
  LONG references_ = 1;
};

// The file's code units as the markup scans below see them: bytes, or UTF-16 units after a
// byte order mark or as the first bytes show (the XML recommendation's detection appendix).
// Markup is ASCII, so in one- and two-byte encodings it is found unit by unit: no multi-byte
// character of the encodings Windows writes holds the bytes of '<', '>', '-' or '?'.
class Units {
 public:
  explicit Units(const std::string& bytes) : bytes_(bytes) {
    const auto b = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    if (b(0) == 0 && b(1) == '<' && b(2) == 0 && b(3) == '?') {
      unit_ = 2, big_ = true;
    } else if (b(0) == 0 || (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0)) {
      readable_ = false;  // UTF-32 and other four-byte forms
    } else if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
      start_ = 3;
    } else if (b(0) == 0xFF && b(1) == 0xFE) {
      start_ = 2, unit_ = 2;
    } else if (b(0) == 0xFE && b(1) == 0xFF) {
      start_ = 2, unit_ = 2, big_ = true;
    } else if (b(0) == '<' && b(1) == 0 && b(2) == '?' && b(3) == 0) {
      unit_ = 2;
    }
    size_ = readable_ ? (bytes.size() - start_) / unit_ : 0;
  }
  bool Wide() const { return unit_ == 2; }
  size_t Size() const { return size_; }
  char16_t operator[](size_t k) const {
    const size_t i = start_ + k * unit_;
    const auto b = [&](size_t at) { return static_cast<char16_t>(static_cast<unsigned char>(bytes_[at])); };
    if (unit_ == 1) return b(i);
    return big_ ? static_cast<char16_t>(b(i) << 8 | b(i + 1)) : static_cast<char16_t>(b(i + 1) << 8 | b(i));
  }
  bool StartsWith(size_t k, std::u16string_view text) const {
    if (k > size_ || text.size() > size_ - k) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if ((*this)[k + i] != text[i]) return false;
    return true;
  }
  // The first unit at or after k that is c; npos when there is none.
  size_t Find(size_t k, char16_t c) const {
    if (unit_ == 1) {
      if (k >= size_) return WideString::npos;
      const void* hit = std::memchr(bytes_.data() + start_ + k, c, size_ - k);
      return hit ? static_cast<size_t>(static_cast<const char*>(hit) - bytes_.data()) - start_ : WideString::npos;
    }
    for (; k < size_; ++k)
      if ((*this)[k] == c) return k;
    return WideString::npos;
  }
  // Just past the first text at or after k; npos when there is none.
  size_t After(size_t k, std::u16string_view text) const {
    for (; (k = Find(k, text[0])) != WideString::npos; ++k)
      if (StartsWith(k, text)) return k + text.size();
    return WideString::npos;
  }

 private:
  const std::string& bytes_;
  size_t start_ = 0, unit_ = 1, size_ = 0;
  bool big_ = false, readable_ = true;
};

bool XmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// What precedes the root element. Wine's SAX reader reports neither the XML declaration (a
// save takes the encoding from it) nor processing instructions, so both are read here from
// the bytes; comments come from the reader, in the same order.
struct Prolog {
  struct Item {
    bool comment = false;
    WideString target, data;  // of an instruction
  };
  WideString declaration;  // its data; empty without one
  std::vector<Item> items;
  size_t root = 0;  // the unit where the root element starts
};

// The instruction whose "<?" is at k; false when it does not end or, in a byte encoding, holds
// more than ASCII (the encoding is the parser's to apply). next is the unit after it.
bool ReadInstruction(const Units& units, size_t k, WideString& target, WideString& data, size_t& next) {
  next = units.After(k + 2, u"?>");
  if (next == WideString::npos) return false;
  const size_t end = next - 2;
  size_t i = k + 2;
  for (; i < end && !XmlSpace(units[i]); ++i) target += units[i];
  while (i < end && XmlSpace(units[i])) ++i;
  for (; i < end; ++i) data += units[i];
  if (!units.Wide())
    for (char16_t c : target + data)
      if (c >= 0x80) return false;
  return true;
}

// False for a DOCTYPE (refused before any of it is parsed), a prolog that does not end and
// one that cannot be read so.
bool ReadProlog(const Units& units, Prolog& prolog) {
  size_t k = 0;
  if (units.StartsWith(0, u"<?xml") && units.Size() > 5 && XmlSpace(units[5])) {
    WideString target;
    if (!ReadInstruction(units, 0, target, prolog.declaration, k)) return false;
    while (!prolog.declaration.empty() && XmlSpace(prolog.declaration.back())) prolog.declaration.pop_back();
  }
  for (;;) {
    while (k < units.Size() && XmlSpace(units[k])) ++k;
    if (units.StartsWith(k, u"<!--")) {
      prolog.items.push_back({true, {}, {}});
      k = units.After(k + 4, u"-->");
      if (k == WideString::npos) return false;
    } else if (units.StartsWith(k, u"<?")) {
      Prolog::Item item;
      if (!ReadInstruction(units, k, item.target, item.data, k)) return false;
      prolog.items.push_back(std::move(item));
    } else if (units.StartsWith(k, u"<") && !units.StartsWith(k, u"<!")) {
      prolog.root = k;
      return true;
    } else {
      return false;  // a DOCTYPE, or no root element
    }
  }
}

// Whether an instruction follows the root element's start: in content or after the root.
// Only comments and sections can hold a "<?" that is none; a value cannot hold a '<'. (A
// section's end misread in a double-byte encoding can at worst refuse the file.)
bool InstructionAfter(const Units& units, size_t k) {
  while ((k = units.Find(k, u'<')) != WideString::npos) {
    if (units.StartsWith(k, u"<?")) return true;
    if (units.StartsWith(k, u"<!--"))
      k = units.After(k + 4, u"-->");
    else if (units.StartsWith(k, u"<![CDATA["))
      k = units.After(k + 9, u"]]>");
    else
      ++k;
    if (k == WideString::npos) return false;  // unterminated: the parser refuses it
  }
  return false;
}

// Builds the document from the reader's events and the prolog read from the bytes, node by
// node in document order. Every callback answers with a failure rather than let anything
// escape; the first failure stops the parse and the document is dropped.
class SaxBuilder final : public ISAXContentHandler, public ISAXLexicalHandler, public ISAXErrorHandler {
 public:
  SaxBuilder(IXMLDOMDocument2* doc, const Prolog& prolog) : doc_(doc), prolog_(prolog) {}
  bool Complete() const { return ok_ && rooted_ && open_.empty(); }

  // Lives on the stack of the parse, longer than the reader that refers to it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (::IsEqualIID(iid, kIidUnknown) || ::IsEqualIID(iid, kIidContentHandler))
      *out = static_cast<ISAXContentHandler*>(this);
    else if (::IsEqualIID(iid, kIidLexicalHandler))
      *out = static_cast<ISAXLexicalHandler*>(this);
    else if (::IsEqualIID(iid, kIidErrorHandler))
      *out = static_cast<ISAXErrorHandler*>(this);
    else
      *out = nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // ISAXContentHandler
  HRESULT STDMETHODCALLTYPE putDocumentLocator(ISAXLocator*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE startDocument() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE endDocument() override {
    return Guard([&] { return Flush(); });
  }
  HRESULT STDMETHODCALLTYPE startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override {
    return S_OK;  // the declarations come as attributes
  }
  HRESULT STDMETHODCALLTYPE endPrefixMapping(const wchar_t*, int) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE startElement(const wchar_t* uri, int uriLength, const wchar_t*, int,
                                         const wchar_t* name, int nameLength,
                                         ISAXAttributes* attributes) override {
    return Guard([&] {
      if (!Flush() || open_.size() >= static_cast<size_t>(xml::detail::kMaxElementDepth) ||
          (open_.empty() && rooted_) || (!rooted_ && !PrologInstructions()))
        return false;
      // A prefixed name is made in its namespace: without it Wine's DOM declares the prefix
      // empty, which no save can write. Such an element carries its declaration itself.
      const WideString qualified = Text(name, nameLength);
      const size_t colon = qualified.find(u':');
      const WideString prefix = colon == WideString::npos ? WideString() : qualified.substr(0, colon);
      const WideString space = Text(uri, uriLength);
      Com<IXMLDOMElement> plain;
      Com<IXMLDOMNode> spaced;
      IXMLDOMNode* created = nullptr;
      if (prefix.empty()) {
        if (SUCCEEDED(doc_->createElement(Bstr(qualified).Get(), plain.Put()))) created = plain.Get();
      } else {
        VARIANT type;
        type.vt = VT_I4;
        type.lVal = NODE_ELEMENT;
        if (SUCCEEDED(doc_->createNode(type, Bstr(qualified).Get(), Bstr(space).Get(), spaced.Put())))
          created = spaced.Get();
      }
      if (!created) return false;
      // In the tree before its attributes, so that a prefix finds its declaration above.
      Com<IXMLDOMNode> added = Append(created);
      Com<IXMLDOMElement> element = AsElement(added);
      const WideString own = prefix.empty() ? WideString() : u"xmlns:" + prefix;
      if (!element || !SetAttributes(element.Get(), attributes, own, space)) return false;
      open_.push_back(std::move(added));
      rooted_ = true;
      return true;
    });
  }
  HRESULT STDMETHODCALLTYPE endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int) override {
    return Guard([&] {
      if (!Flush() || open_.empty()) return false;
      open_.pop_back();
      return true;
    });
  }
  HRESULT STDMETHODCALLTYPE characters(const wchar_t* chars, int length) override {
    return Guard([&] { return Characters(chars, length); });
  }
  HRESULT STDMETHODCALLTYPE ignorableWhitespace(const wchar_t* chars, int length) override {
    return Guard([&] { return Characters(chars, length); });
  }
  // Not every reader reports instructions (Wine's does not): they come from the prolog.
  HRESULT STDMETHODCALLTYPE processingInstruction(const wchar_t*, int, const wchar_t*, int) override {
    return ok_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE skippedEntity(const wchar_t*, int) override { return Fail(); }

  // ISAXLexicalHandler
  HRESULT STDMETHODCALLTYPE startDTD(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int) override {
    return Fail();  // read past the prolog check only by a parser that misreports; refused all the same
  }
  HRESULT STDMETHODCALLTYPE endDTD() override { return Fail(); }
  HRESULT STDMETHODCALLTYPE startEntity(const wchar_t*, int) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE endEntity(const wchar_t*, int) override { return S_OK; }
  // A section may come in several pieces; adjacent pieces make one node, as in a DOM load.
  HRESULT STDMETHODCALLTYPE startCDATA() override {
    return Guard([&] {
      if (pending_ != Pending::Cdata && !Flush()) return false;
      pending_ = Pending::Cdata;
      inCdata_ = true;
      return true;
    });
  }
  HRESULT STDMETHODCALLTYPE endCDATA() override {
    inCdata_ = false;
    return ok_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE comment(const wchar_t* chars, int length) override {
    return Guard([&] {
      if (!Flush() || !Bounded(length) || (!rooted_ && !PrologInstructions())) return false;
      if (!rooted_) ++prologNext_;  // this comment's place among the prolog's items
      Com<IXMLDOMComment> node;
      return SUCCEEDED(doc_->createComment(Bstr(Text(chars, length)).Get(), node.Put())) && node &&
             Append(node.Get());
    });
  }

  // ISAXErrorHandler
  HRESULT STDMETHODCALLTYPE error(ISAXLocator*, const wchar_t*, HRESULT) override { return Fail(); }
  HRESULT STDMETHODCALLTYPE fatalError(ISAXLocator*, const wchar_t*, HRESULT) override { return Fail(); }
  HRESULT STDMETHODCALLTYPE ignorableWarning(ISAXLocator*, const wchar_t*, HRESULT) override { return S_OK; }

 private:
  enum class Pending { None, Text, Cdata };

  static WideString Text(const wchar_t* chars, int length) {
    if (!chars || length <= 0) return {};
    return WideString(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
  }
  // One value is bounded as on the DOM path, where no value may run that long without markup.
  static bool Bounded(size_t length) { return length <= xml::detail::kMaxMarkupFreeRun; }

  HRESULT Fail() {
    ok_ = false;
    return E_FAIL;
  }
  template <class F>
  HRESULT Guard(F&& step) {
    if (!ok_) return E_FAIL;
    try {
      if (step()) return S_OK;
    } catch (...) {
    }
    return Fail();
  }

  // Adds the prolog's instructions up to its next comment.
  bool PrologInstructions() {
    for (; prologNext_ < prolog_.items.size() && !prolog_.items[prologNext_].comment; ++prologNext_) {
      const Prolog::Item& item = prolog_.items[prologNext_];
      Com<IXMLDOMProcessingInstruction> node;
      if (FAILED(doc_->createProcessingInstruction(Bstr(item.target).Get(), Bstr(item.data).Get(),
                                                   node.Put())) ||
          !node || !Append(node.Get()))
        return false;
    }
    return true;
  }

  // Appends to the open element, or to the document outside the root; the node as added.
  Com<IXMLDOMNode> Append(IXMLDOMNode* node) {
    IXMLDOMNode* parent = open_.empty() ? static_cast<IXMLDOMNode*>(doc_) : open_.back().Get();
    Com<IXMLDOMNode> added;
    if (FAILED(parent->appendChild(node, added.Put()))) added.Reset();
    return added;
  }

  bool Characters(const wchar_t* chars, int length) {
    if (length <= 0) return true;
    if (open_.empty()) return true;  // white space around the root, which no reader or save sees
    const Pending kind = inCdata_ ? Pending::Cdata : Pending::Text;
    if (pending_ != Pending::None && pending_ != kind && !Flush()) return false;
    pending_ = kind;
    if (!Bounded(text_.size() + static_cast<size_t>(length))) return false;
    text_.append(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    return true;
  }

  // Adds the text or section gathered so far as one node.
  bool Flush() {
    if (inCdata_) return pending_ == Pending::Cdata;  // nothing else comes inside a section
    const Pending kind = std::exchange(pending_, Pending::None);
    if (kind == Pending::None) return true;
    const Bstr value(text_);
    if (!value.Get() && !text_.empty()) return false;
    text_.clear();
    if (kind == Pending::Text) {
      Com<IXMLDOMText> node;
      return SUCCEEDED(doc_->createTextNode(value.Get(), node.Put())) && node && Append(node.Get());
    }
    Com<IXMLDOMCDATASection> node;
    return SUCCEEDED(doc_->createCDATASection(value.Get(), node.Put())) && node && Append(node.Get());
  }

  // In the reader's order, which for Wine's (declarations last) is the order its DOM keeps. The
  // declaration the element already carries (own, of space) is not repeated.
  static bool SetAttributes(IXMLDOMElement* element, ISAXAttributes* attributes, const WideString& own,
                            const WideString& space) {
    int count = 0;
    if (!attributes || FAILED(attributes->getLength(&count))) return !attributes;
    for (int i = 0; i < count; ++i) {
      const wchar_t* name = nullptr;
      const wchar_t* value = nullptr;
      int nameLength = 0, valueLength = 0;
      if (FAILED(attributes->getQName(i, &name, &nameLength)) ||
          FAILED(attributes->getValue(i, &value, &valueLength)) || valueLength < 0 || !Bounded(valueLength))
        return false;
      const WideString qualified = Text(name, nameLength);
      if (!own.empty() && qualified == own && Text(value, valueLength) == space) continue;
      Variant v;
      v.v.bstrVal = ::SysAllocStringLen(value ? value : L"", static_cast<UINT>(valueLength));
      if (!v.v.bstrVal) return false;
      v.v.vt = VT_BSTR;
      if (FAILED(element->setAttribute(Bstr(qualified).Get(), v.v))) return false;
    }
    return true;
  }

  IXMLDOMDocument2* doc_;
  const Prolog& prolog_;
  size_t prologNext_ = 0;  // the prolog's first item not yet in the tree
  std::vector<Com<IXMLDOMNode>> open_;  // the elements from the root to the current one
  WideString text_;
  Pending pending_ = Pending::None;
  bool inCdata_ = false;
  bool rooted_ = false;
  bool ok_ = true;
};

void SetFeature(ISAXXMLReader* reader, const wchar_t* name, bool on) {
  reader->putFeature(name, on ? VARIANT_TRUE : VARIANT_FALSE);  // a reader that lacks one keeps its default
}

// An instruction inside or after the root cannot be put in its place (no reader event tells
// where it was): such a file is refused rather than saved later without it.
Com<IXMLDOMDocument2> ParseWithSax(const std::string& bytes) {
  const Units units(bytes);
  Prolog prolog;
  if (!ReadProlog(units, prolog) || InstructionAfter(units, prolog.root)) return {};
  const WideString& declaration = prolog.declaration;
  Com<IXMLDOMDocument2> doc = CreateDocument();
  if (!doc) return {};
  if (!declaration.empty()) {
    // Kept as a DOM load keeps it: a save takes the encoding from here.
    Com<IXMLDOMProcessingInstruction> pi;
    Com<IXMLDOMNode> added;
    if (FAILED(doc->createProcessingInstruction(Bstr(u"xml").Get(), Bstr(declaration).Get(), pi.Put())) ||
        !pi || FAILED(doc->appendChild(pi.Get(), added.Put())))
      return {};
  }
  SaxBuilder builder(doc.Get(), prolog);
  bool parsed = false;
  {
    Com<ISAXXMLReader> reader;
    if (FAILED(::CoCreateInstance(kSaxReader60, nullptr, CLSCTX_INPROC_SERVER, kIidSaxReader,
                                  reader.PutVoid())) ||
        !reader)
      return {};
    SetFeature(reader.Get(), L"prohibit-dtd", true);
    SetFeature(reader.Get(), L"http://xml.org/sax/features/external-general-entities", false);
    SetFeature(reader.Get(), L"http://xml.org/sax/features/external-parameter-entities", false);
    VARIANT depth, size;
    depth.vt = size.vt = VT_I4;
    depth.lVal = xml::detail::kMaxElementDepth;
    size.lVal = 0;
    reader->putProperty(L"max-element-depth", depth);
    reader->putProperty(L"max-xml-size", size);
    VARIANT lexical;
    lexical.vt = VT_UNKNOWN;
    lexical.punkVal = static_cast<ISAXLexicalHandler*>(&builder);
    // Without these the tree would lack namespace declarations, comments or sections.
    if (FAILED(reader->putFeature(L"http://xml.org/sax/features/namespace-prefixes", VARIANT_TRUE)) ||
        FAILED(reader->putProperty(L"http://xml.org/sax/properties/lexical-handler", lexical)) ||
        FAILED(reader->putContentHandler(&builder)) || FAILED(reader->putErrorHandler(&builder)))
      return {};
    ByteStream* stream = new (std::nothrow) ByteStream(bytes.data(), bytes.size());
    if (!stream) return {};
    Com<IStream> owned;
    *owned.Put() = stream;
    VARIANT source;
    source.vt = VT_UNKNOWN;
    source.punkVal = stream;
    parsed = reader->parse(source) == S_OK;
    stream->Detach();
    reader->putContentHandler(nullptr);
    reader->putErrorHandler(nullptr);
    VARIANT none;
    none.vt = VT_UNKNOWN;
    none.punkVal = nullptr;
    reader->putProperty(L"http://xml.org/sax/properties/lexical-handler", none);
  }
  if (!parsed || !builder.Complete() || !Usable(doc.Get())) return {};
  return doc;
}

Com<IXMLDOMDocument2> ParseWithDom(const std::string& bytes) {
  Com<IXMLDOMDocument2> doc = CreateDocument();
  if (!doc) return {};
  // The bytes go in as a byte array, which MSXML parses in place; a stream would be copied in
  // small reads (Wine's takes minutes for 50 MB).
  Variant source;
  SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return {};
  source.v.vt = VT_ARRAY | VT_UI1;
  source.v.parray = array;
  void* data = nullptr;
  if (FAILED(::SafeArrayAccessData(array, &data))) return {};
  std::memcpy(data, bytes.data(), bytes.size());
  ::SafeArrayUnaccessData(array);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(doc->load(source.v, &loaded)) || loaded != VARIANT_TRUE || !Usable(doc.Get()))
    return {};
  return doc;
}

Com<IXMLDOMDocument2> ParseBytes(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(LONG_MAX)) return {};
  if (Com<IXMLDOMDocument2> doc = ParseWithDom(bytes)) return doc;
  if (bytes.size() <= kDomBufferLimit) return {};
  return ParseWithSax(bytes);
}

// The document as bytes in the code page, checked to load again as the same tree: the writer
// gives the same text for the document parsed back as for the one written. Empty on failure.
std::string SaveBytes(IXMLDOMDocument2* doc, UINT codePage, const WideString* label) {
  Encoder encoder(codePage);
  Writer writer(encoder, label);
  std::string bytes;
  if (!writer.Document(doc) || !encoder.Encode(writer.Text(), bytes)) return {};
  const Com<IXMLDOMDocument2> again = ParseBytes(bytes);
  if (!again) return {};
  Writer check(encoder, label);
  if (!check.Document(again.Get()) || check.Text() != writer.Text()) return {};
  return bytes;
}

}  // namespace

namespace xml {
namespace detail {

struct Tree {
  Com<IXMLDOMDocument2> doc;  // empty once the document is deactivated
  bool readOnly = false;      // loaded for reading: edits and saves are refused, as on libxml2
};

struct Node {
  std::shared_ptr<Tree> tree;
  Com<IXMLDOMElement> element;

  // The element, or null once its document is gone.
  IXMLDOMElement* Get() const { return tree && tree->doc ? element.Get() : nullptr; }
  // The same for an edit: also null in a document loaded for reading.
  IXMLDOMElement* GetForEdit() const { return tree && !tree->readOnly ? Get() : nullptr; }

  static XmlElement Wrap(const std::shared_ptr<Tree>& tree, Com<IXMLDOMElement> element) {
    if (!element) return XmlElement();
    auto handle = std::make_shared<Node>();
    handle->tree = tree;
    handle->element = std::move(element);
    return XmlElement(std::move(handle));
  }
};

struct Document {
  std::shared_ptr<Tree> tree;
};

}  // namespace detail

// ---- XmlElement ----
// Every public function catches what the C++ library may throw (only allocation failure can)
// and answers as for the empty element or a failed operation: nothing leaves the layer.

bool XmlElement::IsEmpty() const { return !node_ || !node_->Get(); }

WideString XmlElement::Name() const {
  try {
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    if (!e) return {};
    BSTR name = nullptr;
    if (FAILED(e->get_nodeName(&name))) return {};
    return TakeBstr(name);
  } catch (...) {
    return {};
  }
}

WideString XmlElement::Attribute(const WideString& name) const {
  try {
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    if (!e) return {};
    Variant value;
    if (e->getAttribute(Bstr(name).Get(), &value.v) != S_OK) return {};
    return VariantText(value.v);
  } catch (...) {
    return {};
  }
}

bool XmlElement::HasAttribute(const WideString& name) const {
  try {
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    if (!e) return false;
    Com<IXMLDOMAttribute> attribute;
    return e->getAttributeNode(Bstr(name).Get(), attribute.Put()) == S_OK && attribute;
  } catch (...) {
    return false;
  }
}

std::vector<std::pair<WideString, WideString>> XmlElement::Attributes() const {
  try {
    std::vector<std::pair<WideString, WideString>> list;
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    Com<IXMLDOMNamedNodeMap> attributes;
    long count = 0;
    if (!e || FAILED(e->get_attributes(attributes.Put())) || !attributes ||
        FAILED(attributes->get_length(&count)))
      return list;
    for (long i = 0; i < count; ++i) {
      Com<IXMLDOMNode> attribute;
      if (FAILED(attributes->get_item(i, attribute.Put())) || !attribute) continue;
      BSTR name = nullptr;
      WideString attributeName = SUCCEEDED(attribute->get_nodeName(&name)) ? TakeBstr(name) : WideString();
      if (attributeName == u"xmlns" || attributeName.compare(0, 6, u"xmlns:") == 0) continue;
      Variant value;
      if (FAILED(attribute->get_nodeValue(&value.v))) continue;
      list.emplace_back(std::move(attributeName), VariantText(value.v));
    }
    return list;
  } catch (...) {
    return {};
  }
}

XmlElement XmlElement::Child(const WideString& name) const {
  try {
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    if (!e) return {};
    XmlElement found;
    ForEachChild(e, [&](const Com<IXMLDOMNode>& child) {
      if (TypeOf(child.Get()) != NODE_ELEMENT) return true;
      BSTR childName = nullptr;
      if (FAILED(child->get_nodeName(&childName)) || TakeBstr(childName) != name) return true;
      found = detail::Node::Wrap(node_->tree, AsElement(child));
      return false;
    });
    return found;
  } catch (...) {
    return {};
  }
}

WideString XmlElement::ChildText(const WideString& name) const { return Child(name).Text(); }

bool XmlElement::AttributeUtf8(const WideString& name, std::string& value) const {
  value.clear();
  try {
    if (!HasAttribute(name)) return false;
    value = os::WideToUtf8(Attribute(name));
    return true;
  } catch (...) {
    value.clear();
    return false;
  }
}

// MSXML keeps one form of a document whatever it is for; the document is only marked.
bool XmlDocument::LoadForReading(const WideString& path) {
  if (!Load(path)) return false;
  doc_->tree->readOnly = true;
  return true;
}

std::vector<XmlElement> XmlElement::Children() const {
  try {
    std::vector<XmlElement> list;
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    if (!e) return list;
    ForEachChild(e, [&](const Com<IXMLDOMNode>& child) {
      if (TypeOf(child.Get()) == NODE_ELEMENT) {
        XmlElement element = detail::Node::Wrap(node_->tree, AsElement(child));
        if (!element.IsEmpty()) list.push_back(std::move(element));
      }
      return true;
    });
    return list;
  } catch (...) {
    return {};
  }
}

// Walked here rather than taken from the DOM's text property, whose white-space handling
// differs between parser versions.
WideString XmlElement::Text() const {
  try {
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    WideString text;
    if (e) AppendText(e, text);
    return text;
  } catch (...) {
    return {};
  }
}

// Children are removed one by one: each leaves the tree as a node of its own, so handles that
// still refer to one of them stay valid.
void XmlElement::SetText(const WideString& text) {
  try {
    IXMLDOMElement* e = node_ ? node_->GetForEdit() : nullptr;
    if (!e) return;
    const Bstr value(text);
    if (!text.empty() && !value.Get()) return;  // no memory: leave the element as it is
    for (;;) {
      Com<IXMLDOMNode> child;
      if (e->get_firstChild(child.Put()) != S_OK || !child) break;
      Com<IXMLDOMNode> removed;
      if (FAILED(e->removeChild(child.Get(), removed.Put()))) return;
    }
    if (text.empty()) return;
    Com<IXMLDOMText> node;
    if (FAILED(node_->tree->doc->createTextNode(value.Get(), node.Put())) || !node) return;
    Com<IXMLDOMNode> added;
    e->appendChild(node.Get(), added.Put());
  } catch (...) {
  }
}

void XmlElement::SetAttribute(const WideString& name, const WideString& value) {
  try {
    IXMLDOMElement* e = node_ ? node_->GetForEdit() : nullptr;
    if (!e || !ValidName(name)) return;
    Variant v;
    v.v.bstrVal = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(value.data()),
                                      static_cast<UINT>(value.size()));
    if (!v.v.bstrVal) return;
    v.v.vt = VT_BSTR;
    e->setAttribute(Bstr(name).Get(), v.v);
  } catch (...) {
  }
}

XmlElement XmlElement::AppendChild(const WideString& name) {
  try {
    IXMLDOMElement* e = node_ ? node_->GetForEdit() : nullptr;
    if (!e || !ValidName(name)) return {};
    auto handle = std::make_shared<detail::Node>();  // before the tree changes
    Com<IXMLDOMElement> created;
    if (FAILED(node_->tree->doc->createElement(Bstr(name).Get(), created.Put())) || !created)
      return {};
    Com<IXMLDOMNode> added;
    if (FAILED(e->appendChild(created.Get(), added.Put())) || !added) return {};
    handle->tree = node_->tree;
    handle->element = AsElement(added);
    if (!handle->element) return {};
    return XmlElement(std::move(handle));
  } catch (...) {
    return {};
  }
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() : doc_(new (std::nothrow) detail::Document) {}

XmlDocument::~XmlDocument() { Deactivate(); }

bool XmlDocument::Load(const WideString& path) {
  Deactivate();
  if (!doc_) return false;
  try {
    std::string bytes;
    if (!os::ReadFileBytes(path, bytes) || !detail::MarkupRunsWithinLimit(bytes)) return false;
    Com<IXMLDOMDocument2> doc = ParseBytes(bytes);
    if (!doc) return false;
    doc_->tree = std::make_shared<detail::Tree>();
    doc_->tree->doc = std::move(doc);
    return true;
  } catch (...) {
    return false;
  }
}

bool XmlDocument::LoadFromText(const WideString& text) {
  Deactivate();
  if (!doc_ || text.empty()) return false;
  try {
    Com<IXMLDOMDocument2> doc = CreateDocument();
    if (!doc) return false;
    const Bstr source(text);
    if (!source.Get()) return false;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(doc->loadXML(source.Get(), &loaded)) || loaded != VARIANT_TRUE || !Usable(doc.Get()))
      return false;
    doc_->tree = std::make_shared<detail::Tree>();
    doc_->tree->doc = std::move(doc);
    return true;
  } catch (...) {
    return false;
  }
}

bool XmlDocument::Active() const { return doc_ && doc_->tree && doc_->tree->doc; }

void XmlDocument::Deactivate() {
  if (!doc_ || !doc_->tree) return;
  doc_->tree->doc.Reset();  // handles still holding the Tree now see no document
  doc_->tree.reset();
}

XmlElement XmlDocument::Root() const {
  try {
    if (!Active()) return {};
    Com<IXMLDOMElement> root;
    if (FAILED(doc_->tree->doc->get_documentElement(root.Put()))) return {};
    return detail::Node::Wrap(doc_->tree, std::move(root));
  } catch (...) {
    return {};
  }
}

bool XmlDocument::Save(const WideString& path) {
  try {
    if (!Active() || doc_->tree->readOnly) return false;
    IXMLDOMDocument2* doc = doc_->tree->doc.Get();
    // See save_encodings.h for the rule.
    const WideString declared = DeclaredEncodingOf(doc);
    std::string bytes;
    if (const detail::SaveEncoding* kept = detail::FindSaveEncoding(WideStringView(declared)))
      bytes = SaveBytes(doc, kept->codePage, nullptr);
    if (bytes.empty()) {
      const WideString utf8 = u"UTF-8";
      bytes = SaveBytes(doc, CP_UTF8, declared.empty() ? nullptr : &utf8);
    }
    return !bytes.empty() && os::WriteFileAtomic(path, bytes);
  } catch (...) {
    return false;  // out of memory
  }
}

}  // namespace xml
