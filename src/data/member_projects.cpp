// The projects of a schedule: stages, works and the look of elements without tasks, read from
// the opened file (PROJECT) or from each member project file that a UNITY file refers to.
// Entries that do not fit their lists are skipped and noted; each file is reported once.
#include <algorithm>
#include <cstdint>
#include <new>
#include <limits>
#include <unordered_map>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "host/messages.h"

// The REF list read once per import: every child's ID, Count and offset, and the first child of
// each ID, so that finding the next project does not walk the list again.
class TDtModXML::ProjectRefTable {
 public:
  explicit ProjectRefTable(const xml::XmlElement& ref) : children_(ref.Children()) {
    entries_.reserve(children_.size());
    int64_t offset = 0;
    bool negative = false;
    for (size_t i = 0; i < children_.size(); ++i) {
      int32_t count = ReadInt(children_[i].Attribute(u"Count"), 0);
      if (count < 0) {
        negative = true;
        count = 0;
      }
      entries_.push_back(Entry{offset, count, negative});
      first_.emplace(ReadInt(children_[i].Attribute(u"ID"), 0), i);
      offset += count;
    }
    anyNegative_ = negative;
  }

  // As FindProjectRef gives it, noting the same faults on the data module.
  TProjectRef Find(TDtModXML& data, int32_t project) const {
    TProjectRef result;
    const auto found = first_.find(project);
    if (found == first_.end()) {
      if (anyNegative_) data.NoteMalformed();
      return result;
    }
    const Entry& entry = entries_[found->second];
    if (entry.negativeSoFar) data.NoteMalformed();
    const xml::XmlElement& child = children_[found->second];
    const WideString model = child.Attribute(u"Model");
    result.Found = true;
    result.Code = child.Attribute(u"Code");
    // "M2": a letter, then the number.
    result.ModelNumber = model.empty() ? 0 : ReadInt(WideStringView(model).substr(1), 0);
    if (entry.offset > std::numeric_limits<int32_t>::max()) {
      data.NoteMalformed();
      result.Offset = std::numeric_limits<int32_t>::max();
    } else {
      result.Offset = static_cast<int32_t>(entry.offset);
    }
    result.Count = entry.count;
    return result;
  }

  // Rows the projects to be read would take: the one requested, or all of them.
  int64_t Rows(int32_t requested) const {
    int64_t rows = 0;
    if (requested != 0) {
      const auto found = first_.find(requested);
      if (found != first_.end()) rows = int64_t{entries_[found->second].count} + 1;
      return rows;
    }
    for (const Entry& entry : entries_) rows += int64_t{entry.count} + 1;
    return rows;
  }

 private:
  struct Entry {
    int64_t offset;
    int32_t count;
    bool negativeSoFar;  // a negative Count up to and including this child
  };
  std::vector<xml::XmlElement> children_;
  std::vector<Entry> entries_;
  std::unordered_map<int32_t, size_t> first_;
  bool anyNegative_ = false;
};

void TDtModXML::LoadUnityProjects(const xml::XmlElement& activeModel) {
  const int32_t startPeriod = ReadInt(activeModel.Attribute(u"StartPeriod"), 0);
  int32_t days = ScheduleDays(activeModel);
  SelectionStartDay = ReadInt(activeModel.Attribute(u"Day1"), 0);
  SelectionFinishDay = ReadInt(activeModel.Attribute(u"Day2"), 0);
  // The lists every project reads a block of, taken once.
  const ProjectRefTable refs(activeModel.Child(u"REF"));
  const std::vector<xml::XmlElement> rootWorks = XML_KVF.Root().Child(u"WRK").Children();
  const std::vector<xml::XmlElement> plans = activeModel.Child(u"PLN").Children();
  const std::vector<xml::XmlElement> distributions = activeModel.Child(u"DST").Children();
  const WideString opened = Model->ProjectFiles.empty() ? WideString() : Model->ProjectFiles[0];

  // As many days as the table can hold for the works the REF list announces.
  if (!Model->DayRowsFit(refs.Rows(RequestedProject), days)) {
    NoteMalformed();
    days = 1;
  }
  // The whole table in one allocation, before the members append their rows.
  Model->ReserveDayRows(refs.Rows(RequestedProject), days);

  // Member files lie in the DATA tree that holds the opened file (relative without one): the
  // nearest folder named DATA, so that a parent such as "AppData" or "D:\Data" is not taken for
  // it; a path without such a folder falls back to its first "DATA".
  const WideString upper = UpperCaseAscii(opened);
  const WideString folder = WideString(1, os::kPathSeparator) + u"DATA" + os::kPathSeparator;
  const size_t nearest = upper.rfind(folder);
  const size_t data = nearest != WideString::npos ? nearest + 1 : upper.find(u"DATA");
  const WideString dataFolder =
      (data == WideString::npos ? WideString() : opened.substr(0, data)) + u"DATA" +
      os::kPathSeparator;

  for (int32_t k = RequestedProject != 0 ? RequestedProject : 1;; ++k) {
    const TProjectRef ref = refs.Find(*this, k);
    if (!ref.Found || !CheckPathPart(ref.Code, opened)) return;
    const WideString path = dataFolder + ref.Code + os::kPathSeparator + ref.Code + u".xml";
    Model->ProjectFiles.push_back(path);
    ReadProjectWorkIds(rootWorks, ref.Offset, ref.Count);
    if (!LoadMemberProject(ref, path, days, startPeriod)) return;
    ReadTableOfWorks(plans, distributions, ref.Offset, ref.Count, false);
    ReadProjectRzk();
    if (RequestedProject != 0 || k == std::numeric_limits<int32_t>::max()) return;
  }
}

