// The project XML: the file through which a schedule enters, with one project (PROJECT) or
// several united (UNITY). Checks the file, picks the active model and drives the readers.
#include <cstdint>
#include <new>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "host/host_api.h"
#include "host/messages.h"

namespace {

constexpr const char16_t* kPleaseWait = u"Please Wait...";

}  // namespace

int32_t TDtModXML::ScheduleDays(const xml::XmlElement& model) {
  const int32_t criticalPath = ReadInt(model.Attribute(u"CriticalPath"), 0);
  if (criticalPath < 0 || criticalPath >= kMaxListEntries) {
    NoteMalformed();
    return 1;
  }
  return criticalPath + 1;
}

bool TDtModXML::LoadProjectXml(const WideString& path, int32_t project) {
  if (importing_) return false;
  bool loaded = false;
  try {
    loaded = ImportProjectXml(path, project);
  } catch (const std::bad_alloc&) {
    AbandonImport(path, true, 1);
  } catch (...) {
    AbandonImport(path, false, 1);
  }
  ScheduleReplaced();
  return loaded && !clearedMeanwhile_;
}

void TDtModXML::ScheduleReplaced() noexcept {
  if (!OnScheduleReplaced) return;
  try {
    const std::function<void()> tell = OnScheduleReplaced;
    tell();
  } catch (...) {
    // The generation has moved on: a window that could not follow still stores nothing.
  }
}

bool TDtModXML::ImportProjectXml(const WideString& path, int32_t project) {
  const ImportScope scope(*this);
  const PluginRef plugin = Model->PluginHandle;
  host::show_progress_bar(plugin, true, 1, kPleaseWait);
  Languages.clear();
  malformedCount_ = 0;

  const auto fail = [&](const char16_t* first, const char16_t* last) {
    if (last)
      ShowFileMessage(plugin, u"Error", first, path, last, kStyleError);
    else
      ShowMessage(plugin, u"Error", first, kStyleError);
    XML_KVF.Deactivate();
    host::show_progress_bar(plugin, false, 1, kPleaseWait);
    return false;
  };

  if (!XML_KVF.LoadForReading(path)) {
    // The file may be sound: the import ends as any import that runs out of memory.
    if (XML_KVF.OutOfMemory()) throw std::bad_alloc();
    return fail(u"The XML file\n", u"\nis not valid");
  }
  Model->ProjectWorkOffsets.push_back(0);
  Model->ProjectFiles.push_back(path);

  const xml::XmlElement root = XML_KVF.Root();
  const WideString type = root.Attribute(u"Type");
  if (type != u"PROJECT" && type != u"UNITY")
    return fail(u"The file\n", u"\nis not a valid project XML file!");

  const xml::XmlElement models = root.Child(u"MDL");
  const WideString active = models.Attribute(u"Active");
  const WideString modelName = FileBaseName(path) + u".M" + active;
  Model->ModelFolders.push_back(modelName);
  const xml::XmlElement activeModel = FindChildById(models, ReadInt(active, 0));
  if (!activeModel) return fail(u"There is no active model in current XML file!", nullptr);

  RequestedProject = project;
  ReadProjectHeader(root);
  if (type == u"PROJECT") {
    Model->IsUnity = false;
    // The opened file is its own only project.
    Languages.push_back(Languages.back());
    Model->ProjectFiles.push_back(path);
    Model->DatabaseFiles.push_back(Model->DatabaseFiles.back());
    Model->ModelFolders.push_back(modelName);
    CurrentProject = 1;
    LoadSingleProject(activeModel);
  } else {
    Model->IsUnity = true;
    CurrentProject = 0;
    LoadUnityProjects(activeModel);
  }
  // Once for all projects: the order is the same as sorting after each one, since the sort
  // keeps pairs of equal finish days in the order they were made.
  AddPendingPairs();
  Model->SortObjectTasks();
  ReportMalformed(path);

  Model->ProjectLoaded = true;
  XML_KVF.Deactivate();
  host::show_progress_bar(plugin, false, 1, kPleaseWait);
  return true;
}

bool TDtModXML::Reload() {
  if (importing_ || Model->ProjectFiles.empty()) return false;
  // Rows filled from the schedule about to go are stale from here on.
  ++scheduleGeneration_;
  WideString path;
  try {
    path = Model->ProjectFiles.front();  // a copy: clearing empties the list
    Model->ClearProject();
    Model->LoadSettings();
  } catch (const std::bad_alloc&) {
    AbandonImport(path, true, 1);
    ScheduleReplaced();
    return false;
  } catch (...) {
    AbandonImport(path, false, 1);
    ScheduleReplaced();
    return false;
  }
  return LoadProjectXml(path, RequestedProject);
}

void TDtModXML::LoadSingleProject(const xml::XmlElement& activeModel) {
  const xml::XmlElement root = XML_KVF.Root();
  const xml::XmlElement zro = root.Child(u"ZRO");
  SelectionStartDay = ReadInt(activeModel.Attribute(u"Day1"), 0);
  SelectionFinishDay = ReadInt(activeModel.Attribute(u"Day2"), 0);

  ReadStages(root.Child(u"STG"));
  const int32_t count = ReadWorks(root.Child(u"WRK"));
  const int32_t rows = count + 1;
  auto& offsets = Model->ProjectWorkOffsets;
  offsets.push_back((offsets.empty() ? 0 : offsets.back()) + rows);
  ReadZeroWork(&zro);

  DoneBefore.assign(rows, 0);
  int32_t days = ScheduleDays(activeModel);
  if (!Model->DayRowsFit(rows, days)) {
    NoteMalformed();  // more days than the table can hold for so many works
    days = 1;
  }
  Model->AppendDayRows(rows, days);
  ReadTableOfWorks(activeModel.Child(u"PLN"), activeModel.Child(u"DST"), 0, count, true);
  ReadProjectRzk();
}
