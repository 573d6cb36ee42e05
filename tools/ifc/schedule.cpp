/*
 * Reads the host's model text, with the converter's side file when given, into schedule objects,
 * plans a construction schedule from them and hands it to the schedule file writer. MakeSchedule
 * puts each object with a GUID into a stage (site, storeys, rest of the building), makes one work
 * per stage and kind, sizes each work from the catalogue and chains the works day by day in
 * building order.
 */
#include "schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "model_text.h"
#include "sim/sim_host.h"
#include "sim/utf.h"

namespace ifctools {

namespace {

// Colours of the schedule files: 0x00BBGGRR.
constexpr int32_t Bgr(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>((b << 16) | (g << 8) | r);
}

// One catalogue entry per kind of work, with how long such a work takes: `Base` days plus a
// day for every `PerDay` objects.
struct CatalogueEntry {
  WorkKind Kind;
  int Code;
  const char* Name;
  int32_t Colour;
  int Opacity;
  bool Reverse;
  int Base, PerDay;
};

// EntryOf indexes this table by the WorkKind value, so each entry must stay at its kind's
// position.
constexpr CatalogueEntry kCatalogue[kWorkKindCount] = {
    {WorkKind::Site, 101, "Site preparation", Bgr(120, 170, 90), 100, false, 2, 1},
    {WorkKind::Foundation, 102, "Foundations and ground slab", Bgr(130, 130, 130), 100, false, 3, 1},
    {WorkKind::Slab, 103, "Floor slabs", Bgr(170, 170, 170), 100, false, 2, 1},
    {WorkKind::Wall, 104, "Walls and columns", Bgr(210, 180, 140), 100, false, 2, 2},
    {WorkKind::Frame, 105, "Beams and members", Bgr(190, 140, 80), 100, false, 1, 4},
    {WorkKind::Roof, 106, "Roof", Bgr(170, 60, 40), 100, false, 3, 8},
    {WorkKind::WindowDoor, 107, "Windows and doors", Bgr(90, 160, 220), 70, false, 1, 4},
    {WorkKind::Stair, 108, "Stairs and railings", Bgr(200, 170, 120), 100, false, 2, 1},
    {WorkKind::Finishing, 109, "Finishing", Bgr(230, 220, 150), 80, false, 4, 2},
    {WorkKind::Scaffolding, 110, "Dismantling of scaffolding", Bgr(240, 120, 0), 60, true, 2, 10},
};

const CatalogueEntry& EntryOf(WorkKind kind) { return kCatalogue[static_cast<int>(kind)]; }

constexpr const char* kSiteGroup = "Site";
constexpr const char* kBuildingGroup = "Building";

// Objects that take no work of their own: voids, drawings, virtual boundaries.
bool TakesNoEffort(const std::string& ifcClass) {
  return ifcClass == "IfcOpeningElement" || ifcClass == "IfcOpeningStandardCase" ||
         ifcClass == "IfcAnnotation" || ifcClass == "IfcVirtualElement";
}

// Cumulative percentages of a work that starts slowly, speeds up and slows down at the end.
std::vector<double> SCurve(int days) {
  std::vector<double> values;
  for (int i = 1; i <= days; ++i) {
    const double p = static_cast<double>(i) / days;
    // Smoothstep p²(3 - 2p) rounded to one decimal: for 4 days it gives 15.6, 50, 84.4, 100.
    values.push_back(std::round(1000.0 * p * p * (3 - 2 * p)) / 10.0);
  }
  // The last day is exactly 100 whatever the rounding; days must be at least 1.
  values.back() = 100;
  return values;
}

// Volume, else area, else a count: what the RZK line gives as the element's quantity.
void FindQuantity(const sim::Object& o, ScheduleObject& out) {
  static const std::vector<std::vector<std::u16string>> kNames = {
      {u"NetVolume", u"GrossVolume"},
      {u"NetArea", u"GrossArea", u"Area", u"NetFloorArea", u"GrossFloorArea", u"NetSideArea",
       u"GrossSideArea"}};
  // Names are tried in priority order across all sets, so a NetVolume in any set beats a
  // GrossVolume in an earlier one; only positive non-text values count, else 1 pcs stays.
  for (const auto& names : kNames)
    for (const auto& name : names)
      for (const sim::PropertySet& set : o.Sets)
        for (const sim::Property& p : set.Properties)
          if (p.ValueType != 0 && p.Name && *p.Name == name && p.Number > 0) {
            out.Quantity = p.Number;
            out.QuantityUnit = p.Unit ? Latin1ToUtf8(*p.Unit) : std::string();
            return;
          }
}

}  // namespace

bool ReadScheduleObjects(const std::string& modelText, const std::string* sideText,
                         std::vector<ScheduleObject>& objects, std::string& error) {
  sim::SimHost host;  // the host's own reader of its model format
  std::string why;
  if (!host.LoadModelText(modelText, &why)) {
    error = "model: " + why;
    return false;
  }
  std::map<std::string, Placement> placements;
  if (sideText && !ReadSideText(*sideText, placements, why)) {
    error = "side file: " + why;
    return false;
  }
  std::vector<ScheduleObject> read;
  for (const sim::Object& o : host.Objects) {
    // Every host object gets an entry, GUID or not, so index i stays the i-th host object.
    ScheduleObject& s = read.emplace_back();
    s.Guid = o.Guid ? sim::Utf16ToUtf8(*o.Guid) : std::string();
    s.Name = o.Name ? Latin1ToUtf8(*o.Name) : std::string();
    FindQuantity(o, s);
    // Side-file data replaces the guessing completely, storey and elevation included; an empty
    // GUID is never looked up.
    if (const auto found = placements.find(s.Guid); !s.Guid.empty() && found != placements.end()) {
      s.Storey = found->second.Storey;
      s.Elevation = found->second.Elevation;
      s.IfcClass = found->second.IfcClass;
      s.PredefinedType = found->second.PredefinedType;
    } else {
      // The first named set that ClassFromSetName turns into a class decides it; the storey stays
      // empty.
      for (const sim::PropertySet& set : o.Sets) {
        if (!set.Name) continue;
        s.IfcClass = ClassFromSetName(sim::Utf16ToUtf8(*set.Name));
        if (!s.IfcClass.empty()) break;
      }
    }
  }
  objects = std::move(read);
  return true;
}

Schedule MakeSchedule(const std::vector<ScheduleObject>& objects) {
  // Groups of objects: the site, the storeys from the lowest up, the rest of the building.
  struct Group {
    int Rank;  // 0 site, 1 storey, 2 building
    std::string Name;
    std::optional<double> Elevation;
    size_t First;
  };
  std::vector<Group> groups;
  std::map<std::pair<int, std::string>, size_t> groupOf;
  // For each object its group index and kind; objects without a GUID stay empty and end up in no
  // work.
  std::vector<std::optional<std::pair<size_t, WorkKind>>> where(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const ScheduleObject& o = objects[i];
    if (o.Guid.empty()) continue;  // nothing to assign it by
    // A scaffolding name overrides whatever kind the class would give.
    const WorkKind kind = NameMeansScaffolding(o.Name) ? WorkKind::Scaffolding
                                                       : KindOfClass(o.IfcClass, o.PredefinedType);
    const bool onSite = kind == WorkKind::Site || kind == WorkKind::Scaffolding;
    // A storey name wins; otherwise site and scaffolding objects go to the site group and
    // everything else to the building group.
    const int rank = !o.Storey.empty() ? 1 : onSite ? 0 : 2;
    const std::string name = rank == 1 ? o.Storey : rank == 0 ? kSiteGroup : kBuildingGroup;
    auto [at, added] = groupOf.emplace(std::make_pair(rank, name), groups.size());
    // A group's elevation and first position come from the first object that opens it; later
    // objects do not change them.
    if (added) groups.push_back({rank, name, o.Elevation, i});
    where[i] = std::make_pair(at->second, kind);
  }
  std::vector<size_t> order(groups.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Group &x = groups[a], &y = groups[b];
    // Site first, then storeys by elevation with missing ones last, then the building; e.g.
    // storeys at 3.0, none and 0.0 are ordered 0.0, 3.0, none.
    if (x.Rank != y.Rank) return x.Rank < y.Rank;
    const double ex = x.Elevation.value_or(HUGE_VAL), ey = y.Elevation.value_or(HUGE_VAL);
    if (ex != ey) return ex < ey;
    return x.First < y.First;
  });
  std::vector<int> stageOf(groups.size());
  Schedule schedule;
  for (size_t s = 0; s < order.size(); ++s) {
    stageOf[order[s]] = static_cast<int>(s) + 1;
    schedule.Stages.push_back(groups[order[s]].Name);
  }

