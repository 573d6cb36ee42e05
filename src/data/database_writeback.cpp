// Making a task's edited appearance the catalogue's default: the first catalogue entry of the
// task's code gets its colour, opacity, reverse and show, and the database file is saved.
#include <cstdint>

#include "data/dt_mod_xml.h"
#include "data/writeback_common.h"
#include "host/messages.h"
#include "model/text_helpers.h"

bool TDtModXML::WriteWorkToDatabase(const TWorkRecord& work) {
  const auto& databases = Model->DatabaseFiles;
  const bool inside =
      CurrentProject >= 0 && static_cast<size_t>(CurrentProject) < databases.size();
  const WideString path = inside ? databases[CurrentProject] : WideString();
  if (!XML_JOB.Active()) {
    ShowFileMessage(Model->PluginHandle, u"Info", u"The Database XML file\n", path,
                    u"\nis not found!", kStyleInfo);
    return false;
  }
  xml::XmlElement root = XML_JOB.Root();
  xml::XmlElement wrk = root.Child(u"WRK");
  if (!wrk) wrk = root.AppendChild(u"WRK");
  for (const xml::XmlElement& entry : wrk.Children()) {
    if (ReadInt(entry.Attribute(u"ID"), 0) != work.Code) continue;
    writeback::WriteValue(entry, u"color", IntToText(work.Color));
    writeback::WriteValue(entry, u"trans", IntToText(work.Opacity));
    writeback::WriteValue(entry, u"rvrs", work.Reverse ? u"1" : u"0");
    writeback::WriteValue(entry, u"show", work.Show ? u"1" : u"0");
    break;
  }
  return writeback::SaveOrReport(XML_JOB, path, Model->PluginHandle);
}
