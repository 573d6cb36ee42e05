#include <gtest/gtest.h>

#include <string>

#include "model/param_values.h"

namespace {

using Rows = TParamValues::Rows;

const char16_t kLead = 0xD83D;   // of U+1F600
const char16_t kTrail = 0xDE00;

TEST(ParamValues, TextsReadBackAsGivenWithTheirUtf8) {
  struct Case {
    const char* what;
    WideString text;
    bool plain;         // the stored bytes are the text's UTF-8
    std::string bytes;  // checked when plain
  };
  const Case cases[] = {
      {"empty", u"", true, ""},
      {"ASCII longer than one piece", u"Wand-Ext-ERDG-a 12345.6789", true, "Wand-Ext-ERDG-a 12345.6789"},
      {"umlauts and the euro sign", u"Größe €", true, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
      {"non-ASCII after eight ASCII", u"abcdefghé", true, "abcdefgh\xC3\xA9"},
      {"surrogate pair", WideString{kLead, kTrail}, true, "\xF0\x9F\x98\x80"},
      {"CR LF", u"a\r\nb", false, ""},
      {"LF among eight ASCII", u"abcdef\ngh", false, ""},
      {"lone lead surrogate", WideString{u'x', kLead}, false, ""},
      {"lone trail surrogate", WideString{kTrail, u'x'}, false, ""},
      {"pair cut by CR LF", WideString{kLead, u'\r', u'\n', kTrail}, false, ""},
      {"trail before lead", WideString{kTrail, kLead}, false, ""},
      {"highest unit", WideString(1, char16_t{0xFFFF}), true, "\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TParamValues values;
    // Between neighbours, so that a value that reads too far or too little shows.
    values.push_back({u"before", c.text, u"after"});
    ASSERT_EQ(values.size(), 1u);
    const TParamValues::RowView row = values[0];
    EXPECT_EQ(std::vector<WideString>(row), (std::vector<WideString>{u"before", c.text, u"after"}));
    EXPECT_EQ(row.Plain(), c.plain);
    if (c.plain) {
      EXPECT_EQ(row.Bytes(1), c.bytes);
    }
    EXPECT_EQ(row.Bytes(2), "after");
  }
}

// Rows of every width, an empty one among them, values past the size of a block and enough rows
// to fill many blocks: all read back in order, and the table's list operations keep them.
TEST(ParamValues, RowsKeepTheirOrderAcrossBlocks) {
  Rows rows;
  for (int i = 0; i < 30000; ++i) {
    std::vector<WideString> row;
    for (int k = 0; k < i % 7; ++k) row.push_back(WideString(static_cast<size_t>((i + k) % 40), u'a' + k) + u"ä");
    rows.push_back(row);
  }
  rows[1234] = {WideString(700000, u'é'), u"", u"x"};  // 1.4 MB of UTF-8
  rows[1235] = {WideString(1 << 20, u'b')};
  TParamValues values(rows);
  EXPECT_EQ(Rows(values), rows);
  EXPECT_EQ(values[1234][0].size(), 700000u);
  EXPECT_EQ(values[7].size(), 0u);
  EXPECT_THROW(values.at(rows.size()), std::out_of_range);

  // Every row's text can be read a whole piece past its end (under AddressSanitizer a read
  // past the block fails).
  size_t seen = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const TParamValues::RowView row = values[i];
    if (row.empty()) continue;
    const char* end = row.Text() + row.Ends()[row.size() - 1];
    seen += std::string(end, TParamValues::kReadableAfter).size();
  }
  EXPECT_GT(seen, 0u);

  // A moved table takes the blocks; the one left behind starts afresh.
  TParamValues moved(std::move(values));
  values.push_back({u"new", u"row"});
  EXPECT_EQ(Rows(values), (Rows{{u"new", u"row"}}));
  EXPECT_EQ(Rows(moved), rows);
  values = std::move(moved);

  values.resize(3);
  values.resize(5);
  EXPECT_EQ(Rows(values), (Rows{rows[0], rows[1], rows[2], {}, {}}));
  values.push_back({u"again"});
  EXPECT_EQ(Rows(values)[5], (std::vector<WideString>{u"again"}));
  values.clear();
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(values.BytesHeld(), 0u);
}

}  // namespace
