// The data module's life and the checks its readers share: the report of a file whose entries
// did not fit its lists, and the guard on file names taken from a file.
#include "data/dt_mod_xml.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "host/host_api.h"
#include "host/messages.h"

TDtModXML::TDtModXML(TProjectModel* model) : Model(model) {}

TDtModXML::~TDtModXML() {
  // The database goes first, with its index; the other documents follow as members.
  DeactivateDatabase();
}

void TDtModXML::DeactivateDatabase() {
  databaseIndex_.clear();
  databaseLanguage_.clear();
  keptDatabase_.clear();
  XML_JOB.Deactivate();
}

void TDtModXML::EndImport() noexcept {
  if (importing_ && Model->EndImport()) clearedMeanwhile_ = true;
  importing_ = false;
  if (!keptDatabase_.empty()) DeactivateDatabase();
  idTasks_ = {};
  pendingPairs_ = {};  // an import that ended early leaves its pairs out
  idsOfLastProject_.clear();
  idsTracked_ = false;
}

void TDtModXML::AddPendingPairs() { Model->AddObjectTasks(pendingPairs_); }

const TDtModXML::GuidTable& TDtModXML::GuidIndex() {
  // Kept from import to import while the model's objects stay the ones it was built from.
  const auto& objects = Model->ObjectIndexByGuid;
  if (!guidIndex_.Built() || guidIndexGeneration_ != Model->ObjectsGeneration ||
      guidIndexSize_ != objects.size()) {
    guidIndex_.Build(objects);
    guidIndexGeneration_ = Model->ObjectsGeneration;
    guidIndexSize_ = objects.size();
  }
  return guidIndex_;
}

namespace {

// Four code units to a word, ASCII bytes as their UTF-16 units, so that a GUID hashes alike
// however it is held.
template <typename Char>
uint64_t Units(const Char* p, size_t n) {
  if constexpr (std::is_same_v<Char, char>) {
    if (n == 4) {  // four bytes spread to four 16-bit units at once
      uint32_t bytes;
      std::memcpy(&bytes, p, 4);
      uint64_t word = bytes;
      word = (word | (word << 16)) & 0x0000FFFF0000FFFFull;
      return (word | (word << 8)) & 0x00FF00FF00FF00FFull;
    }
  }
  uint64_t word = 0;
  for (size_t k = 0; k < n; ++k)
    word |= uint64_t{static_cast<uint16_t>(static_cast<std::make_unsigned_t<Char>>(p[k]))}
            << (16 * k);
  return word;
}

template <typename Char>
uint64_t HashUnits(std::basic_string_view<Char> text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t h = text.size() * kMultiplier;
  size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    h = (h ^ Units(text.data() + i, 4)) * kMultiplier;
    h ^= h >> 29;
  }
  h = (h ^ Units(text.data() + i, text.size() - i)) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

}  // namespace

uint64_t TDtModXML::GuidTable::Hash(WideStringView text) { return HashUnits(text); }
uint64_t TDtModXML::GuidTable::Hash(std::string_view ascii) { return HashUnits(ascii); }

void TDtModXML::GuidTable::Clear() {
  slots_ = {};
  records_ = {};
  longer_ = {};
}

void TDtModXML::GuidTable::Build(const std::map<WideString, int32_t>& objects) {
  Clear();
  size_t capacity = 16;
  while (capacity < 2 * objects.size()) capacity *= 2;
  slots_.resize(capacity);
  records_.reserve(objects.size());
  longer_.resize(objects.size());
  for (const auto& [guid, object] : objects) {
    const uint64_t h = Hash(guid);
    size_t at = h & (capacity - 1);
    while (slots_[at].entry != 0) at = (at + 1) & (capacity - 1);
    slots_[at] = Slot{static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(records_.size() + 1)};
    Record& record = records_.emplace_back();
    record.object = object;
    record.length = static_cast<uint32_t>(guid.size());
    record.inlined = guid.size() <= kInline &&
                     std::all_of(guid.begin(), guid.end(), [](char16_t c) { return c < 0x80; });
    if (record.inlined)
      std::copy(guid.begin(), guid.end(), record.text);
    else
      longer_[records_.size() - 1] = guid;
  }
}

