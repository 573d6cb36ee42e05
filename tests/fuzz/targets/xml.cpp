// The XML layer: load a file, walk its tree, edit it, save it and load the saved file again.
// Also the same bytes as UTF-16 text held in memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "platform/xml/xml.h"

namespace {

// Visits every element without recursion: nesting depth is the input's to choose.
size_t Walk(const xml::XmlElement& root) {
  size_t visited = 0;
  std::vector<xml::XmlElement> pending{root};
  while (!pending.empty()) {
    const xml::XmlElement element = std::move(pending.back());
    pending.pop_back();
    ++visited;
    (void)element.Name();
    (void)element.Attribute(u"ID");
    (void)element.HasAttribute(u"Type");
    (void)element.Child(u"name").Text();
    for (xml::XmlElement& child : element.Children()) pending.push_back(std::move(child));
  }
  return visited;
}

// A successful save must read back with the edit (a save never replaces a readable file with an
// unreadable one); KORVEX_FUZZ_LAX_SAVE turns the check off when hunting other faults.
bool StrictSave() {
  static const bool strict = std::getenv("KORVEX_FUZZ_LAX_SAVE") == nullptr;
  return strict;
}

}  // namespace

KORVEX_FUZZ_TARGET(xml) {
  fuzz::InitOnce();
  static const std::filesystem::path input = fuzz::WorkspaceFile("input.xml");
  static const std::filesystem::path saved = fuzz::WorkspaceFile("saved.xml");
  fuzz::WriteInput(input, data, size);

  {
    xml::XmlDocument document;
    if (document.Load(fuzz::WidePath(input))) {
      xml::XmlElement root = document.Root();
      Walk(root);
      const WideString value = u"Korvex \u00e9\u20ac";
      root.SetAttribute(u"Edited", value);
      root.AppendChild(u"Work").SetText(u"1 < 2 & \"3\"");
      std::filesystem::remove(saved);
      if (document.Save(fuzz::WidePath(saved))) {
        xml::XmlDocument again;
        const bool loaded = again.Load(fuzz::WidePath(saved));
        if (StrictSave() && (!loaded || again.Root().Attribute(u"Edited") != value)) {
          std::fprintf(stderr, "saved file does not read back\n");
          std::abort();
        }
        if (loaded) Walk(again.Root());
      }
    }
  }

  WideString text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  xml::XmlDocument fromText;
  if (fromText.LoadFromText(text)) Walk(fromText.Root());
  return 0;
}
