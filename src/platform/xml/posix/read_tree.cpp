// The read-only tree: libxml2 reads the file in small pieces and tells each element, attribute
// and text as it goes; they are copied into blocks and the parser's own buffers are let go.
#include "platform/xml/posix/read_tree.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/os/os.h"
#include "platform/xml/input_limits.h"

namespace xml::detail {

TextArena::~TextArena() {
  for (const Chunk& chunk : chunks_) {
    if (chunk.size >= kLargeChunk)
      os::FreeLargeBlock(chunk.data, chunk.size);
    else
      delete[] chunk.data;
  }
}

void TextArena::NewChunk(size_t size) {
  chunks_.reserve(chunks_.size() + 1);  // a failing growth must come before the chunk
  char* data = size >= kLargeChunk ? static_cast<char*>(os::AllocateLargeBlock(size)) : new char[size];
  chunks_.push_back(Chunk{data, size});
  cursor_ = data;
  left_ = size;
}

char* TextArena::Allocate(size_t n, size_t spare) {
  if (left_ < n + spare) {
    NewChunk(std::max(nextChunk_, n + spare));
    nextChunk_ = std::min(2 * nextChunk_, kLargeChunk);
  }
  char* at = cursor_;
  cursor_ += n;
  left_ -= n;
  return at;
}

void* TextArena::AllocateAligned(size_t n, size_t align) {
  // A new chunk starts aligned: new and the system's blocks give at least 16.
  const size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(cursor_)) & (align - 1);
  if (left_ < pad + n) {
    NewChunk(std::max(nextChunk_, n));
    nextChunk_ = std::min(2 * nextChunk_, kLargeChunk);
  } else {
    cursor_ += pad;
    left_ -= pad;
  }
  return Allocate(n);
}

char* TextArena::Grow(char* text, size_t length, size_t more) {
  if (text + length == cursor_ && left_ >= more) {
    cursor_ += more;
    left_ -= more;
    return text;
  }
  // Moved with as much room again, so that a long text told in many pieces is copied a few
  // times, not once per piece.
  char* moved = Allocate(length + more, length + more);
  std::memcpy(moved, text, length);
  return moved;
}

template <typename Char>
uint64_t ReadTree::HashUnits(const Char* units, size_t n) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a; an ASCII name hashes alike in both widths
  for (size_t i = 0; i < n; ++i) {
    hash ^= static_cast<uint64_t>(static_cast<std::make_unsigned_t<Char>>(units[i]));
    hash *= 0x100000001b3ull;
  }
  return hash;
}

template <typename Char>
uint32_t ReadTree::FindNameUnits(const Char* units, size_t n) const {
  if (nameSlots_.empty()) return kNone;
  const size_t mask = nameSlots_.size() - 1;
  for (size_t at = HashUnits(units, n) & mask; nameSlots_[at] != 0; at = (at + 1) & mask) {
    const std::string& name = names_[nameSlots_[at] - 1];
    if (name.size() != n) continue;
    size_t i = 0;
    while (i < n && static_cast<unsigned char>(name[i]) ==
                        static_cast<std::make_unsigned_t<Char>>(units[i]))
      ++i;
    if (i == n) return nameSlots_[at] - 1;
  }
  return kNone;
}

template uint32_t ReadTree::FindNameUnits(const char*, size_t) const;
template uint32_t ReadTree::FindNameUnits(const char16_t*, size_t) const;

uint32_t ReadTree::AddName(std::string name) {
  const auto index = static_cast<uint32_t>(names_.size());
  names_.push_back(std::move(name));
  if (2 * names_.size() > nameSlots_.size()) {
    // Kept at most half full; rebuilt at a power of two, twice the size needed.
    size_t slots = 64;
    while (slots < 4 * names_.size()) slots *= 2;
    nameSlots_.assign(slots, 0);
    for (uint32_t i = 0; i < names_.size(); ++i) {
      size_t at = HashUnits(names_[i].data(), names_[i].size()) & (nameSlots_.size() - 1);
      while (nameSlots_[at] != 0) at = (at + 1) & (nameSlots_.size() - 1);
      nameSlots_[at] = i + 1;
    }
    return index;
  }
  size_t at = HashUnits(names_[index].data(), names_[index].size()) & (nameSlots_.size() - 1);
  while (nameSlots_[at] != 0) at = (at + 1) & (nameSlots_.size() - 1);
  nameSlots_[at] = index + 1;
  return index;
}

uint32_t ReadTree::FindChild(uint32_t node, uint32_t name) const {
  if (name == kNone) return kNone;
  for (uint32_t c = nodes_[node].firstChild; c != kNone; c = nodes_[c].next)
    if (nodes_[c].name == name) return c;
  return kNone;
}

