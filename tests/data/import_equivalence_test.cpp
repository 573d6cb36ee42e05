// Whole imports of generated schedules (a PROJECT file and UNITY files of 1 to 12 members, an
// RZK file opened alone) checked against digests of the model they gave before the readers were
// reworked for speed: works, day values, the works of every object in their order, the lists
// of files and folders, the readers' state and the messages. Any change of result shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "data/import_rig.h"
#include "data/schedule_maker.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FromFsPath;
using testing_support::Narrow;

// Its own scratch folders, apart from the other tests'.
class Scratch : public import_rig::Scratch {
 public:
  Scratch() : import_rig::Scratch("import-equivalence-") {}
};

// Text of the model and the reader as a digest sees it: paths relative to the scratch folder
// with '/' separators, so that both builds give the same text.
class Dump {
 public:
  explicit Dump(const fs::path& root) : root_(UpperCaseAscii(FromFsPath(root))) {}

  void Text(const WideString& text) {
    WideString upper = UpperCaseAscii(text);
    WideString out = text;
    for (size_t at = upper.find(root_); at != WideString::npos; at = upper.find(root_)) {
      out.replace(at, root_.size(), u"<root>");
      upper.replace(at, root_.size(), u"<root>");
    }
    std::replace(out.begin(), out.end(), u'\\', u'/');
    Add(Narrow(out));
    Add("|");
  }
  void Number(int64_t n) { Add(std::to_string(n) + ','); }
  template <typename T>
  void Numbers(const std::vector<T>& list) {
    Add("[");
    for (const T& n : list) Number(static_cast<int64_t>(n));
    Add("]");
  }
  void Texts(const std::vector<WideString>& list) {
    Add("[");
    for (const WideString& t : list) Text(t);
    Add("]");
  }

  void Model(const TProjectModel& m) {
    Number(m.ProjectLoaded);
    Number(m.IsUnity);
    Numbers(m.ProjectWorkOffsets);
    Texts(m.ModelFolders);
    Texts(m.ProjectFiles);
    Texts(m.DatabaseFiles);
    for (const TWorkRecord& w : m.Works) {
      for (int64_t n : {int64_t{w.Code}, int64_t{w.Color}, int64_t{w.Opacity}, int64_t{w.Reverse},
                        int64_t{w.Show}, int64_t{w.Id}, int64_t{w.Finish}})
        Number(n);
      Text(w.Name);
      Text(w.Stage);
    }
    Numbers(m.WorkRowById);
    for (const auto& row : m.DayValues) Numbers(std::vector<int32_t>(row));
    for (const auto& tasks : m.ObjectTasks) {
      Add("{");
      for (const TObjectTask& t : tasks) {
        Number(t.Row);
        Number(t.Key);
      }
      Add("}");
    }
  }
  void Reader(const TDtModXML& d) {
    Texts(d.Languages);
    Number(d.CurrentProject);
    Number(d.RequestedProject);
    Number(d.SelectionStartDay);
    Number(d.SelectionFinishDay);
    Texts(d.StageNames);
    Numbers(d.WorkIdByPosition);
    Numbers(d.DoneBefore);
    Number(d.XML_KVF.Active());
    Number(d.XML_SGL.Active());
    Number(d.XML_JOB.Active());
  }
  void Messages() {
    for (const sim::MessageRecord& m : sim::SimHost::Instance().Messages) {
      Text(m.Caption);
      Text(m.Text);
      Number(m.Style);
    }
  }

  // FNV-1a, 64 bits, of the text so far.
  uint64_t Digest() const { return digest_; }
  size_t Size() const { return size_; }

 private:
  void Add(const std::string& text) {
    for (unsigned char c : text) digest_ = (digest_ ^ c) * 1099511628211ull;
    size_ += text.size();
  }

  WideString root_;
  uint64_t digest_ = 14695981039346656037ull;
  size_t size_ = 0;
};

