// RZK files: text lines that tie IFC elements (by GUID) to works of a project. Read after a
// project's works and days, or opened alone, when the works are made from the lines.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#ifdef _WIN32
constexpr WideStringView kSeparators = u"\\/";
#else
constexpr WideStringView kSeparators = u"/";
#endif

// Whether the ANSI code page reads every ASCII byte as that character: then a line whose
// bytes are ASCII at both ends can be split at its TAB bytes, and only the fields asked for
// need decoding. Decided once per file.
bool AsciiReadsAsItself() {
  std::string ascii;
  WideString expected;
  for (char c = 1; c > 0; ++c) {
    ascii.push_back(c);
    expected.push_back(static_cast<char16_t>(c));
  }
  return os::AnsiToWide(ascii) == expected;
}

bool IsAsciiPadding(unsigned char b) { return b <= ' ' || b == 0x7F; }

// Bytes a line may be read past its end: a split loads whole 16-byte groups.
constexpr size_t kReadPast = 16;

// Splits [p, stop) at its TAB bytes into fields, and tells whether all of its bytes are ASCII.
// The bytes up to kReadPast after stop must be readable.
bool SplitAtTabs(const char* p, const char* stop, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* field = p;
  bool ascii = true;
#if defined(__SSE2__)
  // A line's six short fields: a search per field, or a branch per byte, costs more than
  // one pass that finds the TABs sixteen bytes at a time.
  const __m128i tab = _mm_set1_epi8('\t');
  unsigned high = 0;
  for (const char* group = p; group < stop; group += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const size_t left = static_cast<size_t>(stop - group);
    const unsigned inside = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    high |= static_cast<unsigned>(_mm_movemask_epi8(bytes)) & inside;
    for (unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab))) & inside;
         tabs != 0; tabs &= tabs - 1) {
      const char* at = group + __builtin_ctz(tabs);
      fields.emplace_back(field, static_cast<size_t>(at - field));
      field = at + 1;
    }
  }
  ascii = high == 0;
#else
  for (const char* at = p; at < stop; ++at) {
    ascii = ascii && static_cast<unsigned char>(*at) < 0x80;
    if (*at != '\t') continue;
    fields.emplace_back(field, static_cast<size_t>(at - field));
    field = at + 1;
  }
#endif
  fields.emplace_back(field, static_cast<size_t>(stop - field));
  return ascii;
}

// One line of an RZK file that carries an assignment, split into its TAB fields. Fields are
// views of the reader's buffer, decoded only when asked for; a line whose ends are not plain
// ASCII is decoded whole and split as text, which gives the same fields.
class RzkLine {
 public:
  size_t FieldCount() const { return decoded_ ? texts_.size() : raw_.size(); }

  // Field i read as a number; nothing when it is not one or missing.
  std::optional<int32_t> Number(size_t i) {
    if (i >= FieldCount()) return std::nullopt;
    // The usual field, a work's ID: a few digits and nothing else, read here in one pass.
    // Nine digits at most, so the value fits; anything else goes the general way.
    if (const std::string_view raw = decoded_ ? std::string_view() : raw_[i];
        ascii_ && !raw.empty() && raw.size() <= 9) {
      int32_t value = 0;
      size_t k = 0;
      for (; k < raw.size() && raw[k] >= '0' && raw[k] <= '9'; ++k) value = value * 10 + (raw[k] - '0');
      if (k == raw.size()) return value;
    }
    if (std::string_view ascii; AsciiField(i, ascii)) return ReadIntOrNone(ascii);
    return ReadIntOrNone(View(i, scratch_));
  }
  // Field i trimmed, when the line was split as bytes and the field is plain ASCII, which then
  // reads as itself: no UTF-16 text is made of it.
  bool AsciiField(size_t i, std::string_view& field) const {
    if (decoded_ || i >= raw_.size()) return false;
    const std::string_view raw = raw_[i];
    if (!ascii_)
      for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    field = TrimUtf8Field(raw);  // ASCII is UTF-8 too
    return true;
  }
  // Field i as text, trimmed; valid until the next call for the same line or the next line.
  WideStringView Guid(size_t i) { return i < FieldCount() ? View(i, guid_) : WideStringView(); }
  WideString Text(size_t i) {
    WideString text;
    return i < FieldCount() ? WideString(View(i, text)) : WideString();
  }

