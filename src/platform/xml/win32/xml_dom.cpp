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
//
// The other parts: msxml.h (COM ownership, the document and its settings), xml_sax_builder.cpp
// (loading past Wine's size limit), xml_writer.cpp and xml_encoder.cpp (saving).
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "platform/xml/input_limits.h"
#include "platform/xml/save_encodings.h"
#include "platform/xml/win32/msxml.h"
#include "platform/xml/xml.h"

namespace xml::msxml {

namespace {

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

}  // namespace

Com<IXMLDOMDocument2> ParseBytes(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(LONG_MAX)) return {};
  if (Com<IXMLDOMDocument2> doc = ParseWithDom(bytes)) return doc;
  if (bytes.size() <= kDomBufferLimit) return {};
  return ParseWithSax(bytes);
}

}  // namespace xml::msxml

namespace xml {

using namespace msxml;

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
  bool outOfMemory = false;  // the last load ran out of memory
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

size_t XmlElement::ChildCount() const {
  try {
    IXMLDOMElement* e = node_ ? node_->Get() : nullptr;
    size_t count = 0;
    if (!e) return count;
    ForEachChild(e, [&](const Com<IXMLDOMNode>& child) {
      if (TypeOf(child.Get()) == NODE_ELEMENT && AsElement(child)) ++count;
      return true;
    });
    return count;
  } catch (...) {
    return 0;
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
  doc_->outOfMemory = false;
  try {
    std::string bytes;
    if (!os::ReadFileBytes(path, bytes) || !detail::MarkupRunsWithinLimit(bytes)) return false;
    Com<IXMLDOMDocument2> doc = ParseBytes(bytes);
    if (!doc) return false;
    doc_->tree = std::make_shared<detail::Tree>();
    doc_->tree->doc = std::move(doc);
    return true;
  } catch (const std::bad_alloc&) {
    doc_->outOfMemory = true;
    return false;
  } catch (...) {
    return false;
  }
}

// A document that could not even be made has run out of memory too.
bool XmlDocument::OutOfMemory() const { return !doc_ || doc_->outOfMemory; }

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

