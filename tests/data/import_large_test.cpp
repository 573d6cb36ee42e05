// A PROJECT file of over 100 MB, as long schedules with a value for every day make them, is
// imported whole: every work and the day values from its first to its last row.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "data/import_rig.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

using testing_support::FromFsPath;

constexpr int kWorks = 17'000;
constexpr int kDays = 2'000;

// The day value of a work, varied so that a value read from the wrong row or day shows.
int32_t DayValue(int work, int day) { return (work * 7 + day) % 101; }

// The schedule with its database and an empty RZK beside it; its size in bytes.
size_t WriteLargeProject(const std::filesystem::path& folder) {
  schedule_maker::WriteFile(folder / "Catalogue" / "Catalogue.xml", "<JOB Type=\"BASE\"/>");
  schedule_maker::WriteFile(folder / "Catalogue" / "Large.rzk", "N\n");
  std::ofstream out(folder / "Catalogue" / "Large.xml", std::ios::binary);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<KVF Type=\"PROJECT\" Language=\"e\" Base=\"Catalogue\">\n"
                     "<STG><S><name>Stage</name></S></STG>\n<WRK Max=\"" + std::to_string(kWorks) +
                     "\" Count=\"" + std::to_string(kWorks) + "\">\n";
  for (int w = 1; w <= kWorks; ++w)
    text += "<W ID=\"" + std::to_string(w) + "\"><code>0</code><stg>1</stg><name>Work " +
            std::to_string(w) + "</name></W>\n";
  text += "</WRK>\n<MDL Active=\"1\"><M ID=\"1\" CriticalPath=\"" + std::to_string(kDays - 1) +
          "\">\n<PLN>\n";
  for (int w = 1; w <= kWorks; ++w)
    text += "<P ID=\"" + std::to_string(w) + "\"><beg>0</beg><fin>" + std::to_string(kDays - 1) +
            "</fin></P>\n";
  text += "</PLN>\n<DST>\n";
  size_t size = 0;
  for (int w = 1; w <= kWorks; ++w) {
    text += "<D Size=\"" + std::to_string(kDays) + "\" Values=\"";
    for (int d = 0; d < kDays; ++d) {
      if (d) text += ';';
      text += std::to_string(DayValue(w, d));
    }
    text += "\"/>\n";
    size += text.size();
    out << text;
    text.clear();
  }
  text += "</DST>\n</M></MDL>\n</KVF>\n";
  out << text;
  return size + text.size();
}

TEST(ImportLarge, AProjectFileOverAHundredMegabytesImportsWhole) {
  import_rig::Scratch scratch("import-large-");
  ASSERT_GT(WriteLargeProject(scratch.Root()), 100'000'000u);
  import_rig::Importer im(10);
  im.model.LanguageCode = u"e";
  ASSERT_TRUE(im.data.LoadProjectXml(FromFsPath(scratch.Root() / "Catalogue" / "Large.xml"), 0));
  EXPECT_TRUE(sim::SimHost::Instance().Messages.empty());
  ASSERT_EQ(im.model.Works.size(), kWorks + 1u);  // and the project's own row
  ASSERT_EQ(im.model.DayValues.size(), kWorks + 1u);
  EXPECT_EQ(im.model.DayCount(), kDays - 1);  // the critical path
  for (int w : {1, 2, 7'777, kWorks}) {
    SCOPED_TRACE(w);
    const int32_t row = im.model.GetWorkRowById(w);
    ASSERT_GT(row, 0);
    EXPECT_EQ(im.model.Works[row].Name, u"Work " + testing_support::Widen(std::to_string(w)));
    for (int d : {0, 1, 1'000, kDays - 1}) EXPECT_EQ(im.model.GetDayValue(row, d), DayValue(w, d)) << d;
  }
}

}  // namespace
