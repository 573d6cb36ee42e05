// IFC++ does the parsing; this file walks its entities. Relations are read forwards (from the
// relation to its objects), in file order, so the result does not depend on how IFC++ resolves
// inverse attributes.
#include "ifc_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>

#include <ifcpp/model/BuildingModel.h>
#include <ifcpp/reader/ReaderSTEP.h>
#include <ifcpp/IFC4/include/IfcAreaMeasure.h>
#include <ifcpp/IFC4/include/IfcBoolean.h>
#include <ifcpp/IFC4/include/IfcBuildingStorey.h>
#include <ifcpp/IFC4/include/IfcContextDependentUnit.h>
#include <ifcpp/IFC4/include/IfcCountMeasure.h>
#include <ifcpp/IFC4/include/IfcConversionBasedUnit.h>
#include <ifcpp/IFC4/include/IfcElement.h>
#include <ifcpp/IFC4/include/IfcElementQuantity.h>
#include <ifcpp/IFC4/include/IfcFeatureElementSubtraction.h>
#include <ifcpp/IFC4/include/IfcGloballyUniqueId.h>
#include <ifcpp/IFC4/include/IfcIdentifier.h>
#include <ifcpp/IFC4/include/IfcLabel.h>
#include <ifcpp/IFC4/include/IfcLengthMeasure.h>
#include <ifcpp/IFC4/include/IfcLogical.h>
#include <ifcpp/IFC4/include/IfcMassMeasure.h>
#include <ifcpp/IFC4/include/IfcMaterial.h>
#include <ifcpp/IFC4/include/IfcMaterialConstituent.h>
#include <ifcpp/IFC4/include/IfcMaterialConstituentSet.h>
#include <ifcpp/IFC4/include/IfcMaterialLayer.h>
#include <ifcpp/IFC4/include/IfcMaterialLayerSet.h>
#include <ifcpp/IFC4/include/IfcMaterialLayerSetUsage.h>
#include <ifcpp/IFC4/include/IfcMaterialList.h>
#include <ifcpp/IFC4/include/IfcMaterialProfile.h>
#include <ifcpp/IFC4/include/IfcMaterialProfileSet.h>
#include <ifcpp/IFC4/include/IfcMaterialProfileSetUsage.h>
#include <ifcpp/IFC4/include/IfcMonetaryUnit.h>
#include <ifcpp/IFC4/include/IfcNamedUnit.h>
#include <ifcpp/IFC4/include/IfcPhysicalSimpleQuantity.h>
#include <ifcpp/IFC4/include/IfcProduct.h>
#include <ifcpp/IFC4/include/IfcProject.h>
#include <ifcpp/IFC4/include/IfcPropertySet.h>
#include <ifcpp/IFC4/include/IfcPropertySetDefinitionSet.h>
#include <ifcpp/IFC4/include/IfcPropertySingleValue.h>
#include <ifcpp/IFC4/include/IfcQuantityArea.h>
#include <ifcpp/IFC4/include/IfcQuantityCount.h>
#include <ifcpp/IFC4/include/IfcQuantityLength.h>
#include <ifcpp/IFC4/include/IfcQuantityTime.h>
#include <ifcpp/IFC4/include/IfcQuantityVolume.h>
#include <ifcpp/IFC4/include/IfcQuantityWeight.h>
#include <ifcpp/IFC4/include/IfcRelAggregates.h>
#include <ifcpp/IFC4/include/IfcRelAssociatesMaterial.h>
#include <ifcpp/IFC4/include/IfcRelContainedInSpatialStructure.h>
#include <ifcpp/IFC4/include/IfcRelDefinesByProperties.h>
#include <ifcpp/IFC4/include/IfcRelVoidsElement.h>
#include <ifcpp/IFC4/include/IfcSIPrefix.h>
#include <ifcpp/IFC4/include/IfcSIUnit.h>
#include <ifcpp/IFC4/include/IfcSIUnitName.h>
#include <ifcpp/IFC4/include/IfcSpatialElement.h>
#include <ifcpp/IFC4/include/IfcText.h>
#include <ifcpp/IFC4/include/IfcTimeMeasure.h>
#include <ifcpp/IFC4/include/IfcUnitAssignment.h>
#include <ifcpp/IFC4/include/IfcUnitEnum.h>
#include <ifcpp/IFC4/include/IfcValue.h>
#include <ifcpp/IFC4/include/IfcVolumeMeasure.h>

