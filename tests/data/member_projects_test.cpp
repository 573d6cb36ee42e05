// The projects of a UNITY file: where their member files are, which are read, and how a member
// file that is missing, broken or ill-fitting ends or marks the reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildPath;
using testing_support::FixturePath;
using testing_support::FromFsPath;
using testing_support::Narrow;
using testing_support::NativePath;
using testing_support::Widen;
using Row = std::vector<int32_t>;

const std::vector<sim::MessageRecord>& Messages() { return sim::SimHost::Instance().Messages; }

// A UNITY tree: <root>/Catalogue/DATA/U/U.xml, its members beside U and the database
// <root>/Catalogue/Catalogue.xml. It lives in the build folder, whose path holds no "DATA"
// (a temporary folder under Windows can: AppData).
class Tree {
 public:
  Tree() {
    static std::atomic<int> counter{0};
    root_ = testing_support::ToFsPath(BuildPath("h5-scratch-" + std::to_string(counter++)));
    fs::remove_all(root_);
    Write("Catalogue/Catalogue.xml",
          "<JOB Type=\"BASE\" Language=\"e\"><WRK><J ID=\"1\"><name>Job</name></J></WRK></JOB>");
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  WideString Write(const std::string& relative, const std::string& bytes) const {
    const fs::path p = (root_ / fs::path(relative)).make_preferred();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return FromFsPath(p);
  }
  WideString Path(const std::string& relative) const {
    return FromFsPath((root_ / fs::path(relative)).make_preferred());
  }
  WideString Member(const std::string& code) const {
    return Path("Catalogue/DATA/" + code + "/" + code + ".xml");
  }

  struct Ref {
    int id;
    std::string code;
    std::vector<int> ids = {1};  // the project's block of the root's WRK
  };
  // The UNITY file: each project a block of works planned on one day, day 0 but for the first
  // project's, on `firstBeg` (the days are 0 to 2); the root's WRK is `rootWorks` long (all
  // blocks when negative).
  WideString WriteUnity(const std::vector<Ref>& refs, int rootWorks = -1, int firstBeg = 0) const {
    std::string refList, works, plan, days;
    int total = 0;
    for (const Ref& r : refs) {
      const std::string beg = std::to_string(&r == &refs.front() ? firstBeg : 0);
      refList += "<R ID=\"" + std::to_string(r.id) + "\" Model=\"M1\" Count=\"" +
                 std::to_string(r.ids.size()) + "\" Code=\"" + r.code + "\"/>";
      for (int id : r.ids) {
        if (rootWorks < 0 || total < rootWorks) works += "<W ID=\"" + std::to_string(id) + "\"/>";
        plan += "<P ID=\"" + std::to_string(++total) + "\"><beg>" + beg + "</beg><fin>" + beg +
                "</fin></P>";
        days += "<D Size=\"0\"/>";
      }
    }
    return Write("Catalogue/DATA/U/U.xml",
                 "<KVF Type=\"UNITY\" Language=\"e\" Base=\"Catalogue\"><WRK>" + works +
                     "</WRK><MDL Active=\"1\"><M ID=\"1\" CriticalPath=\"2\"><REF>" + refList +
                     "</REF><PLN>" + plan + "</PLN><DST>" + days + "</DST></M></MDL></KVF>");
  }
  // A member with works of these IDs (Max the largest); `count` is its WRK Count attribute.
  WideString WriteMember(const std::string& code, const std::vector<int>& ids = {1},
                         int count = -1) const {
    std::string list;
    int max = 0;
    for (int id : ids) {
      list += "<W ID=\"" + std::to_string(id) + "\"><code>1</code><name>" + code + "</name></W>";
      max = std::max(max, id);
    }
    Write("Catalogue/DATA/" + code + "/" + code + ".rzk", "N\n");
    return Write("Catalogue/DATA/" + code + "/" + code + ".xml",
                 "<KVF Language=\"e\" Base=\"Catalogue\"><WRK Max=\"" + std::to_string(max) +
                     "\" Count=\"" + std::to_string(count < 0 ? ids.size() : count) + "\">" +
                     list + "</WRK><MDL Active=\"1\"/></KVF>");
  }

 private:
  fs::path root_;
};

struct Loader {
  TProjectModel model{nullptr};
  TDtModXML data{&model};
  Loader() {
    sim::SimHost::Instance().Reset();
    model.LanguageCode = u"e";
  }
  // Lists that belong to each read project agree with one another.
  void ExpectConsistent() const {
    const size_t projects = static_cast<size_t>(data.CurrentProject);
    EXPECT_EQ(model.ProjectWorkOffsets.size(), projects + 1);
    EXPECT_EQ(model.ModelFolders.size(), projects + 1);
    EXPECT_EQ(model.DatabaseFiles.size(), projects + 1);
    EXPECT_EQ(data.Languages.size(), projects + 1);
    EXPECT_EQ(static_cast<size_t>(model.ProjectWorkOffsets.back()), model.Works.size());
    EXPECT_EQ(model.DayValues.size(), model.Works.size());
  }
};

// The nearest folder named DATA holds the members; a parent whose name only contains "data"
// (Database, AppData) is not it. Without such a folder the first "DATA" of the path counts.
TEST(MemberProjects, FileIsFoundUnderTheNearestDataFolder) {
  struct Case {
    const char16_t* opened;
    const char16_t* member;
  };
  const Case cases[] = {
      {u"D:\\Site\\DATA\\Joint\\Joint.xml", u"D:\\Site\\DATA\\17\\17.xml"},
      {u"d:\\site\\data\\joint\\joint.xml", u"d:\\site\\DATA\\17\\17.xml"},
      {u"D:\\Database\\DATA\\Joint\\Joint.xml", u"D:\\Database\\DATA\\17\\17.xml"},
      {u"C:\\Users\\Ann\\AppData\\Site\\Data\\Joint\\Joint.xml",
       u"C:\\Users\\Ann\\AppData\\Site\\DATA\\17\\17.xml"},
      {u"D:\\Data\\Site\\DATA\\DATA\\Joint.xml", u"D:\\Data\\Site\\DATA\\DATA\\17\\17.xml"},
      {u"D:\\Sitedata\\Joint.xml", u"D:\\SiteDATA\\17\\17.xml"},
      {u"D:\\Work\\Joint.xml", u"DATA\\17\\17.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.opened));
    Loader l;
    ASSERT_TRUE(l.data.XML_KVF.LoadFromText(
        u"<KVF><WRK><W ID=\"3\"/><W ID=\"9\"/></WRK><M><REF><R ID=\"1\" Code=\"17\" Count=\"2\"/>"
        u"</REF></M></KVF>"));
    l.model.ProjectFiles = {NativePath(c.opened)};
    l.data.LoadUnityProjects(l.data.XML_KVF.Root().Child(u"M"));

    const WideString member = NativePath(c.member);
    EXPECT_EQ(l.model.ProjectFiles, (std::vector<WideString>{NativePath(c.opened), member}));
    EXPECT_EQ(l.data.WorkIdByPosition, (Row{0, 3, 9}));
    EXPECT_EQ(l.data.CurrentProject, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].Caption, u"Warning");
    EXPECT_EQ(Messages()[0].Text, u"File\n" + member + u"\ndoes not exist!");
    EXPECT_EQ(Messages()[0].Style, 48);
  }
}

TEST(MemberProjects, ReferenceGivesCodeModelAndBlock) {
  struct Case {
    int32_t project;
    TProjectRef expected;
    int32_t malformed;
  };
  const Case cases[] = {
      {1, {true, u"A", 3, 0, 4}, 0},
      {2, {true, u"B", 0, 4, 2}, 0},  // "3": the 3 is the dropped letter
      {4, {true, u"C", 0, 6, 5}, 0},
      {3, {false, u"", 0, 0, 0}, 1},  // no such ID; the negative Count is seen on the way
      {6, {true, u"E", 12, 11, 1}, 1},
  };
  xml::XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(
      u"<REF><R ID=\"1\" Model=\"M3\" Count=\"4\" Code=\"A\"/><R ID=\"2\" Model=\"3\" Count=\"2\" "
      u"Code=\"B\"/><R ID=\"4\" Count=\"5\" Code=\"C\"/><R ID=\"5\" Model=\"M1\" Count=\"-2\" "
      u"Code=\"D\"/><R ID=\"6\" Model=\"P12\" Count=\"1\" Code=\"E\"/></REF>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    Loader l;
    const TProjectRef ref = l.data.FindProjectRef(doc.Root(), c.project);
    EXPECT_EQ(ref.Found, c.expected.Found);
    EXPECT_EQ(ref.Code, c.expected.Code);
    EXPECT_EQ(ref.ModelNumber, c.expected.ModelNumber);
    EXPECT_EQ(ref.Offset, c.expected.Offset);
    EXPECT_EQ(ref.Count, c.expected.Count);
    EXPECT_EQ(l.data.MalformedCount(), c.malformed);
  }
}

TEST(MemberProjects, StageNamesComeInTheUsersLanguage) {
  struct Case {
    const char* what;
    const char16_t* user;
    const char16_t* fileLanguage;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"translated", u"e", u"u", u"Foundations"},
      {"the file's own language", u"e", u"e", u"Фундаменти"},
      {"a language without translations", u"de", u"u", u"Фундаменти"},
      {"no translation into it", u"r", u"u", u"Фундаменти"},
  };
  xml::XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(
      u"<STG><S><name e=\"Foundations\" de=\"Fundamente\">Фундаменти</name></S><S/></STG>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loader l;
    l.model.LanguageCode = c.user;
    l.data.Languages = {u"x", c.fileLanguage};
    l.data.CurrentProject = 1;
    l.data.ReadStages(doc.Root());
    EXPECT_EQ(l.data.StageNames, (std::vector<WideString>{u"", c.expected, u""}));
  }
}

