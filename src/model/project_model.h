// The one model object: plugin handle and settings, the host's objects as gathered, the chosen
// parameters and the imported schedule (works, their day values, the works of each object).
// Operations live in the folder of the subsystem that owns them: settings in shell/,
// gathering in parameters/, colouring in viewer/; the rest in model/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "model/day_table.h"
#include "model/param_values.h"
#include "platform/wide.h"
#include "host/host_records.h"

// One row of the table of works.
struct TWorkRecord {
  int32_t Code = 0;
  int32_t Color = 0;     // 0x00BBGGRR
  uint8_t Opacity = 0;   // percent, 0..100; 255 = "const"
  bool Reverse = false;  // the day values count down
  bool Show = false;
  WideString Name;
  int32_t Id = 0;        // the work's ID inside its project
  int32_t Finish = 0;    // finish day
  WideString Stage;

  bool operator==(const TWorkRecord&) const = default;
};

// A work of an object: global row of Works and the sort key (the work's finish when made).
struct TObjectTask {
  int32_t Row = 0;
  int32_t Key = 0;
  bool operator==(const TObjectTask&) const = default;
};

class TProjectModel {
 public:
  using TaskList = std::vector<TObjectTask>;

  // The day table holds one byte per work and day, all projects together. A schedule whose
  // table would pass this many cells (256 MB) is taken for damaged rather than allocated: the
  // largest real schedules, 25,000 works over ten years, need about a third of it.
  static constexpr int64_t kMaxDayCells = int64_t{1} << 28;
  // Dense lists indexed by a number from a file (WorkRowById, the days of a row) are refused
  // beyond this many entries (64 MB of int32).
  static constexpr int32_t kMaxListEntries = 16777216;

  explicit TProjectModel(PluginRef plugin);  // Create
  ~TProjectModel();
  TProjectModel(const TProjectModel&) = delete;
  TProjectModel& operator=(const TProjectModel&) = delete;

  // ---- members, in this order ----
  bool ObjectsGathered = false;
  bool ProjectLoaded = false;
  bool IsUnity = false;
  std::vector<int32_t> ProjectWorkOffsets;
  std::vector<WideString> ModelFolders;
  std::vector<WideString> ProjectFiles;
  std::vector<WideString> DatabaseFiles;
  WideString LanguageCode;
  WideString XmlOpenPath;
  WideString CsvSavePath;
  WideString CsvImportPath;
  WideString CsvExportPath;
  PluginRef PluginHandle = nullptr;  // set at creation, never changed
  std::vector<uint64_t> ObjectIds;
  std::vector<ObjectInfoRecord> ObjectInfos;
  std::map<WideString, std::unique_ptr<std::vector<WideString>>> PropertySets;
  std::vector<TaskList> ObjectTasks;
  std::map<WideString, int32_t> ObjectIndexByGuid;  // gathered again only with ObjectsGeneration
  std::vector<WideString> SelectedParams;
  TParamValues ParamValues;
  std::vector<TWorkRecord> Works;
  std::vector<int32_t> WorkRowById;
  TDayTable DayValues;  // DayValues[row][day], 0..100

  // ---- clearing ----
  void ClearAll();
  void ClearProject();
  // While an import fills the schedule it holds rows of it across its host calls; a clearing
  // asked for inside one of them (a message handled there, a model loaded) would free what the
  // import still writes. It waits instead: ClearProject only notes it, and EndImport clears.
  void BeginImport() { importUnderWay_ = true; }
  // True when a clearing waited for this import: the schedule is then cleared now.
  bool EndImport();