bool TDtModXML::LoadMemberProject(const TProjectRef& ref, const WideString& path, int32_t days,
                                  int32_t startPeriod) {
  const PluginRef plugin = Model->PluginHandle;
  // Whether a file that did not load is there at all is only asked then: a UNITY import
  // spares a look into the folder per member.
  if (!XML_SGL.LoadForReading(path)) {
    if (!os::FileExists(path)) {
      XML_SGL.Deactivate();
      ShowFileMessage(plugin, u"Warning", u"File\n", path, u"\ndoes not exist!", kStyleWarning);
      return false;
    }
    if (XML_SGL.OutOfMemory()) throw std::bad_alloc();
    ShowFileMessage(plugin, u"Error", u"The XML file\n", path, u"\nis not valid", kStyleError);
    XML_SGL.Deactivate();
    return false;
  }
  const xml::XmlElement root = XML_SGL.Root();
  // A member with more works than its REF entry announced may not fit the day table.
  if (!Model->DayRowsFit(static_cast<int64_t>(root.Child(u"WRK").ChildCount()) + 1, days)) {
    NoteMalformed();
    XML_SGL.Deactivate();
    return false;
  }
  ++CurrentProject;
  // Faults of this file are reported under its own name; those of the opened file wait.
  const int32_t openedFileFaults = malformedCount_;
  malformedCount_ = 0;

  ReadProjectHeader(root);
  const xml::XmlElement models = root.Child(u"MDL");
  Model->ModelFolders.push_back(ref.Code + u".M" + models.Attribute(u"Active"));

  ReadStages(root.Child(u"STG"));
  const int32_t rows = ReadWorks(root.Child(u"WRK")) + 1;
  auto& offsets = Model->ProjectWorkOffsets;
  offsets.push_back((offsets.empty() ? 0 : offsets.back()) + rows);
  const xml::XmlElement zro = root.Child(u"ZRO");
  ReadZeroWork(&zro);

  DoneBefore.assign(rows, 0);
  Model->AppendDayRows(rows, days);
  const xml::XmlElement periods = FindChildById(models, ref.ModelNumber);
  if (periods) ReadDoneBefore(periods.Child(u"SET"), startPeriod);
  XML_SGL.Deactivate();

  ReportMalformed(path);
  malformedCount_ = openedFileFaults;
  return true;
}

TProjectRef TDtModXML::FindProjectRef(const xml::XmlElement& ref, int32_t project) {
  return ProjectRefTable(ref).Find(*this, project);
}

void TDtModXML::ReadProjectWorkIds(const xml::XmlElement& wrk, int32_t offset, int32_t count) {
  ReadProjectWorkIds(wrk.Children(), offset, count);
}

void TDtModXML::ReadProjectWorkIds(const std::vector<xml::XmlElement>& works, int32_t offset,
                                   int32_t count) {
  // Positions beyond the root's list are left out, so the list never outgrows the file.
  const int64_t available =
      offset < 0 ? 0 : std::max<int64_t>(0, static_cast<int64_t>(works.size()) - offset);
  const int64_t fit = std::clamp<int64_t>(count, 0, available);
  if (fit != count) NoteMalformed();
  WorkIdByPosition.assign(static_cast<size_t>(fit) + 1, 0);
  for (int64_t j = 1; j <= fit; ++j)
    WorkIdByPosition[j] = ReadInt(works[offset + j - 1].Attribute(u"ID"), 0);
}

void TDtModXML::ReadStages(const xml::XmlElement& stg) {
  const std::vector<xml::XmlElement> stages = stg.Children();
  const WideString& user = Model->LanguageCode;
  const bool translate = HasTranslatedNames(user) && user != ProjectLanguage();
  StageNames.assign(stages.size() + 1, WideString());
  for (size_t i = 0; i < stages.size(); ++i) {
    const xml::XmlElement name = stages[i].Child(u"name");
    StageNames[i + 1] = translate && name.HasAttribute(user) ? name.Attribute(user) : name.Text();
  }
}

