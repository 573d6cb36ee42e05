// The data module: the schedule readers (project XML, member project files, works database,
// table of works and days, RZK files) and, later, the writers. It holds the three XML documents
// and the state of the readers; the model is not owned.
//
// Definitions are spread by concern: works_database.cpp, project_xml.cpp, member_projects.cpp,
// days_table.cpp, rzk_files.cpp, command_line.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/project_model.h"
#include "platform/xml/xml.h"

// A catalogue entry as LookupDatabaseWork gives it.
struct TDatabaseWork {
  bool Found = false;
  TWorkRecord Work;  // Code, Color, Opacity, Reverse, Show and Name set when found
};

// A project's entry of the UNITY file's REF list.
struct TProjectRef {
  bool Found = false;
  WideString Code;
  int32_t ModelNumber = 0;
  int32_t Offset = 0;  // sum of Count of the REF children before it
  int32_t Count = 0;
};

// Arguments of the host's command line, split as the companion programs quote them.
std::vector<WideString> SplitCommandLine(const WideString& commandLine);

// Whether names in the files carry a translation into this language ("u", "e" or "r").
bool HasTranslatedNames(const WideString& language);

// What the host's command line asks to open: argument 2 the schedule file, argument 3 the
// project number (0 when absent or empty).
struct TCommandLineRequest {
  bool HasFile = false;   // at least three arguments
  WideString Path;
  WideString Extension;   // from the last '.' on, empty without a dot
  int32_t Project = 0;
};
TCommandLineRequest ParseCommandLine(const WideString& commandLine);

class TDtModXML {
 public:
  explicit TDtModXML(TProjectModel* model);
  virtual ~TDtModXML();

  // ---- documents and state ----
  xml::XmlDocument XML_KVF;  // the opened project XML (and a project file being rewritten)
  xml::XmlDocument XML_SGL;  // a member project file being read
  xml::XmlDocument XML_JOB;  // the works database
  TProjectModel* Model = nullptr;

  std::vector<WideString> Languages;   // entry 0: opened file; entry k: project k
  int32_t CurrentProject = 0;          // 1-based project being read or edited
  int32_t RequestedProject = 0;        // 0 = every project of a UNITY file
  int32_t SelectionStartDay = 0;
  int32_t SelectionFinishDay = 0;
  std::vector<WideString> StageNames;  // entry 0 empty; entry i = stage i
  std::vector<int32_t> WorkIdByPosition;
  std::vector<int32_t> DoneBefore;

  // ---- works database ----
  void ReadProjectHeader(const xml::XmlElement& root);
  bool OpenDatabase(const WideString& path);
  bool OpenProjectDatabase(int32_t project);
  TDatabaseWork LookupDatabaseWork(int32_t code);

  // ---- project XML ----
  // The import entry points never let an exception out: a load that fails on the way (memory
  // running out included) clears the project, hides the progress display, tells the user and
  // gives false. One asked for inside a host call of an import under way (a message handled
  // there) gives false and changes nothing: it would replace the tables being filled.
  bool LoadProjectXml(const WideString& path, int32_t project);
  bool Reload();
  void LoadSingleProject(const xml::XmlElement& activeModel);

  // ---- member project files, stages and works ----
  void LoadUnityProjects(const xml::XmlElement& activeModel);
  TProjectRef FindProjectRef(const xml::XmlElement& ref, int32_t project);
  void ReadProjectWorkIds(const xml::XmlElement& wrk, int32_t offset, int32_t count);
  void ReadProjectWorkIds(const std::vector<xml::XmlElement>& works, int32_t offset,
                          int32_t count);
  void ReadStages(const xml::XmlElement& stg);
  int32_t ReadWorks(const xml::XmlElement& wrk);
  void ReadZeroWork(const xml::XmlElement* zro);  // null: the defaults alone