 private:
  friend class RzkReader;

  WideStringView View(size_t i, WideString& buffer) const {
    if (decoded_) return texts_[i];
    const std::string_view raw = raw_[i];
    bool ascii = true;
    for (char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
      buffer.assign(raw.begin(), raw.end());
    else
      buffer = os::AnsiToWide(raw);
    return TrimField(buffer);
  }

  bool decoded_ = false;
  bool ascii_ = false;  // split as bytes, and every byte is ASCII
  std::vector<std::string_view> raw_;
  std::vector<WideString> texts_;
  WideString scratch_, guid_;
};

// Reads an RZK file in large blocks and takes its lines as the C run time's fgets with a
// 1024-byte buffer would: up to and including a line feed, at most 1023 bytes (a longer line
// comes in pieces, each taken as a line), the text ending at a NUL byte.
class RzkReader {
 public:
  explicit RzkReader(const WideString& path) {
    os::SetCRuntimeLocale("ukrainian_ukraine.UTF-8");
    file_ = os::OpenFileForReading(path);
    if (!file_) return;
    // Read in blocks of its own: the run time's buffer would only copy them once more.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    size_ = LengthOf(file_);
    // A small file (a member project's) gets a small block: a UNITY import opens hundreds.
    capacity_ = static_cast<size_t>(std::clamp<uint64_t>(size_ + 1, 4 * kLine, kBlock));
    block_.resize(capacity_ + kReadPast);
    asciiAsItself_ = AsciiReadsAsItself();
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

  // The next line that is neither empty nor a heading ("N...") or page mark ("p...").
  bool NextLine(RzkLine& line) {
    std::string_view piece;
    while (NextPiece(piece)) {
      size_t first = 0, end = piece.size();
      while (first < end && IsAsciiPadding(piece[first])) ++first;
      while (end > first && IsAsciiPadding(piece[end - 1])) --end;
      const bool asciiEnds = first == end || (static_cast<unsigned char>(piece[first]) < 0x80 &&
                                              static_cast<unsigned char>(piece[end - 1]) < 0x80);
      if (asciiAsItself_ && asciiEnds) {
        if (first == end || piece[first] == 'N' || piece[first] == 'p') continue;
        line.decoded_ = false;
        line.ascii_ = SplitAtTabs(piece.data() + first, piece.data() + end, line.raw_);
        return true;
      }
      // Ends that only the code page can tell apart from padding: the whole line decoded.
      const WideString text = os::AnsiToWide(piece);
      const WideStringView trimmed = TrimField(text);
      if (trimmed.empty() || trimmed[0] == u'N' || trimmed[0] == u'p') continue;
      line.decoded_ = true;
      SplitFields(trimmed, u'\t', line.texts_);
      return true;
    }
    return false;
  }

 private:
  static constexpr size_t kLine = 1023;      // bytes per piece, as fgets into 1024 bytes
  static constexpr size_t kBlock = 1 << 20;  // bytes read from the file at a time

  bool NextPiece(std::string_view& piece) {
    if (end_ - begin_ < kLine && !eof_ && file_) {
      std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      while (end_ < capacity_ && !eof_) {
        const size_t got = std::fread(block_.data() + end_, 1, capacity_ - end_, file_);
        end_ += got;
        if (got == 0) eof_ = true;
      }
    }
    if (begin_ == end_) return false;
    const char* start = block_.data() + begin_;
    const size_t window = std::min(end_ - begin_, kLine);
    const void* feed = std::memchr(start, '\n', window);
    const size_t length = feed ? static_cast<const char*>(feed) - start + 1 : window;
    begin_ += length;
    read_ += length;
    const void* nul = std::memchr(start, '\0', length);
    piece = std::string_view(start, nul ? static_cast<const char*>(nul) - start : length);
    return true;
  }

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
  std::vector<char> block_;  // capacity_ bytes of the file, then kReadPast for SplitAtTabs
  size_t capacity_ = 0;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool asciiAsItself_ = false;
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
  // Opened first: whether a file that did not open is there at all is only asked then, which
  // spares a UNITY import a look into the folder per member. The host hears the same calls.
  RzkReader reader(path);
  ProgressTeller progress(plugin);
  if (!reader.IsOpen()) {
    if (!os::FileExists(path)) {
      WarnNotFound(plugin, path);
      return;
    }
    progress.Tell(0, kRzkText, 0, u"");
    WarnNotOpened(plugin, path);
    return;
  }
  progress.Tell(0, kRzkText, 0, u"");

  // The project's rows; a work ID must lead to one of its works (not the pseudo-work) whose
  // own ID it is, so entries left in WorkRowById by an earlier project are not taken.
  const auto& offsets = Model->ProjectWorkOffsets;
  const bool known = CurrentProject >= 1 && static_cast<size_t>(CurrentProject - 1) < offsets.size();
  const int64_t first = known ? offsets[CurrentProject - 1] : 0;
  int64_t end = static_cast<size_t>(CurrentProject) < offsets.size() ? offsets[CurrentProject]
                                                                     : Model->Works.size();
  end = std::min<int64_t>(end, Model->Works.size());
  // The pair each ID gives, decided once per ID rather than once per line: the lines name IDs
  // in no order, and a look into the works for each would wait for memory. The table lasts the
  // whole import and a project marks the entries it decided with a stamp of its own, so that a
  // project costs its own IDs and lines, never the IDs of the whole import again.
  if (++idTaskStamp_ == 0) {
    idTasks_.clear();
    idTaskStamp_ = 1;
  }
  // An ID that can name a work of the project at all; taskOf then tells whether it does.
  const auto mayNameWork = [&](int32_t id) {
    return known && id >= 0 && static_cast<size_t>(id) < Model->WorkRowById.size();
  };
  const auto makeRoomFor = [&](int32_t id) {
    // Grows with the IDs the lines name (within WorkRowById), not with what a file declares.
    if (static_cast<size_t>(id) >= idTasks_.size())
      idTasks_.resize(std::min(std::max<size_t>(id + 1, 2 * idTasks_.size()),
                               Model->WorkRowById.size()));
  };
  const auto taskOf = [&](int32_t id) -> const TObjectTask& {
    makeRoomFor(id);
    IdTask& entry = idTasks_[id];
    if (entry.stamp != idTaskStamp_) {
      entry.stamp = idTaskStamp_;
      entry.task = TObjectTask{-1, 0};  // row -1: no work of this project
      const int32_t local = Model->WorkRowById[id];
      const int64_t row = first + local;
      if (local >= 1 && row >= 0 && row < end && Model->Works[row].Id == id)
        entry.task = TObjectTask{static_cast<int32_t>(row), Model->Works[row].Finish};
    }
    return entry.task;
  };

  // Lines go in batches: each stage asks for the memory the next one reads (the ID's entry, the
  // GUID's slot, its record) for the whole batch before any of it is read, so that the random
  // lookups of a large file wait for memory once per batch.
  struct Pending {
    int32_t id = 0;
    uint64_t hash = 0;
    uint64_t read = 0;
    int32_t object = -1;
    // The GUID as ASCII bytes (the usual case), else as text.
    uint32_t asciiLength = 0;
    char ascii[32] = {};
    WideString guid;
    int32_t Find(const GuidTable& table) const {
      return asciiLength ? table.Find(std::string_view(ascii, asciiLength), hash)
                         : table.Find(guid, hash);
    }
  };
  constexpr size_t kBatch = 64, kLag = 16;
  std::vector<Pending> batch(kBatch);
  // Pairs go to the objects' lists in large groups (at most this many held at once).
  constexpr size_t kPairsHeld = 1 << 20;
  auto& pairs = pendingPairs_;
  const auto& guids = GuidIndex();
  int32_t skipped = 0, told = 0;
  RzkLine line;
  for (bool more = true; more;) {
    size_t n = 0;
    while (n < kBatch && (more = reader.NextLine(line))) {
      const std::optional<int32_t> id = line.FieldCount() >= 6 ? line.Number(0) : std::nullopt;
      if (!id || !mayNameWork(*id)) {
        ++skipped;
        continue;
      }
      makeRoomFor(*id);
      __builtin_prefetch(&idTasks_[*id]);  // whether it names a work is asked below
      Pending& p = batch[n++];
      p.id = *id;
      std::string_view ascii;
      if (line.AsciiField(5, ascii) && !ascii.empty() && ascii.size() <= sizeof p.ascii) {
        p.asciiLength = static_cast<uint32_t>(ascii.size());
        std::memcpy(p.ascii, ascii.data(), ascii.size());
        p.hash = GuidTable::Hash(ascii);
      } else {
        p.asciiLength = 0;
        p.guid.assign(line.Guid(5));
        p.hash = GuidTable::Hash(p.guid);
      }
      p.read = reader.BytesRead();
      guids.PrefetchSlot(p.hash);
      // The slot of a line some lines back has arrived by now: ask for its record.
      if (n >= kLag) guids.PrefetchRecord(batch[n - kLag].hash);
    }
    for (size_t i = n >= kLag ? n - kLag : 0; i < n; ++i) guids.PrefetchRecord(batch[i].hash);
    for (size_t i = 0; i < n; ++i) batch[i].object = batch[i].Find(guids);
    for (size_t i = 0; i < n; ++i) {
      const Pending& p = batch[i];
      const TObjectTask& task = taskOf(p.id);
      if (task.Row < 0) {  // no work of this project
        ++skipped;
        continue;
      }
      // A GUID the loaded model lacks is passed over: models are often loaded in parts.
      if (p.object >= 0 && static_cast<size_t>(p.object) < Model->ObjectTasks.size())
        pairs.push_back({p.object, task});
      // The texts stay the same: only a new percentage can be news to the host.
      const int32_t percent = Percent(p.read, reader.Size());
      if (percent != told) progress.Tell(told = percent, kRzkText, 0, u"");
    }
    if (pairs.size() >= kPairsHeld) AddPendingPairs();
  }
  reader.Close();
  // An import adds and sorts once, after its last project.
  if (!importing_) {
    AddPendingPairs();
    Model->SortObjectTasks();
    idTasks_ = {};
  }
  if (skipped > 0) WarnSkipped(plugin, path);
}

bool TDtModXML::OpenRzkFile(const WideString& path) {
  if (importing_) return false;  // see LoadProjectXml
  bool opened = false;
  try {
    opened = ImportRzkFile(path);
  } catch (const std::bad_alloc&) {
    AbandonImport(path, true, 0);
  } catch (...) {
    AbandonImport(path, false, 0);
  }
  ScheduleReplaced();
  return opened && !clearedMeanwhile_;
}

bool TDtModXML::ImportRzkFile(const WideString& path) {
  const ImportScope scope(*this);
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

  const auto& guids = GuidIndex();
  int32_t skipped = 0, told = 0;
  RzkLine line;
  while (reader.NextLine(line)) {
    const std::optional<int32_t> id = line.FieldCount() >= 6 ? line.Number(0) : std::nullopt;
    if (!id || *id < 0 || *id >= kMaxListEntries) {
      ++skipped;
      continue;
    }
    Model->ReserveWorkIds(*id + 1);
    if (Model->GetWorkRowById(*id) == 0) {
      TWorkRecord work;
      work.Color = 0xFFFFFF;
      work.Opacity = 5;
      work.Show = true;
      work.Name = line.Text(2);
      work.Stage = line.Text(1);
      work.Id = *id;
      Model->Works.push_back(std::move(work));
      Model->SetWorkRowById(*id, static_cast<int32_t>(Model->Works.size() - 1));
    }
    std::string_view ascii;
    const int32_t object = line.AsciiField(5, ascii) && !ascii.empty()
                               ? guids.Find(ascii, GuidTable::Hash(ascii))
                               : guids.Find(line.Guid(5));
    if (object >= 0) Model->AssignWorkToObjectAt(*id, 1, object);
    const int32_t percent = Percent(reader.BytesRead(), reader.Size());
    if (percent != told) progress.Tell(told = percent, kRzkText, 0, u"");
  }

  const auto rows = static_cast<int32_t>(Model->Works.size());
  Model->AppendDayRows(rows, 1);
  Model->ProjectWorkOffsets.push_back(rows);
  reader.Close();
  host::show_progress_bar(plugin, false, 0, kPleaseWait);
  if (skipped > 0) WarnSkipped(plugin, path);
  return true;
}
