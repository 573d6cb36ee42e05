// Allocation failure inside the XML layer: whichever allocation fails, no exception leaves a
// public function, the answer is a value, and a file being saved is either the old one or the
// complete new one. This program's operator new can be told to fail its n-th call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/xml/xml.h"
#include "support/test_support.h"

namespace {
thread_local long g_allocationsBeforeFailure = 0;  // 0: none fails
thread_local bool g_failed = false;
thread_local bool g_loadFailedForNoReason = false;  // the source is sound: only memory may fail it

void* Allocate(std::size_t size) {
  if (g_allocationsBeforeFailure > 0 && --g_allocationsBeforeFailure == 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Every form is replaced: a sanitizer's run time brings its own of each.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using testing_support::Narrow;
using testing_support::TempDir;
using xml::XmlDocument;
using xml::XmlElement;

const WideString kText = u"<r a=\"1\">x</r>";

// A reader's and an editor's use of the layer, start to end. Its own texts are short enough
// to need no allocation, so that every allocation counted is the layer's.
void UseTheLayer(const WideString& source, const WideString& target) {
  XmlDocument doc;
  if (!doc.Load(source) && !doc.OutOfMemory()) g_loadFailedForNoReason = true;
  XmlElement works = doc.Root().Child(u"WRK");
  for (const XmlElement& work : works.Children()) {
    work.Attribute(u"ID");
    work.HasAttribute(u"ID");
    work.Attributes();
    work.Child(u"name").Text();
    work.Name();
  }
  XmlElement added = works.AppendChild(u"Work");
  added.SetAttribute(u"ID", u"3");
  added.SetText(u"\u041A\u0440\u043E\u0432\u043B\u044F");
  works.Child(u"Work").Child(u"name").SetText(u"Caf\u00E9");
  doc.Save(target);
  XmlDocument text;
  text.LoadFromText(kText);
  text.Root().Text();
  XmlDocument read;
  if (!read.LoadForReading(source) && !read.OutOfMemory()) g_loadFailedForNoReason = true;
  for (const XmlElement& work : read.Root().Child(u"WRK").Children()) {
    work.Attribute(u"ID");
    work.Attributes();
    work.Child(u"name").Text();
  }
}

TEST(XmlAllocationFailure, NoExceptionLeavesTheLayerAndNoFileIsLeftHalfWritten) {
  TempDir dir;
  const WideString source = dir.Write(
      "source.xml",
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<KVF Type=\"PROJECT\"><WRK>"
      "<Work ID=\"1\"><name>\xD1\xF2\xE5\xED\xFB</name></Work><Work ID=\"2\"><name>b</name></Work>"
      "</WRK></KVF>\n");
  const std::string original = "<?xml version=\"1.0\"?>\n<old/>\n";
  const WideString target = dir.Write("target.xml", original);
  long failures = 0;
  for (long n = 1; n < 20000; ++n) {
    g_failed = false;
    g_allocationsBeforeFailure = n;
    bool escaped = false;
    try {
      UseTheLayer(source, target);
    } catch (...) {
      escaped = true;
    }
    const bool failed = g_failed;
    g_allocationsBeforeFailure = 0;
    ASSERT_FALSE(escaped) << "an exception left the layer at allocation " << n;
    ASSERT_FALSE(g_loadFailedForNoReason) << "a load failed at allocation " << n << " without saying memory ran out";
    XmlDocument saved;
    ASSERT_TRUE(saved.Load(target)) << "allocation " << n;
    const std::string name = Narrow(saved.Root().Name());
    ASSERT_TRUE(name == "old" || name == "KVF") << "allocation " << n;
    if (!failed) break;  // the run needed fewer allocations: every one of them has failed once
    ++failures;
  }
  std::printf("[ note ] %ld allocations failed in turn\n", failures);
  EXPECT_GT(failures, 10);
  EXPECT_EQ(Narrow(XmlDocument().Root().Name()), "");
}

}  // namespace