  // ---- table of works and days ----
  void ReadTableOfWorks(const xml::XmlElement& pln, const xml::XmlElement& dst, int32_t offset,
                        int32_t count, bool direct);
  // The same on the children of PLN and DST, taken once for all projects of a UNITY file.
  void ReadTableOfWorks(const std::vector<xml::XmlElement>& plans,
                        const std::vector<xml::XmlElement>& distributions, int32_t offset,
                        int32_t count, bool direct);
  void ReadDoneBefore(const xml::XmlElement& set, int32_t startPeriod);

  // ---- RZK files ----
  void ReadProjectRzk();
  bool OpenRzkFile(const WideString& path);

  // ---- write-backs ----
  // False when nothing was saved (the database not open, or the save failed and was reported).
  bool WriteWorkToDatabase(const TWorkRecord& work);
  // Unreadable: the file could not be parsed and was left alone; NotSaved: the save failed, the
  // file is as it was. Both reported with the path. Children are matched to works by their ID
  // (by position only where neither has one); works the file no longer holds are reported.
  enum class TSaveResult { Saved, Unreadable, NotSaved };
  // Told after each WRK child: children done, children in the file.
  using TSaveProgress = std::function<void(uint64_t done, uint64_t total)>;
  TSaveResult SaveWorksXml(int32_t project, const TSaveProgress& progress = nullptr);

  // ---- replacing the schedule ----
  // Counts the schedule's replacements: it moves on when an import, a reload or an RZK opening
  // begins, so that a window holding rows of an earlier schedule can tell they are gone.
  uint64_t ScheduleGeneration() const { return scheduleGeneration_; }
  // Runs when an import, a reload or an RZK opening has ended, however it ended (also when it
  // arrived as another program's message inside a modal window's loop).
  std::function<void()> OnScheduleReplaced;

  // ---- malformed input ----
  // Readers skip entries that do not fit the lists (counts that disagree, IDs or days out of
  // range, missing pieces) and note each; the file is then reported once, with the path.
  void NoteMalformed() { ++malformedCount_; }
  int32_t MalformedCount() const { return malformedCount_; }
  // Shows one "Warning" naming the file when anything was noted since the last report; resets.
  void ReportMalformed(const WideString& path);
  // Refuses text from a file that would lead a formed path out of its folder ("..", a folder
  // separator, a drive); reports the file that holds it and gives false.
  bool CheckPathPart(const WideString& part, const WideString& sourceFile);

 private:
  class ProjectRefTable;
  // Marks the run of one import; its caches go when it ends, however it ends.
  class ImportScope {
   public:
    explicit ImportScope(TDtModXML& data) : data_(data) {
      ++data_.scheduleGeneration_;
      data_.EndImport();
      data_.clearedMeanwhile_ = false;
      data_.importing_ = true;
      data_.Model->BeginImport();
    }
    ~ImportScope() { data_.EndImport(); }
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

   private:
    TDtModXML& data_;
  };

  int32_t malformedCount_ = 0;
  uint64_t scheduleGeneration_ = 0;
  // Tells OnScheduleReplaced; nothing it throws leaves an import entry point.
  void ScheduleReplaced() noexcept;
  // Catalogue index of the open database: code -> first entry in document order, and the
  // entry as last read (kept for the rest of an import). Built by OpenDatabase, dropped whenever
  // XML_JOB is deactivated or reloaded.
  struct DatabaseEntry {
    xml::XmlElement Element;
    TDatabaseWork Read;  // Found once read
    WideString ReadForLanguage;
  };
  std::unordered_map<int32_t, DatabaseEntry> databaseIndex_;
  // The entry of a code as LookupDatabaseWork gives it, or null when there is none; valid until
  // the database is deactivated or the next lookup.
  const TDatabaseWork* FindDatabaseWork(int32_t code);
  WideString databaseLanguage_;  // Language of the open database