TEST(MemberProjects, RequestedProjectIsReadAlone) {
  const WideString joint = FixturePath("unity/Site/DATA/Joint/Joint.xml");
  Loader all, second;
  ASSERT_TRUE(all.data.LoadProjectXml(joint, 0));
  ASSERT_TRUE(second.data.LoadProjectXml(joint, 2));
  EXPECT_TRUE(Messages().empty());

  EXPECT_EQ(second.model.ProjectFiles,
            (std::vector<WideString>{joint, FixturePath("unity/Site/DATA/B2/B2.xml")}));
  EXPECT_EQ(second.model.ModelFolders, (std::vector<WideString>{u"Joint.M3", u"B2.M1"}));
  EXPECT_EQ(second.data.CurrentProject, 1);
  EXPECT_EQ(second.data.RequestedProject, 2);
  EXPECT_EQ(second.model.ProjectWorkOffsets, (Row{0, 3}));
  EXPECT_EQ(second.data.WorkIdByPosition, (Row{0, 2, 1}));  // after the 3 works of project 1
  second.ExpectConsistent();

  // The same rows as project 2 of the full load (rows 4 to 6 there).
  ASSERT_EQ(all.model.ProjectWorkOffsets, (Row{0, 4, 7, 10}));
  const std::vector<TWorkRecord> block(all.model.Works.begin() + 4, all.model.Works.begin() + 7);
  const std::vector<Row> days(all.model.DayValues.begin() + 4, all.model.DayValues.begin() + 7);
  EXPECT_EQ(second.model.Works, block);
  EXPECT_EQ(second.model.DayValues, days);
}

