// XmlDocument / XmlElement over the MSXML DOM (6.0, else 3.0) through COM.
//
// Lifetime: the document interface sits in a Tree shared by the XmlDocument and every element
// handle. Deactivate (or a new Load) drops it and leaves the Tree empty, so old handles behave
// as the empty element; the element interfaces they still hold keep MSXML's own nodes valid
// until they are released.
//
// Files are read and written as bytes by the os layer (any path, atomic replace); MSXML only
// parses from and serialises into memory streams, so it decodes and encodes the file's declared
// encoding itself. Files are untrusted: no external resources, no DTD (a DOCTYPE is refused),
// bounded nesting.
#include <ole2.h>
#include <oleauto.h>
#include <shlwapi.h>
#include <windows.h>

#include <msxml2.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "platform/os/os.h"
#include "platform/xml/xml.h"

namespace {

// Not every SDK declares these.
constexpr CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
constexpr IID kIidDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
constexpr IID kIidElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

constexpr long kMaxElementDepth = 256;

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

WideString TakeBstr(BSTR b) {
  WideString out;
  if (b) out.assign(reinterpret_cast<const char16_t*>(b), ::SysStringLen(b));
  ::SysFreeString(b);
  return out;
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
  VARIANT on, off, depth;
  on.vt = off.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  off.boolVal = VARIANT_FALSE;
  depth.vt = VT_I4;
  depth.lVal = kMaxElementDepth;
  SetProperty(doc.Get(), u"ProhibitDTD", on);
  SetProperty(doc.Get(), u"ResolveExternals", off);
  SetProperty(doc.Get(), u"AllowDocumentFunction", off);
  SetProperty(doc.Get(), u"AllowXsltScript", off);
  SetProperty(doc.Get(), u"MaxElementDepth", depth);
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

Com<IXMLDOMElement> AsElement(const Com<IXMLDOMNode>& node) {
  Com<IXMLDOMElement> element;
  if (node) node->QueryInterface(kIidElement, element.PutVoid());
  return element;
}

}  // namespace

namespace xml {
namespace detail {

struct Tree {
  Com<IXMLDOMDocument2> doc;  // empty once the document is deactivated
};

struct Node {
  std::shared_ptr<Tree> tree;
  Com<IXMLDOMElement> element;

