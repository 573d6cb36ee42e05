// A document that is only read (an import), built straight from libxml2's SAX events while the
// file streams in: no DOM, no copy of the whole file. Elements, their attributes and their texts
// (CDATA included) are kept in a few large blocks; comments and instructions are left out, as
// no reader asks for them. Names keep their prefix as written, as the DOM's nodeName.
//
// The same guards as a DOM load: no network, no DTD (a DOCTYPE is refused), entities are only
// the predefined ones and character references, nesting and markup-free runs are bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide.h"

namespace xml::detail {

// Bytes of the texts and attribute values, and the blocks of the lists, in chunks that never
// move. A large file's chunks come straight from the system (huge pages on Linux), so that
// filling them does not fault once per 4 kB page.
class TextArena {
 public:
  TextArena() = default;
  ~TextArena();
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Room for n bytes, with at least `spare` more after them left free in the same chunk.
  char* Allocate(size_t n, size_t spare = 0);
  // Room for n bytes at an address that is a multiple of `align` (a power of two, at most 16).
  void* AllocateAligned(size_t n, size_t align);
  // Makes a text that starts at `text` (length `length`) `more` bytes longer: in place when it
  // was the last allocation and there is room, else moved with room to grow. Gives where the
  // text now starts; the new bytes go at its old end.
  char* Grow(char* text, size_t length, size_t more);

 private:
  // Chunks start small (member files are) and double up to a size that keeps a large file's
  // chunks few; from kLargeChunk on, a chunk is a block of the system's.
  static constexpr size_t kFirstChunk = 1 << 14, kLargeChunk = 1 << 21;
  struct Chunk {
    char* data;
    size_t size;
  };
  void NewChunk(size_t size);
  size_t nextChunk_ = kFirstChunk;
  std::vector<Chunk> chunks_;
  char* cursor_ = nullptr;
  size_t left_ = 0;
};

// Items of a kind (plain data) in blocks of the arena, which never move, so that a large file
// costs no doubling copies.
template <typename T>
class BlockList {
 public:
  // Small blocks: a UNITY import reads hundreds of small member files.
  static constexpr uint32_t kShift = 10;
  uint32_t size() const { return size_; }
  T& operator[](uint32_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](uint32_t i) const { return blocks_[i >> kShift][i & kMask]; }
  uint32_t Add(const T& item, TextArena& arena) {
    if ((size_ & kMask) == 0) {
      blocks_.reserve(blocks_.size() + 1);  // a failing growth must come before the block
      blocks_.push_back(static_cast<T*>(arena.AllocateAligned(sizeof(T) * (kMask + 1), alignof(T))));
    }
    new (&(*this)[size_]) T(item);
    return size_++;
  }

 private:
  static constexpr uint32_t kMask = (1u << kShift) - 1;
  std::vector<T*> blocks_;  // owned by the arena
  uint32_t size_ = 0;
};

class ReadTree {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kTextName = UINT32_MAX;  // the name of a text node

  struct Node {
    uint32_t name = kNone;  // index into the names; kTextName for text
    uint32_t next = kNone;  // next sibling
    uint32_t firstChild = kNone;
    uint32_t firstAttribute = 0;
    uint32_t attributeCount = 0;
    uint32_t textLength = 0;
    const char* text = nullptr;
  };
  struct Attribute {
    uint32_t name = 0;
    uint32_t length = 0;
    const char* value = nullptr;
  };

  // Parses the file; null when it cannot be read, is not well-formed, breaks a limit or memory
  // runs out (outOfMemory then tells which).
  static std::unique_ptr<ReadTree> Parse(const WideString& path, bool& outOfMemory);

  uint32_t Root() const { return root_; }
  const Node& At(uint32_t node) const { return nodes_[node]; }
  bool IsElement(uint32_t node) const { return nodes_[node].name != kTextName; }
  const std::string& NameText(uint32_t name) const { return names_[name]; }
  const Attribute& AttributeAt(uint32_t index) const { return attributes_[index]; }
  // The index of a qualified name as UTF-8, or kNone when no element or attribute has it.
  uint32_t FindName(std::string_view name) const { return FindNameUnits(name.data(), name.size()); }
  // The same for a name of ASCII characters as UTF-16 units (readers ask for such names
  // millions of times: no text is made of them).
  uint32_t FindAsciiName(std::u16string_view name) const { return FindNameUnits(name.data(), name.size()); }
  // The first child element of that name, or kNone.
  uint32_t FindChild(uint32_t node, uint32_t name) const;
  // The attribute of that name, or null.
  const Attribute* FindAttribute(uint32_t node, uint32_t name) const;
  // The text content: every text below the element, in document order.
  std::string Text(uint32_t node) const;

 private:
  friend class ReadTreeBuilder;
  void AppendText(uint32_t node, std::string& out) const;
  template <typename Char>
  static uint64_t HashUnits(const Char* units, size_t n);
  template <typename Char>
  uint32_t FindNameUnits(const Char* units, size_t n) const;
  uint32_t AddName(std::string name);

  TextArena texts_;  // also holds the blocks of the two lists
  BlockList<Node> nodes_;
  BlockList<Attribute> attributes_;
  std::vector<std::string> names_;
  std::vector<uint32_t> nameSlots_;  // open addressing over names_: index + 1, 0 = free
  uint32_t root_ = kNone;
};

}  // namespace xml::detail