TEST(MemberProjects, ReadingStopsAtTheFirstProjectThatCannotBeRead) {
  struct Case {
    const char* what;
    std::vector<Tree::Ref> refs;
    std::vector<std::string> members;  // written, one work each
    int32_t projects;                  // read
    size_t files;
    std::vector<std::string> messages;  // "Caption|text" with {U} and {code} paths
  };
  const Case cases[] = {
      {"IDs 1, 2 and 4", {{1, "M1"}, {2, "M2"}, {4, "M4"}}, {"M1", "M2", "M4"}, 2, 3, {}},
      {"a missing member", {{1, "M1"}, {2, "M2"}, {3, "M3"}}, {"M1", "M3"}, 1, 3,
       {"Warning|File\n{M2}\ndoes not exist!"}},
      {"a member that is not XML", {{1, "M1"}, {2, "Bad"}, {3, "M3"}}, {"M1", "M3"}, 1, 3,
       {"Error|The XML file\n{Bad}\nis not valid"}},
      {"a code that leaves the folder", {{1, "M1"}, {2, "../M3"}, {3, "M3"}}, {"M1", "M3"}, 1, 2,
       {"Error|The file\n{U}\nnames a folder outside its own!"}},
      {"a drive in the code", {{1, "C:M1"}}, {"M1"}, 0, 1,
       {"Error|The file\n{U}\nnames a folder outside its own!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    Loader l;
    const WideString unity = tree.WriteUnity(c.refs);
    for (const std::string& code : c.members) tree.WriteMember(code);
    tree.Write("Catalogue/DATA/Bad/Bad.xml", "<KVF><WRK>");

    EXPECT_TRUE(l.data.LoadProjectXml(unity, 0));
    EXPECT_TRUE(l.model.ProjectLoaded);
    EXPECT_EQ(l.data.CurrentProject, c.projects);
    EXPECT_EQ(l.model.ProjectFiles.size(), c.files);
    l.ExpectConsistent();
    ASSERT_EQ(Messages().size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      std::string expected = c.messages[i];
      for (const char* code : {"M2", "Bad"}) {
        const std::string key = std::string("{") + code + "}";
        if (auto at = expected.find(key); at != std::string::npos)
          expected.replace(at, key.size(), Narrow(tree.Member(code)));
      }
      if (auto at = expected.find("{U}"); at != std::string::npos)
        expected.replace(at, 3, Narrow(unity));
      EXPECT_EQ(Narrow(Messages()[i].Caption) + "|" + Narrow(Messages()[i].Text), expected);
    }
  }
}

// Each file's ill-fitting entries are reported once, under its own name: a member's when it has
// been read, the UNITY file's at the end, including what was seen before a later member.
TEST(MemberProjects, IllFittingEntriesAreReportedPerFile) {
  struct Case {
    const char* what;
    int memberCount;  // WRK Count of member M1 (it has two works)
    int rootWorks;    // children of the UNITY root's WRK (block of 2 + 1)
    int beg;          // first day of project 1's works (days 0 to 2)
    bool memberReported;
    bool unityReported;
  };
  const Case cases[] = {
      {"well formed", 2, 3, 0, false, false},
      {"member's Count", 5, 3, 0, true, false},
      {"root WRK shorter than the blocks", 2, 1, 0, false, true},
      {"project 1 planned beyond the days", 2, 3, 7, false, true},
      {"both", 0, 2, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    Loader l;
    const WideString unity = tree.WriteUnity({{1, "M1", {1, 2}}, {2, "M2"}}, c.rootWorks, c.beg);
    const WideString m1 = tree.WriteMember("M1", {1, 2}, c.memberCount);
    tree.WriteMember("M2");

    EXPECT_TRUE(l.data.LoadProjectXml(unity, 0));
    EXPECT_EQ(l.data.CurrentProject, 2);
    l.ExpectConsistent();
    EXPECT_LE(l.data.WorkIdByPosition.size(), 2u);  // never beyond the root's list
    std::vector<WideString> named;
    for (const auto& m : Messages()) {
      EXPECT_EQ(m.Caption, u"Warning");
      EXPECT_EQ(m.Style, 48);
      named.push_back(m.Text);
    }
    std::vector<WideString> expected;
    const WideString last = u"\nhas entries that do not fit its lists; they were skipped!";
    if (c.memberReported) expected.push_back(u"The file\n" + m1 + last);
    if (c.unityReported) expected.push_back(u"The file\n" + unity + last);
    EXPECT_EQ(named, expected);
  }
}

// A work ID that only the project read before had must not lead into this project's rows.
TEST(MemberProjects, WorkIdsOfTheProjectBeforeAreForgotten) {
  Tree tree;
  Loader l;
  // Project 2 has no work 3, yet its block names one: work 3 of project 1 was its row 3.
  const WideString unity = tree.WriteUnity({{1, "M1", {1, 2, 3}}, {2, "M2", {3}}}, -1, 1);
  tree.WriteMember("M1", {1, 2, 3});
  tree.WriteMember("M2", {1, 2, 5});
  ASSERT_TRUE(l.data.LoadProjectXml(unity, 0));
  ASSERT_EQ(l.model.ProjectWorkOffsets, (Row{0, 4, 8}));
  EXPECT_EQ(l.model.DayValues[3], (Row{0, 100, 100}));  // work 3 of project 1
  EXPECT_EQ(l.model.DayValues[7], (Row{0, 0, 0}));      // work 5 of project 2: not planned
  EXPECT_EQ(l.model.Works[7].Finish, 0);
}

}  // namespace