  // ---- schedule access (arguments are kept in range by the callers) ----
  void ReserveWorkIds(int32_t count);
  void SetWorkRowById(int32_t id, int32_t row);
  int32_t GetWorkRowById(int32_t id) const;
  // Whether rowCount more rows of dayCount days keep the day table within kMaxDayCells.
  bool DayRowsFit(int64_t rowCount, int64_t dayCount) const;
  // Room for rowCount more rows of dayCount days in one allocation (the file's counts, before
  // its projects' rows are appended); nothing when they do not fit.
  void ReserveDayRows(int64_t rowCount, int32_t dayCount);
  // False, and nothing appended, when the rows do not fit or the table's rows have another
  // number of days.
  bool AppendDayRows(int32_t rowCount, int32_t dayCount);
  int32_t DayCount() const;
  int32_t GetDayValue(int32_t row, int32_t day) const;
  void SetDayValue(int32_t row, int32_t day, int32_t value);
  TWorkRecord GetWork(int32_t row) const;
  void SetWork(int32_t row, const TWorkRecord& record);
  // Unknown GUIDs and work IDs outside WorkRowById are skipped; returns whether a pair was
  // added or already there.
  bool AssignWorkToObject(int32_t workId, int32_t project, const WideString& guid);
  // The same for the object found already (an index into ObjectTasks).
  bool AssignWorkToObjectAt(int32_t workId, int32_t project, int32_t object);
  // The pair itself, unless the object has the row already (object in range, row a work).
  void AddObjectTask(int32_t object, const TObjectTask& task);
  // The same for many pairs, in their order; the list is emptied. Pairs of objects the model no
  // longer has (it was gathered again while they were held) are left out.
  struct TObjectPair {
    int32_t Object = 0;
    TObjectTask Task;
  };
  void AddObjectTasks(std::vector<TObjectPair>& pairs);
  void SortObjectTasks();

  std::vector<TWorkRecord>& WorksRef() { return Works; }
  std::vector<int32_t>& ProjectWorkOffsetsRef() { return ProjectWorkOffsets; }
  std::vector<WideString>& ModelFoldersRef() { return ModelFolders; }
  std::vector<WideString>& ProjectFilesRef() { return ProjectFiles; }
  std::vector<WideString>& DatabaseFilesRef() { return DatabaseFiles; }
  std::vector<TaskList>& ObjectTasksRef() { return ObjectTasks; }

  // ---- settings (shell/settings.cpp) ----
  void LoadSettings();
  void SaveSettings();

  // ---- day colouring and the host's selection (viewer/day_colouring.cpp) ----
  void ColorDay(int32_t day, bool showContours);
  void RestoreDefaultColors();
  void HighlightObject(const WideString& guid);
  void ClearHostSelection();
  void GetHostSelection(std::vector<uint64_t>& out);

  // ---- gathering of the host's objects (parameters/gathering.cpp) ----
  void GatherAll();
  void GatherObjects();
  void GatherObjectParams(uint64_t id, int32_t progress);
  void GetObjectName(uint64_t id, WideString& name);
  void GetObjectGuid(uint64_t id, WideString& guid);
  void GetObjectProperties(uint64_t id, std::vector<PropertyRecord>& out);
  WideString ObjectMaterialsText(uint64_t id);
  void SetSelectedParams(const std::vector<WideString>& params);

  // ---- the CSV of chosen parameters (parameters/csv_export.cpp) ----
  // False when the objects were gathered again or forgotten during it (a model loaded inside
  // one of its host calls): the values are then not those of one model.
  bool GatherParamValues();
  // Moves whenever the objects are gathered or forgotten.
  uint64_t ObjectsGeneration = 0;

 private:
  bool importUnderWay_ = false;
  bool clearAsked_ = false;

 public:
  void ExportParamsCsv(const WideString& path);
};

// Display name of a property: name, then " (unit)" when the unit is not empty.
WideString ParamDisplayName(const char16_t* name, const char* unit);
// A property value as text (type 3 boolean, 2 integer, 0 text, others a number).
WideString ValueToText(int32_t type, const char16_t* text, double number);
// The same with the decimal separator given, for a caller that converts many values: asking the
// system for the user's separator costs more than the conversion.
WideString ValueToText(int32_t type, const char16_t* text, double number, char16_t separator);