  // A storey that has a roof has its beams and members framing it.
  std::set<int> roofStages;
  for (const auto& w : where)
    if (w && w->second == WorkKind::Roof) roofStages.insert(stageOf[w->first]);
  std::map<std::pair<int, WorkKind>, PlannedWork> works;  // by stage and kind
  std::map<std::pair<int, WorkKind>, int> effort;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!where[i]) continue;
    const int stage = stageOf[where[i]->first];
    WorkKind kind = where[i]->second;
    // Beams and members on a stage that also holds roof objects are planned as part of its roof
    // work.
    if (kind == WorkKind::Frame && roofStages.count(stage)) kind = WorkKind::Roof;
    PlannedWork& w = works[{stage, kind}];
    // The first object of a work sets it up; only storey groups get their name appended, e.g.
    // "Walls and columns (Level 1)".
    if (w.Objects.empty()) {
      w.Kind = kind;
      w.Stage = stage;
      w.Name = EntryOf(kind).Name;
      if (groups[order[stage - 1]].Rank == 1) w.Name += " (" + schedule.Stages[stage - 1] + ")";
    }
    w.Objects.push_back(i);
    effort[{stage, kind}] += TakesNoEffort(objects[i].IfcClass) ? 0 : 1;
  }

  // The days: site, the shell storey by storey, the roof; then windows and doors once the
  // building is closed, stairs after their storey's shell, finishing storey by storey, and the
  // scaffolding comes down when the facade is done. Day 0 shows the site as it was.
  auto has = [&](int stage, WorkKind kind) { return works.count({stage, kind}) != 0; };
  auto place = [&](int stage, WorkKind kind, int beg) {
    PlannedWork& w = works.at({stage, kind});
    const CatalogueEntry& entry = EntryOf(kind);
    // Base plus effort over PerDay rounded up: 5 counted walls take 2 + 3 = 5 days, and effort 0
    // still takes Base days.
    const int days = entry.Base + (effort[{stage, kind}] + entry.PerDay - 1) / entry.PerDay;
    w.Beg = beg;
    // Beg and Fin are inclusive: 5 days placed at day 4 end on day 8.
    w.Fin = beg + days - 1;
    return w.Fin;
  };
  const int stages = static_cast<int>(schedule.Stages.size());
  int site = 0;
  for (int s = 1; s <= stages; ++s)
    if (has(s, WorkKind::Site)) site = place(s, WorkKind::Site, site + 1);
  int shell = site, firstShellDay = 0;
  std::map<int, int> shellOf;
  for (int s = 1; s <= stages; ++s)
    for (WorkKind kind : {WorkKind::Foundation, WorkKind::Slab, WorkKind::Wall, WorkKind::Frame})
      if (has(s, kind)) {
        // One shell chain runs through all stages, each in the order foundation, slab, wall,
        // frame; shellOf keeps each stage's last shell day.
        shell = place(s, kind, shell + 1);
        if (!firstShellDay) firstShellDay = works.at({s, kind}).Beg;
        shellOf[s] = shell;
      }
  for (int s = 1; s <= stages; ++s)
    if (has(s, WorkKind::Roof)) {
      shell = place(s, WorkKind::Roof, shell + 1);
      if (!firstShellDay) firstShellDay = works.at({s, WorkKind::Roof}).Beg;
    }
  std::map<int, int> stairsOf, openingsOf;
  for (int s = 1; s <= stages; ++s)
    if (has(s, WorkKind::Stair))
      stairsOf[s] = place(s, WorkKind::Stair, (shellOf.count(s) ? shellOf[s] : shell) + 1);
  int closed = shell;
  for (int s = 1; s <= stages; ++s)
    if (has(s, WorkKind::WindowDoor)) openingsOf[s] = closed = place(s, WorkKind::WindowDoor, closed + 1);
  int finishing = shell;
  for (int s = 1; s <= stages; ++s)
    if (has(s, WorkKind::Finishing))
      finishing = place(s, WorkKind::Finishing,
                        std::max({finishing, openingsOf[s], stairsOf[s]}) + 1);
  for (int s = 1; s <= stages; ++s)
    if (has(s, WorkKind::Scaffolding)) place(s, WorkKind::Scaffolding, closed + 1);

  for (auto& [key, w] : works) {
    const int days = w.Fin - w.Beg + 1;
    // Only walls and roofs of at least 3 days get an S-curve; the others keep an empty
    // distribution.
    if ((w.Kind == WorkKind::Wall || w.Kind == WorkKind::Roof) && days >= 3) w.Values = SCurve(days);
    schedule.Works.push_back(std::move(w));
    schedule.CriticalPath = std::max(schedule.CriticalPath, schedule.Works.back().Fin);
  }
  std::stable_sort(schedule.Works.begin(), schedule.Works.end(), [](const auto& a, const auto& b) {
    // Works are ordered by start day, then stage, then kind, and their ids follow that order.
    return std::make_tuple(a.Beg, a.Stage, a.Kind) < std::make_tuple(b.Beg, b.Stage, b.Kind);
  });
  for (size_t i = 0; i < schedule.Works.size(); ++i) schedule.Works[i].Id = static_cast<int>(i) + 1;
  // Without shell or roof works the highlight starts on day 1, or 0 with no works; Day2 is the
  // last shell or roof day, else the site's end, but never before Day1.
  schedule.Day1 = firstShellDay ? firstShellDay : std::min(1, schedule.CriticalPath);
  schedule.Day2 = std::max(schedule.Day1, shell);
  return schedule;
}

