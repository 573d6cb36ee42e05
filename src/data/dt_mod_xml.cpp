// The data module's life and the checks its readers share: the report of a file whose entries
// did not fit its lists, and the guard on file names taken from a file.
#include "data/dt_mod_xml.h"

#include "host/messages.h"

TDtModXML::TDtModXML(TProjectModel* model) : Model(model) {}

TDtModXML::~TDtModXML() {
  // The database goes first, with its index; the other documents follow as members.
  DeactivateDatabase();
}

void TDtModXML::DeactivateDatabase() {
  databaseIndex_.clear();
  XML_JOB.Deactivate();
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
