// The five settings kept in the current user's registry. The company key is shared with the
// maker's other applications and is only ever read; the plug-in's own key is written once, at
// unload, with every folder (empty ones too) so that the stored state always matches the model.
#include "model/project_model.h"
#include "platform/os/os.h"

namespace {
constexpr char16_t kCompanyKey[] = u"Software\\Quillmark\\";
constexpr char16_t kPluginKey[] = u"Software\\Korvex4D\\";
}  // namespace

// A missing key or value reads as empty and overwrites the member all the same.
void TProjectModel::LoadSettings() {
  LanguageCode = os::RegistryReadString(kCompanyKey, u"LanguageCode");
  XmlOpenPath = os::RegistryReadString(kPluginKey, u"XmlOpenPath");
  CsvSavePath = os::RegistryReadString(kPluginKey, u"CsvSavePath");
  CsvImportPath = os::RegistryReadString(kPluginKey, u"CsvImportPath");
  CsvExportPath = os::RegistryReadString(kPluginKey, u"CsvExportPath");
}

// A value that cannot be written is skipped: the user has nothing to act on at unload.
void TProjectModel::SaveSettings() {
  os::RegistryWriteString(kPluginKey, u"XmlOpenPath", XmlOpenPath);
  os::RegistryWriteString(kPluginKey, u"CsvSavePath", CsvSavePath);
  os::RegistryWriteString(kPluginKey, u"CsvImportPath", CsvImportPath);
  os::RegistryWriteString(kPluginKey, u"CsvExportPath", CsvExportPath);
}