const ReadTree::Attribute* ReadTree::FindAttribute(uint32_t node, uint32_t name) const {
  if (name == kNone) return nullptr;
  const Node& n = nodes_[node];
  for (uint32_t i = 0; i < n.attributeCount; ++i)
    if (attributes_[n.firstAttribute + i].name == name) return &attributes_[n.firstAttribute + i];
  return nullptr;
}

std::string ReadTree::Text(uint32_t node) const {
  const Node& n = nodes_[node];
  if (n.name == kTextName) return std::string(n.text, n.textLength);
  const uint32_t c = n.firstChild;
  // One text child, the usual case: no walk.
  if (c != kNone && nodes_[c].name == kTextName && nodes_[c].next == kNone)
    return std::string(nodes_[c].text, nodes_[c].textLength);
  std::string out;
  AppendText(node, out);
  return out;
}

void ReadTree::AppendText(uint32_t node, std::string& out) const {
  // Nesting is bounded by the parse, so the recursion is too.
  for (uint32_t c = nodes_[node].firstChild; c != kNone; c = nodes_[c].next) {
    if (nodes_[c].name == kTextName)
      out.append(nodes_[c].text, nodes_[c].textLength);
    else
      AppendText(c, out);
  }
}

// Builds the tree from the parser's events. An event that cannot be kept (memory, a count past
// what the tree can index) stops the parse and fails it.
class ReadTreeBuilder {
 public:
  explicit ReadTreeBuilder(ReadTree& tree) : tree_(tree) {}

  bool failed = false;
  bool outOfMemory = false;

  void Start(const xmlChar* local, const xmlChar* prefix, int attributeCount,
             const xmlChar** attributes) {
    if (attributeCount < 0 || tree_.attributes_.size() > ReadTree::kNone - 1 - attributeCount) {
      failed = true;
      return;
    }
    ReadTree::Node node;
    node.name = NameOf(prefix, local);
    node.firstAttribute = tree_.attributes_.size();
    node.attributeCount = static_cast<uint32_t>(attributeCount);
    for (int i = 0; i < attributeCount; ++i) {
      // localname, prefix, URI, value, end of value
      const xmlChar** a = attributes + 5 * i;
      const size_t length = static_cast<size_t>(a[4] - a[3]);
      if (length > UINT32_MAX) {
        failed = true;
        return;
      }
      ReadTree::Attribute attribute;
      attribute.name = NameOf(a[1], a[0]);
      attribute.length = static_cast<uint32_t>(length);
      char* value = tree_.texts_.Allocate(length);
      if (length) std::memcpy(value, a[3], length);
      attribute.value = value;
      tree_.attributes_.Add(attribute, tree_.texts_);
    }
    const uint32_t n = Link(node);
    if (n != ReadTree::kNone) open_.push_back({n, ReadTree::kNone});
  }

  void End() {
    if (!open_.empty()) open_.pop_back();
  }

  void Characters(const xmlChar* text, int length) {
    if (open_.empty() || length <= 0) return;  // white space around the root element
    const uint32_t last = open_.back().lastChild;
    if (last != ReadTree::kNone && tree_.nodes_[last].name == ReadTree::kTextName) {
      // Texts come in pieces, and text, CDATA and references next to each other read as one.
      ReadTree::Node& node = tree_.nodes_[last];
      if (node.textLength > UINT32_MAX - static_cast<uint32_t>(length)) {
        failed = true;
        return;
      }
      char* start = tree_.texts_.Grow(const_cast<char*>(node.text), node.textLength, length);
      std::memcpy(start + node.textLength, text, static_cast<size_t>(length));
      node.text = start;
      node.textLength += static_cast<uint32_t>(length);
      return;
    }
    ReadTree::Node node;
    node.name = ReadTree::kTextName;
    char* copy = tree_.texts_.Allocate(static_cast<size_t>(length));
    std::memcpy(copy, text, static_cast<size_t>(length));
    node.text = copy;
    node.textLength = static_cast<uint32_t>(length);
    Link(node);
  }

 private:
  struct Open {
    uint32_t node;
    uint32_t lastChild;
  };
  struct Seen {
    const void* prefix = nullptr;
    const void* local = nullptr;
    uint32_t name = ReadTree::kNone;
  };

  uint32_t Link(const ReadTree::Node& node) {
    if (tree_.nodes_.size() >= ReadTree::kNone - 1) {
      failed = true;
      return ReadTree::kNone;
    }
    const uint32_t n = tree_.nodes_.Add(node, tree_.texts_);
    if (open_.empty()) {
      tree_.root_ = n;
      return n;
    }
    Open& parent = open_.back();
    if (parent.lastChild == ReadTree::kNone)
      tree_.nodes_[parent.node].firstChild = n;
    else
      tree_.nodes_[parent.lastChild].next = n;
    parent.lastChild = n;
    return n;
  }

