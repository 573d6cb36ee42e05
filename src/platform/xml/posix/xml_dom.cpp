// XmlDocument / XmlElement over libxml2.
//
// Lifetime: the parsed tree sits in a Tree shared by the document and every element handle.
// Deactivate (or a new Load) frees the libxml2 document at once and leaves the Tree empty, so
// old handles find no document and behave as the empty element. Elements cut out of the tree by
// SetText are kept until the document goes, because a handle may still point at them.
//
// Files are untrusted: no network, entities are not substituted, no DTD is loaded, and a
// document carrying a DOCTYPE is refused outright (as MSXML 6 does by default), so neither
// external entities nor entity expansion can reach the reader. That is what makes it safe to
// lift libxml2's input limit for large schedules; nesting and value sizes stay bounded.
// A save is parsed again and compared with the tree before it replaces anything.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <new>
#include <string>
#include <string_view>

#include "platform/os/os.h"
#include "platform/xml/input_limits.h"
#include "platform/xml/posix/read_tree.h"
#include "platform/xml/save_encodings.h"
#include "platform/xml/xml.h"

namespace xml {
namespace detail {

struct Tree {
  xmlDocPtr doc = nullptr;
  // Parsed for reading only (no DOM at all): edits and saves are refused.
  std::unique_ptr<ReadTree> read;
  std::vector<xmlNodePtr> detached;  // elements removed by SetText, freed with the document

  ~Tree() { Free(); }
  void Free() {
    // Detached nodes use the document's name dictionary: free them first.
    for (xmlNodePtr node : detached) xmlFreeNode(node);
    detached.clear();
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
    read.reset();
  }
};

struct Node {
  std::shared_ptr<Tree> tree;
  xmlNodePtr node = nullptr;
  uint32_t index = ReadTree::kNone;  // the element of a read-only tree

  // The node, or null once its document is gone.
  xmlNodePtr Get() const { return tree && tree->doc ? node : nullptr; }
  // The read-only tree that holds the element, or null (also once it is gone).
  const ReadTree* Read() const { return tree && tree->read && index != ReadTree::kNone ? tree->read.get() : nullptr; }

  static XmlElement Wrap(const std::shared_ptr<Tree>& tree, xmlNodePtr node) {
    if (!node) return XmlElement();
    auto handle = std::make_shared<Node>();
    handle->tree = tree;
    handle->node = node;
    return XmlElement(std::move(handle));
  }
  static XmlElement WrapRead(const std::shared_ptr<Tree>& tree, uint32_t index) {
    if (index == ReadTree::kNone) return XmlElement();
    auto handle = std::make_shared<Node>();
    handle->tree = tree;
    handle->index = index;
    return XmlElement(std::move(handle));
  }
};

struct Document {
  std::shared_ptr<Tree> tree;
  bool outOfMemory = false;  // the last load ran out of memory
};

}  // namespace detail

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string Utf8(const WideString& text) { return os::WideToUtf8(text); }

WideString Wide(const xmlChar* text) {
  return text ? os::Utf8ToWide(reinterpret_cast<const char*>(text)) : WideString();
}

// Takes ownership of a string that libxml2 allocated.
// Frees a string that libxml2 allocated, also when the copy of it throws.
struct Owned {
  xmlChar* text;
  ~Owned() {
    if (text) xmlFree(text);
  }
};

WideString TakeWide(xmlChar* text) {
  const Owned owned{text};
  return Wide(text);
}

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Names are compared as written in the file, prefix included, as the DOM's nodeName.
bool QualifiedNameIs(const xmlNs* ns, const xmlChar* local, std::string_view wanted) {
  if (ns && ns->prefix) {
    const std::string_view prefix = View(ns->prefix);
    if (wanted.size() <= prefix.size() || wanted.substr(0, prefix.size()) != prefix ||
        wanted[prefix.size()] != ':')
      return false;
    wanted.remove_prefix(prefix.size() + 1);
  }
  return View(local) == wanted;
}

std::string QualifiedName(const xmlNs* ns, const xmlChar* local) {
  std::string name;
  if (ns && ns->prefix) name.append(View(ns->prefix)).push_back(':');
  name.append(View(local));
  return name;
}

// An ASCII name without a prefix equals the attribute's local name written as it is: the
// readers ask for such names millions of times, so no text is made for the comparison.
bool SameAsciiName(const xmlAttr* a, const WideString& name) {
  if (a->ns && a->ns->prefix) return false;
  const unsigned char* local = a->name;
  size_t i = 0;
  for (; i < name.size(); ++i)
    if (local[i] == 0 || local[i] != name[i]) return false;
  return local[i] == 0;
}

bool IsPlainAscii(const WideString& name) {
  for (char16_t c : name)
    if (c == 0 || c >= 0x80 || c == u':') return false;
  return true;
}

// The first child element of that name. Readers ask for short ASCII names of the children of
// every work, so such a name is compared without making a text of it.
xmlNodePtr FindChild(xmlNodePtr node, const WideString& name) {
  if (IsPlainAscii(name)) {
    for (xmlNodePtr c = node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE || (c->ns && c->ns->prefix)) continue;
      const unsigned char* local = c->name;
      size_t i = 0;
      while (i < name.size() && local[i] != 0 && local[i] == name[i]) ++i;
      if (i == name.size() && local[i] == 0) return c;
    }
    return nullptr;
  }
  const std::string wanted = Utf8(name);
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && QualifiedNameIs(c->ns, c->name, wanted)) return c;
  return nullptr;
}

