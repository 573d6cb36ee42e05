/*
 * Tests FindChildById, which returns the first child whose ID attribute reads as the given number,
 * whatever the child's element name. It returns an empty element when no child matches or when the
 * parent itself is empty. A missing, empty or non-numeric ID counts as 0, so looking up 0 finds
 * such a child.
 */
#include <gtest/gtest.h>

#include "model/text_helpers.h"
#include "platform/xml/xml.h"

namespace {

TEST(FindChildById, FirstChildWithThatIdWhateverItsName) {
  xml::XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(
      u"<MODELS>"
      u"<MODEL ID=\"3\" name=\"first three\"/>"
      u"<other ID=\"7\"/>"
      u"<MODEL ID=\"3\" name=\"second three\"/>"
      u"<MODEL name=\"no id\"/>"
      u"<MODEL ID=\"\" name=\"empty id\"/>"
      u"<MODEL ID=\"-2\"/>"
      u"</MODELS>"));
  const xml::XmlElement root = doc.Root();

  EXPECT_EQ(FindChildById(root, 3).Attribute(u"name"), u"first three");
  EXPECT_EQ(FindChildById(root, 7).Name(), u"other");
  EXPECT_EQ(FindChildById(root, -2).Attribute(u"ID"), u"-2");
  EXPECT_TRUE(FindChildById(root, 4).IsEmpty());
  EXPECT_TRUE(FindChildById(xml::XmlElement(), 0).IsEmpty());
}

TEST(FindChildById, IdZeroMatchesAMissingOrUnreadableId) {
  struct Case {
    const char* name;
    WideString text;
  };
  const Case cases[] = {
      {"absent", u"<L><M ID=\"1\"/><M tag=\"hit\"/></L>"},
      {"empty", u"<L><M ID=\"1\"/><M ID=\"\" tag=\"hit\"/></L>"},
      {"not a number", u"<L><M ID=\"1\"/><M ID=\"x1\" tag=\"hit\"/></L>"},
  };
  // In each case a child with ID 1 comes first, so a hit shows that 0 matched the unreadable ID
  // rather than just the first child.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xml::XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(c.text));
    EXPECT_EQ(FindChildById(doc.Root(), 0).Attribute(u"tag"), u"hit");
  }
}

}  // namespace