int32_t TDtModXML::ReadWorks(const xml::XmlElement& wrk) {
  const auto& databases = Model->DatabaseFiles;
  const bool inside = CurrentProject >= 0 && static_cast<size_t>(CurrentProject) < databases.size();
  const WideString database = inside ? databases[CurrentProject] : WideString();
  // An empty path is a database name that was refused when the project's header was read.
  // The projects of one import that name the same database share one parse of it.
  if (database.empty()) {
    DeactivateDatabase();
  } else if (!importing_ || database != keptDatabase_ || !XML_JOB.Active()) {
    if (OpenDatabase(database) && importing_) keptDatabase_ = database;
  }

  // The block has one row per WRK child: the project file is written back child by child, so a
  // Count that disagrees is noted but not followed.
  const std::vector<xml::XmlElement> works = wrk.Children();
  if (ReadInt(wrk.Attribute(u"Count"), 0) != static_cast<int64_t>(works.size())) NoteMalformed();
  const int32_t max = ReadInt(wrk.Attribute(u"Max"), 0);

  // IDs that only the project read before had would lead into its rows. Within an import
  // only that project's own IDs are there to clear.
  auto& rowById = Model->WorkRowById;
  if (idsTracked_) {
    for (int32_t id : idsOfLastProject_) rowById[id] = 0;
  } else {
    std::fill(rowById.begin(), rowById.end(), 0);
  }
  idsOfLastProject_.clear();
  idsTracked_ = importing_;
  // One row per child (the children are there: no number of the file sizes it). Grown by
  // doubling, so that the member projects of a UNITY file do not copy the rows once each.
  auto& rows = Model->Works;
  if (const size_t need = rows.size() + works.size() + 1; need > rows.capacity())
    rows.reserve(std::max(need, 2 * rows.capacity()));
  Model->Works.push_back(TWorkRecord{});
  if (max < 0 || max >= kMaxListEntries) {
    NoteMalformed();
    DeactivateDatabase();
    return 0;
  }
  Model->ReserveWorkIds(max + 1);

  const bool ownNames = Model->LanguageCode == ProjectLanguage();
  for (size_t i = 0; i < works.size(); ++i) {
    const xml::XmlElement& element = works[i];
    const int32_t id = ReadInt(element.Attribute(u"ID"), 0);
    // The row is kept even when its ID cannot be listed; only the ID cannot lead to it.
    if (id < 0 || id > max)
      NoteMalformed();
    else
      Model->SetWorkRowById(id, static_cast<int32_t>(i + 1));
    if (idsTracked_ && id >= 0 && id <= max) idsOfLastProject_.push_back(id);

    const int32_t code = ReadInt(element.ChildText(u"code"), 0);
    const WideString stage = element.ChildText(u"stg");
    WideString name = element.ChildText(u"name");
    const WideString color = element.ChildText(u"color");
    const WideString trans = element.ChildText(u"trans");
    const WideString reverse = element.ChildText(u"rvrs");
    const WideString show = element.ChildText(u"show");

    TWorkRecord work;
    const TDatabaseWork* known = code != 0 ? FindDatabaseWork(code) : nullptr;
    if (known) {
      work = known->Work;
    } else {
      work.Code = code;
      work.Name = name;
      work.Color = static_cast<int32_t>(static_cast<uint32_t>(code) * 1000u);
    }
    if (!color.empty()) work.Color = ReadInt(color, 0);
    work.Opacity = 100;
    if (!trans.empty()) work.Opacity = static_cast<uint8_t>(ReadInt(trans, 100));
    if (!reverse.empty()) work.Reverse = ReadInt(reverse, 0) != 0;
    if (!show.empty()) work.Show = ReadInt(show, 1) != 0;
    if (ownNames) work.Name = std::move(name);

    const int32_t stageNumber = ReadInt(stage, 0);
    if (stageNumber < 0 || static_cast<size_t>(stageNumber) >= StageNames.size()) {
      NoteMalformed();
      work.Stage.clear();
    } else {
      work.Stage = StageNames[stageNumber];
    }
    work.Id = id;
    work.Finish = 0;
    Model->Works.push_back(std::move(work));
  }
  if (keptDatabase_.empty()) DeactivateDatabase();
  return static_cast<int32_t>(works.size());
}

void TDtModXML::ReadZeroWork(const xml::XmlElement* zro) {
  TWorkRecord zero;
  zero.Color = 0xFFFFFF;
  zero.Opacity = 10;
  zero.Name = u"Elements without tasks assigned";
  if (zro) {
    const WideString color = zro->ChildText(u"color");
    const WideString trans = zro->ChildText(u"trans");
    const WideString show = zro->ChildText(u"show");
    if (!color.empty()) zero.Color = ReadInt(color, 0xFFFFFF);
    if (!trans.empty()) zero.Opacity = static_cast<uint8_t>(ReadInt(trans, 10));
    if (!show.empty()) zero.Show = ReadInt(show, 0) != 0;
  }
  const auto& offsets = Model->ProjectWorkOffsets;
  if (CurrentProject < 1 || static_cast<size_t>(CurrentProject - 1) >= offsets.size()) return;
  const int32_t row = offsets[CurrentProject - 1];
  if (row < 0 || static_cast<size_t>(row) >= Model->Works.size()) return;
  Model->SetWork(row, zero);
}