// The text content of an element; one text child (the usual case) is read without libxml2's copy.
WideString ElementText(xmlNodePtr node) {
  const xmlNode* child = node->children;
  if (!child) return {};
  if (!child->next && child->type == XML_TEXT_NODE) return Wide(child->content);
  return TakeWide(xmlNodeGetContent(node));
}

xmlAttrPtr FindAttribute(xmlNodePtr node, const WideString& name) {
  if (IsPlainAscii(name)) {
    for (xmlAttrPtr a = node->properties; a; a = a->next)
      if (SameAsciiName(a, name)) return a;
    return nullptr;
  }
  const std::string wanted = Utf8(name);
  for (xmlAttrPtr a = node->properties; a; a = a->next)
    if (QualifiedNameIs(a->ns, a->name, wanted)) return a;
  return nullptr;
}

// The value of an attribute; one text child (the usual case) is read without a copy by libxml2.
WideString AttributeValue(xmlAttrPtr a) {
  const xmlNode* child = a->children;
  if (!child) return {};
  if (!child->next && child->type == XML_TEXT_NODE) return Wide(child->content);
  return TakeWide(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
}

// A name asked of a read-only tree, as its index there.
uint32_t ReadNameOf(const detail::ReadTree& tree, const WideString& name) {
  if (IsPlainAscii(name)) return tree.FindAsciiName(name);
  return tree.FindName(Utf8(name));
}

bool ValidName(const std::string& name) {
  return !name.empty() && xmlValidateName(X(name), 0) == 0;
}

// What the parse callbacks found that makes the document unusable.
struct ParseGuard {
  bool refused = false;
};

ParseGuard& GuardOf(void* context) {
  return *static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// Stops the parse at a DOCTYPE: nothing is declared, so nothing can expand or be fetched.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  GuardOf(context).refused = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// The depth bound that XML_PARSE_HUGE lifts, kept here; the open ancestors are on the name stack.
void StartElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                  const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                  int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  if (ctxt->nameNr >= detail::kMaxElementDepth) {
    GuardOf(context).refused = true;
    xmlStopParser(ctxt);
    return;
  }
  xmlSAX2StartElementNs(context, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                        nbDefaulted, attributes);
}

xmlParserInputPtr NoExternalEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// Parses bytes into a document, or null. Text input is UTF-8 converted from UTF-16, so its
// declared encoding only names the encoding of a later Save.
//
// XML_PARSE_HUGE lifts libxml2's 10,000,000-byte input limit; what it also lifts is covered:
// a DOCTYPE stops the parse (so no entity is declared and nothing expands), nesting is bounded
// above, and Load bounds single values by the markup-run check.
xmlDocPtr Parse(std::string_view bytes, bool fromText) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  xmlInitParser();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  ParseGuard guard;
  ctxt->_private = &guard;
  ctxt->sax->internalSubset = RefuseDoctype;
  ctxt->sax->externalSubset = nullptr;
  ctxt->sax->resolveEntity = NoExternalEntity;
  ctxt->sax->startElementNs = StartElement;
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  if (fromText) options |= XML_PARSE_IGNORE_ENC;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                    fromText ? "UTF-8" : nullptr, options);
  const bool ok = doc && ctxt->wellFormed && !guard.refused && !doc->intSubset &&
                  !doc->extSubset && xmlDocGetRootElement(doc);
  xmlFreeParserCtxt(ctxt);
  if (!ok && doc) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  return doc;
}