#include "ifc_classes.h"
#include "ifc_text.h"

namespace ifctools {

namespace {

// Yields null both for a null pointer and for an object of another class, which lets each if (auto
// x = As<...>(...)) chain below take the first class that fits.
template <typename T, typename U>
shared_ptr<T> As(const shared_ptr<U>& p) {
  return std::dynamic_pointer_cast<T>(p);
}

// For IFC++ value wrappers that hold an m_value; a null wrapper, as for an attribute the file
// leaves out, gives an empty string.
template <typename T>
std::string TextOf(const shared_ptr<T>& value) {
  return value ? Utf8(value->m_value) : std::string();
}

// Used where only the generic object is at hand, such as enumerations and measure values of
// unknown class.
std::string ToStringOf(const shared_ptr<BuildingObject>& value) {
  return value ? Utf8(value->toString()) : std::string();
}

// The whole text must be a number: "2.5" parses, while "2.5m", " 2.5", "+3" and "" fail, so a unit
// or trailing text never passes as a value.
bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Where each "#id=" statement stands in the file: the order in which the file lists entities,
// which need not be the order of their ids. Strings ('...', '' inside) and /* comments */ are
// skipped.
std::unordered_map<int, size_t> EntityFileOrder(const std::string& text) {
  // Positions are taken from order.size(), so they run 0, 1, 2 in the order definitions appear,
  // with no gaps.
  std::unordered_map<int, size_t> order;
  // A '#' counts as a definition only at the start of a statement (at the very start or after a
  // ';'), so references such as "#12" inside another entity's arguments are not recorded.
  bool statementStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      // An unterminated string ends the scan; entities after it get no position and are later
      // ranked after all the others.
      if (close == std::string::npos) break;
      i = close;  // a doubled quote reopens at once, which is the same as staying inside
      statementStart = false;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      if (close == std::string::npos) break;
      i = close + 1;
    } else if (c == ';') {
      statementStart = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // Whitespace leaves statementStart as it is, so a definition on the next line after ';' is
      // still seen.
      continue;
    } else {
      if (statementStart && c == '#') {
        int id = 0;
        // from_chars stops at the first non-digit: in "#12 =IFCWALL(" it reads 12, the blanks are
        // skipped and '=' confirms a definition; a '#' without digits fails and records nothing.
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + text.size(), id);
        size_t after = static_cast<size_t>(end - text.data());
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
        if (ec == std::errc() && after < text.size() && text[after] == '=')
          order.emplace(id, order.size());
      }
      // Any other character ends the statement start, including a '#' that turned out not to begin
      // a definition, until the next ';'.
      statementStart = false;
    }
  }
  return order;
}

// ---- units ----

std::string SiPrefix(const std::string& prefix) {
  // The keys are the IFC prefix names; a prefix that is not listed adds nothing to the symbol.
  static const std::map<std::string, std::string> kPrefixes = {
      {"EXA", "E"},  {"PETA", "P"}, {"TERA", "T"},  {"GIGA", "G"},  {"MEGA", "M"},
      {"KILO", "k"}, {"HECTO", "h"}, {"DECA", "da"}, {"DECI", "d"}, {"CENTI", "c"},
      {"MILLI", "m"}, {"MICRO", "\xC2\xB5"}, {"NANO", "n"}, {"PICO", "p"}, {"FEMTO", "f"},
      {"ATTO", "a"}};
  const auto found = kPrefixes.find(prefix);
  return found == kPrefixes.end() ? std::string() : found->second;
}

