// Loading past Wine's size limit: the document built from SAX events.
//
// Wine's MSXML hands a document held in memory to its libxml2 as one buffer, without the
// huge-input option: whatever MaxXMLSize says, libxml2's 10,000,000-byte lookahead limit stops
// the load of most larger files (a long value with that much after it is enough, and every
// long schedule has its day-value lists). Its SAX reader feeds a stream to libxml2 in small
// chunks and meets no such limit. So a larger document that the DOM refused is read again
// through SAX and built node by node into a fresh DOM document with the same settings: the
// tree a DOM load gives. Windows' own MSXML 6 loads such files itself and never comes here.
// A save comes here too when it parses what it wrote.

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/input_limits.h"
#include "platform/xml/win32/msxml.h"

namespace xml::msxml {

namespace {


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

}  // namespace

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

}  // namespace xml::msxml