// The encoding named in a leading XML declaration, or empty.
std::string DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return {};
  const size_t end = text.find("?>");
  const std::string_view decl = text.substr(0, end);
  size_t pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos = decl.find_first_not_of(" \t\r\n", pos + 8);
  if (pos == std::string_view::npos || decl[pos] != '=') return {};
  pos = decl.find_first_not_of(" \t\r\n", pos + 1);
  if (pos == std::string_view::npos || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  const size_t close = decl.find(decl[pos], pos + 1);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(pos + 1, close - pos - 1));
}

// The byte order mark a UTF-16 output needs to be read back; libxml2 writes it only for the
// plain "UTF-16" label.
std::string_view Utf16Mark(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "UTF-16BE") return "\xFE\xFF";
  if (upper == "UTF-16" || upper == "UTF16" || upper == "UTF-16LE") return "\xFF\xFE";
  return {};
}

// The document as bytes in the encoding, or empty.
std::string Serialise(xmlDocPtr doc, const char* encoding) {
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &memory, &size, encoding, 0);
  if (!memory) return {};
  std::string bytes;
  try {
    bytes.assign(reinterpret_cast<const char*>(memory), static_cast<size_t>(size < 0 ? 0 : size));
  } catch (...) {
    xmlFree(memory);
    throw;
  }
  xmlFree(memory);
  const std::string_view mark = Utf16Mark(encoding);
  if (!bytes.empty() && !mark.empty() && bytes.compare(0, 2, mark) != 0) bytes.insert(0, mark);
  return bytes;
}

std::string Content(xmlNodePtr node) {
  const Owned text{xmlNodeGetContent(node)};
  return text.text ? reinterpret_cast<const char*>(text.text) : "";
}

bool SameNodes(xmlNodePtr a, xmlNodePtr b);

bool SameElement(xmlNodePtr a, xmlNodePtr b) {
  if (QualifiedName(a->ns, a->name) != QualifiedName(b->ns, b->name)) return false;
  xmlNsPtr na = a->nsDef, nb = b->nsDef;
  for (; na && nb; na = na->next, nb = nb->next)
    if (View(na->prefix) != View(nb->prefix) || View(na->href) != View(nb->href)) return false;
  if (na || nb) return false;
  xmlAttrPtr aa = a->properties, ab = b->properties;
  for (; aa && ab; aa = aa->next, ab = ab->next) {
    if (QualifiedName(aa->ns, aa->name) != QualifiedName(ab->ns, ab->name) ||
        Content(reinterpret_cast<xmlNodePtr>(aa)) != Content(reinterpret_cast<xmlNodePtr>(ab)))
      return false;
  }
  return !aa && !ab && SameNodes(a->children, b->children);
}

// Whether two lists of sibling nodes read the same: names, attributes, texts, comments and
// instructions. Neighbouring text nodes count as their joined text, as a reader sees them.
bool SameNodes(xmlNodePtr a, xmlNodePtr b) {
  for (;;) {
    if ((a && a->type == XML_TEXT_NODE) || (b && b->type == XML_TEXT_NODE)) {
      std::string ta, tb;
      for (; a && a->type == XML_TEXT_NODE; a = a->next) ta += Content(a);
      for (; b && b->type == XML_TEXT_NODE; b = b->next) tb += Content(b);
      if (ta != tb) return false;
      continue;
    }
    if (!a || !b) return !a && !b;
    if (a->type != b->type) return false;
    switch (a->type) {
      case XML_ELEMENT_NODE:
        if (!SameElement(a, b)) return false;
        break;
      case XML_PI_NODE:
        if (View(a->name) != View(b->name)) return false;
        [[fallthrough]];
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
        if (View(a->content) != View(b->content)) return false;
        break;
      default:
        return false;  // nothing else is kept by a load or made by an edit
    }
    a = a->next;
    b = b->next;
  }
}