std::string SiSymbol(const std::string& name) {
  static const std::map<std::string, std::string> kSymbols = {
      {"METRE", "m"}, {"SQUARE_METRE", "m2"}, {"CUBIC_METRE", "m3"}, {"GRAM", "g"},
      {"SECOND", "s"}, {"RADIAN", "rad"}, {"STERADIAN", "sr"}, {"DEGREE_CELSIUS", "\xC2\xB0" "C"},
      {"KELVIN", "K"}, {"WATT", "W"}, {"JOULE", "J"}, {"NEWTON", "N"}, {"PASCAL", "Pa"},
      {"HERTZ", "Hz"}, {"AMPERE", "A"}, {"VOLT", "V"}, {"OHM", "Ohm"}, {"LUMEN", "lm"},
      {"LUX", "lx"}, {"CANDELA", "cd"}, {"MOLE", "mol"}, {"COULOMB", "C"}, {"FARAD", "F"},
      {"HENRY", "H"}, {"SIEMENS", "S"}, {"TESLA", "T"}, {"WEBER", "Wb"}, {"BECQUEREL", "Bq"},
      {"GRAY", "Gy"}, {"SIEVERT", "Sv"}};
  const auto found = kSymbols.find(name);
  // Names that are not listed come back unchanged, so an unusual unit still shows its IFC name
  // instead of nothing.
  return found == kSymbols.end() ? name : found->second;
}

// The text of a unit where it is simple: SI units with their prefix, conversion-based and
// context units by name, currencies. Derived units give an empty text.
std::string UnitText(const shared_ptr<BuildingObject>& unit) {
  if (auto si = As<IfcSIUnit>(unit)) {
    // A missing name gives an empty symbol and a missing prefix adds nothing; MILLI with METRE
    // gives "mm", CUBIC_METRE alone gives "m3".
    const std::string name = si->m_Name ? ToStringOf(si->m_Name) : std::string();
    const std::string prefix = si->m_Prefix ? SiPrefix(ToStringOf(si->m_Prefix)) : std::string();
    return prefix + SiSymbol(name);
  }
  if (auto converted = As<IfcConversionBasedUnit>(unit)) {
    const std::string name = TextOf(converted->m_Name);
    // A conversion-based unit named DEGREE gets a symbol of its own; every other one keeps its
    // name as written.
    return name == "DEGREE" ? std::string("\xC2\xB0") : name;
  }
  if (auto context = As<IfcContextDependentUnit>(unit)) return TextOf(context->m_Name);
  if (auto money = As<IfcMonetaryUnit>(unit)) return TextOf(money->m_Currency);
  return {};
}

// The project's default units, by unit type ("LENGTHUNIT"; "MONETARY" for the currency).
std::map<std::string, std::string> ProjectUnits(BuildingModel& model) {
  // Keys are the unit type texts of the unit assignment, so only named units with a unit type and
  // monetary units are kept.
  std::map<std::string, std::string> units;
  const shared_ptr<IfcProject> project = model.getIfcProject();
  // Without a project or a unit assignment no defaults exist, and properties without a unit of
  // their own get no unit text.
  if (!project || !project->m_UnitsInContext) return units;
  for (const shared_ptr<IfcUnit>& unit : project->m_UnitsInContext->m_Units) {
    std::string type;
    if (auto named = As<IfcNamedUnit>(unit)) type = named->m_UnitType ? ToStringOf(named->m_UnitType) : "";
    else if (As<IfcMonetaryUnit>(unit)) type = "MONETARY";
    // emplace keeps the first unit of a type when a project lists the same type twice.
    if (!type.empty()) units.emplace(type, UnitText(As<BuildingObject>(unit)));
  }
  return units;
}

