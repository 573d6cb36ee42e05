// Schedules that ask for more than the machine can hold: a small file whose numbers would size
// a day table of gigabytes is reported as ill-fitting and loaded within the limit, and an
// allocation that fails in the middle of an import ends it with a message instead of ending the
// host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "data/import_rig.h"
#include "data/schedule_maker.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/progress_reentry.h"
#include "support/test_support.h"

// While armed, every allocation of at least this many bytes fails as when memory runs out.
// Under AddressSanitizer the global allocation functions stay its own: shared libraries would
// pair theirs with ours.
static std::atomic<size_t> g_failAllocationsFrom{0};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanFailAllocations = false;
#else
constexpr bool kCanFailAllocations = true;

void* operator new(size_t size) {
  const size_t limit = g_failAllocationsFrom.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::FromFsPath;

class Scratch : public import_rig::Scratch {
 public:
  Scratch() : import_rig::Scratch("import-limits-") {}
};

// Large tables come from the system, not from operator new: those fail alike.
struct FailingAllocations {
  explicit FailingAllocations(size_t from) {
    g_failAllocationsFrom = from;
    os::FailLargeBlocksFromForTests(from);
  }
  ~FailingAllocations() {
    g_failAllocationsFrom = 0;
    os::FailLargeBlocksFromForTests(0);
  }
};

struct Importer : import_rig::Importer {
  explicit Importer(int objects) : import_rig::Importer(objects) {
    model.LanguageCode = u"e";
  }
  int64_t Cells() const {
    int64_t cells = 0;
    for (const auto& row : model.DayValues) cells += static_cast<int64_t>(row.size());
    return cells;
  }
};

// A two-member united schedule and a plain project of the same works.
struct TwoSchedules {
  schedule_maker::Options o;
  schedule_maker::Files unity, project;
  TwoSchedules(const fs::path& root, int works, int days, int rzkLines) {
    o.works = works;
    o.days = days;
    o.members = 2;
    o.rzkLines = rzkLines;
    o.maxLength = 5;
    unity = schedule_maker::Make(root, o);
    o.members = 0;
    project = schedule_maker::Make(root, o);
  }
};

// Replaces the CriticalPath of a generated file.
void SetCriticalPath(const fs::path& file, int64_t criticalPath) {
  std::string text = testing_support::ReadAll(FromFsPath(file));
  const std::string key = "CriticalPath=\"";
  const size_t at = text.find(key) + key.size();
  text.replace(at, text.find('"', at) - at, std::to_string(criticalPath));
  schedule_maker::WriteFile(file, text);
}

TEST(ImportLimits, DayTableBeyondTheLimitIsReportedAndLoadedWithOneDay) {
  const struct {
    const char* name;
    int members;
  } cases[] = {{"project file", 0}, {"united file", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    schedule_maker::Options o;
    o.works = 300;
    o.days = 20;
    o.members = c.members;
    o.rzkLines = 100;
    o.maxLength = 5;
    const schedule_maker::Files files = schedule_maker::Make(scratch.Root(), o);
    // 16 million days for 300 works: some 19 gigabytes of cells from a file of a few kilobytes.
    SetCriticalPath(files.opened, 16000000);

    Importer im(o.objects);
    ASSERT_TRUE(im.data.LoadProjectXml(FromFsPath(files.opened), 0));
    EXPECT_TRUE(im.model.ProjectLoaded);
    EXPECT_EQ(im.model.Works.size(), 300u + (c.members == 0 ? 1 : c.members));
    EXPECT_EQ(im.model.DayValues.size(), im.model.Works.size());
    EXPECT_EQ(im.model.DayCount(), 0);
    EXPECT_LE(im.Cells(), TProjectModel::kMaxDayCells);
    const auto& messages = sim::SimHost::Instance().Messages;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Caption, u"Warning");
    EXPECT_EQ(messages.back().Text, u"The file\n" + FromFsPath(files.opened) +
                                        u"\nhas entries that do not fit its lists; they were skipped!");
  }
}

TEST(ImportLimits, DayRowsFitTheCellLimit) {
  TProjectModel model(nullptr);
  model.Works.resize(4);
  EXPECT_TRUE(model.DayRowsFit(4, TProjectModel::kMaxDayCells / 4));
  EXPECT_FALSE(model.DayRowsFit(4, TProjectModel::kMaxDayCells / 4 + 1));
  EXPECT_FALSE(model.DayRowsFit(2000000000, 2000000000));
  EXPECT_FALSE(model.AppendDayRows(300, 16000000));
  EXPECT_TRUE(model.DayValues.empty());
  EXPECT_TRUE(model.AppendDayRows(4, 3));
  EXPECT_EQ(model.DayValues.size(), 4u);
}

// An import asked for inside a host call of an import under way (a message handled there) is
// refused and changes nothing: the import under way ends as it would have alone.
TEST(ImportLimits, AnImportAskedForDuringAnImportIsRefused) {
  Scratch scratch;
  const TwoSchedules made(scratch.Root(), 60, 30, 300);
  const schedule_maker::Options& o = made.o;
  const schedule_maker::Files &unity = made.unity, &project = made.project;
  const WideString opened = FromFsPath(unity.opened);

  Importer alone(o.objects);
  ASSERT_TRUE(alone.data.LoadProjectXml(opened, 0));

  Importer im(o.objects);
  int calls = 0, refused = 0;
  {
    const testing_support::ProgressReentry reentry([&](const char16_t*) {
      if (++calls % 7 != 0) return;
      refused += !im.data.LoadProjectXml(FromFsPath(project.opened), 0);
      refused += !im.data.Reload();
      refused += !im.data.OpenRzkFile(FromFsPath(project.rzk.front()));
    });
    ASSERT_TRUE(im.data.LoadProjectXml(opened, 0));
  }
  ASSERT_GT(refused, 0);
  EXPECT_EQ(refused % 3, 0);
  EXPECT_EQ(im.model.Works.size(), alone.model.Works.size());
  EXPECT_TRUE(im.model.DayValues == alone.model.DayValues);
  EXPECT_EQ(im.model.ObjectTasks, alone.model.ObjectTasks);
  EXPECT_EQ(im.model.ProjectFiles, alone.model.ProjectFiles);
  // Once it has ended, the next import is taken.
  EXPECT_TRUE(im.data.LoadProjectXml(FromFsPath(project.opened), 0));
}

// Every import entry point, with an allocation failing half-way: false, one "Error" naming the
// file, the progress display hidden, the project cleared, and the next import works again.
TEST(ImportLimits, AllocationFailureEndsTheImportWithAMessage) {
  if (!kCanFailAllocations) GTEST_SKIP() << "the sanitizer keeps its own allocation functions";
  Scratch scratch;
  const TwoSchedules made(scratch.Root(), 40, 20, 200);
  const schedule_maker::Options& o = made.o;
  const schedule_maker::Files &unity = made.unity, &project = made.project;
  // Rows of 300,000 days (1.2 MB each) are the allocations that fail.
  SetCriticalPath(unity.opened, 299999);
  SetCriticalPath(project.opened, 299999);
  const WideString rzk = FromFsPath(scratch.Root() / "big.rzk");
  schedule_maker::WriteFile(scratch.Root() / "big.rzk", "500000\tS\tW\t-\t-\t" +
                                                            schedule_maker::Guid(1) + "\n");

  const struct {
    const char* name;
    WideString path;
    bool (*run)(TDtModXML&, const WideString&);
    size_t failFrom = 1 << 20;
  } cases[] = {
      {"project file", FromFsPath(project.opened),
       [](TDtModXML& d, const WideString& p) { return d.LoadProjectXml(p, 0); }},
      // The file's own reading runs out first: the file is sound, so memory is named.
      {"project file, reading its XML", FromFsPath(project.opened),
       [](TDtModXML& d, const WideString& p) { return d.LoadProjectXml(p, 0); }, 1 << 16},
      {"united file, reading its XML", FromFsPath(unity.opened),
       [](TDtModXML& d, const WideString& p) { return d.LoadProjectXml(p, 0); }, 1 << 16},
      {"united file", FromFsPath(unity.opened),
       [](TDtModXML& d, const WideString& p) { return d.LoadProjectXml(p, 0); }},
      {"RZK file alone", rzk, [](TDtModXML& d, const WideString& p) { return d.OpenRzkFile(p); }},
      {"reload", FromFsPath(project.opened),
       [](TDtModXML& d, const WideString&) { return d.Reload(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Importer im(o.objects);
    if (std::string(c.name) == "reload") {
      ASSERT_TRUE(im.data.LoadProjectXml(c.path, 0));
      sim::SimHost::Instance().Messages.clear();
    }
    bool result = true;
    {
      const FailingAllocations failing(c.failFrom);
      result = c.run(im.data, c.path);
    }
    EXPECT_FALSE(result);
    const auto& messages = sim::SimHost::Instance().Messages;
    ASSERT_EQ(messages.size(), 1u) << sim::SimHost::Instance().DumpMessages();
    EXPECT_EQ(messages[0].Caption, u"Error");
    EXPECT_EQ(messages[0].Style, 16);
    EXPECT_EQ(messages[0].Text, u"There is not enough memory to import the file\n" + c.path +
                                    u"\nNothing was imported.");
    EXPECT_FALSE(sim::SimHost::Instance().ProgressVisible);
    const TProjectModel& m = im.model;
    EXPECT_FALSE(m.ProjectLoaded);
    EXPECT_TRUE(m.Works.empty() && m.DayValues.empty() && m.ProjectFiles.empty() &&
                m.ProjectWorkOffsets.empty() && m.ModelFolders.empty() && m.DatabaseFiles.empty());
    for (const auto& tasks : m.ObjectTasks) EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(m.ObjectTasks.size(), static_cast<size_t>(o.objects));
    EXPECT_FALSE(im.data.XML_KVF.Active() || im.data.XML_SGL.Active() || im.data.XML_JOB.Active());

    // With memory back, the same data module imports as usual.
    if (std::string(c.name) != "reload") {
      sim::SimHost::Instance().Messages.clear();
      im.model.ClearProject();
      EXPECT_TRUE(c.run(im.data, c.path));
    }
  }
}

// The schedule cleared inside a host call of an import (a peer's reload of an RZK schedule, a
// model loaded into the host) while the import holds rows of it: the clearing waits for the
// import's end, which then reports that nothing was loaded, at every call of the import.
TEST(ImportLimits, AScheduleClearedDuringAnImportIsClearedWhenItEnds) {
  Scratch scratch;
  const TwoSchedules made(scratch.Root(), 40, 20, 200);
  const schedule_maker::Options& o = made.o;
  const schedule_maker::Files &unity = made.unity, &project = made.project;
  const struct {
    const char* name;
    WideString path;
    bool (*run)(TDtModXML&, const WideString&);
  } imports[] = {
      {"united file", FromFsPath(unity.opened), [](TDtModXML& d, const WideString& p) { return d.LoadProjectXml(p, 0); }},
      {"project file", FromFsPath(project.opened), [](TDtModXML& d, const WideString& p) { return d.LoadProjectXml(p, 0); }},
      {"RZK file alone", FromFsPath(project.rzk.front()), [](TDtModXML& d, const WideString& p) { return d.OpenRzkFile(p); }},
  };
  for (const auto& import : imports) {
    for (const bool gather : {false, true}) {
      SCOPED_TRACE(std::string(import.name) + (gather ? ", model gathered again" : ", schedule cleared"));
      int total = 0;
      {
        Importer im(o.objects);
        const testing_support::ProgressReentry count([&](const char16_t*) { ++total; });
        ASSERT_TRUE(import.run(im.data, import.path));
      }
      for (int at = 1; at <= total; ++at) {
        Importer im(o.objects);
        int calls = 0;
        bool loaded = true;
        {
          const testing_support::ProgressReentry reentry([&](const char16_t*) {
            if (++calls != at) return;
            if (gather)
              im.model.GatherAll();
            else
              im.model.ClearProject();
          });
          loaded = import.run(im.data, import.path);
        }
        ASSERT_FALSE(loaded) << "at call " << at;
        const TProjectModel& m = im.model;
        ASSERT_TRUE(!m.ProjectLoaded && m.Works.empty() && m.DayValues.empty() && m.WorkRowById.empty() &&
                    m.ProjectFiles.empty() && m.ProjectWorkOffsets.empty())
            << "at call " << at;
        for (const auto& tasks : m.ObjectTasks) ASSERT_TRUE(tasks.empty()) << "at call " << at;
        // Nothing is left waiting: the next import loads.
        EXPECT_TRUE(import.run(im.data, import.path)) << "at call " << at;
      }
    }
  }
}

}  // namespace