// Whether the bytes of a save load again as the document they were written from.
bool ReadsBackAs(const std::string& bytes, xmlDocPtr doc) {
  xmlDocPtr again = Parse(bytes, false);
  if (!again) return false;
  bool same = false;
  try {
    same = SameNodes(doc->children, again->children);
  } catch (...) {
    xmlFreeDoc(again);
    throw;
  }
  xmlFreeDoc(again);
  return same;
}

}  // namespace

// ---- XmlElement ----
// Every public function catches what the C++ library may throw (only allocation failure can)
// and answers as for the empty element or a failed operation: nothing leaves the layer.

bool XmlElement::IsEmpty() const { return !node_ || (!node_->Get() && !node_->Read()); }

WideString XmlElement::Name() const {
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr)
      return os::Utf8ToWide(r->NameText(r->At(node_->index).name));
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    return n ? os::Utf8ToWide(QualifiedName(n->ns, n->name)) : WideString();
  } catch (...) {
    return {};
  }
}

WideString XmlElement::Attribute(const WideString& name) const {
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr) {
      const auto* a = r->FindAttribute(node_->index, ReadNameOf(*r, name));
      return a ? os::Utf8ToWide(std::string_view(a->value, a->length)) : WideString();
    }
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    if (!n) return {};
    xmlAttrPtr a = FindAttribute(n, name);
    return a ? AttributeValue(a) : WideString();
  } catch (...) {
    return {};
  }
}

bool XmlElement::AttributeUtf8(const WideString& name, std::string& value) const {
  value.clear();
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr) {
      const auto* a = r->FindAttribute(node_->index, ReadNameOf(*r, name));
      if (a) value.assign(a->value, a->length);
      return a != nullptr;
    }
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    xmlAttrPtr a = n ? FindAttribute(n, name) : nullptr;
    if (!a) return false;
    const xmlNode* child = a->children;
    if (child && !child->next && child->type == XML_TEXT_NODE) {
      value.assign(View(child->content));
    } else if (child) {
      const Owned text{xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))};
      value.assign(View(text.text));
    }
    return true;
  } catch (...) {
    value.clear();
    return false;
  }
}

bool XmlElement::HasAttribute(const WideString& name) const {
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr)
      return r->FindAttribute(node_->index, ReadNameOf(*r, name)) != nullptr;
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    return n && FindAttribute(n, name);
  } catch (...) {
    return false;
  }
}

std::vector<std::pair<WideString, WideString>> XmlElement::Attributes() const {
  std::vector<std::pair<WideString, WideString>> list;
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr) {
      const auto& n = r->At(node_->index);
      for (uint32_t i = 0; i < n.attributeCount; ++i) {
        const auto& a = r->AttributeAt(n.firstAttribute + i);
        list.emplace_back(os::Utf8ToWide(r->NameText(a.name)),
                          os::Utf8ToWide(std::string_view(a.value, a.length)));
      }
      return list;
    }
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    if (!n) return list;
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      WideString value = TakeWide(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
      list.emplace_back(os::Utf8ToWide(QualifiedName(a->ns, a->name)), std::move(value));
    }
    return list;
  } catch (...) {
    return {};
  }
}

XmlElement XmlElement::Child(const WideString& name) const {
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr)
      return detail::Node::WrapRead(node_->tree, r->FindChild(node_->index, ReadNameOf(*r, name)));
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    if (!n) return {};
    xmlNodePtr c = FindChild(n, name);
    return c ? detail::Node::Wrap(node_->tree, c) : XmlElement();
  } catch (...) {
    return {};
  }
}