// The unit type that a measure or quantity class is counted in.
std::string UnitTypeOf(const std::string& cls) {
  // Both measure classes (for single values) and quantity classes (for quantities) are keys, since
  // DefaultUnit is asked with either; any class not listed, such as IfcLabel, maps to an empty
  // type that no project unit has.
  static const std::map<std::string, std::string> kTypes = {
      {"IfcLengthMeasure", "LENGTHUNIT"}, {"IfcPositiveLengthMeasure", "LENGTHUNIT"},
      {"IfcNonNegativeLengthMeasure", "LENGTHUNIT"}, {"IfcAreaMeasure", "AREAUNIT"},
      {"IfcVolumeMeasure", "VOLUMEUNIT"}, {"IfcPlaneAngleMeasure", "PLANEANGLEUNIT"},
      {"IfcPositivePlaneAngleMeasure", "PLANEANGLEUNIT"}, {"IfcMassMeasure", "MASSUNIT"},
      {"IfcTimeMeasure", "TIMEUNIT"},
      {"IfcThermodynamicTemperatureMeasure", "THERMODYNAMICTEMPERATUREUNIT"},
      {"IfcSolidAngleMeasure", "SOLIDANGLEUNIT"},
      {"IfcLuminousIntensityMeasure", "LUMINOUSINTENSITYUNIT"}, {"IfcPowerMeasure", "POWERUNIT"},
      {"IfcForceMeasure", "FORCEUNIT"}, {"IfcPressureMeasure", "PRESSUREUNIT"},
      {"IfcEnergyMeasure", "ENERGYUNIT"}, {"IfcElectricCurrentMeasure", "ELECTRICCURRENTUNIT"},
      {"IfcElectricVoltageMeasure", "ELECTRICVOLTAGEUNIT"}, {"IfcFrequencyMeasure", "FREQUENCYUNIT"},
      {"IfcIlluminanceMeasure", "ILLUMINANCEUNIT"}, {"IfcLuminousFluxMeasure", "LUMINOUSFLUXUNIT"},
      {"IfcMonetaryMeasure", "MONETARY"}, {"IfcQuantityLength", "LENGTHUNIT"},
      {"IfcQuantityArea", "AREAUNIT"}, {"IfcQuantityVolume", "VOLUMEUNIT"},
      {"IfcQuantityWeight", "MASSUNIT"}, {"IfcQuantityTime", "TIMEUNIT"}};
  const auto found = kTypes.find(cls);
  return found == kTypes.end() ? std::string() : found->second;
}

// Turns property sets and quantity sets into the host's ModelSets, filling in missing units from
// the project defaults it reads once when it is built. That unit map is its only state, so one
// const instance serves every relation of a file.
class Converter {
 public:
  explicit Converter(BuildingModel& model) : units_(ProjectUnits(model)) {}

  // Two lookups, class to unit type and unit type to unit text: IfcAreaMeasure gives AREAUNIT,
  // which gives "m2" when the project's area unit is SQUARE_METRE.
  std::string DefaultUnit(const std::string& cls) const {
    const std::string type = UnitTypeOf(cls);
    const auto found = units_.find(type);
    return found == units_.end() ? std::string() : found->second;
  }

  // Labels, texts and identifiers stay text; booleans and known logicals become 0/1 booleans; the
  // listed date-like classes become their toString text; everything else is tried as a number and
  // otherwise kept as text.
  ModelProperty SingleValue(const IfcPropertySingleValue& sv) const {
    ModelProperty p;
    p.Name = sv.m_Name ? TextOf(sv.m_Name) : std::string();
    const shared_ptr<BuildingObject> value = As<BuildingObject>(sv.m_NominalValue);
    // The property then keeps only its name.
    if (!value) return p;  // a text that the file leaves out
    const std::string cls = value->className();
    static const std::set<std::string> kIntegers = {
        "IfcInteger", "IfcCountMeasure", "IfcPositiveInteger", "IfcNumericMeasure",
        "IfcDimensionCount", "IfcDayInMonthNumber", "IfcDayInWeekNumber",
        "IfcMonthInYearNumber", "IfcTimeStamp", "IfcIntegerCountRateMeasure"};
    static const std::set<std::string> kTexts = {
        "IfcDate", "IfcDateTime", "IfcTime", "IfcDuration", "IfcDescriptiveMeasure",
        "IfcURIReference", "IfcBinary"};
    if (auto label = As<IfcLabel>(value)) {
      p.Text = TextOf(label);
    } else if (auto text = As<IfcText>(value)) {
      p.Text = TextOf(text);
    } else if (auto identifier = As<IfcIdentifier>(value)) {
      p.Text = TextOf(identifier);
    } else if (auto boolean = As<IfcBoolean>(value)) {
      p.ValueType = kValueBoolean;
      p.Number = boolean->m_value ? 1 : 0;
    } else if (auto logical = As<IfcLogical>(value)) {
      // An unknown logical has no boolean value, so it is kept as the text "UNKNOWN".
      if (logical->m_value == LOGICAL_UNKNOWN) {
        p.Text = "UNKNOWN";
      } else {
        p.ValueType = kValueBoolean;
        p.Number = logical->m_value == LOGICAL_TRUE ? 1 : 0;
      }
    } else if (kTexts.count(cls)) {
      p.Text = ToStringOf(value);
    } else {
      const std::string text = ToStringOf(value);
      // An IfcLengthMeasure "3.5" becomes the real 3.5 and an IfcCountMeasure "4" the integer 4;
      // text that is not wholly a number is kept as text and gets no unit.
      if (ParseDouble(text, p.Number)) {
        p.ValueType = kIntegers.count(cls) ? kValueInteger : kValueReal;
        // The property's own unit wins over the project's default for the value's class.
        p.Unit = sv.m_Unit ? UnitText(As<BuildingObject>(sv.m_Unit)) : DefaultUnit(cls);
      } else {
        p.Text = text;
      }
    }
    return p;
  }