  // Names come from the parser's dictionary, one pointer per distinct text for the whole
  // parse, so the pair of pointers finds a name seen lately without reading it.
  uint32_t NameOf(const xmlChar* prefix, const xmlChar* local) {
    const auto key = reinterpret_cast<uintptr_t>(local) ^ (reinterpret_cast<uintptr_t>(prefix) << 1);
    Seen& seen = seen_[(key ^ (key >> 7)) % kSeen];
    if (seen.local == local && seen.prefix == prefix && seen.name != ReadTree::kNone) return seen.name;
    std::string name;
    if (prefix) name.append(reinterpret_cast<const char*>(prefix)).push_back(':');
    name.append(reinterpret_cast<const char*>(local));
    uint32_t index = tree_.FindName(name);
    if (index == ReadTree::kNone) index = tree_.AddName(std::move(name));
    seen = Seen{prefix, local, index};
    return index;
  }

  static constexpr size_t kSeen = 61;
  ReadTree& tree_;
  std::vector<Open> open_;
  Seen seen_[kSeen];
};

namespace {

// The file as the parser reads it, checked for markup-free runs on the way.
struct Source {
  std::FILE* file = nullptr;
  MarkupRunCheck runs;
  bool failed = false;
};

int ReadSource(void* context, char* buffer, int length) {
  auto& source = *static_cast<Source*>(context);
  if (source.failed || length <= 0) return source.failed ? -1 : 0;
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), source.file);
  if ((got == 0 && std::ferror(source.file)) || !source.runs.Feed(std::string_view(buffer, got))) {
    source.failed = true;
    return -1;
  }
  return static_cast<int>(got);
}

int CloseSource(void*) { return 0; }  // the file is closed by Parse

ReadTreeBuilder& BuilderOf(void* context) {
  return *static_cast<ReadTreeBuilder*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void Stop(void* context) {
  BuilderOf(context).failed = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// Nothing thrown may cross the parser's C frames: a failure stops the parse instead.
template <typename F>
void Guarded(void* context, F&& f) {
  try {
    f(BuilderOf(context));
  } catch (const std::bad_alloc&) {
    BuilderOf(context).failed = BuilderOf(context).outOfMemory = true;
  } catch (...) {
    BuilderOf(context).failed = true;
  }
  if (BuilderOf(context).failed) xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void OnStart(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar*, int,
             const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  if (static_cast<xmlParserCtxtPtr>(context)->nameNr >= kMaxElementDepth) return Stop(context);
  Guarded(context, [&](ReadTreeBuilder& b) { b.Start(local, prefix, attributeCount, attributes); });
}

void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  BuilderOf(context).End();
}

void OnText(void* context, const xmlChar* text, int length) {
  Guarded(context, [&](ReadTreeBuilder& b) { b.Characters(text, length); });
}

// A DOCTYPE stops the parse: nothing is declared, so nothing can expand or be fetched.
void OnDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { Stop(context); }

xmlParserInputPtr NoExternalEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

}  // namespace

std::unique_ptr<ReadTree> ReadTree::Parse(const WideString& path, bool& outOfMemory) {
  outOfMemory = false;
  try {
    Source source;
    source.file = os::OpenFileForReading(path);
    if (!source.file) return nullptr;
    struct Closer {
      std::FILE* file;
      ~Closer() { std::fclose(file); }
    } closer{source.file};
    // libxml2 asks for a few kB at a time: a larger buffer reads the file in fewer calls.
    std::setvbuf(source.file, nullptr, _IOFBF, size_t{1} << 16);

    auto tree = std::make_unique<ReadTree>();
    ReadTreeBuilder builder(*tree);
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = OnStart;
    handler.endElementNs = OnEnd;
    handler.characters = OnText;
    // The same function for both keeps every blank, as a DOM load does.
    handler.ignorableWhitespace = OnText;
    handler.cdataBlock = OnText;
    handler.internalSubset = OnDoctype;
    handler.resolveEntity = NoExternalEntity;

    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&handler, nullptr, ReadSource, CloseSource,
                                                  &source, XML_CHAR_ENCODING_NONE);
    if (!ctxt) {
      outOfMemory = true;  // a context is only memory
      return nullptr;
    }
    ctxt->_private = &builder;
    // Only the predefined entities and character references can occur (a DOCTYPE is refused),
    // so replacing them hands over final values.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                XML_PARSE_HUGE | XML_PARSE_NOENT);
    xmlParseDocument(ctxt);
    const bool ok = ctxt->wellFormed && !builder.failed && !source.failed &&
                    !ctxt->hasExternalSubset && tree->root_ != kNone;
    outOfMemory = builder.outOfMemory || ctxt->errNo == XML_ERR_NO_MEMORY;
    xmlFreeParserCtxt(ctxt);
    if (!ok) return nullptr;
    return tree;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace xml::detail