WideString XmlElement::ChildText(const WideString& name) const {
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr) {
      const uint32_t c = r->FindChild(node_->index, ReadNameOf(*r, name));
      return c == detail::ReadTree::kNone ? WideString() : os::Utf8ToWide(r->Text(c));
    }
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    xmlNodePtr c = n ? FindChild(n, name) : nullptr;
    return c ? ElementText(c) : WideString();
  } catch (...) {
    return {};
  }
}

std::vector<XmlElement> XmlElement::Children() const {
  try {
    // The handles of all children in one block (each keeps the block alive), not one
    // allocation each: a list of works has tens of thousands.
    const size_t count = ChildCount();
    std::vector<XmlElement> list;
    if (count == 0) return list;
    list.reserve(count);
    const auto block = std::make_shared<std::vector<detail::Node>>(count);
    size_t i = 0;
    const auto add = [&](xmlNodePtr node, uint32_t index) {
      detail::Node& handle = (*block)[i++];
      handle.tree = node_->tree;
      handle.node = node;
      handle.index = index;
      list.push_back(XmlElement(std::shared_ptr<detail::Node>(block, &handle)));
    };
    if (const detail::ReadTree* r = node_->Read()) {
      for (uint32_t c = r->At(node_->index).firstChild; c != detail::ReadTree::kNone; c = r->At(c).next)
        if (r->IsElement(c)) add(nullptr, c);
    } else if (xmlNodePtr n = node_->Get()) {
      for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) add(c, detail::ReadTree::kNone);
    }
    return list;
  } catch (...) {
    return {};
  }
}

size_t XmlElement::ChildCount() const {
  size_t count = 0;
  if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr) {
    for (uint32_t c = r->At(node_->index).firstChild; c != detail::ReadTree::kNone; c = r->At(c).next)
      count += r->IsElement(c) ? 1 : 0;
    return count;
  }
  xmlNodePtr n = node_ ? node_->Get() : nullptr;
  for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next) count += c->type == XML_ELEMENT_NODE ? 1 : 0;
  return count;
}

WideString XmlElement::Text() const {
  try {
    if (const detail::ReadTree* r = node_ ? node_->Read() : nullptr)
      return os::Utf8ToWide(r->Text(node_->index));
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    return n ? ElementText(n) : WideString();
  } catch (...) {
    return {};
  }
}

void XmlElement::SetText(const WideString& text) {
  try {
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    if (!n) return;
    const std::string text8 = Utf8(text);
    auto& detached = node_->tree->detached;
    size_t elements = 0;
    for (xmlNodePtr c = n->children; c; c = c->next) elements += c->type == XML_ELEMENT_NODE;
    detached.reserve(detached.size() + elements);
    while (xmlNodePtr c = n->children) {
      xmlUnlinkNode(c);
      if (c->type == XML_ELEMENT_NODE)
        detached.push_back(c);  // a handle may still refer to it; room was made above
      else
        xmlFreeNode(c);
    }
    if (text8.empty()) return;
    // A plain text node: the writer escapes markup characters, nothing is parsed here.
    xmlNodePtr t = xmlNewDocText(n->doc, X(text8));
    if (t && !xmlAddChild(n, t)) xmlFreeNode(t);
  } catch (...) {
  }
}

void XmlElement::SetAttribute(const WideString& name, const WideString& value) {
  try {
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    if (!n) return;
    const std::string value8 = Utf8(value);
    if (xmlAttrPtr a = FindAttribute(n, name)) {
      xmlSetNsProp(n, a->ns, a->name, X(value8));  // finds the same attribute, replaces its value
      return;
    }
    const std::string name8 = Utf8(name);
    if (!ValidName(name8)) return;
    xmlNewProp(n, X(name8), X(value8));
  } catch (...) {
  }
}