struct Importer : import_rig::Importer {
  explicit Importer(int objects) : import_rig::Importer(objects) {
    EXPECT_TRUE(os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e"));
    model.LoadSettings();
  }
};

struct Case {
  const char* name;
  schedule_maker::Options options;
  int32_t project;  // project number given with the file
  uint64_t digest;
};

schedule_maker::Options Sized(int works, int days, int members, int objects, int lines) {
  schedule_maker::Options o;
  o.works = works;
  o.days = days;
  o.members = members;
  o.objects = objects;
  o.rzkLines = lines;
  o.maxLength = days / 2;
  return o;
}

schedule_maker::Options Damaged(schedule_maker::Options o) {
  o.damaged = true;
  return o;
}

TEST(ImportEquivalence, GeneratedSchedulesGiveTheModelTheyGaveBefore) {
  const Case cases[] = {
      {"project", Sized(150, 50, 0, 80, 1200), 0, 0x612cbeb7231e8350ull},
      {"unity of one", Sized(150, 50, 1, 80, 1200), 0, 0xfd9ed14939a956afull},
      {"unity of four", Sized(150, 50, 4, 80, 1200), 0, 0x3fd69b7b1ca25421ull},
      {"unity of twelve", Sized(160, 40, 12, 60, 900), 0, 0xcbc9e6ebd1ab164full},
      {"unity, project 3 alone", Sized(160, 40, 12, 60, 900), 3, 0x825f61dde30ab1f8ull},
      {"project, damaged", Damaged(Sized(150, 50, 0, 80, 1200)), 0, 0x18372a1ee56b272ull},
      {"unity of four, damaged", Damaged(Sized(150, 50, 4, 80, 1200)), 0, 0x3a5416d9d6347129ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const schedule_maker::Files files = schedule_maker::Make(scratch.Root(), c.options);
    Importer im(c.options.objects);
    ASSERT_TRUE(im.data.LoadProjectXml(FromFsPath(files.opened), c.project));
    Dump dump(scratch.Root());
    dump.Model(im.model);
    dump.Reader(im.data);
    dump.Messages();
    EXPECT_EQ(dump.Digest(), c.digest) << sim::SimHost::Instance().DumpMessages() << std::hex << "0x" << dump.Digest() << "ull, "
                                       << std::dec << dump.Size() << " characters";

    // The viewer's reload gives the same again.
    sim::SimHost::Instance().Messages.clear();
    ASSERT_TRUE(im.data.Reload());
    Dump again(scratch.Root());
    again.Model(im.model);
    again.Reader(im.data);
    again.Messages();
    EXPECT_EQ(again.Digest(), dump.Digest());
  }
}

// At the benchmark's size (10,000 works over 2,000 days, 200,000 RZK lines); slow, so run by
// hand with --gtest_also_run_disabled_tests after a change of the readers.
TEST(ImportEquivalence, DISABLED_LargeSchedulesGiveTheModelTheyGaveBefore) {
  const struct {
    int members;
    bool damaged;
    uint64_t digest;
  } cases[] = {
      {0, false, 0x268c740b9d0caf98ull}, {1, false, 0x96755f9eaa0838ecull},
      {10, false, 0xdeb0627144d5b1b3ull}, {100, false, 0x8e1f9189deb534cbull},
      {0, true, 0xd2f81fc2bf172bf1ull},  {10, true, 0xb344adaea606572cull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.members) + (c.damaged ? " members, damaged" : " members"));
    Scratch scratch;
    schedule_maker::Options o = Sized(10000, 2000, c.members, 50000, 200000);
    o.maxLength = 400;
    o.catalogue = 500;
    o.damaged = c.damaged;
    const schedule_maker::Files files = schedule_maker::Make(scratch.Root(), o);
    Importer im(o.objects);
    ASSERT_TRUE(im.data.LoadProjectXml(FromFsPath(files.opened), 0));
    Dump dump(scratch.Root());
    dump.Model(im.model);
    dump.Reader(im.data);
    dump.Messages();
    EXPECT_EQ(dump.Digest(), c.digest) << std::hex << "0x" << dump.Digest() << "ull";
  }
}

TEST(ImportEquivalence, RzkOpenedAloneGivesTheModelItGaveBefore) {
  Scratch scratch;
  const schedule_maker::Files files =
      schedule_maker::Make(scratch.Root(), Sized(150, 50, 3, 80, 1200));
  const uint64_t expected[] = {0x80eb01b91592b850ull, 0x8f4c9b6ffd6310d5ull, 0x46a8a8332592d3d9ull};
  for (size_t i = 0; i < files.rzk.size(); ++i) {
    SCOPED_TRACE(i);
    Importer im(80);
    ASSERT_TRUE(im.data.OpenRzkFile(FromFsPath(files.rzk[i])));
    Dump dump(scratch.Root());
    dump.Model(im.model);
    dump.Reader(im.data);
    dump.Messages();
    EXPECT_EQ(dump.Digest(), expected[i]) << std::hex << "0x" << dump.Digest() << "ull";
  }
}

// The works of each object, worked out from the RZK lines alone: pairs in the order their lines
// come, project after project, one pair per row, then ordered by finish day with equal days
// keeping that order.
TEST(ImportEquivalence, ObjectTasksFollowLineOrderAmongEqualFinishDays) {
  Scratch scratch;
  const schedule_maker::Options o = Sized(150, 12, 5, 40, 1500);  // few days: many equal finishes
  const schedule_maker::Files files = schedule_maker::Make(scratch.Root(), o);
  Importer im(o.objects);
  ASSERT_TRUE(im.data.LoadProjectXml(FromFsPath(files.opened), 0));
  const TProjectModel& m = im.model;
  ASSERT_EQ(m.ProjectWorkOffsets.size(), files.rzk.size() + 1);

  std::vector<TProjectModel::TaskList> expected(m.ObjectTasks.size());
  size_t ties = 0;
  for (size_t k = 0; k < files.rzk.size(); ++k) {
    // The project's rows by work ID, from its works.
    std::map<int32_t, int32_t> rowById;
    for (int32_t r = m.ProjectWorkOffsets[k] + 1; r < m.ProjectWorkOffsets[k + 1]; ++r)
      rowById[m.Works[r].Id] = r;
    const std::string text = testing_support::ReadAll(FromFsPath(files.rzk[k]));
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.empty() || line[0] == 'N' || line[0] == 'p') continue;
      std::vector<std::string> fields;
      for (size_t from = 0;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      ASSERT_EQ(fields.size(), 6u);
      while (!fields[5].empty() && fields[5].back() == '\r') fields[5].pop_back();
      const auto object = m.ObjectIndexByGuid.find(testing_support::Widen(fields[5]));
      ASSERT_NE(object, m.ObjectIndexByGuid.end());
      const int32_t row = rowById.at(std::stoi(fields[0]));
      auto& tasks = expected[object->second];
      if (std::none_of(tasks.begin(), tasks.end(), [&](const TObjectTask& t) { return t.Row == row; }))
        tasks.push_back(TObjectTask{row, m.Works[row].Finish});
    }
  }
  for (auto& tasks : expected) {
    std::stable_sort(tasks.begin(), tasks.end(), [](const TObjectTask& a, const TObjectTask& b) {
      return static_cast<uint32_t>(a.Key) < static_cast<uint32_t>(b.Key);
    });
    for (size_t i = 1; i < tasks.size(); ++i) ties += tasks[i - 1].Key == tasks[i].Key;
  }
  EXPECT_GT(ties, 50u);  // the order among equal finish days is really put to the test
  EXPECT_EQ(m.ObjectTasks, expected);
}

}  // namespace