  // The element, or null once its document is gone.
  IXMLDOMElement* Get() const { return tree && tree->doc ? element.Get() : nullptr; }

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

bool XmlElement::IsEmpty() const { return !node_ || !node_->Get(); }

WideString XmlElement::Name() const {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  if (!e) return {};
  BSTR name = nullptr;
  if (FAILED(e->get_nodeName(&name))) return {};
  return TakeBstr(name);
}

WideString XmlElement::Attribute(const WideString& name) const {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  if (!e) return {};
  Variant value;
  if (e->getAttribute(Bstr(name).Get(), &value.v) != S_OK) return {};
  return VariantText(value.v);
}

bool XmlElement::HasAttribute(const WideString& name) const {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  if (!e) return false;
  Com<IXMLDOMAttribute> attribute;
  return e->getAttributeNode(Bstr(name).Get(), attribute.Put()) == S_OK && attribute;
}

XmlElement XmlElement::Child(const WideString& name) const {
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
}

std::vector<XmlElement> XmlElement::Children() const {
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
}

// Walked here rather than taken from the DOM's text property, whose white-space handling
// differs between parser versions.
WideString XmlElement::Text() const {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  WideString text;
  if (e) AppendText(e, text);
  return text;
}

// Children are removed one by one: each leaves the tree as a node of its own, so handles that
// still refer to one of them stay valid.
void XmlElement::SetText(const WideString& text) {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  if (!e) return;
  for (;;) {
    Com<IXMLDOMNode> child;
    if (e->get_firstChild(child.Put()) != S_OK || !child) break;
    Com<IXMLDOMNode> removed;
    if (FAILED(e->removeChild(child.Get(), removed.Put()))) return;
  }
  if (text.empty()) return;
  Com<IXMLDOMText> node;
  if (FAILED(node_->tree->doc->createTextNode(Bstr(text).Get(), node.Put())) || !node) return;
  Com<IXMLDOMNode> added;
  e->appendChild(node.Get(), added.Put());
}

void XmlElement::SetAttribute(const WideString& name, const WideString& value) {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  if (!e) return;
  Variant v;
  v.v.vt = VT_BSTR;
  v.v.bstrVal = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(value.data()),
                                    static_cast<UINT>(value.size()));
  e->setAttribute(Bstr(name).Get(), v.v);  // an invalid name is refused by the DOM
}

XmlElement XmlElement::AppendChild(const WideString& name) {
  IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
  if (!e) return {};
  Com<IXMLDOMElement> created;
  if (FAILED(node_->tree->doc->createElement(Bstr(name).Get(), created.Put())) || !created)
    return {};
  Com<IXMLDOMNode> added;
  if (FAILED(e->appendChild(created.Get(), added.Put())) || !added) return {};
  return detail::Node::Wrap(node_->tree, AsElement(added));
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() : doc_(std::make_unique<detail::Document>()) {}

XmlDocument::~XmlDocument() { Deactivate(); }

bool XmlDocument::Load(const WideString& path) {
  Deactivate();
  std::string bytes;
  if (!os::ReadFileBytes(path, bytes)) return false;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(UINT_MAX)) return false;
  Com<IXMLDOMDocument2> doc = CreateDocument();
  if (!doc) return false;
  Variant source;
  source.v.vt = VT_UNKNOWN;
  source.v.punkVal = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                         static_cast<UINT>(bytes.size()));
  if (!source.v.punkVal) return false;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(doc->load(source.v, &loaded)) || loaded != VARIANT_TRUE || !Usable(doc.Get()))
    return false;
  doc_->tree = std::make_shared<detail::Tree>();
  doc_->tree->doc = std::move(doc);
  return true;
}

bool XmlDocument::LoadFromText(const WideString& text) {
  Deactivate();
  if (text.empty()) return false;
  Com<IXMLDOMDocument2> doc = CreateDocument();
  if (!doc) return false;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(doc->loadXML(Bstr(text).Get(), &loaded)) || loaded != VARIANT_TRUE ||
      !Usable(doc.Get()))
    return false;
  doc_->tree = std::make_shared<detail::Tree>();
  doc_->tree->doc = std::move(doc);
  return true;
}

bool XmlDocument::Active() const { return doc_->tree && doc_->tree->doc; }

void XmlDocument::Deactivate() {
  if (!doc_->tree) return;
  doc_->tree->doc.Reset();  // handles still holding the Tree now see no document
  doc_->tree.reset();
}

XmlElement XmlDocument::Root() const {
  if (!Active()) return {};
  Com<IXMLDOMElement> root;
  if (FAILED(doc_->tree->doc->get_documentElement(root.Put()))) return {};
  return detail::Node::Wrap(doc_->tree, std::move(root));
}

bool XmlDocument::Save(const WideString& path) {
  if (!Active()) return false;
  Com<IStream> stream;
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put())) || !stream) return false;
  Variant target;
  target.v.vt = VT_UNKNOWN;
  target.v.punkVal = stream.Get();
  stream->AddRef();
  if (FAILED(doc_->tree->doc->save(target.v))) return false;

  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0 ||
      stat.cbSize.QuadPart > ULONG_MAX)
    return false;
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER start{};
  if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ULONG read = 0;
    if (FAILED(stream->Read(bytes.data() + done, static_cast<ULONG>(bytes.size() - done), &read)) ||
        read == 0)
      return false;
    done += read;
  }
  return os::WriteFileAtomic(path, bytes);
}

}  // namespace xml
