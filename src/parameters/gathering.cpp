// Reading the host's objects once per loaded model: identifiers, GUIDs and the names of all
// parameters by property set; and the per-object queries the inspector and the export share.
#include <algorithm>
#include <charconv>

#include "model/project_model.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "host/host_api.h"

namespace {

constexpr const char16_t* kPleaseWait = u"Please Wait...";

// Host calls may return null text, which becomes an empty string here.
WideString TextOrEmpty(const char16_t* text) { return text ? WideString(text) : WideString(); }

// Every host array is asked for twice: the count, then the records. The host may answer the
// second call with a different count; only what both calls agree on is used.
template <typename Record, typename Query>
std::vector<Record> QueryHostArray(Query query) {
  std::vector<Record> records;
  const int32_t count = query(nullptr, 0);
  if (count <= 0) return records;
  records.resize(static_cast<size_t>(count));
  // The second call's count is clamped to the first. For example, a first count of 10 and a second
  // answer of 12 keeps 10 records; an answer of 7 keeps 7; a negative answer keeps none.
  const int32_t filled = query(records.data(), count);
  records.resize(static_cast<size_t>(std::clamp(filled, 0, count)));
  return records;
}

}  // namespace

// The display name is the text shown in the tree and stored in the chosen list. For example,
// "Length" with the unit "mm" gives "Length (mm)". A null or empty unit adds nothing, and the unit
// is read as Latin-1.
WideString ParamDisplayName(const char16_t* name, const char* unit) {
  WideString display = TextOrEmpty(name);
  if (unit && *unit) display += u" (" + os::Latin1ToWide(unit) + u")";
  return display;
}

// Type 3 is written as true or false, type 2 as a whole number and type 0 as the host's text.
// Every other type is a real number and gets the user's decimal separator.
WideString ValueToText(int32_t type, const char16_t* text, double number) {
  // Only real numbers need the separator.
  const bool real = type != 0 && type != 2 && type != 3;
  return ValueToText(type, text, number, real ? os::UserDecimalSeparator() : u'.');
}

WideString ValueToText(int32_t type, const char16_t* text, double number, char16_t separator) {
  switch (type) {
    case 3:
      // Any non-zero value, NaN included, gives "true".
      return number == 0.0 ? u"false" : u"true";
    case 2: {
      // Out-of-range numbers (and NaN) would make the conversion undefined: clamp them.
      int32_t whole = 0;
      if (number >= 2147483647.0) whole = 2147483647;
      else if (number <= -2147483648.0) whole = -2147483647 - 1;
      else if (number == number) whole = static_cast<int32_t>(number);
      return IntToText(whole);
    }
    case 0:
      return TextOrEmpty(text);
    default: {
      // Like printf's %.15g in the C locale, whatever the run time's locale; then the user's
      // decimal separator.
      char buffer[64];
      // Fifteen significant digits in the shortest form. For example, 0.1 gives "0.1" and 1e20
      // gives "1e+20"; with a ',' separator, 3.25 gives "3,25".
      const auto result =
          std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::general, 15);
      WideString out;
      for (const char* p = buffer; p != result.ptr; ++p) {
        out.push_back(*p == '.' ? separator : static_cast<char16_t>(*p));
      }
      return out;
    }
  }
}

void TProjectModel::GatherAll() {
  host::show_progress_bar(PluginHandle, true, 1, kPleaseWait);
  ClearAll();
  // ObjectsGathered is set before the gathering because GatherObjectParams asks the host for
  // property sets only when it is set.
  ObjectsGathered = true;
  GatherObjects();
  // After a load, the selection holds just this one entry until a list is committed.
  SelectedParams.push_back(u"MATERIAL");
  host::show_progress_bar(PluginHandle, false, 1, kPleaseWait);
}

