// A small DOM over the platform's XML parser: libxml2 on POSIX, MSXML 6 on Windows.
// Navigation is null-safe: a missing child is an empty element, a missing attribute an empty
// text, so readers go straight down without checks. Files are untrusted: no network, no
// external entities, no DTD loading (a DOCTYPE is refused), bounded nesting and value sizes,
// any file size. No function throws: failures come back as values.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/wide.h"

namespace xml {

namespace detail {
struct Node;      // backend-defined handle of one element
struct Document;  // backend-defined parsed document
}  // namespace detail

class XmlElement {
 public:
  XmlElement() = default;  // the empty element

  // Also true for a handle whose document has been deactivated or loaded anew.
  bool IsEmpty() const;
  explicit operator bool() const { return !IsEmpty(); }

  WideString Name() const;                                 // tag name; empty for the empty element
  WideString Attribute(const WideString& name) const;      // empty text when absent
  bool HasAttribute(const WideString& name) const;
  // Name and value of each attribute in document order; namespace declarations are left out.
  std::vector<std::pair<WideString, WideString>> Attributes() const;
  XmlElement Child(const WideString& name) const;          // first child element of that name
  WideString ChildText(const WideString& name) const;      // Child(name).Text(), without a handle
  // The attribute's value as UTF-8 into value (its bytes as parsed, for long lists read in
  // place); false, and value empty, when there is no such attribute.
  bool AttributeUtf8(const WideString& name, std::string& value) const;
  std::vector<XmlElement> Children() const;                // child elements in document order
  size_t ChildCount() const;                               // Children().size(), no handle made
  WideString Text() const;                                 // text content, empty for the empty element

  // Editing. On the empty element these do nothing and give the empty element.
  void SetText(const WideString& text);                    // replaces the element's children
  void SetAttribute(const WideString& name, const WideString& value);
  XmlElement AppendChild(const WideString& name);          // new empty element, last child

 private:
  friend struct detail::Node;
  explicit XmlElement(std::shared_ptr<detail::Node> node) : node_(std::move(node)) {}
  std::shared_ptr<detail::Node> node_;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Parses the file and makes the document active; false (and inactive) when the file cannot
  // be read or is not well-formed XML. Any encoding a Windows product writes is accepted.
  bool Load(const WideString& path);
  // The same for a document that is only read (an import): the parser may keep it in less
  // memory. Edits of such a document do nothing and Save refuses it.
  bool LoadForReading(const WideString& path);
  // Whether the last Load or LoadForReading failed because memory ran out, not because of the
  // file: the caller then says so rather than calling the file invalid.
  bool OutOfMemory() const;
  // Parses text held in memory (UTF-16), for tests and generated content.
  bool LoadFromText(const WideString& text);
  bool Active() const;
  void Deactivate();                    // forgets the document; elements taken from it are dead
  XmlElement Root() const;              // empty when inactive
  // Writes to a temporary file beside the target and replaces the target only after a complete
  // write that reads back as this tree. Keeps the loaded file's encoding when it is one known to
  // read back alike (save_encodings.h), else writes UTF-8 and declares it. False when nothing
  // was replaced.
  bool Save(const WideString& path);

 private:
  std::unique_ptr<detail::Document> doc_;
};

}  // namespace xml