ScheduleTexts WriteSchedule(const Schedule& schedule, const std::vector<ScheduleObject>& objects,
                            const std::string& base) {
  ScheduleSet set;
  set.Base = base;
  for (const CatalogueEntry& e : kCatalogue)
    set.Catalogue.push_back({e.Code, e.Name, e.Colour, e.Opacity, e.Reverse, true});
  set.Stages = schedule.Stages;
  set.CriticalPath = schedule.CriticalPath;
  set.Day1 = schedule.Day1;
  set.Day2 = schedule.Day2;
  for (const PlannedWork& w : schedule.Works) {
    const CatalogueEntry& e = EntryOf(w.Kind);
    // The colour comes from the works database; opacity, reverse and show are the project's.
    SetWork& out = set.Works.emplace_back();
    out.Id = w.Id;
    out.Code = e.Code;
    out.Stage = w.Stage;
    out.Name = w.Name;
    out.Opacity = e.Opacity;
    out.Reverse = e.Reverse;
    out.Beg = w.Beg;
    out.Fin = w.Fin;
    out.Values = w.Values;
    for (size_t i : w.Objects) set.Rzk.push_back({w.Id, objects[i].Guid, objects[i].Quantity, objects[i].QuantityUnit});
  }
  return WriteScheduleSet(set);
}

bool SaveSchedule(const ScheduleTexts& texts, const std::string& outFolder, const std::string& base,
                  const std::string& project, std::string& projectPath, std::string& error) {
  return SaveScheduleSet(texts, outFolder, base, project, projectPath, error);
}

}  // namespace ifctools
