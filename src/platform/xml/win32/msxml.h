// Internal to the MSXML backend: ownership of COM interfaces, the DOM document with its safe
// settings, and what the loading (xml_dom.cpp, xml_sax_builder.cpp), the saving
// (xml_writer.cpp, xml_encoder.cpp) and the element functions share.
#pragma once

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <msxml2.h>

#include <cstddef>
#include <string>
#include <utility>

#include "platform/wide.h"

namespace xml::msxml {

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

WideString TakeBstr(BSTR b);
WideString VariantText(const VARIANT& v);
void EnsureCom();
void SetProperty(IXMLDOMDocument2* doc, const WideString& name, VARIANT value);
Com<IXMLDOMDocument2> CreateDocument();
bool Usable(IXMLDOMDocument2* doc);
DOMNodeType TypeOf(IXMLDOMNode* node);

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

void AppendText(IXMLDOMNode* node, WideString& out);
bool ValidName(const WideString& name);
Com<IXMLDOMElement> AsElement(const Com<IXMLDOMNode>& node);

// Loading: a document of the file's bytes (DOM, or SAX past Wine's limit), or empty.
Com<IXMLDOMDocument2> ParseBytes(const std::string& bytes);
// Larger documents that the DOM refused are read again through SAX (xml_sax_builder.cpp).
constexpr size_t kDomBufferLimit = 10'000'000;
Com<IXMLDOMDocument2> ParseWithSax(const std::string& bytes);

// Saving (xml_writer.cpp).
WideString DeclaredEncodingOf(IXMLDOMDocument2* doc);
std::string SaveBytes(IXMLDOMDocument2* doc, UINT codePage, const WideString* label);

}  // namespace xml::msxml