  // Only simple quantities carry one value; the cast chain then picks the value field of the
  // quantity's class.
  std::optional<ModelProperty> Quantity(const shared_ptr<IfcPhysicalQuantity>& q) const {
    auto simple = As<IfcPhysicalSimpleQuantity>(q);
    if (!simple) return std::nullopt;  // complex quantities have no single value
    ModelProperty p;
    p.Name = TextOf(q->m_Name);
    // Every quantity is stored as a real, counts included.
    p.ValueType = kValueReal;
    shared_ptr<BuildingObject> value;
    if (auto l = As<IfcQuantityLength>(q)) value = l->m_LengthValue;
    else if (auto a = As<IfcQuantityArea>(q)) value = a->m_AreaValue;
    else if (auto v = As<IfcQuantityVolume>(q)) value = v->m_VolumeValue;
    else if (auto w = As<IfcQuantityWeight>(q)) value = w->m_WeightValue;
    else if (auto t = As<IfcQuantityTime>(q)) value = t->m_TimeValue;
    else if (auto c = As<IfcQuantityCount>(q)) value = c->m_CountValue;
    // A quantity with no value, or with one that is not wholly a number, is dropped instead of
    // being stored as zero.
    if (!value || !ParseDouble(ToStringOf(value), p.Number)) return std::nullopt;
    // The default is looked up by the quantity's class, as IfcQuantityVolume gives VOLUMEUNIT;
    // IfcQuantityCount is not listed and so gets no default unit.
    p.Unit = simple->m_Unit ? UnitText(As<BuildingObject>(simple->m_Unit)) : DefaultUnit(q->className());
    return p;
  }

  // The host's property set made of a property set or a quantity set; none for other kinds.
  std::optional<ModelSet> Set(const shared_ptr<BuildingObject>& definition) const {
    // Only single-value properties are converted and the others are skipped, but the set is still
    // returned, even when it ends up with no properties.
    if (auto pset = As<IfcPropertySet>(definition)) {
      ModelSet set{TextOf(pset->m_Name), {}};
      for (const shared_ptr<IfcProperty>& property : pset->m_HasProperties)
        if (auto sv = As<IfcPropertySingleValue>(property)) set.Properties.push_back(SingleValue(*sv));
      return set;
    }
    // Quantities that Quantity rejects are left out, and the set is returned all the same.
    if (auto qset = As<IfcElementQuantity>(definition)) {
      ModelSet set{TextOf(qset->m_Name), {}};
      for (const shared_ptr<IfcPhysicalQuantity>& q : qset->m_Quantities)
        if (auto p = Quantity(q)) set.Properties.push_back(std::move(*p));
      return set;
    }
    return std::nullopt;
  }

 private:
  // Unit type to unit text, as ProjectUnits built it.
  std::map<std::string, std::string> units_;
};

