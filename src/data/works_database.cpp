// The works database: a catalogue of kinds of work by code, with their names (optionally
// translated) and default appearance. Its path is formed from the project file that names it.
#include <cstdint>

#include "data/dt_mod_xml.h"
#include "model/text_helpers.h"
#include "platform/os/os.h"
#include "host/messages.h"

namespace {

// Windows does not tell letter cases apart in file names, so the path's upper-cased text is
// as good a prefix as its own. A POSIX file system does tell them apart; there the prefix keeps
// the path's own letters, or no database could be found below a lower-case folder.
#ifdef _WIN32
constexpr bool kUpperCasePrefix = true;
#else
constexpr bool kUpperCasePrefix = false;
#endif

}  // namespace

bool HasTranslatedNames(const WideString& language) {
  return language == u"u" || language == u"e" || language == u"r";
}

void TDtModXML::ReadProjectHeader(const xml::XmlElement& root) {
  const WideString language = root.Attribute(u"Language");
  const WideString base = FileBaseName(root.Attribute(u"Base"));
  Languages.push_back(language);

  const auto& files = Model->ProjectFiles;
  const WideString opened = files.empty() ? WideString() : files.front();
  // The caller has appended the file whose root this is.
  const WideString holder = files.empty() ? WideString() : files.back();
  if (!CheckPathPart(base, holder)) {
    // Stays parallel to the other lists; the empty path means this project has no database.
    Model->DatabaseFiles.push_back(WideString());
    return;
  }

  // The database lies in the folder named after it on the opened file's path, else under C:.
  const WideString upperPath = UpperCaseAscii(opened);
  const size_t at = base.empty() ? WideString::npos : upperPath.find(UpperCaseAscii(base));
  WideString path;
  if (at == WideString::npos) {
    path = WideString(u"C:") + os::kPathSeparator;
  } else {
    path = (kUpperCasePrefix ? upperPath : opened).substr(0, at);
  }
  path += base;
  path += os::kPathSeparator;
  path += base;
  path += u".xml";
  Model->DatabaseFiles.push_back(std::move(path));
}

bool TDtModXML::OpenDatabase(const WideString& path) {
  DeactivateDatabase();
  const PluginRef plugin = Model->PluginHandle;
  if (!os::FileExists(path)) {
    ShowFileMessage(plugin, u"Warning", u"The Database XML file\n", path, u"\nis not found!",
                    kStyleWarning);
    return false;
  }
  if (!XML_JOB.Load(path)) {
    ShowFileMessage(plugin, u"Error", u"The XML file\n", path, u"\nis not valid", kStyleError);
    DeactivateDatabase();
    return false;
  }
  const xml::XmlElement root = XML_JOB.Root();
  if (root.Attribute(u"Type") != u"BASE") {
    ShowFileMessage(plugin, u"Error", u"The file ", path, u" is not a valid Database XML file!",
                    kStyleError);
    DeactivateDatabase();
    return false;
  }
  // The first entry of a code wins, as a scan in document order would find it.
  for (const xml::XmlElement& entry : root.Child(u"WRK").Children())
    databaseIndex_.try_emplace(ReadInt(entry.Attribute(u"ID"), 0), DatabaseEntry{entry, {}, {}});
  databaseLanguage_ = root.Attribute(u"Language");
  return true;
}

bool TDtModXML::OpenProjectDatabase(int32_t project) {
  CurrentProject = project;
  const auto& databases = Model->DatabaseFiles;
  const bool inside = project >= 0 && static_cast<size_t>(project) < databases.size();
  return OpenDatabase(inside ? databases[project] : WideString());
}

TDatabaseWork TDtModXML::LookupDatabaseWork(int32_t code) {
  const TDatabaseWork* found = FindDatabaseWork(code);
  return found ? *found : TDatabaseWork();
}

const TDatabaseWork* TDtModXML::FindDatabaseWork(int32_t code) {
  if (!XML_JOB.Active()) {
    databaseIndex_.clear();
    return nullptr;
  }
  const auto match = databaseIndex_.find(code);
  if (match == databaseIndex_.end()) return nullptr;
  // The works of an import share a few hundred codes: there each entry is read once. Outside an
  // import the entry is read afresh, as a write-back may have changed it.
  const WideString& userLanguage = Model->LanguageCode;
  DatabaseEntry& known = match->second;
  if (importing_ && known.Read.Found && known.ReadForLanguage == userLanguage) return &known.Read;

  const xml::XmlElement& entry = known.Element;
  const xml::XmlElement name = entry.Child(u"name");
  TDatabaseWork result;
  TWorkRecord& work = result.Work;
  work.Name = name.Text();
  if (userLanguage != databaseLanguage_ && HasTranslatedNames(userLanguage) &&
      name.HasAttribute(userLanguage))
    work.Name = name.Attribute(userLanguage);
  work.Code = code;
  work.Color = ReadInt(entry.ChildText(u"color"), 0);
  work.Opacity = static_cast<uint8_t>(ReadInt(entry.ChildText(u"trans"), 100));
  work.Reverse = ReadInt(entry.ChildText(u"rvrs"), 0) != 0;
  work.Show = ReadInt(entry.ChildText(u"show"), 0) != 0;
  result.Found = true;
  known.ReadForLanguage = userLanguage;
  known.Read = std::move(result);
  return &known.Read;
}