void TDtModXML::GuidTable::PrefetchSlot(uint64_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void TDtModXML::GuidTable::PrefetchRecord(uint64_t hash) const {
  if (slots_.empty()) return;
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.entry != 0) __builtin_prefetch(&records_[slot.entry - 1]);
}

template <typename Char>
int32_t TDtModXML::GuidTable::FindUnits(std::basic_string_view<Char> guid, uint64_t hash) const {
  if (slots_.empty()) return -1;
  const auto tag = static_cast<uint32_t>(hash >> 32);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at].entry != 0; at = (at + 1) & mask) {
    if (slots_[at].tag != tag) continue;
    const uint32_t e = slots_[at].entry - 1;
    const Record& record = records_[e];
    if (record.length != guid.size()) continue;
    const auto unit = [](auto c) {
      return static_cast<char16_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
    };
    const auto sameUnit = [&](Char a, auto b) { return unit(a) == unit(b); };
    bool same = false;
    if (!record.inlined)
      same = std::equal(guid.begin(), guid.end(), longer_[e].begin(), sameUnit);
    else if constexpr (std::is_same_v<Char, char>)
      // ASCII bytes against ASCII bytes; an IFC GUID's 22 as a fixed size, which is done inline.
      same = (guid.size() == 22 ? std::memcmp(guid.data(), record.text, 22)
                                : std::memcmp(guid.data(), record.text, guid.size())) == 0;
    else
      same = std::equal(guid.begin(), guid.end(), record.text, sameUnit);
    if (same) return record.object;
  }
  return -1;
}

int32_t TDtModXML::GuidTable::Find(WideStringView guid, uint64_t hash) const {
  return FindUnits(guid, hash);
}
int32_t TDtModXML::GuidTable::Find(std::string_view ascii, uint64_t hash) const {
  return FindUnits(ascii, hash);
}

void TDtModXML::AbandonImport(const WideString& path, bool outOfMemory,
                              int32_t progressDetail) noexcept {
  // The path may be an entry of the lists about to be cleared.
  WideString shown;
  try {
    shown = path;
  } catch (...) {
  }
  // Memory first: what the import built goes before anything new is asked for.
  EndImport();
  Model->ClearProject();
  XML_KVF.Deactivate();
  XML_SGL.Deactivate();
  DeactivateDatabase();
  Languages.clear();
  StageNames.clear();
  WorkIdByPosition.clear();
  DoneBefore.clear();
  CurrentProject = 0;
  malformedCount_ = 0;
  const PluginRef plugin = Model->PluginHandle;
  try {
    host::show_progress_bar(plugin, false, progressDetail, u"Please Wait...");
    if (outOfMemory)
      ShowFileMessage(plugin, u"Error", u"There is not enough memory to import the file\n", shown,
                      u"\nNothing was imported.", kStyleError);
    else
      ShowFileMessage(plugin, u"Error", u"The file\n", shown,
                      u"\ncould not be imported because of an unexpected error!", kStyleError);
  } catch (...) {
  }
}

void TDtModXML::ReportMalformed(const WideString& path) {
  if (malformedCount_ == 0) return;
  malformedCount_ = 0;
  ShowFileMessage(Model->PluginHandle, u"Warning", u"The file\n", path,
                  u"\nhas entries that do not fit its lists; they were skipped!", kStyleWarning);
}

bool TDtModXML::CheckPathPart(const WideString& part, const WideString& sourceFile) {
  // The part becomes one folder or file name; anything that could make it more than that is
  // refused: the parent or current folder, a separator of either kind, a drive or stream colon.
  const bool outside = part == u".." || part == u"." ||
                       part.find_first_of(u"\\/:") != WideString::npos;
  if (!outside) return true;
  ShowFileMessage(Model->PluginHandle, u"Error", u"The file\n", sourceFile,
                  u"\nnames a folder outside its own!", kStyleError);
  return false;
}

WideString TDtModXML::ProjectLanguage() const {
  const bool inside = CurrentProject >= 0 && static_cast<size_t>(CurrentProject) < Languages.size();
  return inside ? Languages[CurrentProject] : WideString();
}