// Walks a material selection depth first and appends names in the order they are listed: usages
// lead to their sets, sets to layers, constituents or profiles, and those to their material. A
// layer-set usage over "Brick" and "Plaster" gives both names in that order; duplicates are kept,
// and null links or unknown kinds add nothing.
void MaterialNames(const shared_ptr<BuildingObject>& m, std::vector<std::string>& out) {
  if (!m) return;
  if (auto material = As<IfcMaterial>(m)) {
    out.push_back(TextOf(material->m_Name));
  } else if (auto usage = As<IfcMaterialLayerSetUsage>(m)) {
    MaterialNames(usage->m_ForLayerSet, out);
  } else if (auto layers = As<IfcMaterialLayerSet>(m)) {
    for (const auto& layer : layers->m_MaterialLayers) MaterialNames(layer, out);
  } else if (auto layer = As<IfcMaterialLayer>(m)) {
    MaterialNames(layer->m_Material, out);
  } else if (auto list = As<IfcMaterialList>(m)) {
    for (const auto& material : list->m_Materials) MaterialNames(material, out);
  } else if (auto constituents = As<IfcMaterialConstituentSet>(m)) {
    for (const auto& constituent : constituents->m_MaterialConstituents) MaterialNames(constituent, out);
  } else if (auto constituent = As<IfcMaterialConstituent>(m)) {
    MaterialNames(constituent->m_Material, out);
  } else if (auto profileUsage = As<IfcMaterialProfileSetUsage>(m)) {
    MaterialNames(profileUsage->m_ForProfileSet, out);
  } else if (auto profiles = As<IfcMaterialProfileSet>(m)) {
    for (const auto& profile : profiles->m_MaterialProfiles) MaterialNames(profile, out);
  } else if (auto profile = As<IfcMaterialProfile>(m)) {
    MaterialNames(profile->m_Material, out);
  }
}

// Reads the attribute by name from IFC++'s generic attribute list, since PredefinedType belongs to
// many unrelated classes; classes without it, and unset values, give an empty text.
std::string PredefinedTypeOf(const BuildingEntity& entity) {
  std::vector<std::pair<std::string, shared_ptr<BuildingObject>>> attributes;
  entity.getAttributes(attributes);
  for (const auto& [name, value] : attributes)
    if (name == "PredefinedType") return ToStringOf(value);
  return {};
}

// Which storey holds an entity: through its spatial container, the whole it is part of, or
// the element an opening is cut into, as far up as needed. Cycles in a broken file end it.
class StoreyFinder {
 public:
  // emplace keeps the first link recorded for a part, which, as relations are read in file order,
  // is the earliest in the file.
  void Contained(BuildingEntity* part, BuildingEntity* whole) { container_.emplace(part, whole); }
  void Aggregated(BuildingEntity* part, BuildingEntity* whole) { aggregate_.emplace(part, whole); }
  void Voids(BuildingEntity* opening, BuildingEntity* element) { host_.emplace(opening, element); }

  // At every level the container link is tried first, then the aggregate, then the element that an
  // opening voids, and the first storey reached wins. For an opening in a wall contained in a
  // storey this goes opening, wall, storey; past a depth of 64, as in a cycle, the answer is
  // nullptr.
  IfcBuildingStorey* Find(BuildingEntity* entity, int depth = 0) const {
    if (!entity || depth > 64) return nullptr;
    if (auto* storey = dynamic_cast<IfcBuildingStorey*>(entity)) return storey;
    for (const auto* links : {&container_, &aggregate_, &host_}) {
      const auto found = links->find(entity);
      if (found == links->end()) continue;
      if (IfcBuildingStorey* storey = Find(found->second, depth + 1)) return storey;
    }
    return nullptr;
  }

 private:
  // Each map goes from a part to its whole; the pointers refer to entities the model holds and are
  // used only while ReadIfcText keeps that model alive.
  std::unordered_map<BuildingEntity*, BuildingEntity*> container_, aggregate_, host_;
};

