// COM plumbing of the MSXML backend and the DOM helpers every part of it uses.
#include "platform/xml/win32/msxml.h"

#include "platform/xml/input_limits.h"

namespace xml::msxml {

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

}  // namespace xml::msxml