XmlElement XmlElement::AppendChild(const WideString& name) {
  try {
    xmlNodePtr n = node_ ? node_->Get() : nullptr;
    if (!n) return {};
    const std::string name8 = Utf8(name);
    if (!ValidName(name8)) return {};
    auto handle = std::make_shared<detail::Node>();
    xmlNodePtr c = xmlNewDocNode(n->doc, nullptr, X(name8), nullptr);
    if (!c) return {};
    if (!xmlAddChild(n, c)) {
      xmlFreeNode(c);
      return {};
    }
    handle->tree = node_->tree;
    handle->node = c;
    return XmlElement(std::move(handle));
  } catch (...) {
    return {};
  }
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() : doc_(new (std::nothrow) detail::Document) {}

XmlDocument::~XmlDocument() { Deactivate(); }

namespace {

bool LoadFile(detail::Document& document, const WideString& path, bool readOnly) {
  xmlDocPtr doc = nullptr;
  document.outOfMemory = false;
  try {
    if (readOnly) {
      // Streamed into a tree of its own: no copy of the file, no DOM.
      std::unique_ptr<detail::ReadTree> read = detail::ReadTree::Parse(path, document.outOfMemory);
      if (!read) return false;
      auto tree = std::make_shared<detail::Tree>();
      tree->read = std::move(read);
      document.tree = std::move(tree);
      return true;
    }
    std::string bytes;
    if (!os::ReadFileBytes(path, bytes) || !detail::MarkupRunsWithinLimit(bytes)) return false;
    doc = Parse(bytes, false);
    if (!doc) return false;
    document.tree = std::make_shared<detail::Tree>();
    document.tree->doc = doc;
    return true;
  } catch (const std::bad_alloc&) {
    if (doc) xmlFreeDoc(doc);
    document.outOfMemory = true;
    return false;
  } catch (...) {
    if (doc) xmlFreeDoc(doc);
    return false;
  }
}

}  // namespace

bool XmlDocument::Load(const WideString& path) {
  Deactivate();
  return doc_ && LoadFile(*doc_, path, false);
}

bool XmlDocument::LoadForReading(const WideString& path) {
  Deactivate();
  return doc_ && LoadFile(*doc_, path, true);
}

// A document that could not even be made has run out of memory too.
bool XmlDocument::OutOfMemory() const { return !doc_ || doc_->outOfMemory; }

bool XmlDocument::LoadFromText(const WideString& text) {
  Deactivate();
  if (!doc_) return false;
  xmlDocPtr doc = nullptr;
  try {
    const std::string bytes = Utf8(text);
    doc = Parse(bytes, true);
    if (!doc) return false;
    if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = nullptr;
    const std::string declared = DeclaredEncoding(bytes);
    if (!declared.empty()) doc->encoding = xmlStrdup(X(declared));
    doc_->tree = std::make_shared<detail::Tree>();
    doc_->tree->doc = doc;
    return true;
  } catch (...) {
    if (doc) xmlFreeDoc(doc);
    return false;
  }
}

bool XmlDocument::Active() const {
  return doc_ && doc_->tree && (doc_->tree->doc || doc_->tree->read);
}

void XmlDocument::Deactivate() {
  if (!doc_ || !doc_->tree) return;
  doc_->tree->Free();  // handles still holding the Tree now see no document
  doc_->tree.reset();
}

XmlElement XmlDocument::Root() const {
  try {
    if (!Active()) return {};
    if (doc_->tree->read) return detail::Node::WrapRead(doc_->tree, doc_->tree->read->Root());
    return detail::Node::Wrap(doc_->tree, xmlDocGetRootElement(doc_->tree->doc));
  } catch (...) {
    return {};
  }
}

bool XmlDocument::Save(const WideString& path) {
  try {
    if (!Active() || doc_->tree->read) return false;
    xmlDocPtr doc = doc_->tree->doc;
    // See save_encodings.h for the rule.
    std::vector<const char*> encodings;
    const char* declared = reinterpret_cast<const char*>(doc->encoding);
    if (declared && detail::FindSaveEncoding(std::string_view(declared))) encodings.push_back(declared);
    if (encodings.empty() || xmlStrcasecmp(doc->encoding, X("UTF-8")) != 0) encodings.push_back("UTF-8");
    for (const char* encoding : encodings) {
      const std::string bytes = Serialise(doc, encoding);
      if (!bytes.empty() && ReadsBackAs(bytes, doc)) return os::WriteFileAtomic(path, bytes);
    }
    return false;
  } catch (...) {
    return false;  // out of memory
  }
}

}  // namespace xml
