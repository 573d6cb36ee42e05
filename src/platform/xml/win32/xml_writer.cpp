#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/xml/win32/msxml.h"
#include "platform/xml/win32/xml_encoder.h"

namespace xml::msxml {

namespace {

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

}  // namespace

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

}  // namespace xml::msxml