void TProjectModel::GatherObjects() {
  // The generation rises on every gathering, even when the host reports no objects.
  ++ObjectsGeneration;
  int32_t n = host::get_all_objects(PluginHandle, nullptr, 0);
  if (n <= 0) return;
  host::update_progress_bar(PluginHandle, 0, u"Gathering IFC Objects Data", 0,
                            u"Gathering IFC Object Parameters");

  ObjectIds.assign(static_cast<size_t>(n), 0);
  const int32_t filled = host::get_all_objects(PluginHandle, ObjectIds.data(), n);
  // The four per-object arrays are sized to the clamped count together, so index i means the same
  // object in each of them.
  n = std::clamp(filled, 0, n);
  ObjectIds.resize(static_cast<size_t>(n));
  ObjectInfos.assign(static_cast<size_t>(n), ObjectInfoRecord{});
  ObjectTasks.resize(static_cast<size_t>(n));
  ParamValues.resize(static_cast<size_t>(n));
  if (n == 0) return;
  host::get_object_info2(PluginHandle, ObjectIds.data(), ObjectInfos.data(), n);

  int32_t progress = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The first object of a GUID keeps the entry.
    ObjectIndexByGuid.emplace(TextOrEmpty(ObjectInfos[i].Guid), i);
    GatherObjectParams(ObjectIds[i], progress);
    // Each object receives the percentage reached after the previous one, so the first object
    // reports 0.
    progress = Percent(static_cast<uint64_t>(i), static_cast<uint64_t>(n));
    host::update_progress_bar(PluginHandle, progress, nullptr, 0, nullptr);
  }
}

// Each property set's name list is created the first time the set is seen. A name is added only if
// it is not already there, so the names keep the order in which objects first showed them.
// Properties with a null name are skipped.
void TProjectModel::GatherObjectParams(uint64_t id, int32_t progress) {
  std::vector<PropertySetRecord> sets;
  if (ObjectsGathered) {
    sets = QueryHostArray<PropertySetRecord>([&](PropertySetRecord* records, int32_t capacity) {
      return host::get_property_sets(PluginHandle, id, records, capacity);
    });
  }
  host::update_progress_bar(PluginHandle, progress, nullptr, 0, nullptr);

  const auto setCount = static_cast<int32_t>(sets.size());
  for (int32_t k = 0; k < setCount; ++k) {
    auto& names = PropertySets[TextOrEmpty(sets[k].Name)];
    if (!names) names = std::make_unique<std::vector<WideString>>();

    if (ObjectsGathered) {
      // The set's position k on this object, together with the object's id, selects the properties
      // to read.
      const SetKey key{id, k, 0};
      const auto properties =
          QueryHostArray<SetPropertyRecord>([&](SetPropertyRecord* records, int32_t capacity) {
            return host::get_properties2(PluginHandle, &key, records, capacity);
          });
      for (const SetPropertyRecord& property : properties) {
        if (!property.Name) continue;
        WideString display = ParamDisplayName(property.Name, property.Unit);
        if (std::find(names->begin(), names->end(), display) == names->end()) {
          names->push_back(std::move(display));
        }
      }
    }
    host::update_progress_bar(PluginHandle, progress, nullptr,
                              Percent(static_cast<uint64_t>(k), static_cast<uint64_t>(setCount)),
                              nullptr);
  }
}

// The name is left untouched when nothing has been gathered or the host gives no name. The host's
// name is read as Latin-1.
void TProjectModel::GetObjectName(uint64_t id, WideString& name) {
  if (!ObjectsGathered) return;
  ObjectNameRecord record{};
  host::get_object_info(PluginHandle, &id, &record, 1);
  if (record.Name) name = os::Latin1ToWide(record.Name);
}

void TProjectModel::GetObjectGuid(uint64_t id, WideString& guid) {
  if (!ObjectsGathered) return;
  ObjectInfoRecord record{};
  host::get_object_info2(PluginHandle, &id, &record, 1);
  if (record.Guid) guid = record.Guid;
}

// out is cleared first, so an ungathered model or an empty answer leaves it empty.
void TProjectModel::GetObjectProperties(uint64_t id, std::vector<PropertyRecord>& out) {
  out.clear();
  if (!ObjectsGathered) return;
  out = QueryHostArray<PropertyRecord>([&](PropertyRecord* records, int32_t capacity) {
    return host::get_object_properties(PluginHandle, id, 0, records, capacity);
  });
}

WideString TProjectModel::ObjectMaterialsText(uint64_t id) {
  const auto materials = QueryHostArray<MaterialRecord>([&](MaterialRecord* records, int32_t capacity) {
    return host::get_object_materials(PluginHandle, id, records, capacity);
  });
  WideString text;
  // The names are joined with '~'. For example, "Steel" and "Paint" give "Steel~Paint", and a null
  // name leaves an empty place such as "Steel~".
  for (size_t i = 0; i < materials.size(); ++i) {
    if (i > 0) text += u'~';
    text += TextOrEmpty(materials[i].Name);
  }
  return text;
}

void TProjectModel::SetSelectedParams(const std::vector<WideString>& params) {
  if (!ObjectsGathered) return;
  SelectedParams = params;
  SelectedParams.push_back(u"MATERIALS");
}