  // State of one import (LoadProjectXml, OpenRzkFile), dropped when it ends however it ends.
  bool importing_ = false;
  // The schedule was cleared while the import ran (see TProjectModel::BeginImport): what it
  // read is gone with it, and the import reports that it did not load.
  bool clearedMeanwhile_ = false;
  // The database stays open between the member projects that name the same file, so that it
  // is parsed once per import.
  WideString keptDatabase_;
  // Object index by GUID for the RZK lines, built from the model's own GUID map: an
  // open-addressing table over one buffer of all GUIDs, so that a lookup touches two places in
  // memory rather than a chain of tree nodes and strings. It is kept for the next import while
  // the map has the same ObjectsGeneration and size (whoever changes the map moves one of them).
  class GuidTable {
   public:
    void Build(const std::map<WideString, int32_t>& objects);
    void Clear();
    bool Built() const { return !slots_.empty(); }
    static uint64_t Hash(WideStringView text);
    static uint64_t Hash(std::string_view ascii);  // the same value as for its UTF-16 text
    // Asks the processor for the memory a lookup of this hash reads first / next, so that a
    // batch of lookups waits for memory once rather than once each.
    void PrefetchSlot(uint64_t hash) const;
    void PrefetchRecord(uint64_t hash) const;
    // The object of this GUID, or -1.
    int32_t Find(WideStringView guid, uint64_t hash) const;
    int32_t Find(std::string_view ascii, uint64_t hash) const;
    int32_t Find(WideStringView guid) const { return Find(guid, Hash(guid)); }

   private:
    static constexpr size_t kInline = 23;  // IFC GUIDs have 22 ASCII characters
    struct Slot {
      uint32_t tag = 0;    // high bits of the hash
      uint32_t entry = 0;  // entry + 1; 0 = free
    };
    // Two to a cache line: the lookups of a large file reach records all over the table.
    struct alignas(32) Record {
      int32_t object = 0;
      uint32_t length = 0;
      bool inlined = false;    // an ASCII GUID of up to kInline characters, held in text
      char text[kInline] = {};
    };
    std::vector<Slot> slots_;
    std::vector<Record> records_;
    std::vector<WideString> longer_;  // per entry, the GUIDs not inlined (else empty)
    template <typename Char>
    int32_t FindUnits(std::basic_string_view<Char> guid, uint64_t hash) const;
  };
  GuidTable guidIndex_;
  uint64_t guidIndexGeneration_ = 0;
  size_t guidIndexSize_ = 0;
  // Per work ID, the pair an RZK line naming it gives in the project being read (row -1: none),
  // valid while stamped with that project's stamp.
  struct IdTask {
    uint32_t stamp = 0;
    TObjectTask task;
  };
  std::vector<IdTask> idTasks_;
  uint32_t idTaskStamp_ = 0;
  // Object-task pairs read from RZK lines and not yet in the objects' lists: an import adds
  // them in large groups (see TProjectModel::AddObjectTasks), also across member projects.
  std::vector<TProjectModel::TObjectPair> pendingPairs_;
  void AddPendingPairs();
  // Work IDs the last ReadWorks of this import entered into WorkRowById: the next project
  // clears just these instead of the whole list.
  std::vector<int32_t> idsOfLastProject_;
  bool idsTracked_ = false;

  static constexpr int32_t kMaxListEntries = TProjectModel::kMaxListEntries;

  bool ImportProjectXml(const WideString& path, int32_t project);
  bool ImportRzkFile(const WideString& path);
  // After an exception inside an import: clears the project and the documents, hides the
  // progress display and tells the user. Throws nothing.
  void AbandonImport(const WideString& path, bool outOfMemory, int32_t progressDetail) noexcept;
  void EndImport() noexcept;
  const GuidTable& GuidIndex();

  // Every deactivation of XML_JOB goes through here, so the index never outlives its document.
  void DeactivateDatabase();
  // Language of the project being read (empty when it has none).
  WideString ProjectLanguage() const;
  // CriticalPath of a model as the number of day columns (malformed: one day).
  int32_t ScheduleDays(const xml::XmlElement& model);
  // Reads one member project file and reports it; false when reading must stop.
  bool LoadMemberProject(const TProjectRef& ref, const WideString& path, int32_t days,
                         int32_t startPeriod);
};