// What IFC++ reports while it reads: the first fault and how many there were.
struct MessageCollector {
  std::string FirstProblem;
  int Problems = 0;
  // Static, so the reader can call it with the collector passed as a plain pointer.
  static void On(void* self, shared_ptr<StatusCallback::Message> m) {
    auto* me = static_cast<MessageCollector*>(self);
    if (!IsProblem(m)) return;
    // Every problem is counted, but only the first one's text is kept.
    if (me->Problems++ != 0) return;
    me->FirstProblem = Utf8(m->m_message_text);
    // Trailing whitespace is trimmed so that the text fits into one line of error or warning.
    while (!me->FirstProblem.empty() && std::isspace(static_cast<unsigned char>(me->FirstProblem.back())))
      me->FirstProblem.pop_back();
  }
};

}  // namespace

// Parses STEP text with IFC++, puts the entities in file order and then makes two passes: the
// first creates an object for each product with a representation and records storey links, the
// second attaches property sets and materials. Storeys are resolved last. On failure error is set
// and objects stays as it was.
bool ReadIfcText(const std::string& stepText, std::vector<ModelObject>& objects, std::string& error,
                 std::string* warning) {
  // The positions come from the caller's text, scanned before the reader works on its own copy.
  const std::unordered_map<int, size_t> fileOrder = EntityFileOrder(stepText);
  auto model = make_shared<BuildingModel>();
  MessageCollector messages;
  try {
    ReaderSTEP reader;
    reader.setMessageCallBack(&messages, &MessageCollector::On);
    std::string content = stepText;  // the reader edits its input
    reader.loadModelFromString(content, model);
  } catch (const std::exception& e) {
    error = std::string("IFC++ could not read the file: ") + e.what();
    return false;
  } catch (...) {
    error = "IFC++ could not read the file";
    return false;
  }
  const auto& entities = model->getMapIfcEntities();
  // A file that raises no exception but yields no entities still fails, with the first reported
  // problem added when there was one.
  if (entities.empty()) {
    error = "no IFC entities were read" + (messages.FirstProblem.empty() ? std::string() : ": " + messages.FirstProblem);
    return false;
  }
  // Three problems give "first text (and 2 more)"; with no problems, or no warning pointer,
  // nothing is written.
  if (warning && messages.Problems)
    *warning = messages.FirstProblem +
               (messages.Problems > 1 ? " (and " + std::to_string(messages.Problems - 1) + " more)" : "");

  // Entities in the order of the file; any the scan missed go last, by id.
  std::vector<shared_ptr<BuildingEntity>> ordered;
  for (const auto& entry : entities)
    if (entry.second) ordered.push_back(entry.second);
  // Ranks are pairs of file position and id; ids the scan missed all share position
  // fileOrder.size(), so they follow every found entity and are ordered by id among themselves.
  // With #30 found first, #10 second and #5 not found, the order is #30, #10, #5.
  auto rank = [&](const shared_ptr<BuildingEntity>& e) {
    const auto found = fileOrder.find(e->m_entity_id);
    return std::make_pair(found == fileOrder.end() ? fileOrder.size() : found->second, e->m_entity_id);
  };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const auto& a, const auto& b) { return rank(a) < rank(b); });

  const Converter convert(*model);
  std::vector<ModelObject> result;
  std::unordered_map<BuildingEntity*, size_t> index;  // product -> its object
  StoreyFinder storeys;
  for (const shared_ptr<BuildingEntity>& e : ordered) {
    // Only products with a representation become objects; the others, such as storeys, can still
    // be targets of the storey links through their pointers.
    if (auto product = As<IfcProduct>(e); product && product->m_Representation) {
      index.emplace(product.get(), result.size());
      ModelObject& o = result.emplace_back();
      o.Guid = TextOf(product->m_GlobalId);
      o.Name = TextOf(product->m_Name);
      o.IfcClass = product->className();
      o.PredefinedType = PredefinedTypeOf(*product);
      // The colour is fixed here from class and predefined type; the object records no kind of
      // work.
      o.Colour = ColourOfClass(o.IfcClass, o.PredefinedType);
    } else if (auto contained = As<IfcRelContainedInSpatialStructure>(e)) {
      // A missing whole is recorded as nullptr, which Find treats as a dead end.
      for (const auto& part : contained->m_RelatedElements)
        if (part) storeys.Contained(part.get(), contained->m_RelatingStructure.get());
    } else if (auto aggregate = As<IfcRelAggregates>(e)) {
      for (const auto& part : aggregate->m_RelatedObjects)
        if (part) storeys.Aggregated(part.get(), aggregate->m_RelatingObject.get());
    } else if (auto voids = As<IfcRelVoidsElement>(e)) {
      if (voids->m_RelatedOpeningElement)
        storeys.Voids(voids->m_RelatedOpeningElement.get(), voids->m_RelatingBuildingElement.get());
    }
  }

  // Maps a related entity back to its object, or nullptr when it is not a product with a
  // representation. Pointers into result hold because the second pass adds no objects.
  auto objectOf = [&](const shared_ptr<BuildingObject>& related) -> ModelObject* {
    auto entity = As<BuildingEntity>(related);
    const auto found = entity ? index.find(entity.get()) : index.end();
    return found == index.end() ? nullptr : &result[found->second];
  };
  // A second pass over all entities, so a relation that comes before its products in the file
  // still reaches them.
  for (const shared_ptr<BuildingEntity>& e : ordered) {
    if (auto defines = As<IfcRelDefinesByProperties>(e)) {
      std::vector<ModelSet> sets;
      // In IFC4 one relation can carry a set of definitions; each convertible one becomes its own
      // ModelSet.
      if (auto list = As<IfcPropertySetDefinitionSet>(defines->m_RelatingPropertyDefinition)) {
        for (const auto& definition : list->m_vec)
          if (auto set = convert.Set(definition)) sets.push_back(std::move(*set));
      } else if (auto set = convert.Set(As<BuildingObject>(defines->m_RelatingPropertyDefinition))) {
        sets.push_back(std::move(*set));
      }
      if (sets.empty()) continue;
      for (const auto& related : defines->m_RelatedObjects)
        if (ModelObject* o = objectOf(related)) o->Sets.insert(o->Sets.end(), sets.begin(), sets.end());
    } else if (auto associates = As<IfcRelAssociatesMaterial>(e)) {
      std::vector<std::string> names;
      // The names are collected once per relation and appended to every related object, so an
      // object with several material relations accumulates all their names.
      MaterialNames(As<BuildingObject>(associates->m_RelatingMaterial), names);
      for (const auto& related : associates->m_RelatedObjects)
        if (ModelObject* o = objectOf(As<BuildingObject>(related)))
          o->Materials.insert(o->Materials.end(), names.begin(), names.end());
    }
  }

  // Runs after both passes, when every link from the whole file is known; each object is written
  // only through its own index entry, so the map's iteration order does not matter. Objects on no
  // storey keep the Storey and Elevation they started with.
  for (const auto& [product, at] : index) {
    if (IfcBuildingStorey* storey = storeys.Find(product)) {
      result[at].Storey = TextOf(storey->m_Name);
      // The elevation is taken only when the storey states one.
      if (storey->m_Elevation) result[at].Elevation = storey->m_Elevation->m_value;
    }
  }
  // objects is replaced only here, after all steps have succeeded.
  objects = std::move(result);
  return true;
}

bool ReadIfcFile(const std::string& path, std::vector<ModelObject>& objects, std::string& error,
                 std::string* warning) {
  std::string text;
  // Errors from reading the file are passed on as ReadTextFile gives them.
  if (!ReadTextFile(path, text, error)) return false;
  if (!ReadIfcText(text, objects, error, warning)) {
    // Parse errors get the path in front, which is the text korvex-ifc2model prints after its own
    // name.
    error = path + ": " + error;
    return false;
  }
  return true;
}

// A one-call form without a warning pointer, so problems IFC++ reports while reading are not
// passed on; the path is handed to WriteModelText as well.
bool ConvertIfcFileToModelText(const std::string& path, std::string& modelText, std::string& error) {
  std::vector<ModelObject> objects;
  if (!ReadIfcFile(path, objects, error)) return false;
  modelText = WriteModelText(objects, path);
  return true;
}

}  // namespace ifctools
