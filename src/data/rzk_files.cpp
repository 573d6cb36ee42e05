// RZK files: text lines that tie IFC elements (by GUID) to works of a project. Read after a
// project's works and days, or opened alone, when the works are made from the lines.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "host/host_api.h"
#include "host/progress_teller.h"
#include "host/messages.h"

namespace {

constexpr const char16_t* kRzkText = u"Loading RZK file";
constexpr const char16_t* kPleaseWait = u"Please Wait...";
constexpr WideStringView kRzkFirst = u"RZK file\n";
// WorkRowById is a dense list; a larger work ID is taken for a damaged line, not allocated.
constexpr int32_t kMaxWorkIdEntries = 16777216;

#ifdef _WIN32
constexpr WideStringView kSeparators = u"\\/";
#else
constexpr WideStringView kSeparators = u"/";
#endif

// The lines of an RZK file that carry an assignment, split into their TAB fields.
class RzkReader {
 public:
  explicit RzkReader(const WideString& path) {
    os::SetCRuntimeLocale("ukrainian_ukraine.UTF-8");
    file_ = os::OpenFileForReading(path);
    if (file_) size_ = LengthOf(file_);
  }
  ~RzkReader() { Close(); }
  RzkReader(const RzkReader&) = delete;
  RzkReader& operator=(const RzkReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  void Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  uint64_t Size() const { return size_; }
  uint64_t BytesRead() const { return read_; }

  // The next line that is neither empty nor a heading ("N...") or page mark ("p..."). A line
  // longer than the buffer comes in pieces, each taken as a line.
  bool NextLine(std::vector<WideString>& fields) {
    while (file_ && std::fgets(buffer_, sizeof buffer_, file_)) {
      const size_t length = std::strlen(buffer_);
      read_ += length;
      const WideString text = os::AnsiToWide(std::string_view(buffer_, length));
      const WideStringView line = TrimField(text);
      if (line.empty() || line[0] == u'N' || line[0] == u'p') continue;
      SplitFields(WideString(line), u'\t', fields);
      return true;
    }
    return false;
  }

 private:
  static uint64_t LengthOf(std::FILE* file) {
#ifdef _WIN32
    _fseeki64(file, 0, SEEK_END);
    const int64_t length = _ftelli64(file);
    _fseeki64(file, 0, SEEK_SET);
#else
    fseeko(file, 0, SEEK_END);
    const int64_t length = ftello(file);
    fseeko(file, 0, SEEK_SET);
#endif
    return length > 0 ? static_cast<uint64_t>(length) : 0;
  }

  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t read_ = 0;
  char buffer_[1024];
};

// The project file's path with its extension (inside the file name) replaced by ".rzk".
WideString RzkPathOf(const WideString& projectFile) {
  const size_t folderEnd = projectFile.find_last_of(kSeparators);
  const size_t dot = projectFile.rfind(u'.');
  const bool hasExtension =
      dot != WideString::npos && (folderEnd == WideString::npos || dot > folderEnd);
  return (hasExtension ? projectFile.substr(0, dot) : projectFile) + u".rzk";
}

void WarnNotFound(PluginRef plugin, const WideString& path) {
  ShowFileMessage(plugin, u"Warning", kRzkFirst, path, u"\nis not found!", kStyleWarning);
}
void WarnNotOpened(PluginRef plugin, const WideString& path) {
  ShowFileMessage(plugin, u"Warning", kRzkFirst, path, u"\ncannot be opened!", kStyleWarning);
}
void WarnSkipped(PluginRef plugin, const WideString& path) {
  ShowFileMessage(plugin, u"Warning", kRzkFirst, path,
                  u"\nhas lines that name no work of the project; they were skipped!",
                  kStyleWarning);
}

}  // namespace

void TDtModXML::ReadProjectRzk() {
  const PluginRef plugin = Model->PluginHandle;
  const auto& files = Model->ProjectFiles;
  if (CurrentProject < 0 || static_cast<size_t>(CurrentProject) >= files.size()) return;
  const WideString path = RzkPathOf(files[CurrentProject]);
  if (!os::FileExists(path)) {
    WarnNotFound(plugin, path);
    return;
  }

  ProgressTeller progress(plugin);
  progress.Tell(0, kRzkText, 0, u"");
  RzkReader reader(path);
  if (!reader.IsOpen()) {
    WarnNotOpened(plugin, path);
    return;
  }

  // The project's rows; a work ID must lead to one of its works (not the pseudo-work) whose
  // own ID it is, so entries left in WorkRowById by an earlier project are not taken.
  const auto& offsets = Model->ProjectWorkOffsets;
  const bool known = CurrentProject >= 1 && static_cast<size_t>(CurrentProject - 1) < offsets.size();
  const int64_t first = known ? offsets[CurrentProject - 1] : 0;
  int64_t end = static_cast<size_t>(CurrentProject) < offsets.size() ? offsets[CurrentProject]
                                                                     : Model->Works.size();
  end = std::min<int64_t>(end, Model->Works.size());
  const auto namesWork = [&](int32_t id) {
    if (!known || id < 0 || static_cast<size_t>(id) >= Model->WorkRowById.size()) return false;
    const int32_t local = Model->WorkRowById[id];
    const int64_t row = first + local;
    return local >= 1 && row >= 0 && row < end && Model->Works[row].Id == id;
  };

  int32_t skipped = 0;
  std::vector<WideString> fields;
  while (reader.NextLine(fields)) {
    const std::optional<int32_t> id = fields.size() >= 6 ? ReadIntOrNone(fields[0]) : std::nullopt;
    if (!id || !namesWork(*id)) {
      ++skipped;
      continue;
    }
    // A GUID the loaded model lacks is passed over: models are often loaded in parts.
    Model->AssignWorkToObject(*id, CurrentProject, fields[5]);
    progress.Tell(Percent(reader.BytesRead(), reader.Size()), kRzkText, 0, u"");
  }
  reader.Close();
  Model->SortObjectTasks();
  if (skipped > 0) WarnSkipped(plugin, path);
}

bool TDtModXML::OpenRzkFile(const WideString& path) {
  const PluginRef plugin = Model->PluginHandle;
  if (!os::FileExists(path)) {
    WarnNotFound(plugin, path);
    return false;
  }

  host::show_progress_bar(plugin, true, 0, kPleaseWait);
  ProgressTeller progress(plugin);
  progress.Tell(0, kRzkText, 0, u"");
  RzkReader reader(path);
  if (!reader.IsOpen()) {
    host::show_progress_bar(plugin, false, 0, kPleaseWait);
    WarnNotOpened(plugin, path);
    return false;
  }

  // A one-project schedule whose works come from the lines.
  Model->ProjectWorkOffsets.push_back(0);
  Model->ProjectFiles.insert(Model->ProjectFiles.end(), 2, path);
  Model->DatabaseFiles.insert(Model->DatabaseFiles.end(), 2, u"RZK");
  Model->ModelFolders.insert(Model->ModelFolders.end(), 2, u"RZK");
  Model->Works.push_back(TWorkRecord{});
  CurrentProject = 1;
  ReadZeroWork(nullptr);

  int32_t skipped = 0;
  std::vector<WideString> fields;
  while (reader.NextLine(fields)) {
    const std::optional<int32_t> id = fields.size() >= 6 ? ReadIntOrNone(fields[0]) : std::nullopt;
    if (!id || *id < 0 || *id >= kMaxWorkIdEntries) {
      ++skipped;
      continue;
    }
    Model->ReserveWorkIds(*id + 1);
    if (Model->GetWorkRowById(*id) == 0) {
      TWorkRecord work;
      work.Color = 0xFFFFFF;
      work.Opacity = 5;
      work.Show = true;
      work.Name = fields[2];
      work.Stage = fields[1];
      work.Id = *id;
      Model->Works.push_back(std::move(work));
      Model->SetWorkRowById(*id, static_cast<int32_t>(Model->Works.size() - 1));
    }
    Model->AssignWorkToObject(*id, 1, fields[5]);
    progress.Tell(Percent(reader.BytesRead(), reader.Size()), kRzkText, 0, u"");
  }

  const auto rows = static_cast<int32_t>(Model->Works.size());
  Model->AppendDayRows(rows, 1);
  Model->ProjectWorkOffsets.push_back(rows);
  reader.Close();
  host::show_progress_bar(plugin, false, 0, kPleaseWait);
  if (skipped > 0) WarnSkipped(plugin, path);
  return true;
}
